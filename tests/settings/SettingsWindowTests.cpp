/*
 * Presses real keys and clicks real widgets in a live GTK application, and checks that the
 * settings action opens, reuses and closes a single settings window. A key press, a menu
 * accelerator, a sidebar button or a link ends in the handler that the fixture registers for
 * "settings", which counts the call and opens the window over the fixture's stores. The tests then
 * read SettingsWindow::current(), null while no window is open, and the stores that the panes
 * edit. The handler, the default application and the pane factories outlive a single test, so the
 * fixture or the test that sets one also takes care of undoing it. Most effects arrive through the
 * main loop, hence the waits after an input.
 */
#include "SettingsTestSupport.h"

#include "design/ChromeIconButton.h"
#include "library/LogbookStore.h"
#include "library/NotebookStore.h"
#include "platform/SettingsLink.h"
#include "settings/GeneralSettings.h"
#include "settings/KeyCapButton.h"
#include "settings/SettingsView.h"
#include "settings/ShortcutsSettings.h"
#include "settings/SettingsWindow.h"
#include "shell/BrowserWindowView.h"
#include "shell/WindowSlots.h"
#include "shell/CommandActions.h"
#include "shell/DragWatcher.h"
#include "shell/MemoryMonitor.h"
#include "shell/QuilmCommands.h"
#include "shell/ViewInstallation.h"
#include "sidebar/SidebarFooter.h"
#include "sidebar/SidebarView.h"
#include "web/WebTabController.h"

#include <gtkmm/applicationwindow.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/togglebutton.h>

namespace vantrel {
namespace {

// The menu items of `menu` (sections and submenus included) that run
// `action`, by label.
std::vector<std::string> itemsFor(const Glib::RefPtr<Gio::MenuModel>& menu, const std::string& action)
{
    // Walks the menu depth first: an item's own label comes before those of its section or
    // submenu. A label is added for each matching item, so comparing the result with a one-element
    // list also shows that the command is not listed twice.
    std::vector<std::string> labels;
    // The null test ends the recursion, since an item without a section or submenu yields a null
    // link below.
    for (int index = 0; menu && index < menu->get_n_items(); ++index) {
        auto target = menu->get_item_attribute(index, Gio::MenuModel::Attribute::ACTION, Glib::VARIANT_TYPE_STRING);
        if (target && std::string(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(target).get()) == action) {
            auto label = menu->get_item_attribute(index, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
            labels.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get());
        }
        for (auto link : { Gio::MenuModel::Link::SECTION, Gio::MenuModel::Link::SUBMENU }) {
            auto more = itemsFor(menu->get_item_link(index, link), action);
            labels.insert(labels.end(), more.begin(), more.end());
        }
    }
    return labels;
}

// A running application with the program's menu commands, whose "settings"
// action opens the settings window over the test's stores.
class SettingsWindowTest : public ::testing::Test {
protected:
    // The application is registered before any window is added to it, and the commands exist
    // before the browser window is shown. Failures are reported with EXPECT because the ASSERT
    // macros return from the function, which a constructor does not allow.
    SettingsWindowTest()
    {
        test::ensureToolkit();
        // The counter gives each fixture of the process an application id of its own (Run1, Run2
        // and so on), and NON_UNIQUE keeps registration from handing over to an instance that
        // already runs.
        static int runs = 0;
        application = Gtk::Application::create("studio.quilm.VantrelSettingsTests.Run" + std::to_string(++runs), Gio::Application::Flags::NON_UNIQUE);
        EXPECT_TRUE(application->register_application());
        Gio::Application::set_default(application);
        commands = std::make_unique<QuilmCommands>(application, world.browser, world.settings, world.shortcuts);
        // The handler captures the fixture, so the destructor has to remove it. It counts every
        // run of the action, including those that find the window already open.
        CommandActions::setHandler("settings", [this](BrowserStore&) {
            ++openings;
            SettingsWindow::open(world.context, application);
        });
        // A plain new, not a managed widget: the fixture owns this window and deletes it in its
        // destructor.
        browserWindow = new Gtk::ApplicationWindow();
        browserWindow->set_default_size(500, 300);
        application->add_window(*browserWindow);
        browserWindow->present();
        EXPECT_TRUE(test::waitUntilDrawn(*browserWindow)) << "the browser window was never drawn";
    }

