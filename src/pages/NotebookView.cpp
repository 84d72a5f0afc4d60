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
#include "pages/PagesStylesheet.h"
#include "pages/PersonalNotesColumn.h"
#include "platform/Localize.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/noselection.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/textview.h>
#include <gtkmm/signallistitemfactory.h>

#include <algorithm>

namespace vantrel {

namespace {

constexpr int columnSpacing = 18;
constexpr int groupSpacing = 8;
constexpr int maximumColumnWidth = 760;

// Whether the keeps stand as the laid-out ones in all but their notes and
// colours, which no line depends on.
bool sameLayout(const std::vector<KeepItem>& keeps, const std::vector<KeepItem>& laidOut)
{
    return std::equal(keeps.begin(), keeps.end(), laidOut.begin(), laidOut.end(), [](const KeepItem& a, const KeepItem& b) {
        return a.id == b.id && a.date == b.date && a.url == b.url && a.pageTitle == b.pageTitle && a.text == b.text;
    });
}

}

// A reusable line of the keeps column, at most the column's width and
// centred in the list's: the factory binds it to one line after another as
// the list scrolls. It holds the page's top while bound to it, and makes its
// group header and its card the first time it needs each.
class NotebookLineView final : public WidthClamp {
public:
    explicit NotebookLineView(PageEnvironment& environment)
        : WidthClamp(*Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL), maximumColumnWidth + 2 * PageFrame::padding)
        , m_environment(environment)
        , m_box(dynamic_cast<Gtk::Box*>(get_first_child()))
    {
        m_box->set_margin_start(PageFrame::padding);
        m_box->set_margin_end(PageFrame::padding);
    }

    Gtk::Box& box() { return *m_box; }
    KeepCard* card() { return m_card && m_card->get_visible() ? m_card : nullptr; }

    void showTop(Gtk::Widget& top)
    {
        hideAll();
        m_box->set_margin_top(PageFrame::padding);
        m_box->append(top);
        m_top = &top;
    }

    void showGroupHeader(const std::string& group)
    {
        hideAll();
        m_box->set_margin_top(columnSpacing);
        if (!m_header) {
            m_header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            m_favicon = Gtk::make_managed<Gtk::Box>();
            m_header->append(*m_favicon);
            m_groupName = pageLabel({}, FontWeight::semibold, 12, TextTone::secondary);
            m_header->append(*m_groupName);
            m_box->append(*m_header);
        }
        if (m_group != group) {
            m_group = group;
            while (auto* child = m_favicon->get_first_child())
                m_favicon->remove(*child);
            m_favicon->append(*Gtk::make_managed<PageFavicon>(group, "", 14));
            m_groupName->set_text(group);
        }
        m_header->set_visible(true);
    }

    KeepCard& showCard()
    {
        hideAll();
        m_box->set_margin_top(groupSpacing);
        if (!m_card) {
            m_card = Gtk::make_managed<KeepCard>(m_environment);
            m_box->append(*m_card);
        }
        m_card->set_visible(true);
        return *m_card;
    }

    // Lets the page's top go, so that another line can hold it.
    void releaseTop()
    {
        if (m_top && m_top->get_parent() == m_box)
            m_box->remove(*m_top);
        m_top = nullptr;
    }

private:
    void hideAll()
    {
        releaseTop();
        if (m_header)
            m_header->set_visible(false);
        if (m_card)
            m_card->set_visible(false);
    }

    PageEnvironment& m_environment;
    Gtk::Box* m_box;
    Gtk::Widget* m_top = nullptr;
    Gtk::Box* m_header = nullptr;
    Gtk::Box* m_favicon = nullptr;
    Gtk::Label* m_groupName = nullptr;
    std::string m_group;
    KeepCard* m_card = nullptr;
};

