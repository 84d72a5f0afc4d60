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
    m_filter->signal_changed().connect(sigc::mem_fun(*this, &NotebookView::rebuild));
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
    m_shown.clear();
    m_emptyHint = nullptr;
    if (keeps.empty()) {
        m_emptyHint = Gtk::make_managed<EmptyHint>("highlighter",
            "Rien de gardé pour l'instant. Sélectionnez du texte sur une page : une pastille « Garder » apparaît.");
        m_groups->append(*m_emptyHint);
        return;
    }
    std::string filter = m_filter->get_text();
    for (const auto& group : KeepGroup::groups(keeps)) {
        std::vector<const KeepItem*> passing;
        for (const auto& keep : group.items) {
            if (filter.empty() || containsIgnoringCase(keep.text, filter) || containsIgnoringCase(keep.note, filter))
                passing.push_back(&keep);
        }
        if (passing.empty())
            continue;
        auto* block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        header->append(*Gtk::make_managed<PageFavicon>(group.id, "", 14));
        header->append(*pageLabel(group.id, FontWeight::semibold, 12, TextTone::secondary));
        block->append(*header);
        std::vector<KeepCard*> cards;
        for (const KeepItem* keep : passing) {
            auto* card = Gtk::make_managed<KeepCard>(m_environment, *keep);
            block->append(*card);
            cards.push_back(card);
        }
        m_groups->append(*block);
        m_shown.emplace_back(group.id, std::move(cards));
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
