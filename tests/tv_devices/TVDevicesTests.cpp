// Screens and game controllers as the TV mode watches them on a real
// display's monitor list: a screen plugged in is offered once (policy
// "ask") or left alone ("never"); the controller notice
// lets the A button open the mode; the buttons of the offer and of the
// notice, clicked for real in the window's toasts, open it; binding a
// controller again replaces its handlers instead of adding to them.
#include "TVTestSupport.h"

#include "RealInput.h"

#include "shell/OverlayStylesheet.h"
#include "shell/ToastStack.h"
#include "shell/ToastView.h"
#include "tv/TVDevices.h"

#include <gdkmm/display.h>
#include <glib-object.h>
#include <gdk/x11/gdkx.h>
#include <giomm/liststore.h>
#include <linux/input-event-codes.h>

namespace vantrel {
namespace {

using test::runUntil;

// A stand-in for a controller device: an object with the three signals the
// watcher connects to.
GType fakePadType()
{
    static GType type = [] {
        GTypeInfo info {};
        info.class_size = sizeof(GObjectClass);
        info.instance_size = sizeof(GObject);
        info.class_init = [](gpointer klass, gpointer) {
            for (const char* name : { "button-press-event", "absolute-axis-event", "hat-axis-event" })
                g_signal_new(name, G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_POINTER);
        };
        return g_type_register_static(G_TYPE_OBJECT, "VantrelFakePad", &info, GTypeFlags(0));
    }();
    return type;
}

// The display's monitors in a list the test can add screens to: a screen
// plugged in is one more monitor of the display, without a name of its own
// (this X server gives none).
class ScreenList {
public:
    ScreenList()
    {
        auto display = Gdk::Display::get_default();
        auto monitors = display->get_monitors();
        for (guint index = 0; index < monitors->get_n_items(); ++index)
            store->append(std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(index)));
    }

    void plug()
    {
        GObject* monitor = G_OBJECT(g_object_new(gdk_x11_monitor_get_type(), "display", Gdk::Display::get_default()->gobj(), nullptr));
        store->append(Glib::wrap(GDK_MONITOR(monitor), false));
    }
    void unplug() { store->remove(store->get_n_items() - 1); }

    Glib::RefPtr<Gio::ListStore<Gdk::Monitor>> store { Gio::ListStore<Gdk::Monitor>::create() };
};

int toastsTitled(const BrowserStore& browser, const std::string& title)
{
    int count = 0;
    for (const auto& toast : browser.toasts.get())
        count += toast.title == title ? 1 : 0;
    return count;
}

class TVDevicesTest : public test::TVDisplayTest {
protected:
    // Waits until the mode that just opened shows its home, so that the
    // test's end closes a settled window.
    [[nodiscard]] bool settledOpen()
    {
        bool open = runUntil([&] {
            auto* window = world.manager.window();
            auto* home = test::home(world.manager);
            return window && window->get_mapped() && home && home->focusedWidget();
        }, 10);
        test::runFor(0.9);
        return open;
    }

    // The window's floating toasts, as the browser window shows them while
    // its sidebar is away.
    ToastStack& showToasts()
    {
        installOverlayStylesheet();
        world.browser.sidebarHidden.set(true);
        auto* box = Gtk::make_managed<Gtk::Box>();
        box->set_size_request(700, 400);
        auto* stack = Gtk::make_managed<ToastStack>(world.browser, world.settings);
        box->append(*stack);
        browserWindow->set_child(*box);
        return *stack;
    }

    // Clicks the action button of the only toast shown, for real, once it
    // has come in.
    [[nodiscard]] bool clickToastAction(ToastStack& stack, const std::string& label)
    {
        Gtk::Button* button = nullptr;
        ToastView* view = nullptr;
        bool shown = runUntil([&] {
            auto views = stack.toastViews();
            view = views.size() == 1 ? views.front() : nullptr;
            button = view ? view->actionButton() : nullptr;
            return button && button->get_mapped() && button->get_width() > 0;
        }, 10);
        if (!shown)
            return false;
        EXPECT_EQ(view->toast().actionLabel, label);
        test::RealInput::settle(0.8);
        test::RealInput input(*browserWindow);
        return input.available() && input.clickCentre(*button);
    }