NotebookView::NotebookView(PageEnvironment& environment)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0)
    , m_environment(environment)
    , m_feed([this](size_t from, size_t to) { handOverLines(from, to); }, [this] { spaceLastLine(); })
{
    installPagesStylesheet();
    add_css_class("vn-page");
    add_css_class("vn-notebook-page");
    set_hexpand(true);
    set_vexpand(true);

    // The header, the filter and the empty hint scroll with the cards: they
    // are the list's first line, one widget that the line on screen holds.
    m_top = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, columnSpacing);
    m_top->append(*Gtk::make_managed<PageHeader>("book.pages.fill", "Notebook", "Surlignez un passage sur n'importe quelle page puis cliquez « Garder »."));
    m_filter = Gtk::make_managed<Gtk::Entry>();
    m_filter->set_placeholder_text(L("Filtrer…"));
    setAccessibleName(*m_filter, L("Filtrer…"));
    m_filter->set_size_request(300, -1);
    m_filter->set_halign(Gtk::Align::START);
    m_filter->signal_changed().connect(sigc::mem_fun(*this, &NotebookView::applyFilter));
    m_top->append(*m_filter);
    m_emptyHint = Gtk::make_managed<EmptyHint>("highlighter",
        "Rien de gardé pour l'instant. Sélectionnez du texte sur une page : une pastille « Garder » apparaît.");
    m_top->append(*m_emptyHint);

    m_lines = Gio::ListStore<NotebookLine>::create();
    m_topLine = NotebookLine::create(NotebookLine::Kind::top);
    m_lines->append(m_topLine);
    auto factory = Gtk::SignalListItemFactory::create();
    m_factoryConnections.push_back(factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        listItem->set_activatable(false);
        listItem->set_selectable(false);
        listItem->set_child(*Gtk::make_managed<NotebookLineView>(m_environment));
        m_feed.rowMade();
    }));
    m_factoryConnections.push_back(factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        if (auto* view = dynamic_cast<NotebookLineView*>(listItem->get_child()))
            bindLine(*view, listItem);
    }));
    m_factoryConnections.push_back(factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        if (auto* view = dynamic_cast<NotebookLineView*>(listItem->get_child()))
            unbindLine(*view);
    }));
    m_list = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(m_lines), factory);
    m_feed.paceBy(GTK_WIDGET(m_list->gobj()));
    m_list->add_css_class("vn-notebook-list");
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect([this](guint keyval, guint, Gdk::ModifierType state) {
        if (keyval == GDK_KEY_Page_Up || keyval == GDK_KEY_Page_Down || keyval == GDK_KEY_Home || keyval == GDK_KEY_End)
            return scrollByKey(keyval, state);
        if (keyval != GDK_KEY_Tab && keyval != GDK_KEY_ISO_Left_Tab && keyval != GDK_KEY_KP_Tab)
            return false;
        if ((state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK)) != Gdk::ModifierType(0))
            return false;
        return tabFromLine(keyval == GDK_KEY_ISO_Left_Tab || (state & Gdk::ModifierType::SHIFT_MASK) != Gdk::ModifierType(0));
    }, false);
    m_list->add_controller(keys);

    m_scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    m_scroller->add_css_class("vn-page");
    m_scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    m_scroller->set_overlay_scrolling(false);
    m_scroller->set_hexpand(true);
    m_scroller->set_vexpand(true);
    m_scroller->set_child(*m_list);
    append(*m_scroller);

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
    m_feed.stop();
    // The list may tell its lines to let go after this view is gone.
    for (auto& connection : m_factoryConnections)
        connection.disconnect();
    // The top belongs to the page, not to the line that holds it.
    if (auto* parent = dynamic_cast<Gtk::Box*>(m_top->get_parent()))
        parent->remove(*m_top);
}

void NotebookView::keepsChanged()
{
    const auto& keeps = m_environment.notebook.keeps.get();
    if (!sameLayout(keeps, m_laidOut))
        rebuild();
    // The cards on screen show the keeps as stored (a note changed by
    // another view, a passage kept anew); the one being typed in already
    // does.
    for (auto& [view, item] : m_bound) {
        auto line = std::dynamic_pointer_cast<NotebookLine>(item->get_item());
        if (auto* card = view->card(); card && line && line->keep) {
            if (const KeepItem* keep = storedKeep(*line->keep))
                card->bind(*keep, m_wholeTexts.contains(keep->id));
        }
    }
}

