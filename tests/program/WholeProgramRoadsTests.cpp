// The whole program, linked as the program is and with every part installed
// as it starts, driven as a person drives it: each window, sheet, popover and
// panel opens from its real entry point (shortcuts, the sidebar and its
// footer, the top bar, menus) with real key and pointer events, shows, goes
// away again, and the process lives through all of them. A test program that
// links one library at a time cannot see two classes of one name in two
// libraries; this one links them all.
#include "HttpTestServer.h"
#include "MenuItems.h"
#include "RealInput.h"
#include "TestSupport.h"

#include "agents/views/AgentPanelView.h"
#include "program/ProgramParts.h"
#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "chrome/SpaceEditor.h"
#include "chrome/ThemeButton.h"
#include "chrome/ThemeEditor.h"
#include "pages/LibraryPanel.h"
#include "pagetools/BoostPanel.h"
#include "settings/SettingsWindow.h"
#include "shell/BrowserWindow.h"
#include "shell/CommandBarView.h"
#include "shell/DropzoneDrawer.h"
#include "shell/FindBar.h"
#include "shell/QuilmApp.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>

namespace vantrel {
namespace {

using test::runFor;
using test::runUntil;

Gtk::Widget* findWidget(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match)
{
    if (match(root))
        return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* found = findWidget(*child, match))
            return found;
    }
    return nullptr;
}

// The first shown widget that `match` accepts, in any of the program's windows.
Gtk::Widget* findShown(const std::function<bool(Gtk::Widget&)>& match)
{
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (!window->get_mapped())
            continue;
        if (auto* found = findWidget(*window, [&](Gtk::Widget& widget) { return widget.get_mapped() && match(widget); }))
            return found;
    }
    return nullptr;
}

template <typename View>
View* shown()
{
    return dynamic_cast<View*>(findShown([](Gtk::Widget& widget) { return dynamic_cast<View*>(&widget) != nullptr; }));
}

Gtk::Button* buttonLabelled(Gtk::Widget& root, const std::string& label)
{
    return dynamic_cast<Gtk::Button*>(findWidget(root, [&](Gtk::Widget& widget) {
        auto* button = dynamic_cast<Gtk::Button*>(&widget);
        return button && button->get_mapped() && std::string(button->get_label()) == label;
    }));
}

Gtk::Window* windowOf(Gtk::Widget& widget)
{
    return dynamic_cast<Gtk::Window*>(widget.get_root());
}

class WholeProgramTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        installProgramParts();
        SettingsStore::shared().hasOnboarded.set(true);
        SettingsStore::shared().termsAccepted.set(true);
        // No question about the default browser or an update over the roads.
        application() = QuilmApp::create();
        ASSERT_TRUE(application()->register_application());
    }

    static Glib::RefPtr<QuilmApp>& application()
    {
        static Glib::RefPtr<QuilmApp> app;
        return app;
    }

    void SetUp() override
    {
        m_window = &application()->openWindow();
        m_window->set_default_size(1200, 800);
        m_window->present();
        ASSERT_TRUE(runUntil([&] { return m_window->get_mapped() && m_window->get_width() > 0; }, 30));
        runFor(0.3);
        m_input = std::make_unique<test::RealInput>(*m_window);
        ASSERT_TRUE(m_input->available());
        ASSERT_TRUE(m_input->focus());
    }

    void TearDown() override
    {
        m_input.reset();
        if (m_window) {
            m_window->close();
            runFor(0.2);
        }
    }

    BrowserStore& browser() { return BrowserStore::shared(); }
    BrowserWindow& window() { return *m_window; }
    test::RealInput& input() { return *m_input; }

    // The keyboard back in the main window, as after a person's click on it.
    void backToWindow()
    {
        runUntil([&] { return !shown<SettingsWindow>(); }, 5);
        m_input->focus();
        // The keyboard follows the pointer on the test's X server: a key sent
        // before the window has it would go nowhere.
        runUntil([&] { return m_window->is_active(); }, 10);
        runFor(0.2);
    }

    // Opens a view from one entry point, checks it shows, closes it the way
    // a person does, and checks it went.
    // `closed` says it went, where going away does not unmap the view.
    void road(const std::string& name, const std::function<bool()>& open, const std::function<Gtk::Widget*()>& view, const std::function<bool(Gtk::Widget&)>& close,
        const std::function<bool()>& closed = nullptr)
    {
        SCOPED_TRACE(name);
        backToWindow();
        ASSERT_TRUE(open()) << name << ": the entry point could not be pressed";
        Gtk::Widget* opened = nullptr;
        ASSERT_TRUE(runUntil([&] { return (opened = view()) != nullptr; }, 20)) << name << ": nothing opened";
        // Held while it closes, and asked directly: a sheet's window and its
        // wrappers are freed once it is hidden.
        std::unique_ptr<GtkWidget, void (*)(GtkWidget*)> held(GTK_WIDGET(g_object_ref(opened->gobj())), [](GtkWidget* widget) { g_object_unref(widget); });
        runFor(0.3);
        EXPECT_TRUE(close(*opened)) << name << ": could not be closed";
        EXPECT_TRUE(runUntil([&] { return closed ? closed() : !gtk_widget_get_mapped(held.get()); }, 20)) << name << ": stayed open";
    }

    bool pressInSheet(Gtk::Widget& view, const std::string& label)
    {
        auto* sheet = windowOf(view);
        auto* button = sheet ? buttonLabelled(*sheet, label) : nullptr;
        return button && test::RealInput(*sheet).clickCentre(*button);
    }

    bool escapeFrom(Gtk::Widget& view)
    {
        auto* sheet = windowOf(view);
        if (!sheet)
            return false;
        test::RealInput input(*sheet);
        return input.focus() && input.key("Escape");
    }

    // Chooses `label` in a popover menu shown from the main window.
    bool choose(Gtk::Popover& menu, const std::string& label)
    {
        Gtk::Widget* item = nullptr;
        if (!runUntil([&] { return menu.get_mapped() && (item = test::restingItem(menu, label)); }, 10))
            return false;
        return input().clickCentre(*item);
    }

    // Types an address in the command bar, as a person opens a page.
    bool openPage(const std::string& url)
    {
        backToWindow();
        if (!input().key("ctrl+l") || !runUntil([] { return shown<CommandBarView>() != nullptr; }, 20))
            return false;
        runFor(0.3);
        if (!input().type(url) || !input().key("Return"))
            return false;
        return runUntil([&] {
            auto tab = browser().activeTab();
            return tab && tab->url.get() && tab->url.get()->absoluteString() == url && !tab->isLoading.get() && !shown<CommandBarView>();
        }, 30);
    }

    Gtk::Widget* sidebarWidget(const std::function<bool(Gtk::Widget&)>& match)
    {
        return findWidget(window(), [&](Gtk::Widget& widget) { return widget.is_drawable() && match(widget); });
    }

private:
    BrowserWindow* m_window { nullptr };
    std::unique_ptr<test::RealInput> m_input;
};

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
    auto reply = test::HttpTestServer::Reply::text(200, "<html><head><title>Page</title></head><body><p>Bonjour</p></body></html>");
    reply.headers = { { "Content-Type", "text/html; charset=utf-8" } };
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
