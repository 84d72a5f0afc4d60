#include "pages/NotebookView.h"

#include "design/Accessibility.h"
#include "library/KeepGroup.h"
#include "library/NotebookStore.h"
#include "pages/EmptyHint.h"
#include "pages/KeepCard.h"
#include "platform/LocaleText.h"
#include "pages/PageEnvironment.h"
#include "pages/PageFavicon.h"
#include "pages/PageFrame.h"
#include "pages/PageHeader.h"
#include "pages/PageLabels.h"
#include "pages/PersonalNotesColumn.h"
#include "platform/Localize.h"

#include <gtkmm/separator.h>

#include <unordered_map>

namespace vantrel {

namespace {

std::string layoutKey(const std::vector<KeepItem>& keeps)
{
    std::string key;
    for (const auto& keep : keeps) {
        key += keep.id.text() + '\x1f' + keep.text + '\x1f' + (keep.url ? keep.url->absoluteString() : "") + '\x1f' + keep.pageTitle + '\x1f'
            + iso8601(keep.date) + '\x1e';
    }
    return key;
}

}

NotebookView::NotebookView(PageEnvironment& environment)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0)
    , m_environment(environment)
{
    add_css_class("vn-page");
    add_css_class("vn-notebook-page");
    set_hexpand(true);
    set_vexpand(true);

    auto* frame = Gtk::make_managed<PageFrame>(18, 760);
    auto& column = frame->column();
    column.append(*Gtk::make_managed<PageHeader>("book.pages.fill", "Notebook", "Surlignez un passage sur n'importe quelle page puis cliquez « Garder »."));
    m_filter = Gtk::make_managed<Gtk::Entry>();
    m_filter->set_placeholder_text(L("Filtrer…"));
    setAccessibleName(*m_filter, L("Filtrer…"));
    m_filter->set_size_request(300, -1);
    m_filter->set_halign(Gtk::Align::START);
    m_filter->signal_changed().connect(sigc::mem_fun(*this, &NotebookView::applyFilter));
    column.append(*m_filter);
    m_groups = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
    column.append(*m_groups);
    append(*frame);

    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL);
    divider->set_opacity(0.3);
    append(*divider);
    m_notes = Gtk::make_managed<PersonalNotesColumn>(environment, m_selectedNote);
    append(*m_notes);

    environment.notebook.keeps.changed().connect(sigc::mem_fun(*this, &NotebookView::keepsChanged));
    rebuild();
}

void NotebookView::keepsChanged()
{
    if (layoutKey(m_environment.notebook.keeps.get()) != m_layoutKey)
        rebuild();
}

void NotebookView::rebuild()
{
    const auto& keeps = m_environment.notebook.keeps.get();
    m_layoutKey = layoutKey(keeps);
    while (auto* child = m_groups->get_first_child())
        m_groups->remove(*child);
    m_built.clear();
    m_shown.clear();
    m_emptyHint = nullptr;
    if (keeps.empty()) {
        m_emptyHint = Gtk::make_managed<EmptyHint>("highlighter",
            "Rien de gardé pour l'instant. Sélectionnez du texte sur une page : une pastille « Garder » apparaît.");
        m_groups->append(*m_emptyHint);
        return;
    }
    // Every card is made once for the keeps as they stand; the filter only
    // shows and hides them, so that a key typed in it remakes nothing.
    for (const auto& group : KeepGroup::groups(keeps)) {
        auto* block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        header->append(*Gtk::make_managed<PageFavicon>(group.id, "", 14));
        header->append(*pageLabel(group.id, FontWeight::semibold, 12, TextTone::secondary));
        block->append(*header);
        BuiltGroup built { group.id, block, {} };
        for (const auto& keep : group.items) {
            auto* card = Gtk::make_managed<KeepCard>(m_environment, keep);
            block->append(*card);
            built.cards.push_back(card);
        }
        m_groups->append(*block);
        m_built.push_back(std::move(built));
    }
    applyFilter();
}

void NotebookView::applyFilter()
{
    const auto& keeps = m_environment.notebook.keeps.get();
    std::unordered_map<Uuid, const KeepItem*> byID;
    for (const auto& keep : keeps)
        byID.emplace(keep.id, &keep);
    std::string filter = m_filter->get_text();
    m_shown.clear();
    for (const auto& group : m_built) {
        std::vector<KeepCard*> passing;
        for (auto* card : group.cards) {
            auto stored = byID.find(card->keepID());
            const std::string& note = stored != byID.end() ? stored->second->note : std::string();
            bool passes = filter.empty() || (stored != byID.end() && (containsIgnoringCase(stored->second->text, filter) || containsIgnoringCase(note, filter)));
            card->set_visible(passes);
            if (passes)
                passing.push_back(card);
        }
        group.block->set_visible(!passing.empty());
        if (!passing.empty())
            m_shown.emplace_back(group.id, std::move(passing));
    }
}

std::vector<std::string> NotebookView::shownGroups() const
{
    std::vector<std::string> names;
    for (const auto& [name, cards] : m_shown)
        names.push_back(name);
    return names;
}

std::vector<KeepCard*> NotebookView::shownCards() const
{
    std::vector<KeepCard*> all;
    for (const auto& [name, cards] : m_shown)
        all.insert(all.end(), cards.begin(), cards.end());
    return all;
}

}