    ScreenList screens;
};

TEST_F(TVDevicesTest, clickingTheScreenOfferOpensTheMode)
{
    auto& stack = showToasts();
    world.settings.tvPolicy.set(TVPolicy::ask);
    TVDevices devices({ world.browser, world.settings, world.manager, screens.store });
    devices.observe();
    screens.plug();
    ASSERT_TRUE(clickToastAction(stack, "Activer Vantrel Cinéma"));
    ASSERT_TRUE(settledOpen());
    EXPECT_TRUE(world.browser.toasts.get().empty());
}

TEST_F(TVDevicesTest, clickingTheControllerNoticeOpensTheMode)
{
    auto& stack = showToasts();
    TVDevices devices({ world.browser, world.settings, world.manager, screens.store });
    devices.showControllerNotice("Manette sans fil");
    EXPECT_EQ(world.browser.toasts.get().front().subtitle, "Manette sans fil");
    ASSERT_TRUE(clickToastAction(stack, "Ouvrir Vantrel Cinéma"));
    ASSERT_TRUE(settledOpen());
}

TEST_F(TVDevicesTest, anAddedScreenIsOfferedOnceWhenThePolicyAsks)
{
    world.settings.tvPolicy.set(TVPolicy::ask);
    TVDevices devices({ world.browser, world.settings, world.manager, screens.store });
    devices.observe();
    screens.plug();

    ASSERT_EQ(world.browser.toasts.get().size(), 1u);
    const Toast& offer = world.browser.toasts.get().back();
    EXPECT_EQ(offer.title, "Écran « Écran » branché");
    EXPECT_EQ(offer.subtitle, "Voulez-vous activer Vantrel Cinéma ?");
    EXPECT_EQ(offer.actionLabel, "Activer Vantrel Cinéma");
    EXPECT_EQ(offer.icon, "tv");
    EXPECT_EQ(offer.duration, 12);
    EXPECT_EQ(offer.style, Toast::Style::zelth);

    // Unplugged and plugged again: no second offer in this run.
    screens.unplug();
    screens.plug();
    EXPECT_EQ(toastsTitled(world.browser, "Écran « Écran » branché"), 1);
    EXPECT_FALSE(world.manager.isOpen());

    // The offer's action opens the mode.
    world.browser.toasts.get().back().action();
    ASSERT_TRUE(settledOpen());
    // No offer while the mode is open.
    screens.plug();
    EXPECT_EQ(toastsTitled(world.browser, "Écran « Écran » branché"), 1);
}

TEST_F(TVDevicesTest, neverLeavesTheModeClosed)
{
    world.settings.tvPolicy.set(TVPolicy::never);
    TVDevices devices({ world.browser, world.settings, world.manager, screens.store });
    devices.observe();
    screens.plug();
    EXPECT_TRUE(world.browser.toasts.get().empty());
    EXPECT_FALSE(world.manager.isOpen());
    EXPECT_EQ(devices.screenWatch().screenCount(), screens.store->get_n_items());
}

TEST_F(TVDevicesTest, theControllerNoticeLetsTheAButtonOpenTheMode)
{
    TVDevices devices({ world.browser, world.settings, world.manager });
    devices.showControllerNotice("");
    ASSERT_EQ(world.browser.toasts.get().size(), 1u);
    const Toast& notice = world.browser.toasts.get().front();
    EXPECT_EQ(notice.title, "Manette connectée");
    EXPECT_EQ(notice.subtitle, "Prête pour Vantrel Cinéma");
    EXPECT_EQ(notice.icon, "gamecontroller.fill");
    EXPECT_EQ(notice.actionLabel, "Ouvrir Vantrel Cinéma");
    EXPECT_EQ(notice.duration, 8);

    devices.input().buttonPressed(BTN_SOUTH);
    ASSERT_TRUE(settledOpen());
}

TEST_F(TVDevicesTest, bindingAControllerAgainReplacesItsHandlers)
{
    TVDevices devices({ world.browser, world.settings, world.manager });
    GObject* pad = G_OBJECT(g_object_new(fakePadType(), nullptr));
    auto* device = reinterpret_cast<ManetteDevice*>(pad);
    auto connectedToWatcher = [&] {
        guint count = g_signal_handlers_block_matched(pad, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &devices);
        g_signal_handlers_unblock_matched(pad, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &devices);
        return count;
    };

    devices.bindController(device);
    devices.bindController(device);
    devices.bindController(device);
    EXPECT_EQ(devices.handlerCount(device), 3u);
    EXPECT_EQ(connectedToWatcher(), 3u);

    devices.controllerDisconnected(device);
    EXPECT_EQ(devices.handlerCount(device), 0u);
    EXPECT_EQ(connectedToWatcher(), 0u);
    g_object_unref(pad);
}

}
}
