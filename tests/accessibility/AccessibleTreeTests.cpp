// What a screen reader hears in each window of the program, read over
// AT-SPI as it reads it: no control without a name, no name that is a
// class's type name ("gtkmm__GtkWidget", "GtkStackPage", "WebKitWebView").
// The program is put together as its own start does, in this process.
#include "AccessibleTree.h"
#include "TestSupport.h"

#include "agents/views/AgentViewsInstallation.h"
#include "chrome/ChromeInstallation.h"
#include "design/Stylesheets.h"
#include "extensions/ExtensionsInstallation.h"
#include "onboarding/OnboardingInstallation.h"
#include "pagetools/PageToolsInstallation.h"
#include "settings/SettingsInstallation.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"
#include "shell/BrowserWindow.h"
#include "shell/QuilmApp.h"
#include "simple/SimpleModeInstallation.h"
#include "storage/SettingsStore.h"
#include "updates/UpdaterInstallation.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using test::AccessibleNode;
using test::runUntil;

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

bool shown(Gtk::Window& window)
{
    return window.get_mapped() && window.get_width() > 0;
}

class AccessibleTreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        installSettingsWindow();
        installAgentViews();
        installExtensions();
        installSimpleMode();
        installOnboarding();
        installUpdater();
        installPageTools();
        installWindowChrome();
        application = QuilmApp::create();
        ASSERT_TRUE(application->register_application());
    }

    static void TearDownTestSuite()
    {
        for (auto* window : application->get_windows())
            window->close();
        runUntil([] { return application->get_windows().empty(); }, 30);
        application.reset();
    }

    // The tree of `window` as a screen reader reads it, matched with its widgets.
    static std::optional<AccessibleNode> treeOf(Gtk::Window& window)
    {
        auto tree = test::readAccessibleWindow(window.get_title());
        if (tree)
            test::pairWithWidgets(*tree, window);
        return tree;
    }

    BrowserWindow& openBrowserWindow(bool onboarded)
    {
        SettingsStore::shared().hasOnboarded.set(onboarded);
        SettingsStore::shared().termsAccepted.set(onboarded);
        BrowserWindow& window = application->openWindow();
        window.set_default_size(1200, 780);
        window.present();
        EXPECT_TRUE(runUntil([&] { return shown(window); }, 30));
        return window;
    }

    static inline Glib::RefPtr<QuilmApp> application;
};

TEST_F(AccessibleTreeTest, theMainWindowNamesEveryControlAndNoType)
{
    BrowserWindow& window = openBrowserWindow(true);
    auto tree = treeOf(window);
    ASSERT_TRUE(tree);
    EXPECT_FALSE(tree->children.empty());
    EXPECT_EQ(joined(test::accessibilityFaults(*tree)), "");
    window.close();
}

TEST_F(AccessibleTreeTest, theOnboardingNamesEveryControlAndNoType)
{
    BrowserWindow& window = openBrowserWindow(false);
    auto tree = treeOf(window);
    ASSERT_TRUE(tree);
    EXPECT_EQ(joined(test::accessibilityFaults(*tree)), "");
    window.close();
}

// Each pane is chosen as a screen reader user chooses it: its row, found by
// its name in the pane list, is selected through the list's AT-SPI
// selection. Every pane is then read in full.
TEST_F(AccessibleTreeTest, everySettingsPaneIsChosenByNameAndNamesEveryControl)
{
    openSettingsWindow();
    ASSERT_TRUE(runUntil([] { return SettingsWindow::current() && shown(*SettingsWindow::current()); }, 30));
    SettingsWindow& window = *SettingsWindow::current();

    for (SettingsPane pane : allSettingsPanes) {
        std::string title = paneTitle(pane);
        SCOPED_TRACE(title);
        auto tree = treeOf(window);
        ASSERT_TRUE(tree);
        // The list whose rows are named after the panes.
        std::optional<AccessibleNode> list;
        int index = -1;
        test::forEachNode(*tree, [&](const AccessibleNode& node, const std::string&) {
            if (node.role != unsigned(test::AtspiRole::List) || list)
                return;
            for (size_t row = 0; row < node.children.size(); ++row) {
                if (node.children[row].name == title) {
                    list = node;
                    index = int(row);
                }
            }
        });
        ASSERT_TRUE(list) << "no row named " << title;
        ASSERT_TRUE(callAccessible(*list, "org.a11y.atspi.Selection", "SelectChild", "(" + std::to_string(index) + ",)"));
        ASSERT_TRUE(runUntil([&] { return window.view().currentPane() == pane && std::string(window.get_title()) == title; }, 30));

        auto paneTree = treeOf(window);
        ASSERT_TRUE(paneTree);
        EXPECT_EQ(joined(test::accessibilityFaults(*paneTree)), "");
    }
    window.close();
}

}
}
