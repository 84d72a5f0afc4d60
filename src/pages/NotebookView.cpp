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

#include <glibmm/main.h>

#include <algorithm>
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

NotebookView::~NotebookView()
{
    m_buildSlice.disconnect();
}

void NotebookView::keepsChanged()
{
    const auto& keeps = m_environment.notebook.keeps.get();
    if (layoutKey(keeps) != m_layoutKey)
        rebuild();
    else if (buildsCards())
        // A note or a colour changed: the cards still to be made show it.
        m_groupsToBuild = KeepGroup::groups(keeps);
}

void NotebookView::rebuild()
{
    const auto& keeps = m_environment.notebook.keeps.get();
    m_layoutKey = layoutKey(keeps);
    // Cards still to be made belong to the keeps as they stood: they are
    // made again from the keeps as they stand now, so that none is lost or
    // shown twice.
    m_buildSlice.disconnect();
    while (auto* child = m_groups->get_first_child())
        m_groups->remove(*child);
    m_built.clear();
    m_shown.clear();
    m_groupsToBuild.clear();
    m_nextGroup = 0;
    m_nextItem = 0;
    m_emptyHint = nullptr;
    if (keeps.empty()) {
        m_emptyHint = Gtk::make_managed<EmptyHint>("highlighter",
            "Rien de gardé pour l'instant. Sélectionnez du texte sur une page : une pastille « Garder » apparaît.");
        m_groups->append(*m_emptyHint);
        return;
    }
    // Every card is made once for the keeps as they stand; the filter only
    // shows and hides them, so that a key typed in it remakes nothing. The
    // first screenful shows at once; the others follow below it on idle
    // turns, after the frames, each slice well within a turn.
    m_groupsToBuild = KeepGroup::groups(keeps);
    if (buildCards(firstCards, std::chrono::milliseconds(0))) {
        m_buildSlice = Glib::signal_idle().connect([this] {
            try {
                return buildCards(1, std::chrono::milliseconds(10));
            } catch (const std::exception& error) {
                g_warning("The Notebook stopped making its cards: %s", error.what());
                return false;
            }
        });
    }
}

bool NotebookView::buildCards(size_t count, std::chrono::milliseconds budget)
{
    auto start = std::chrono::steady_clock::now();
    size_t firstTouched = m_built.empty() ? 0 : m_built.size() - 1;
    size_t made = 0;
    while (m_nextGroup < m_groupsToBuild.size() && (made < count || std::chrono::steady_clock::now() - start < budget)) {
        const auto& group = m_groupsToBuild[m_nextGroup];
        if (m_nextItem == 0) {
            auto* block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
            auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            header->append(*Gtk::make_managed<PageFavicon>(group.id, "", 14));
            header->append(*pageLabel(group.id, FontWeight::semibold, 12, TextTone::secondary));
            block->append(*header);
            m_groups->append(*block);
            m_built.push_back({ group.id, block, {} });
        }
        auto& built = m_built.back();
        auto* card = Gtk::make_managed<KeepCard>(m_environment, group.items[m_nextItem]);
        built.block->append(*card);
        built.cards.push_back(card);
        ++made;
        if (++m_nextItem == group.items.size()) {
            ++m_nextGroup;
            m_nextItem = 0;
        }
    }
    // The filter as it reads now applies to the cards just made too.
    filterGroupsFrom(firstTouched);
    bool more = m_nextGroup < m_groupsToBuild.size();
    if (!more)
        m_groupsToBuild.clear();
    return more;
}

void NotebookView::applyFilter()
{
    filterGroupsFrom(0);
}

void NotebookView::filterGroupsFrom(size_t first)
{
    // Past the first group, only the group last made before a slice is
    // filtered again, so only the last group shown can be one of them.
    if (first == 0)
        m_shown.clear();
    else if (first < m_built.size()) {
        while (!m_shown.empty() && std::any_of(m_built.begin() + static_cast<std::ptrdiff_t>(first), m_built.end(), [&](const BuiltGroup& group) { return group.id == m_shown.back().first; }))
            m_shown.pop_back();
    }
    const auto& keeps = m_environment.notebook.keeps.get();
    std::unordered_map<Uuid, const KeepItem*> byID;
    for (const auto& keep : keeps)
        byID.emplace(keep.id, &keep);
    std::string filter = m_filter->get_text();
    for (size_t index = first; index < m_built.size(); ++index) {
        const auto& group = m_built[index];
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
