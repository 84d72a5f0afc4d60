/*
 * Mirrors the active tab in a row of icon, site text and tools. Signals from the store, the
 * settings and the bound tab schedule a deferred update, which runs rebind(); that follows the
 * active tab and ends in rebuild(), which refills the row. The shield flag takes a shorter path:
 * its change goes straight to updatePopover(), and closing the popover writes the flag back.
 * Clicks outside the tools end in tap(), which asks the store for the command bar.
 */
#include "sidebar/AddressPill.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "design/Accessibility.h"
#include "design/ChromeSurface.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "sidebar/PasswordFillButton.h"
#include "sidebar/ShieldButton.h"
#include "sidebar/ShieldPanel.h"
#include "sidebar/SidebarWidgets.h"
#include "storage/SettingsStore.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>

#include <algorithm>
#include <chrono>

namespace vantrel {

namespace {

constexpr auto shieldTapGrace = std::chrono::milliseconds(500);

}

AddressPill::AddressPill(BrowserStore& store, SettingsStore& settings)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0)
    , m_store(store)
    , m_settings(settings)
{
    add_css_class("vn-address-pill");
    set_margin_start(10);
    set_margin_end(10);
    m_surface = Gtk::make_managed<ChromeSurface>(ChromeLevel::field, 12);
    m_surface->set_hexpand(true);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->set_margin_start(13);
    row->set_margin_end(13);
    row->set_size_request(-1, 38);
    m_symbol = Gtk::make_managed<SymbolImage>("magnifyingglass", 10, FontWeight::bold);
    m_symbol->set_valign(Gtk::Align::CENTER);
    row->append(*m_symbol);
    m_text = makeLabel("", uiFontName(FontWeight::medium), 12.5);
    m_text->set_hexpand(true);
    m_text->set_valign(Gtk::Align::CENTER);
    row->append(*m_text);
    m_tools = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    m_tools->set_valign(Gtk::Align::CENTER);
    row->append(*m_tools);
    m_surface->setChild(row);
    append(*m_surface);
    setAccessibleName(*this, L("Rechercher ou saisir une adresse"));

    auto click = Gtk::GestureClick::create();
    click->signal_released().connect([this](int, double x, double y) {
        // The tools handle their own clicks.
        auto* picked = m_surface->pick(x, y);
        // The pick gives the innermost widget, such as the image inside the star button, so the
        // walk climbs to the surface looking for a button. When nothing is picked the loop is
        // skipped and the click counts as a tap.
        for (auto* widget = picked; widget && widget != m_surface; widget = widget->get_parent()) {
            if (dynamic_cast<Gtk::Button*>(widget) || dynamic_cast<Gtk::MenuButton*>(widget))
                return;
        }
        tap();
    });
    m_surface->add_controller(click);
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHover(true); });
    motion->signal_leave().connect([this] { setHover(false); });
    add_controller(motion);

    m_popover.attach(*this);
    m_popover->set_position(Gtk::PositionType::BOTTOM);
    // The popover can close by itself, on Escape or a click elsewhere. Without this the flag would
    // stay set and tap() would keep refusing to open the command bar.
    m_popover->signal_closed().connect([this] { m_store.showShield.set(false); });

    // Deferred because rebuild() removes the tools: a click on the star changes the favourites,
    // and the button must not go while its own handler runs.
    auto schedule = [this] { m_update.schedule(); };
    m_connections += store.selectedID.changed().connect(schedule);
    m_connections += store.secondaryID.changed().connect(schedule);
    m_connections += store.focusedPane.changed().connect(schedule);
    m_connections += store.privateMode.changed().connect(schedule);
    m_connections += store.favorites.changed().connect(schedule);
    m_connections += store.changes().connect([schedule](const BrowserStoreChange&) { schedule(); });
    m_connections += settings.showShieldInBar.changed().connect(schedule);
    m_connections += store.showShield.changed().connect([this] { updatePopover(); });
    // Called directly, so the pill is filled on construction instead of waiting for a first
    // signal.
    rebind();
}

AddressPill::~AddressPill()
{
    // The handlers capture this pill, so they are cut before the members they use are torn down.
    m_connections.clear();
    m_tabConnections.clear();
    m_popover.detach();
}

bool AddressPill::isWebPage(const BrowserTab* tab)
{
    return tab && !tab->internalPage.get();
}

std::string AddressPill::leadingSymbol(const BrowserTab* tab)
{
    if (!tab)
        return "magnifyingglass";
    // The order decides: a ghost tab on an https page shows the mask, not the lock, and an
    // internal page gets the magnifier only if its URL is not https. What remains, http for
    // instance, shows the open lock.
    if (tab->isGhost)
        return "theatermasks.fill";
    const auto& url = tab->url.get();
    if (url && url->scheme() == "https")
        return "lock.fill";
    if (tab->internalPage.get())
        return "magnifyingglass";
    return "lock.open";
}

std::optional<std::string> AddressPill::addressText(const BrowserTab* tab)
{
    // No value means the prompt is shown. A web page without a host gives an empty string instead,
    // which leaves the text blank.
    if (!isWebPage(tab))
        return std::nullopt;
    // The one site host of the program, so the pill names the site the
    // shield and the password key act on.
    return shieldHost(tab->url.get()).value_or("");
}

const std::string& AddressPill::symbolName() const
{
    return m_symbol->symbolName();
}

std::string AddressPill::text() const
{
    return m_text->get_text();
}

