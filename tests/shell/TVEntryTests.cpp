// The ways into "Vantrel Cinéma" from a real browser window: the shortcut
// Ctrl+Super+T and the primary menu's "Outils" → "Vantrel Cinéma", with real
// key presses and clicks; the sidebar footer's tool through its hook. Each
// opens one TV window on the browser window's monitor, and Escape on the
// section bar brings the focus back to the browser window.
#include "MenuItems.h"
#include "RealInput.h"
#include "WindowTestSupport.h"

#include "shell/BrowserWindow.h"
#include "shell/CommandActions.h"
#include "shell/QuilmCommands.h"
#include "shell/Shortcuts.h"
#include "shell/ViewInstallation.h"
#include "sidebar/FooterItem.h"
#include "tv/TVManager.h"
#include "tv/TVNotifications.h"
#include "tv/TVRootView.h"
#include "tv/TVStore.h"
#include "tv/TVWindow.h"

#include <gdk/x11/gdkx.h>
#include <gtkmm/application.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popovermenu.h>

namespace vantrel {
namespace {

using test::runFor;
using test::runUntil;
using test::waitForFrames;

bool xdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    std::vector<char*> argv;
    for (auto& part : arguments)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    gint status = 0;
    bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status, nullptr);
    gdk_display_sync(gdk_display_get_default());
    runFor(0.05);
    return ran && status == 0;
}

std::string xid(GtkNative* native)
{
    GdkSurface* surface = gtk_native_get_surface(native);
    return GDK_IS_X11_SURFACE(surface) ? std::to_string(gdk_x11_surface_get_xid(surface)) : std::string();
}

// Clicks the centre of `widget` with real X input, in the surface of `native`
// (a window or a popup menu).
bool click(GtkNative* native, GtkWidget* widget)
{
    graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(gtk_widget_get_width(widget)) / 2, static_cast<float>(gtk_widget_get_height(widget)) / 2);
    graphene_point_t placed;
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &centre, &placed))
        return false;
    double shadowX = 0, shadowY = 0;
    gtk_native_get_surface_transform(native, &shadowX, &shadowY);
    return xdotool({ "mousemove", "--window", xid(native), std::to_string(static_cast<int>(placed.x + shadowX)),
        std::to_string(static_cast<int>(placed.y + shadowY)), "click", "1" });
}

GtkWidget* findByTooltip(GtkWidget* widget, const std::string& tooltip)
{
    if (const char* text = gtk_widget_get_tooltip_text(widget); text && tooltip == text)
        return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto* found = findByTooltip(child, tooltip))
            return found;
    }
    return nullptr;
}

// The shared menu helpers, on the popover as GTK hands it.
GtkWidget* itemAtRest(GtkPopover* menu, const std::string& label)
{
    Gtk::Widget* item = test::restingItem(*Glib::wrap(GTK_WIDGET(menu)), label);
    return item ? item->gobj() : nullptr;
}

class TVEntryTest : public test::WindowTest {
protected:
    TVEntryTest()
        : shortcuts(world.defaults)
        , tv({ world.folder.path() })
        , manager({ world.browser, world.settings, tv, notifications })
    {
        world.settings.hasOnboarded.set(true);
        world.settings.termsAccepted.set(true);
        static int runs = 0;
        application = Gtk::Application::create("studio.quilm.VantrelTests.TVEntry" + std::to_string(++runs), Gio::Application::Flags::NON_UNIQUE);
        application->register_application();
        installTVEntryPoints(manager);
        commands = std::make_unique<QuilmCommands>(application, world.browser, world.settings, shortcuts);
        manager.closed().connect([this] { ++closes; });

        BrowserWindowView::Stores stores { world.browser, world.settings, world.memory, dragWatcher };
        browserWindow = new BrowserWindow(stores, commands->primaryMenu());
        browserWindow->set_default_size(1100, 760);
        application->add_window(*browserWindow);
        browserWindow->present();
        EXPECT_TRUE(runUntil([this] { return browserWindow->get_mapped() && browserWindow->is_active(); }, 10)) << "the browser window never took the keyboard";
        EXPECT_TRUE(waitForFrames(*browserWindow, 3)) << "the browser window never drew";
    }

    ~TVEntryTest() override
    {
        if (auto* window = manager.window())
            manager.finishClose(*window);
        CommandActions::removeHandler("cinema");
        FooterHooks::openTV = nullptr;
        TVManager::setBrowserWindowFilter({});
        browserWindow->close();
        runFor(0.1);
        delete browserWindow;
    }

