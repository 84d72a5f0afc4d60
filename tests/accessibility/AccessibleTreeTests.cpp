// What a screen reader hears in each window of the program, read over
// AT-SPI as it reads it: no control without a name, no name that is a
// class's type name ("gtkmm__GtkWidget", "GtkStackPage", "WebKitWebView").
// The program is put together as its own start does, in this process.
#include "AccessibleTree.h"
#include "RealInput.h"
#include "TestSupport.h"

#include "design/Stylesheets.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/VantrelFilm.h"
#include "onboarding/WelcomeSetup.h"
#include "program/ProgramParts.h"
#include "settings/SettingsInstallation.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"
#include "shell/BrowserWindow.h"
#include "shell/QuilmApp.h"
#include "storage/SettingsStore.h"
#include "tv/TVAssistantDock.h"
#include "tv/TVHome.h"
#include "tv/TVManager.h"
#include "tv/TVRootView.h"
#include "tv/TVShelf.h"
#include "tv/TVWindow.h"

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

// Every top level a screen reader lists for the program is a named window.
std::string topLevelFaults()
{
    return joined(test::topLevelFaults(test::readAccessibleTopLevels()));
}

bool shown(Gtk::Window& window)
{
    return window.get_mapped() && window.get_width() > 0;
}

// The first widget of class `View` under `widget`, depth first.
template<typename View>
View* findView(Gtk::Widget& widget)
{
    if (auto* view = dynamic_cast<View*>(&widget))
        return view;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* view = findView<View>(*child))
            return view;
    }
    return nullptr;
}

// Presses the button `widget` stands for as a screen reader does: through
// the action its accessible offers, found in `tree`.
bool pressAccessibly(const AccessibleNode& tree, Gtk::Widget& widget)
{
    const AccessibleNode* node = test::findNode(tree, widget);
    return node && callAccessible(*node, "org.a11y.atspi.Action", "DoAction", "(0,)");
}

class AccessibleTreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        installProgramParts();
        application = QuilmApp::create();
        ASSERT_TRUE(application->register_application());
    }

    static void TearDownTestSuite()
    {
        for (auto* window : application->get_windows())
            window->close();
        EXPECT_TRUE(runUntil([] { return application->get_windows().empty(); }, 30)) << "a window stayed open";
        application.reset();
    }

    // The tree of `window` as a screen reader reads it, matched with its
    // widgets; the window is found by the name it is heard by, its title
    // unless given.
    static std::optional<AccessibleNode> treeOf(Gtk::Window& window, const std::string& heardName = {})
    {
        auto tree = test::readAccessibleWindow(heardName.empty() ? std::string(window.get_title()) : heardName);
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
    EXPECT_EQ(topLevelFaults(), "");
    window.close();
}

// The onboarding is walked as a screen reader user goes through it: the
// film, left by its "Passer" button, then every step of the welcome wizard,
// each left by its primary button.
TEST_F(AccessibleTreeTest, theOnboardingNamesEveryControlAndNoType)
{
    SettingsStore::shared().reduceMotion.set(false);
    BrowserWindow& window = openBrowserWindow(false);
    ASSERT_TRUE(runUntil([&] { return findView<OnboardingView>(window) != nullptr; }, 30));
    OnboardingView& onboarding = *findView<OnboardingView>(window);
    ASSERT_EQ(onboarding.stage(), OnboardingView::Stage::film);
    {
        SCOPED_TRACE("film");
        // "Passer" is heard only while it shows, a moment into the film.
        ASSERT_TRUE(runUntil([&] { return onboarding.film()->skipButton().get_focusable(); }, 30));
        auto tree = treeOf(window);
        ASSERT_TRUE(tree);
        EXPECT_EQ(joined(test::accessibilityFaults(*tree)), "");
        EXPECT_EQ(topLevelFaults(), "");
        // A machine too slow to read the tree in the seconds "Passer" shows
        // finds the arrow in its place.
        ASSERT_TRUE(pressAccessibly(*tree, onboarding.film()->skipButton()) || pressAccessibly(*tree, onboarding.film()->arrowButton()));
    }
    ASSERT_TRUE(runUntil([&] { return onboarding.stage() == OnboardingView::Stage::setup && onboarding.setup() && onboarding.setup()->get_mapped(); }, 30));
    auto* setup = dynamic_cast<WelcomeSetup*>(onboarding.setup());
    ASSERT_TRUE(setup);
    WelcomeSetupModel& model = setup->model();

    for (int step = 0; step < WelcomeSetupModel::count; ++step) {
        SCOPED_TRACE("step " + std::to_string(step) + ": " + model.stepTitle());
        ASSERT_EQ(model.step(), step);
        ASSERT_TRUE(runUntil([&] { return setup->hasAppeared() && setup->stepContent() && setup->stepContent()->get_mapped(); }, 30));
        auto tree = treeOf(window);
        ASSERT_TRUE(tree);
        EXPECT_EQ(joined(test::accessibilityFaults(*tree)), "");
        EXPECT_EQ(topLevelFaults(), "");
        // The last step's button ends the onboarding: it stays unpressed.
        if (step + 1 == WelcomeSetupModel::count)
            break;
        // A press too soon after the last move is dropped, as a double
        // click is: the next one waits for the wizard to take it.
        ASSERT_TRUE(runUntil([&] { return !model.lastMove() || g_get_monotonic_time() - *model.lastMove() > WelcomeSetupModel::moveInterval; }, 30));
        ASSERT_TRUE(pressAccessibly(*tree, setup->primaryButton()));
        ASSERT_TRUE(runUntil([&] { return model.step() == step + 1; }, 30));
    }
    window.close();
}

