/*
 * Shows the bell's read state and builds the popover's list from the store's notices, which stay
 * the single source for both. The store's change signal refreshes the symbol, and also the list
 * while m_open is set. Both ways of opening, a click on the menu button and toggle(), pass through
 * opened(), which marks the notices read before it builds the rows. The content is thrown away and
 * rebuilt whole each time, so no row has to be kept in step with its notice.
 */
#include "sidebar/NoticeBell.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/SymbolImage.h"
#include "platform/CountedText.h"
#include "platform/Localize.h"
#include "sidebar/QuietNotice.h"
#include "sidebar/SidebarWidgets.h"

#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <chrono>

namespace vantrel {

NoticeBell::NoticeBell(BrowserStore& store)
    : m_store(store)
{
    add_css_class("vn-notice-bell");
    set_has_frame(false);
    set_always_show_arrow(false);
    m_symbol = Gtk::make_managed<SymbolImage>("bell", 12, FontWeight::medium);
    m_symbol->setColorOpacity(0.62);
    set_child(*m_symbol);
    set_size_request(28, 26);
    setTooltip(*this, L("Notifications"));
    setAccessibleName(*this, L("Notifications"));

    m_popover = Gtk::make_managed<Gtk::Popover>();
    set_popover(*m_popover);
    m_popover->set_position(Gtk::PositionType::BOTTOM);
    m_popover->add_css_class("vn-notice-popover");
    m_content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    m_content->set_size_request(320, -1);
    m_content->set_margin(14);
    m_popover->set_child(*m_content);
    // Also runs when the popover closes without toggle(), for instance on Escape or a click
    // outside; otherwise m_open would stay set and the next toggle() would close instead of open.
    m_popover->signal_closed().connect([this] { m_open = false; });
    // The user's click opens the popover through the menu button.
    m_popover->signal_show().connect([this] {
        // toggle() has already called opened() before popup(), so the flag keeps the same opening
        // from being handled twice.
        if (!m_open)
            opened();
    });
    m_connections += store.notices.changed().connect([this] {
        update();
        if (m_open)
            rebuildContent();
    });
    // The signal reports later changes only; this call sets the symbol for notices already in the
    // store.
    update();
}

NoticeBell::~NoticeBell()
{
    // The handler captures this, so it is disconnected before the members it uses are destroyed.
    m_connections.clear();
}

size_t NoticeBell::unreadCount(const std::vector<NoticeItem>& notices)
{
    return static_cast<size_t>(std::count_if(notices.begin(), notices.end(), [](const NoticeItem& item) { return !item.read; }));
}

const std::string& NoticeBell::symbolName() const
{
    return m_symbol->symbolName();
}

void NoticeBell::update()
{
    bool unread = unreadCount(m_store.notices.get()) > 0;
    m_symbol->setSymbolName(unread ? "bell.badge" : "bell");
    if (unread)
        add_css_class("vn-bell-unread");
    else
        remove_css_class("vn-bell-unread");
}

void NoticeBell::toggle()
{
    if (m_open) {
        m_open = false;
        m_popover->popdown();
        return;
    }
    // The content is built before the popover shows, and m_open is then already true for the show
    // handler.
    opened();
    m_popover->popup();
}

void NoticeBell::opened()
{
    // Set first, so that the show and change handlers treat the popover as open during the steps
    // below.
    m_open = true;
    m_store.markNoticesRead();
    rebuildContent();
}

// Whole units, rounded down: 59 s gives "à l'instant", 119 s one minute, 7199 s one hour and 90000
// s one day. A date later than `now` gives a negative count and also reads "à l'instant".
std::string NoticeBell::relativeDate(Date date, Date now)
{
    using namespace std::chrono;
    auto seconds = duration_cast<std::chrono::seconds>(now - date).count();
    if (seconds < 60)
        return L("à l'instant");
    if (seconds < 3600)
        return countedL(seconds / 60, "il y a %d minute", "il y a %d minutes");
    if (seconds < 86400)
        return countedL(seconds / 3600, "il y a %d heure", "il y a %d heures");
    return countedL(seconds / 86400, "il y a %d jour", "il y a %d jours");
}

void NoticeBell::rebuildContent()
{
    // Removing a child makes the next one first, so the loop ends when the box is empty.
    while (auto* child = m_content->get_first_child())
        m_content->remove(*child);
    const auto& notices = m_store.notices.get();

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* title = makeLabel(L("Notifications"), uiFontName(FontWeight::semibold), 14);
    title->set_hexpand(true);
    header->append(*title);
    if (!notices.empty()) {
        auto* clear = Gtk::make_managed<Gtk::Button>(L("Tout effacer"));
        clear->add_css_class("vn-link-button");
        clear->set_has_frame(false);
        setAccessibleName(*clear, L("Tout effacer"));
        // The callbacks hold the store rather than this, so the posted one does not depend on the
        // bell still existing; the store must outlive it.
        auto& store = m_store;
        clear->signal_clicked().connect([&store] {
            // Posted: emptying the list rebuilds the content holding this button.
            Glib::signal_idle().connect_once([&store] { store.notices.set({}); });
        });
        header->append(*clear);
    }
    m_content->append(*header);

    if (notices.empty()) {
        auto* calm = makeLabel(L("Tout est calme."), uiFontName(FontWeight::regular), 12, "vn-secondary");
        calm->set_xalign(0.5);
        calm->set_hexpand(true);
        calm->set_margin_top(20);
        calm->set_margin_bottom(20);
        m_content->append(*calm);
        return;
    }
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // The list takes the height of its rows up to the 380 pixel limit below, then scrolls.
    scroller->set_propagate_natural_height(true);
    scroller->set_max_content_height(380);
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    // Read once, so that all rows measure their age from the same moment.
    auto now = m_store.currentTime();
    // Walks from the back, where the newest notices are, to the front.
    for (auto item = notices.rbegin(); item != notices.rend(); ++item) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        row->append(*Gtk::make_managed<QuietNotice>(m_store, item->toast));
        auto* when = makeLabel(relativeDate(item->date, now), uiFontName(FontWeight::regular), 9.5, "vn-tertiary");
        when->set_xalign(1);
        row->append(*when);
        rows->append(*row);
    }
    scroller->set_child(*rows);
    m_content->append(*scroller);
}

}