    GtkNative* browserNative() { return GTK_NATIVE(browserWindow->gobj()); }

    // The TV window is up with its home in the keyboard focus. The intro
    // that opens it is skipped as the controller's "back" does.
    [[nodiscard]] bool tvIsOpen()
    {
        return runUntil([&] {
            auto* window = manager.window();
            auto* root = window ? dynamic_cast<TVRootView*>(window->get_child()) : nullptr;
            if (!root || !window->get_mapped() || !window->is_active())
                return false;
            if (root->model().screen.get().kind == TVModel::Screen::Kind::intro)
                root->handle(TVCommand::back);
            return root->model().screen.get().kind == TVModel::Screen::Kind::home && window->get_focus() && window->get_focus() != root;
        }, 10);
    }

    // Escape twice: from the first shelf to the section bar, then out.
    void leaveWithEscape()
    {
        Gtk::Widget* shelf = manager.window() ? manager.window()->get_focus() : nullptr;
        ASSERT_TRUE(xdotool({ "key", "Escape" }));
        // The first one is taken in before the second goes.
        EXPECT_TRUE(runUntil([&] { return manager.window() && manager.window()->get_focus() != shelf; }, 5));
        EXPECT_TRUE(manager.window());
        ASSERT_TRUE(xdotool({ "key", "Escape" }));
        EXPECT_TRUE(runUntil([&] { return !manager.window(); }, 5));
        EXPECT_TRUE(runUntil([&] { return browserWindow->is_active(); }, 5));
    }

    Shortcuts shortcuts;
    TVStore tv;
    TVNotifications notifications;
    TVManager manager;
    Glib::RefPtr<Gtk::Application> application;
    std::unique_ptr<QuilmCommands> commands;
    BrowserWindow* browserWindow { nullptr };
    int closes { 0 };
};

TEST_F(TVEntryTest, ctrlSuperTOpensTheModeAndEscapeComesBack)
{
    EXPECT_TRUE(application->lookup_action("cinema"));
    ASSERT_TRUE(xdotool({ "key", "ctrl+super+t" }));
    ASSERT_TRUE(tvIsOpen());
    ASSERT_TRUE(runUntil([&] { return manager.window()->get_width() > 0; }, 5));
    // On the browser window's monitor, covering it.
    auto monitor = browserWindow->get_display()->get_monitor_at_surface(browserWindow->get_surface());
    Gdk::Rectangle frame;
    monitor->get_geometry(frame);
    EXPECT_EQ(manager.window()->get_width(), frame.get_width());
    EXPECT_EQ(manager.window()->get_height(), frame.get_height());

    // The shortcut again only brings the same window forward.
    auto* first = manager.window();
    ASSERT_TRUE(xdotool({ "key", "ctrl+super+t" }));
    EXPECT_EQ(manager.window(), first);
    leaveWithEscape();
    EXPECT_EQ(closes, 1);
}

TEST_F(TVEntryTest, thePrimaryMenusItemOpensTheMode)
{
    GtkWidget* menuButton = findByTooltip(GTK_WIDGET(browserWindow->gobj()), "Menu principal");
    ASSERT_TRUE(menuButton);
    ASSERT_TRUE(click(browserNative(), menuButton));
    GtkPopover* menu = gtk_menu_button_get_popover(GTK_MENU_BUTTON(menuButton));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 5));
    // The menu opens and its pages slide: each item is clicked once it rests.
    GtkWidget* tools = nullptr;
    ASSERT_TRUE(runUntil([&] { return (tools = itemAtRest(menu, "Outils")) != nullptr; }, 5));
    ASSERT_TRUE(click(GTK_NATIVE(menu), tools));
    GtkWidget* cinema = nullptr;
    ASSERT_TRUE(runUntil([&] { return (cinema = itemAtRest(menu, "Vantrel Cinéma")) != nullptr; }, 5));
    ASSERT_TRUE(click(GTK_NATIVE(menu), cinema));
    ASSERT_TRUE(tvIsOpen());
    EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(menu)));
    leaveWithEscape();
}

TEST_F(TVEntryTest, theFootersToolOpensTheMode)
{
    performFooterItem(FooterItem::cinema, world.browser, {});
    ASSERT_TRUE(tvIsOpen());
    leaveWithEscape();
}

}
}