const KeepItem* NotebookView::storedKeep(const Uuid& id) const
{
    const auto& keeps = m_environment.notebook.keeps.get();
    auto found = m_keepIndex.find(id);
    if (found == m_keepIndex.end() || found->second >= keeps.size() || keeps[found->second].id != id)
        return nullptr;
    return &keeps[found->second];
}

void NotebookView::rebuild()
{
    const auto& keeps = m_environment.notebook.keeps.get();
    m_laidOut = keeps;
    m_keepIndex.clear();
    for (size_t index = 0; index < keeps.size(); ++index)
        m_keepIndex.emplace(keeps[index].id, index);
    // A line stands for one group or one keep as long as it is there: the
    // filter only picks among the lines, and a keep added or deleted leaves
    // the others theirs, so that the list keeps the cards it has for them
    // instead of making them again.
    std::unordered_map<std::string, Glib::RefPtr<NotebookLine>> headers;
    std::unordered_map<Uuid, Glib::RefPtr<NotebookLine>> cards;
    for (auto& group : m_groups) {
        headers.emplace(group.id, std::move(group.header));
        for (auto& card : group.cards)
            cards.emplace(*card->keep, std::move(card));
    }
    m_groups.clear();
    for (auto& group : KeepGroup::groups(keeps)) {
        auto header = headers.find(group.id);
        GroupLines lines { group.id, header != headers.end() ? header->second : NotebookLine::create(NotebookLine::Kind::groupHeader, group.id), {} };
        lines.cards.reserve(group.items.size());
        for (const auto& keep : group.items) {
            auto card = cards.find(keep.id);
            lines.cards.push_back(card != cards.end() ? card->second : NotebookLine::create(NotebookLine::Kind::card, group.id, keep.id));
            lines.cards.back()->group = group.id;
        }
        m_groups.push_back(std::move(lines));
    }
    std::erase_if(m_wholeTexts, [&](const Uuid& id) { return !m_keepIndex.contains(id); });
    m_emptyHint->set_visible(keeps.empty());
    applyFilter();
}

void NotebookView::applyFilter()
{
    std::string filter = m_filter->get_text();
    std::vector<Glib::RefPtr<NotebookLine>> shown;
    m_shownGroups.clear();
    m_shownKeeps.clear();
    for (const auto& group : m_groups) {
        size_t before = shown.size();
        for (const auto& line : group.cards) {
            const KeepItem* keep = storedKeep(*line->keep);
            if (!keep)
                continue;
            if (!filter.empty() && !containsIgnoringCase(keep->text, filter) && !containsIgnoringCase(keep->note, filter))
                continue;
            if (shown.size() == before)
                shown.push_back(group.header);
            shown.push_back(line);
            m_shownKeeps.push_back(keep->id);
        }
        if (shown.size() != before)
            m_shownGroups.push_back(group.id);
    }
    m_shownLines = std::move(shown);
    // The top stays: the filter field keeps its line, and with it the
    // focus. The list reuses the line views it has made so far for
    // as many lines; new ones are made over the next turns.
    size_t ready = m_feed.readyLines(m_shownLines.size());
    m_lines->splice(1, m_lines->get_n_items() - 1, std::vector(m_shownLines.begin(), m_shownLines.begin() + static_cast<std::ptrdiff_t>(ready)));
    m_feed.start(ready, m_shownLines.size());
    spaceLastLine();
}

void NotebookView::handOverLines(size_t from, size_t to)
{
    m_lines->splice(1 + from, 0, std::vector(m_shownLines.begin() + static_cast<std::ptrdiff_t>(from), m_shownLines.begin() + static_cast<std::ptrdiff_t>(to)));
}

void NotebookView::spaceLastLine()
{
    guint last = m_lines->get_n_items() - 1;
    for (auto& [view, item] : m_bound)
        view->box().set_margin_bottom(item->get_position() == last ? PageFrame::padding : 0);
}

