/*
 * Shows the history as one flat list in which a day title is followed by its visits, and lets the
 * user search, open and erase visits. reload() turns the store's entries and the search text into
 * days, then into list items; the factory binds those items to reusable HistoryLine widgets.
 * Clicks go from a line back to the page, which acts on the browser or the history store. Erasing
 * does not touch the list itself: the change signal of the entries leads back to reload().
 */
#include "pages/HistoryPage.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/VnQuietButtonStyle.h"
#include "library/HistoryStore.h"
#include "pages/ClearAllButton.h"
#include "platform/LocaleText.h"
#include "pages/PageEnvironment.h"
#include "pages/PageFavicon.h"
#include "pages/PageFrame.h"
#include "pages/PageHeader.h"
#include "pages/PageLabels.h"
#include "pages/PagesStylesheet.h"
#include "platform/Localize.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/noselection.h>

namespace vantrel {

// Sets dayID and leaves entry empty; visit() does the reverse. HistoryLine::bind() relies on
// exactly one of the two being set. The RefPtr takes over the reference that new created.
Glib::RefPtr<HistoryListItem> HistoryListItem::day(Date day)
{
    auto item = Glib::make_refptr_for_instance<HistoryListItem>(new HistoryListItem());
    item->dayID = day;
    return item;
}

Glib::RefPtr<HistoryListItem> HistoryListItem::visit(HistoryEntry entry)
{
    auto item = Glib::make_refptr_for_instance<HistoryListItem>(new HistoryListItem());
    item->entry = std::move(entry);
    return item;
}

namespace {

// A reusable line of the list: either the day title or a visit row. The
// factory binds it to one item after another as it scrolls.
class HistoryLine final : public Gtk::Box {
public:
    // Builds both shapes once, title and row; bind() then shows one and hides the other, so a
    // reused line needs no new labels.
    HistoryLine(HistoryPage& page, const std::string& timeZone)
        : Gtk::Box(Gtk::Orientation::VERTICAL)
        , m_page(page)
        , m_timeZone(timeZone)
    {
        m_dayTitle = pageLabel({}, FontWeight::semibold, 12, TextTone::secondary);
        m_dayTitle->set_margin_top(8 + 7);
        m_dayTitle->set_margin_bottom(7);
        append(*m_dayTitle);

        m_row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        m_row->add_css_class("vn-history-row");
        m_row->set_margin_top(5);
        m_row->set_margin_bottom(5);
        m_row->set_margin_start(8);
        m_row->set_margin_end(8);
        m_time = pageLabel({}, FontWeight::regular, 11, TextTone::tertiary);
        m_time->add_css_class("vn-tabular");
        m_time->set_size_request(44, -1);
        m_row->append(*m_time);
        m_iconSlot = Gtk::make_managed<Gtk::Box>();
        m_row->append(*m_iconSlot);
        m_title = pageLabel({}, FontWeight::regular, 13);
        m_title->set_hexpand(false);
        m_row->append(*m_title);
        m_host = pageLabel({}, FontWeight::regular, 11, TextTone::secondary);
        m_row->append(*m_host);
        m_row->append(*spacer());
        // Reads m_entry at the time of the click, so a reused line removes the visit it shows now.
        m_remove = symbolButton("xmark", "Retirer de l'historique", 11, [this] {
            if (m_entry)
                m_page.remove(*m_entry);
        });
        m_remove->add_css_class("vn-tertiary");
        m_remove->set_size_request(24, 24);
        m_row->append(*m_remove);
        append(*m_row);

        auto click = Gtk::GestureClick::create();
        // x and y are relative to the row, while contains() wants them relative to the cross,
        // hence the subtraction: with the cross at x = 700, a click at 710 becomes 10 and is left
        // to the button.
        click->signal_released().connect([this](int, double x, double y) {
            // The cross takes its own clicks.
            if (!m_entry || m_remove->contains(x - m_remove->get_allocation().get_x(), y - m_remove->get_allocation().get_y()))
                return;
            m_page.open(*m_entry);
        });
        m_row->add_controller(click);
    }

