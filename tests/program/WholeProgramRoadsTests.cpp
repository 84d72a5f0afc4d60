// The whole program, linked as the program is and with every part installed
// as it starts, driven as a person drives it: each window, sheet, popover and
// panel opens from its real entry point (shortcuts, the sidebar and its
// footer, the top bar, menus) with real key and pointer events, shows, goes
// away again, and the process lives through all of them. A test program that
// links one library at a time cannot see two classes of one name in two
// libraries; this one links them all.
#include "WholeProgramTest.h"
#include "TestWaits.h"

#include "agents/views/AgentPanelView.h"
#include "chrome/SpaceEditor.h"
#include "chrome/ThemeButton.h"
#include "chrome/ThemeEditor.h"
#include "pages/LibraryPanel.h"
#include "pagetools/BoostPanel.h"
#include "shell/DropzoneDrawer.h"
#include "shell/FindBar.h"
#include "web/QuilmWebView.h"
#include "web/WebTabController.h"

#include <gtkmm/menubutton.h>
#include <gtkmm/window.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>

namespace vantrel {
namespace {

using test::runFor;
using test::runPast;
using test::runUntil;

TEST_F(WholeProgramTest, everySheetPopoverAndPanelOpensFromItsEntryPoints)
{
    auto cancel = [&](Gtk::Widget& view) { return pressInSheet(view, "Annuler"); };
    auto escape = [&](Gtk::Widget& view) { return escapeFrom(view); };
    auto escapeInWindow = [&](Gtk::Widget&) { return input().focus() && input().key("Escape"); };
    auto key = [&](const std::string& combination) { return [this, combination] { return input().key(combination); }; };
    auto spaceEditor = [] { return static_cast<Gtk::Widget*>(shown<SpaceEditor>()); };
    auto themeEditor = [] { return static_cast<Gtk::Widget*>(shown<ThemeEditor>()); };

    road("Nouvel espace… (Ctrl+Super+N)", key("ctrl+super+n"), spaceEditor, cancel);
    road("Modifier l'espace… (Ctrl+Super+E)", key("ctrl+super+e"), spaceEditor, cancel);
    road("the switcher's +", [&] {
        auto* plus = sidebarWidget([](Gtk::Widget& widget) { return std::string(widget.get_tooltip_text()) == "Nouvel espace"; });
        if (!plus)
            return false;
        // With several spaces the strip scrolls: a person scrolls to its end.
        if (auto* strip = dynamic_cast<Gtk::ScrolledWindow*>(plus->get_ancestor(GTK_TYPE_SCROLLED_WINDOW))) {
            auto adjustment = strip->get_hadjustment();
            adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
        }
        return input().waitUntilResting(*plus) && input().clickCentre(*plus);
    }, spaceEditor, cancel);
    road("Nom, illustration et couleur…", [&] {
        auto* space = sidebarWidget([](Gtk::Widget& widget) { return widget.has_css_class("vn-workspace-item"); });
        if (!space || !input().clickCentre(*space, 3))
            return false;
        // The menu is made when the press arrives.
        Gtk::Popover* menu = nullptr;
        if (!runUntil([&] { return (menu = dynamic_cast<Gtk::Popover*>(space->get_last_child())) != nullptr; }, 10))
            return false;
        return choose(*menu, "Nom, illustration et couleur…");
    }, spaceEditor, cancel);
    road("Couleurs du verre… (the footer's menu)", [&] {
        auto* more = dynamic_cast<Gtk::MenuButton*>(sidebarWidget([](Gtk::Widget& widget) { return widget.has_css_class("vn-footer-more"); }));
        if (!more || !input().clickCentre(*more))
            return false;
        // Each opening makes a new menu: only the one shown is this press's.
        if (!runUntil([&] { return more->get_popover() && more->get_popover()->get_mapped(); }, 10))
            return false;
        return choose(*more->get_popover(), "Couleurs du verre…");
    }, themeEditor, escape);
    // Boost and the find bar act on a web page.
    test::HttpTestServer server;
    auto reply = test::HttpTestServer::Reply::html(200, "<html><head><title>Page</title></head><body><p>Bonjour</p></body></html>");
    server.route("/page.html", reply);
    ASSERT_TRUE(openPage(server.url("/page.html")));
    road("Rechercher dans la page (Ctrl+F)", key("ctrl+f"), [] { return static_cast<Gtk::Widget*>(shown<FindBar>()); }, escapeInWindow);
    road("Booster ce site (Ctrl+Maj+B)", key("ctrl+shift+b"), [] { return findShown([](Gtk::Widget& widget) { return widget.has_css_class("vn-sheet"); }); }, escape);
    road("Ouvrir les Narvés (Ctrl+E)", key("ctrl+e"), [] { return static_cast<Gtk::Widget*>(shown<AgentPanelView>()); }, [&](Gtk::Widget&) { return input().key("ctrl+e"); });
    road("Bibliothèque (Ctrl+J)", key("ctrl+j"), [] { return static_cast<Gtk::Widget*>(shown<LibraryPanel>()); }, [&](Gtk::Widget&) { return input().key("ctrl+j"); });
    road("Barre d'adresse (Ctrl+L)", key("ctrl+l"), [] { return static_cast<Gtk::Widget*>(shown<CommandBarView>()); }, escapeInWindow);
    road("Nouvel onglet (Ctrl+T)", key("ctrl+t"), [] { return static_cast<Gtk::Widget*>(shown<CommandBarView>()); }, escapeInWindow);
    road("Dropzone (Ctrl+Maj+U)", key("ctrl+shift+u"), [] {
        auto* drawer = shown<DropzoneDrawer>();
        return drawer && BrowserStore::shared().showDropzone.get() ? static_cast<Gtk::Widget*>(drawer) : nullptr;
    }, [&](Gtk::Widget&) { return input().key("ctrl+shift+u"); }, [] { return !BrowserStore::shared().showDropzone.get(); });
    road("Réglages (Ctrl+,)", key("ctrl+comma"), [] { return static_cast<Gtk::Widget*>(shown<SettingsWindow>()); }, [](Gtk::Widget& view) {
        auto* settings = windowOf(view);
        return settings && test::RealInput(*settings).focus() && test::RealInput(*settings).key("ctrl+w");
    });

    // The top bar: its palette opens the colour workshop in a popover.
    ASSERT_TRUE(input().key("ctrl+super+s"));
    ASSERT_TRUE(runUntil([&] { return SettingsStore::shared().layout.get() == LayoutMode::top; }, 20));
    road("the top bar's palette", [&] {
        ThemeButton* palette = nullptr;
        if (!runUntil([&] { return (palette = shown<ThemeButton>()) && palette->get_width() > 0; }, 20))
            return false;
        return input().waitUntilResting(*palette) && input().clickCentre(*palette);
    }, themeEditor, escapeInWindow);
    road("Nouvel espace… in the top layout", key("ctrl+super+n"), spaceEditor, cancel);
    backToWindow();
    ASSERT_TRUE(input().key("ctrl+super+s"));
    ASSERT_TRUE(runUntil([&] { return SettingsStore::shared().layout.get() == LayoutMode::sidebar; }, 20));

    // Still a working window after all of them.
    EXPECT_TRUE(window().get_mapped());
    EXPECT_TRUE(runUntil([&] { return findShown([](Gtk::Widget& widget) { return widget.has_css_class("vn-workspace-item"); }) != nullptr; }, 20));
}


// The command bar gives the keyboard to the page it opens, and back to the
// page when Escape closes it: a Return typed next goes to the page, never to
// the window's close button.
TEST_F(WholeProgramTest, theCommandBarLeavesTheKeyboardToThePage)
{
    test::HttpTestServer server;
    auto reply = test::HttpTestServer::Reply::html(200, "<html><head><title>Clavier</title></head><body><p>Bonjour</p></body></html>");
    server.route("/clavier.html", reply);
    auto pageInFront = [&]() -> Gtk::Widget* {
        auto tab = browser().activeTab();
        auto* controller = tab ? dynamic_cast<WebTabController*>(tab->controller.get()) : nullptr;
        return controller ? Glib::wrap(GTK_WIDGET(controller->webView().webView())) : nullptr;
    };

    ASSERT_TRUE(openPage(server.url("/clavier.html")));
    Gtk::Widget* page = pageInFront();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(runUntil([&] { return window().get_focus() == page; }, 20)) << "the opened page did not get the keyboard";
    ASSERT_TRUE(input().key("Return"));
    ASSERT_TRUE(runPast(1));
    ASSERT_TRUE(windowOpen()) << "the Return closed the window";

    // Escape gives it back too.
    ASSERT_TRUE(input().key("ctrl+l"));
    ASSERT_TRUE(runUntil([] { return shown<CommandBarView>() != nullptr; }, 20));
    ASSERT_TRUE(input().key("Escape"));
    ASSERT_TRUE(runUntil([] { return shown<CommandBarView>() == nullptr; }, 20));
    EXPECT_TRUE(runUntil([&] { return window().get_focus() == page; }, 20)) << "Escape left the page without the keyboard";
    ASSERT_TRUE(input().key("Return"));
    ASSERT_TRUE(runPast(1));
    ASSERT_TRUE(windowOpen()) << "the Return closed the window";
}

TEST_F(WholeProgramTest, aNewSpaceIsCreatedFromItsShortcut)
{
    size_t spaces = browser().workspaces.get().size();
    ASSERT_TRUE(input().key("ctrl+super+n"));
    SpaceEditor* editor = nullptr;
    ASSERT_TRUE(runUntil([&] { return (editor = shown<SpaceEditor>()) != nullptr; }, 20));
    auto* sheet = windowOf(*editor);
    ASSERT_TRUE(sheet);
    auto* create = buttonLabelled(*sheet, "Créer l'espace");
    ASSERT_TRUE(create) << "the editor of a new space offers to create it";
    test::RealInput sheetInput(*sheet);
    ASSERT_TRUE(sheetInput.focus());
    auto* field = findWidget(*sheet, [](Gtk::Widget& widget) { return widget.has_css_class("vn-space-name"); });
    ASSERT_TRUE(field);
    ASSERT_TRUE(sheetInput.clickCentre(*field));
    ASSERT_TRUE(sheetInput.key("ctrl+a"));
    ASSERT_TRUE(sheetInput.type("Voyages"));
    ASSERT_TRUE(sheetInput.clickCentre(*create));
    ASSERT_TRUE(runUntil([&] { return browser().workspaces.get().size() == spaces + 1; }, 20));
    EXPECT_EQ(browser().workspaces.get().back()->name.get(), "Voyages");
    EXPECT_TRUE(runUntil([&] { return !shown<SpaceEditor>(); }, 20));
}

}
}