void AddressPill::rebind()
{
    auto tab = m_store.activeTab();
    std::optional<std::string> id = tab ? std::optional<std::string>(tab->id.text()) : std::nullopt;
    // The id and the object are compared separately: a new object under the same id gets its
    // signals wired below, yet leaves an open shield panel alone.
    if (id != m_tabID) {
        m_tabID = id;
        // Another tab: its shield panel is not this one's.
        if (m_store.showShield.get())
            m_store.showShield.set(false);
    }
    if (tab != m_tab) {
        m_tab = tab;
        // The old tab's signals go first, also when there is no new tab, so only the bound tab can
        // schedule updates.
        m_tabConnections.clear();
        if (tab) {
            auto schedule = [this] { m_update.schedule(); };
            m_tabConnections += tab->url.changed().connect(schedule);
            m_tabConnections += tab->internalPage.changed().connect(schedule);
            m_tabConnections += tab->hasPasswordField.changed().connect(schedule);
        }
    }
    rebuild();
}

void AddressPill::rebuild()
{
    const BrowserTab* tab = m_tab.get();
    m_symbol->setSymbolName(leadingSymbol(tab));
    bool ghost = tab && tab->isGhost;
    if (ghost) {
        m_symbol->add_css_class("vn-purple");
        m_symbol->remove_css_class("vn-secondary");
    } else {
        m_symbol->remove_css_class("vn-purple");
        m_symbol->add_css_class("vn-secondary");
    }
    auto text = addressText(tab);
    m_text->set_text(text ? *text : std::string(L("Rechercher ou saisir une adresse")));
    // The prompt is fainter than an address, as far as it still reads on the
    // tinted glass (66 % gave 3.7:1 there).
    m_text->set_opacity(text ? 0.85 : 0.8);

    // The password key stays while it serves the same tab: the pill is
    // rebuilt on every change of the store (a toast that comes or goes), and
    // taking the key out would close its menu under the pointer.
    bool wantsPassword = isWebPage(tab) && tab->hasPasswordField.get() && !PasswordFillButton::credentials(tab->url.get()).empty();
    // The key is kept only for the very same tab object and while there are still credentials for
    // its URL; otherwise its menu is closed before the button is removed.
    PasswordFillButton* kept = wantsPassword && m_password && m_password->tab() == m_tab ? m_password : nullptr;
    if (m_password && !kept)
        m_password->closeMenu();
    for (auto* child = m_tools->get_first_child(); child;) {
        // The sibling is read before the removal, which unlinks the child and may destroy it.
        auto* next = child->get_next_sibling();
        if (child != kept)
            m_tools->remove(*child);
        child = next;
    }
    // The removed tools may be gone by now, so their pointers are reset before the early return
    // below; setHover() and the accessors rely on null meaning absent.
    m_shield = nullptr;
    m_password = kept;
    m_star = nullptr;
    if (!isWebPage(tab)) {
        m_tools->set_visible(false);
        return;
    }
    m_tools->set_visible(true);
    if (m_settings.showShieldInBar.get()) {
        // Put in front rather than appended, since a kept password key is already in the row. The
        // order stays shield, key, star.
        m_shield = Gtk::make_managed<ShieldButton>(m_tab, m_settings, m_store);
        m_tools->prepend(*m_shield);
    }
    if (wantsPassword && !m_password) {
        m_password = Gtk::make_managed<PasswordFillButton>(m_tab);
        m_tools->append(*m_password);
    }
    const auto& favorites = m_store.favorites.get();
    // The whole URL is compared, not the site, so another page of a favourite's site still gets
    // the hollow star.
    bool favorite = tab->url.get() && std::any_of(favorites.begin(), favorites.end(), [&](const Favorite& item) { return item.url == *tab->url.get(); });
    auto* star = Gtk::make_managed<SymbolImage>(favorite ? "star.fill" : "star", 11, FontWeight::semibold);
    star->add_css_class(favorite ? "vn-yellow" : "vn-secondary");
    // The star holds the tab weakly so that it does not keep a closed tab alive; a click after the
    // tab has gone does nothing.
    auto weakTab = std::weak_ptr<BrowserTab>(m_tab);
    auto& store = m_store;
    m_star = makePressableButton(star, favorite ? L("Déjà dans les favoris") : L("Ajouter aux favoris"), [&store, weakTab] {
        if (auto tab = weakTab.lock())
            store.addFavorite(tab);
    });
    // Opacity rather than visibility keeps the star's place, so the address does not shift on
    // hover. A star rebuilt under the pointer starts out shown.
    m_star->set_opacity(m_hover ? 1 : 0);
    m_tools->append(*m_star);
}

void AddressPill::setHover(bool hover)
{
    m_hover = hover;
    m_surface->setLevel(hover ? ChromeLevel::selected : ChromeLevel::field);
    if (m_star)
        m_star->set_opacity(hover ? 1 : 0);
}

void AddressPill::tap()
{
    // The idle callback captures the store, not the pill, which may be destroyed before it runs.
    // Both conditions are read then, after the handlers of the current click have had their turn.
    auto& store = m_store;
    Glib::signal_idle().connect_once([&store] {
        if (store.showShield.get())
            return;
        if (store.currentTime() - store.lastShieldTap <= shieldTapGrace)
            return;
        store.perform(Animation::spring(0.32, 0.82), [&store] { store.openCommandBar(false); });
    });
}

void AddressPill::updatePopover()
{
    if (!m_store.showShield.get()) {
        // When the popover closed by itself it is already hidden as its handler clears the flag,
        // so it is not popped down a second time.
        if (m_popover->get_visible())
            m_popover->popdown();
        return;
    }
    if (!isWebPage(m_tab.get())) {
        m_popover->unset_child();
        return;
    }
    // A fresh panel is made at each opening, bound to the tab the pill holds at that moment.
    m_popover->set_child(*Gtk::make_managed<ShieldPanel>(m_tab, m_settings, m_store));
    // A popover needs a mapped parent to be placed against, so a hidden pill prepares the panel
    // without showing it.
    if (get_mapped())
        m_popover->popup();
}

}
