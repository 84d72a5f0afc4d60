/*
 * Builds a main window around the shared browser store and redraws it whenever the store reports a
 * change. Two methods do the redrawing: showActiveTab fills the page area with either a web view
 * or a text placeholder, and showToasts rebuilds the cards laid over it. Both read the current
 * state afresh and take no arguments, so several signals can lead to the same method and calling
 * it again does no harm. The stylesheet is installed before the widgets that use its classes are
 * built.
 */
#include "shell/ShellWindow.h"

#include "browser/BrowserStore.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "platform/Localize.h"
#include "shell/MemoryChip.h"
// The web layer's header names WebKit types without including WebKit.
#include <webkit/webkit.h>

#include "web/WebViewHost.h"

#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/stylecontext.h>

namespace vantrel {

namespace {

// FIXME: belongs in resources/css/ with the browser window's stylesheet.
void installShellStyles()
{
    // The provider below applies to the whole display, so one installation serves all windows;
    // without this flag each new window would add another copy.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(R"(
        .vn-memory-chip > button { min-height: 20px; padding: 0 7px; border-radius: 10px;
            background: alpha(currentColor, 0.06); color: alpha(currentColor, 0.55); }
        .vn-shell-toast { padding: 10px 14px; border-radius: 14px; background: alpha(@theme_bg_color, 0.96);
            border: 1px solid alpha(currentColor, 0.12); }
        .vn-shell-toast.orange .vn-toast-icon { color: #FF9500; }
        .vn-shell-toast.purple .vn-toast-icon { color: #AF52DE; }
        .vn-shell-toast.mint .vn-toast-icon { color: #00C7BE; }
        .vn-shell-placeholder { color: alpha(currentColor, 0.45); }
    )");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}

// Lays out the header, then the page with the toasts over it, then subscribes to the store, and
// last draws the initial state.
ShellWindow::ShellWindow(BrowserStore& browser, MemoryMonitor& monitor, const Glib::RefPtr<Gio::Menu>& primaryMenu)
    : m_browser(browser)
{
    installShellStyles();
    set_title("Vantrel");
    set_default_size(1200, 780);
    set_size_request(minimumWidth, minimumHeight);
    // The menu bar is for desktops that show it outside the window.
    set_show_menubar(false);

    auto* header = Gtk::make_managed<Gtk::HeaderBar>();
    auto* menuButton = Gtk::make_managed<Gtk::MenuButton>();
    menuButton->set_icon_name("open-menu-symbolic");
    menuButton->set_menu_model(primaryMenu);
    // As the primary menu, it is the one F10 opens.
    menuButton->set_primary(true);
    menuButton->set_tooltip_text(L("Menu principal"));
    header->pack_start(*menuButton);
    auto* chip = Gtk::make_managed<MemoryChip>(browser, monitor);
    chip->set_valign(Gtk::Align::CENTER);
    header->pack_end(*chip);
    set_titlebar(*header);

    m_placeholder.add_css_class("vn-shell-placeholder");
    applyFont(m_placeholder, uiFontName(FontWeight::medium), 15);
    m_placeholder.set_vexpand(true);
    m_page.set_vexpand(true);
    m_overlay.set_child(m_page);
    m_toasts.set_halign(Gtk::Align::CENTER);
    m_toasts.set_valign(Gtk::Align::END);
    m_toasts.set_margin_bottom(24);
    // An overlay child takes no room from the page, so toasts come and go without resizing the web
    // view.
    m_overlay.add_overlay(m_toasts);
    set_child(m_overlay);

    // The details of the change are dropped, since showActiveTab looks up the active tab itself.
    m_browser.changes().connect([this](const BrowserStoreChange&) { showActiveTab(); });
    m_browser.selectedID.changed().connect(sigc::mem_fun(*this, &ShellWindow::showActiveTab));
    m_browser.secondaryID.changed().connect(sigc::mem_fun(*this, &ShellWindow::showActiveTab));
    m_browser.focusedPane.changed().connect(sigc::mem_fun(*this, &ShellWindow::showActiveTab));
    m_browser.privateMode.changed().connect(sigc::mem_fun(*this, &ShellWindow::showActiveTab));
    m_browser.toasts.changed().connect(sigc::mem_fun(*this, &ShellWindow::showToasts));
    // The signals above report only later changes, so the state the store already has must be
    // drawn here by hand.
    showActiveTab();
    showToasts();
}

// Keeps at most one of the web view host and the placeholder in m_page. m_host is null exactly
// while no web page is shown, and the branches below rely on that to know whether to create,
// retarget or remove the host.
void ShellWindow::showActiveTab()
{
    auto tab = m_browser.activeTab();
    // A tab that has an address but is on an internal page counts as having no web page, and gets
    // the placeholder with its title.
    bool showsWebPage = tab && tab->url.get() && !tab->internalPage.get();
    if (showsWebPage) {
        if (!m_host) {
            // On the very first call the placeholder has not been added yet, and only a child of
            // m_page may be removed from it.
            if (m_placeholder.get_parent())
                m_page.remove(m_placeholder);
            m_host = WebViewHost::create(tab);
            m_host->set_vexpand(true);
            m_page.append(*m_host);
        } else if (m_host->tab() != tab) {
            // The host is kept and pointed at the other tab, so going from one web page to another
            // does not rebuild the widget. When the tab is the same, nothing is done.
            m_host->setTab(tab);
        }
        return;
    }
    if (m_host) {
        m_page.remove(*m_host);
        // Cleared along with the removal, so the next web page makes a new host instead of using
        // one that has left the window.
        m_host = nullptr;
    }
    m_placeholder.set_text(tab ? tab->displayTitle() : std::string(L("Nouvel onglet")));
    // Several signals may arrive while the placeholder is already in place; a widget that has a
    // parent must not be appended again.
    if (!m_placeholder.get_parent())
        m_page.append(m_placeholder);
}

// Throws away all cards and builds them again in the store's order, so no card has to be matched
// with its toast.
void ShellWindow::showToasts()
{
    // Takes the first child until none is left, which avoids stepping through a list that changes
    // under the loop.
    while (auto* child = m_toasts.get_first_child())
        m_toasts.remove(*child);
    for (const auto& toast : m_browser.toasts.get()) {
        auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        card->add_css_class("vn-shell-toast");
        // A tint is either a name used as a style class, such as "orange", which colours the icon
        // through the stylesheet, or a text starting with "#", which is no class name and is
        // passed over. An empty tint adds nothing.
        if (!toast.tint.empty() && toast.tint.front() != '#')
            card->add_css_class(toast.tint);
        auto* icon = Gtk::make_managed<SymbolImage>(toast.icon, 16, FontWeight::semibold);
        icon->add_css_class("vn-toast-icon");
        icon->set_valign(Gtk::Align::CENTER);
        card->append(*icon);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        auto* title = Gtk::make_managed<Gtk::Label>(toast.title);
        applyFont(*title, uiFontName(FontWeight::semibold), 13);
        title->set_halign(Gtk::Align::START);
        texts->append(*title);
        if (toast.subtitle) {
            auto* subtitle = Gtk::make_managed<Gtk::Label>(*toast.subtitle);
            applyFont(*subtitle, uiFontName(FontWeight::regular), 11.5);
            subtitle->add_css_class("dim-label");
            subtitle->set_halign(Gtk::Align::START);
            texts->append(*subtitle);
        }
        card->append(*texts);
        // A button needs both its label and something to run; with only one of them the card has
        // none.
        if (toast.actionLabel && toast.action) {
            auto* action = Gtk::make_managed<Gtk::Button>(*toast.actionLabel);
            action->set_valign(Gtk::Align::CENTER);
            // The identifier and the action are copied, because the toast reference is gone by the
            // time of a click. The toast is dismissed first, so whatever the action does to the
            // toasts comes after the removal.
            action->signal_clicked().connect([this, id = toast.id, run = toast.action] {
                m_browser.dismissToast(id);
                run();
            });
            card->append(*action);
        }
        m_toasts.append(*card);
    }
}

}