// The TV mode is opened as its menu command opens it, over a browser
// window; its intro is read, then its home, section by section, each
// chosen by its button in the bar as a screen reader chooses it.
TEST_F(AccessibleTreeTest, theTVWindowNamesEveryControlAndNoType)
{
    BrowserWindow& browserWindow = openBrowserWindow(true);
    application->activate_action("cinema");
    TVManager& manager = TVManager::shared();
    ASSERT_TRUE(runUntil([&] { return manager.window() && shown(*manager.window()); }, 30));
    TVWindow& window = *manager.window();
    EXPECT_EQ(std::string(window.get_title()), "Vantrel Cinéma");
    auto* root = dynamic_cast<TVRootView*>(window.get_child());
    ASSERT_TRUE(root);
    TVModel& model = root->model();
    {
        SCOPED_TRACE("intro");
        auto tree = treeOf(window);
        ASSERT_TRUE(tree);
        EXPECT_FALSE(tree->children.empty());
        EXPECT_EQ(joined(test::accessibilityFaults(*tree)), "");
        EXPECT_EQ(topLevelFaults(), "");
    }
    // A key leaves the intro for the home.
    test::RealInput input(window);
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    ASSERT_TRUE(input.key("Escape"));
    ASSERT_TRUE(runUntil([&] { return model.screen.get().kind == TVModel::Screen::Kind::home; }, 30));
    TVHome* home = findView<TVHome>(window);
    ASSERT_TRUE(home);
    ASSERT_TRUE(runUntil([&] { return home->get_mapped() && !home->sectionPills().empty(); }, 30));
    // The home is read still: with the horizon moving, a software renderer
    // draws a frame of the whole window between any two answers a screen
    // reader gets, and reading each section takes minutes. The tree is the
    // same either way.
    SettingsStore& settings = SettingsStore::shared();
    bool reduceMotion = settings.reduceMotion.get();
    settings.reduceMotion.set(true);

    for (size_t section = 0; section < home->sectionPills().size(); ++section) {
        SCOPED_TRACE("section " + std::to_string(section));
        auto tree = treeOf(window);
        ASSERT_TRUE(tree);
        ASSERT_TRUE(pressAccessibly(*tree, *home->sectionPills()[section]));
        ASSERT_TRUE(runUntil([&] { return model.section.get() == int(section); }, 30));
        // "Recherche" opens the assistant: it is read with the home under it.
        if (std::string(tvHomeSections()[section].name) == "Recherche") {
            ASSERT_TRUE(runUntil([&] { return model.assistant.get() && root->dock() && root->dock()->get_mapped(); }, 30));
        }
        auto sectionTree = treeOf(window);
        ASSERT_TRUE(sectionTree);
        EXPECT_EQ(joined(test::accessibilityFaults(*sectionTree)), "");
    }
    settings.reduceMotion.set(reduceMotion);
    manager.close();
    ASSERT_TRUE(runUntil([&] { return !manager.isOpen(); }, 30));
    browserWindow.close();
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
        auto tree = treeOf(window, SettingsWindow::heardName());
        ASSERT_TRUE(tree);
        // The list whose rows are named after the panes.
        std::optional<AccessibleNode> list;
        int index = -1;
        std::string rowPlace;
        test::forEachNode(*tree, [&](const AccessibleNode& node, const std::string& where) {
            if (node.role != unsigned(test::AtspiRole::List) || list)
                return;
            for (size_t row = 0; row < node.children.size(); ++row) {
                if (node.children[row].name == title) {
                    list = node;
                    index = int(row);
                    rowPlace = where + " > " + (node.name.empty() ? "(" + node.roleName + ")" : node.name) + " > ";
                }
            }
        });
        ASSERT_TRUE(list) << "no row named " << title;
        // The row's name is heard once: none of the places the keyboard
        // enters on the way to it says it again.
        EXPECT_EQ(rowPlace.find(" > " + title + " > "), std::string::npos) << "heard again on the way to its row: " << rowPlace;
        ASSERT_TRUE(callAccessible(*list, "org.a11y.atspi.Selection", "SelectChild", "(" + std::to_string(index) + ",)"));
        ASSERT_TRUE(runUntil([&] { return window.view().currentPane() == pane && std::string(window.get_title()) == title; }, 30));

        auto paneTree = treeOf(window, SettingsWindow::heardName());
        ASSERT_TRUE(paneTree);
        EXPECT_EQ(joined(test::accessibilityFaults(*paneTree)), "");
    }
    window.close();
}

}
}