    ~SettingsWindowTest() override
    {
        // The settings window goes first, and the main loop then runs for a moment so that the
        // closing is finished while the stores it shows still exist.
        if (auto* window = SettingsWindow::current())
            window->close();
        test::runFor(0.1);
        CommandActions::removeHandler("settings");
        // Whatever view a test put in the window is let go before the window itself, again ahead
        // of the stores.
        browserWindow->unset_child();
        delete browserWindow;
        test::runFor(0.05);
    }

    // Declared first and therefore destroyed last: the commands below are built on its stores.
    test::SettingsWorld world;
    Glib::RefPtr<Gtk::Application> application;
    std::unique_ptr<QuilmCommands> commands;
    Gtk::ApplicationWindow* browserWindow { nullptr };
    // Runs of the settings action, not windows created.
    int openings { 0 };
};

TEST_F(SettingsWindowTest, ctrlCommaOpensTheOneSettingsWindowAndBringsItForward)
{
    EXPECT_EQ(application->get_accels_for_action("app.settings"), std::vector<Glib::ustring> { "<Control>comma" });
    // A list of exactly one label: the command stands once in the primary menu and, below, once in
    // the menu bar.
    EXPECT_EQ(itemsFor(commands->primaryMenu(), "app.settings"), std::vector<std::string> { "Réglages…" });
    EXPECT_EQ(itemsFor(commands->menuBar(), "app.settings"), std::vector<std::string> { "Réglages…" });

    ASSERT_TRUE(test::input::key(*browserWindow, "ctrl+comma"));
    ASSERT_TRUE(test::runUntil([] { return SettingsWindow::current() != nullptr; }, 5));
    SettingsWindow* window = SettingsWindow::current();
    ASSERT_TRUE(test::waitUntilDrawn(window->view()));
    EXPECT_EQ(window->get_title(), "Général");
    EXPECT_EQ(window->get_application(), application);

    // Chosen pane kept; a second Ctrl+, from the browser window brings the
    // same window forward.
    window->view().select(SettingsPane::shield);
    ASSERT_TRUE(test::input::key(*browserWindow, "ctrl+comma"));
    // Read without a wait, so this counts on the key press having been handled by the time key()
    // returns.
    EXPECT_EQ(openings, 2);
    EXPECT_EQ(SettingsWindow::current(), window);
    EXPECT_EQ(window->view().currentPane(), SettingsPane::shield);
    // The application's list also holds the browser window, so the settings windows are told apart
    // by their type.
    int settingsWindows = 0;
    for (auto* each : application->get_windows())
        settingsWindows += dynamic_cast<SettingsWindow*>(each) ? 1 : 0;
    EXPECT_EQ(settingsWindows, 1);

    // Ctrl+, inside the settings window itself does the same.
    ASSERT_TRUE(test::input::key(window->view(), "ctrl+comma"));
    EXPECT_EQ(SettingsWindow::current(), window);

    // Closed and opened again: a fresh window on "Général".
    window->close();
    // Waiting for null matters: otherwise the wait for a non-null window after the next key press
    // could be satisfied by the old one. The old pointer is not used from here on; current() is
    // read afresh.
    ASSERT_TRUE(test::runUntil([] { return SettingsWindow::current() == nullptr; }, 5));
    ASSERT_TRUE(test::input::key(*browserWindow, "ctrl+comma"));
    ASSERT_TRUE(test::runUntil([] { return SettingsWindow::current() != nullptr; }, 5));
    EXPECT_EQ(SettingsWindow::current()->view().currentPane(), SettingsPane::general);
    EXPECT_EQ(SettingsWindow::current()->get_title(), "Général");
}

TEST_F(SettingsWindowTest, ctrlWClosesTheSettingsWindowAndNoTab)
{
    // Compares the tabs' ids rather than their number, so a tab closed and replaced by another
    // would be noticed too.
    auto ids = [&] {
        std::vector<std::string> found;
        for (const auto& tab : world.browser.allTabs())
            found.push_back(tab->id.text());
        return found;
    };
    auto tabs = ids();
    // With no tab at all, an unchanged list would prove nothing.
    ASSERT_FALSE(tabs.empty());
    ASSERT_TRUE(test::input::key(*browserWindow, "ctrl+comma"));
    ASSERT_TRUE(test::runUntil([] { return SettingsWindow::current() != nullptr; }, 5));
    SettingsWindow* window = SettingsWindow::current();
    ASSERT_TRUE(test::waitUntilDrawn(window->view()));
    ASSERT_TRUE(test::input::key(window->view(), "ctrl+w"));
    EXPECT_TRUE(test::runUntil([] { return SettingsWindow::current() == nullptr; }, 5));
    EXPECT_EQ(ids(), tabs);
}

TEST_F(SettingsWindowTest, escapeClosesTheWindowUnlessARecordingTakesIt)
{
    // The factory that builds the shortcuts pane is shared by the whole process, so the present
    // one is kept and put back at the end of the test.
    auto previous = SettingsPanes::shortcuts;
    SettingsPanes::shortcuts = [](SettingsPanes::Context& context) -> Gtk::Widget* { return Gtk::make_managed<ShortcutsSettings>(context.shortcuts); };
    ASSERT_TRUE(test::input::key(*browserWindow, "ctrl+comma"));
    ASSERT_TRUE(test::runUntil([] { return SettingsWindow::current() != nullptr; }, 5));
    SettingsWindow* window = SettingsWindow::current();
    ASSERT_TRUE(test::waitUntilDrawn(window->view()));
    ASSERT_TRUE(test::input::click(window->view().rowOf(SettingsPane::shortcuts)));
    // The pane body is looked up by type until the real shortcuts pane has taken its place after
    // the click.
    ASSERT_TRUE(test::runUntil([&] { return dynamic_cast<ShortcutsSettings*>(window->view().paneBody()); }, 5));
    auto* pane = dynamic_cast<ShortcutsSettings*>(window->view().paneBody());
    ASSERT_TRUE(test::waitUntilDrawn(pane->capOf("newTab")));

    // While a shortcut records, Escape ends the recording only.
    ASSERT_TRUE(test::input::click(pane->capOf("newTab")));
    ASSERT_TRUE(test::runUntil([&] { return pane->recording() == std::optional<std::string>("newTab"); }, 5));
    ASSERT_TRUE(test::input::key(pane->capOf("newTab"), "Escape"));
    // Both conditions count: while the key monitor is still installed, the next Escape could go to
    // it instead of to the window.
    ASSERT_TRUE(test::runUntil([&] { return !pane->recording() && !pane->isMonitoring(); }, 5));
    EXPECT_EQ(SettingsWindow::current(), window);
    EXPECT_FALSE(world.shortcuts.isCustomized("newTab"));

    // Then Escape closes the window.
    ASSERT_TRUE(test::input::key(window->view(), "Escape"));
    EXPECT_TRUE(test::runUntil([] { return SettingsWindow::current() == nullptr; }, 5));
    SettingsPanes::shortcuts = previous;
}

TEST_F(SettingsWindowTest, theSidebarFootersSettingsButtonOpensTheWindow)
{
    // These two stores are locals that the sidebar points to, which is why the sidebar is taken
    // out of the window before the test returns.
    NotebookStore notebook { { world.folder.path() } };
    LogbookStore logbook { { world.folder.path() } };
    auto* sidebar = Gtk::make_managed<SidebarView>(world.browser, world.settings, false, &notebook, &logbook);
    browserWindow->set_child(*sidebar);
    browserWindow->set_default_size(300, 760);
    ASSERT_TRUE(test::waitUntilDrawn(*sidebar));
    // Pinning puts the settings button among the footer's tool buttons. The flushes and the short
    // run of the main loop let it be built and placed before the pointer aims at it.
    sidebar->footer().pin(FooterItem::settings);
    sidebar->flush();
    sidebar->footer().flush();
    test::runFor(0.2);
    // The newly pinned item is expected to be the last tool button.
    ChromeIconButton* settingsButton = sidebar->footer().toolButtons().back();
    ASSERT_TRUE(test::input::click(*settingsButton));
    EXPECT_TRUE(test::runUntil([] { return SettingsWindow::current() != nullptr; }, 5));
    EXPECT_EQ(openings, 1);
    browserWindow->unset_child();
}

TEST_F(SettingsWindowTest, aSettingsLinkRunsTheApplicationsAction)
{
    // The link must reach the same handler as the key and the menus, which the count of one
    // confirms.
    EXPECT_TRUE(openSettingsLink());
    EXPECT_TRUE(test::runUntil([] { return SettingsWindow::current() != nullptr; }, 5));
    EXPECT_EQ(openings, 1);
}

TEST_F(SettingsWindowTest, choosingTheTopBarChangesTheBrowserWindowAtOnce)
{
    WebTabController::install();
    installSubsystemViews();
    // The view is given references to these two locals, so it has to leave the window before they
    // end.
    MemoryMonitor memory;
    DragWatcher dragWatcher;
    auto* view = Gtk::make_managed<BrowserWindowView>(
        BrowserWindowView::Stores { world.browser, world.settings, memory, dragWatcher, nullptr, nullptr }, commands->primaryMenu(), false);
    browserWindow->set_default_size(1000, 700);
    browserWindow->set_child(*view);
    ASSERT_TRUE(test::waitUntilDrawn(*view));
    // The starting point: a sidebar is present, so its later absence is a real change.
    ASSERT_NE(view->sidebarSlot(), nullptr);

    ASSERT_TRUE(test::input::key(*browserWindow, "ctrl+comma"));
    ASSERT_TRUE(test::runUntil([] { return SettingsWindow::current() != nullptr; }, 5));
    SettingsWindow* window = SettingsWindow::current();
    ASSERT_TRUE(test::waitUntilDrawn(window->view()));
    auto* general = dynamic_cast<GeneralSettings*>(window->view().paneBody());
    ASSERT_NE(general, nullptr);
    auto segments = test::descendants<Gtk::ToggleButton>(general->layoutPicker());
    // Two segments are expected, the first for the sidebar layout and the second for the top bar.
    ASSERT_EQ(segments.size(), 2u);
    // The window keeps its sidebar while no top bar exists; a stand-in one
    // shows the change.
    WindowSlots::topBar = [](BrowserStore&, SettingsStore&) -> Gtk::Widget* { return Gtk::make_managed<Gtk::Box>(); };
    ASSERT_TRUE(test::input::click(*segments[1]));
    EXPECT_EQ(world.settings.layout.get(), LayoutMode::top);
    EXPECT_TRUE(test::runUntil([&] { return view->sidebarSlot() == nullptr; }, 5));
    // Taken away once the change has been seen. Choosing the sidebar again below needs no top bar,
    // and later tests find the slot empty.
    WindowSlots::topBar = nullptr;

    ASSERT_TRUE(test::input::click(*segments[0]));
    EXPECT_TRUE(test::runUntil([&] { return view->sidebarSlot() != nullptr; }, 5));
    // The tabs are torn down while the view, the memory monitor and the drag watcher still exist.
    for (const auto& tab : world.browser.allTabs())
        tab->tearDown();
    browserWindow->unset_child();
}

}
}