void NotebookView::bindLine(NotebookLineView& view, const Glib::RefPtr<Gtk::ListItem>& item)
{
    auto line = std::dynamic_pointer_cast<NotebookLine>(item->get_item());
    if (!line)
        return;
    m_bound[&view] = item;
    switch (line->kind) {
    case NotebookLine::Kind::top:
        // Another line may still hold it while the list moves lines about.
        if (auto* holder = dynamic_cast<Gtk::Box*>(m_top->get_parent()); holder && holder != &view.box())
            holder->remove(*m_top);
        view.showTop(*m_top);
        break;
    case NotebookLine::Kind::groupHeader:
        view.showGroupHeader(line->group);
        break;
    case NotebookLine::Kind::card: {
        auto& card = view.showCard();
        card.wholeTextChanged = [this](const Uuid& id, bool shows) {
            if (shows)
                m_wholeTexts.insert(id);
            else
                m_wholeTexts.erase(id);
        };
        if (const KeepItem* keep = storedKeep(*line->keep))
            card.bind(*keep, m_wholeTexts.contains(keep->id));
        break;
    }
    }
    view.box().set_margin_bottom(item->get_position() == m_lines->get_n_items() - 1 ? PageFrame::padding : 0);
}

void NotebookView::unbindLine(NotebookLineView& view)
{
    m_bound.erase(&view);
    view.releaseTop();
}

std::vector<KeepCard*> NotebookView::shownCards() const
{
    std::unordered_map<Uuid, KeepCard*> cards;
    for (const auto& [view, item] : m_bound) {
        auto line = std::dynamic_pointer_cast<NotebookLine>(item->get_item());
        if (auto* card = view->card(); card && line && line->keep)
            cards[*line->keep] = card;
    }
    std::vector<KeepCard*> ordered;
    for (const auto& id : m_shownKeeps) {
        if (auto found = cards.find(id); found != cards.end())
            ordered.push_back(found->second);
    }
    return ordered;
}

bool NotebookView::showsEmptyHint() const
{
    return m_emptyHint->get_visible();
}

bool NotebookView::scrollByKey(guint keyval, Gdk::ModifierType state)
{
    if ((state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SHIFT_MASK)) != Gdk::ModifierType(0))
        return false;
    // Text fields and selectable texts move their cursor with these keys.
    auto* root = get_root();
    auto* focus = root ? root->get_focus() : nullptr;
    if (GTK_IS_EDITABLE(focus ? focus->gobj() : nullptr) || dynamic_cast<Gtk::TextView*>(focus) || dynamic_cast<Gtk::Label*>(focus))
        return false;
    // The scroll view's own keys, which the list's keys would take first
    // and miss for lines it has not made.
    GtkScrollType scroll = keyval == GDK_KEY_Page_Up ? GTK_SCROLL_PAGE_BACKWARD
        : keyval == GDK_KEY_Page_Down               ? GTK_SCROLL_PAGE_FORWARD
        : keyval == GDK_KEY_Home                    ? GTK_SCROLL_START
                                                    : GTK_SCROLL_END;
    gboolean handled = FALSE;
    g_signal_emit_by_name(m_scroller->gobj(), "scroll-child", scroll, FALSE, &handled);
    return true;
}

bool NotebookView::tabFromLine(bool backwards)
{
    auto* root = get_root();
    auto* focus = root ? root->get_focus() : nullptr;
    // The line that holds the focus, and its place in the list.
    NotebookLineView* current = nullptr;
    for (auto* widget = focus; widget && widget != m_list; widget = widget->get_parent()) {
        if (auto* line = dynamic_cast<NotebookLineView*>(widget)) {
            current = line;
            break;
        }
    }
    if (!current || !m_bound.contains(current))
        return false;
    auto direction = backwards ? Gtk::DirectionType::TAB_BACKWARD : Gtk::DirectionType::TAB_FORWARD;
    if (current->child_focus(direction))
        return true;
    std::map<guint, NotebookLineView*> byPosition;
    for (const auto& [view, item] : m_bound)
        byPosition[item->get_position()] = view;
    guint position = m_bound.at(current)->get_position();
    // The lines next to the focused one are made with it; past them, the
    // list gives the focus to what follows it.
    while (true) {
        if (backwards ? position == 0 : position + 1 >= m_lines->get_n_items())
            return false;
        position = backwards ? position - 1 : position + 1;
        auto found = byPosition.find(position);
        if (found == byPosition.end())
            return false;
        if (found->second->child_focus(direction))
            return true;
    }
}

}