    void bind(const HistoryListItem& item)
    {
        // For a day title this empties m_entry, so the click handlers have nothing to act on.
        m_entry = item.entry;
        m_dayTitle->set_visible(item.dayID.has_value());
        m_row->set_visible(item.entry.has_value());
        if (item.dayID) {
            m_dayTitle->set_text(dayTitle(*item.dayID, m_timeZone));
            return;
        }
        // Reached only without a dayID, so the item must be a visit; the dereference depends on
        // it.
        const HistoryEntry& entry = *item.entry;
        m_time->set_text(timeOfDay(entry.date, m_timeZone));
        std::string title = entry.title.empty() ? entry.url.absoluteString() : entry.title;
        m_title->set_text(title);
        setTooltip(*m_title, title);
        m_host->set_text(entry.url.host().value_or(""));
        setAccessibleName(*m_row, title);
        // The line may still hold the icon of its previous visit; without this loop icons would
        // pile up side by side.
        while (auto* child = m_iconSlot->get_first_child())
            m_iconSlot->remove(*child);
        m_iconSlot->append(*Gtk::make_managed<PageFavicon>(entry.url.host(), entry.title, 16));
    }

private:
    HistoryPage& m_page;
    std::string m_timeZone;
    std::optional<HistoryEntry> m_entry;
    Gtk::Label* m_dayTitle = nullptr;
    Gtk::Box* m_row = nullptr;
    Gtk::Label* m_time = nullptr;
    Gtk::Box* m_iconSlot = nullptr;
    Gtk::Label* m_title = nullptr;
    Gtk::Label* m_host = nullptr;
    Gtk::Button* m_remove = nullptr;
};

}

HistoryPage::HistoryPage(PageEnvironment& environment)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14)
    , m_environment(environment)
{
    installPagesStylesheet();
    add_css_class("vn-page");
    add_css_class("vn-history-page");
    set_hexpand(true);
    set_vexpand(true);

    // The header and the tools above the scrolling list, in the same column.
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    column->set_margin_start(PageFrame::padding);
    column->set_margin_end(PageFrame::padding);
    column->set_margin_top(PageFrame::padding);
    column->set_vexpand(true);
    column->append(*Gtk::make_managed<PageHeader>("clock.arrow.circlepath", "Historique", "Stocké uniquement sur cet ordinateur."));

    auto* tools = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    tools->set_valign(Gtk::Align::CENTER);
    m_search = Gtk::make_managed<Gtk::Entry>();
    m_search->set_placeholder_text(L("Rechercher dans l'historique"));
    setAccessibleName(*m_search, L("Rechercher dans l'historique"));
    m_search->set_size_request(360, -1);
    m_search->set_hexpand(false);
    // reload() uses m_items, which is created further down; nothing may change the search text
    // before that.
    m_search->signal_changed().connect(sigc::mem_fun(*this, &HistoryPage::reload));
    tools->append(*m_search);
    tools->append(*spacer());

    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("last-hour", [this] { clearRange(Range::lastHour); });
    actions->add_action("today", [this] { clearRange(Range::today); });
    actions->add_action("everything", [this] { clearRange(Range::everything); });
    // The group name is the prefix in the menu's action names: "history.today" finds "today" here.
    // A renamed action must change in both places.
    insert_action_group("history", actions);
    auto menu = Gio::Menu::create();
    menu->append(L("La dernière heure"), "history.last-hour");
    menu->append(L("Aujourd'hui"), "history.today");
    auto destructive = Gio::Menu::create();
    destructive->append(L("Tout l'historique"), "history.everything");
    menu->append_section(destructive);
    auto* clearMenu = Gtk::make_managed<Gtk::MenuButton>();
    clearMenu->set_label(L("Effacer…"));
    clearMenu->set_menu_model(menu);
    setAccessibleName(*clearMenu, L("Effacer…"));
    tools->append(*clearMenu);
    m_clearAll = Gtk::make_managed<ClearAllButton>(environment);
    tools->append(*m_clearAll);
    column->append(*tools);

    m_items = Gio::ListStore<HistoryListItem>::create();
    auto factory = Gtk::SignalListItemFactory::create();
    // Setup makes the widget once, and bind fills it for each item it later shows. The list's own
    // activation and selection are off because the line handles its clicks.
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        listItem->set_activatable(false);
        listItem->set_selectable(false);
        listItem->set_child(*Gtk::make_managed<HistoryLine>(*this, m_environment.timeZone));
    });
    factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        auto item = std::dynamic_pointer_cast<HistoryListItem>(listItem->get_item());
        if (auto* line = dynamic_cast<HistoryLine*>(listItem->get_child()); line && item)
            line->bind(*item);
    });
    auto* list = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(m_items), factory);
    list->add_css_class("vn-history-list");
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    scroller->set_child(*list);
    column->append(*scroller);

    // The column has the padding as margin on both sides, so adding it twice leaves 820 for the
    // content.
    auto* clamp = Gtk::make_managed<WidthClamp>(*column, 820 + 2 * PageFrame::padding);
    clamp->set_vexpand(true);
    append(*clamp);

    // From here on a change of the entries rebuilds the list; the direct call fills it the first
    // time.
    environment.history.entries.changed().connect(sigc::mem_fun(*this, &HistoryPage::reload));
    reload();
}

// Rebuilds everything whenever the search text or the entries change. Two days with three visits
// and one visit give six items: title, three visits, title, one visit.
void HistoryPage::reload()
{
    m_days = historyDays(m_environment.history.entries.get(), m_search->get_text(), m_environment.timeZone);
    std::vector<Glib::RefPtr<HistoryListItem>> lines;
    for (const auto& day : m_days) {
        lines.push_back(HistoryListItem::day(day.id));
        for (const auto& entry : day.entries)
            lines.push_back(HistoryListItem::visit(entry));
    }
    // One splice replaces the old items in a single step, so the view is not notified per item.
    m_items->splice(0, m_items->get_n_items(), lines);
}

void HistoryPage::clearRange(Range range)
{
    // The cut-off is taken at the moment of the choice. At 00:20 the last hour starts at 23:20 the
    // day before, while today starts at midnight in the page's time zone.
    Date current = m_environment.clock();
    switch (range) {
    case Range::lastHour:
        m_environment.history.clear(current - std::chrono::seconds(3600));
        break;
    case Range::today:
        m_environment.history.clear(startOfDay(current, m_environment.timeZone));
        break;
    case Range::everything:
        m_environment.history.clear();
        break;
    }
}

void HistoryPage::open(const HistoryEntry& entry)
{
    openRecordInNewTab(m_environment.browser, entry.url);
}

void HistoryPage::remove(const HistoryEntry& entry)
{
    // Passes only the id; the line disappears when the change of the entries runs reload().
    m_environment.history.remove(entry.id);
}

}
