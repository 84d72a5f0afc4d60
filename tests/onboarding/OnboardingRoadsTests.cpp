// The onboarding as a new user meets it, in the program's whole window with
// real keys and pointer: the film over the dark stage, Escape to the setup
// stage, Return to accept, the browser; the replay from the Help menu; the
// order of what completing writes; reduced motion without a film.
#include "MenuItems.h"
#include "LiveWindow.h"
#include "OnboardingTestSupport.h"

#include "design/PillButton.h"
#include "onboarding/IntroStage.h"
#include "onboarding/OnboardingInstallation.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/VantrelFilm.h"
#include "platform/FileSystem.h"
#include "shell/RootView.h"
#include "shell/TermsActions.h"
#include "shell/TermsGate.h"
#include "shell/WindowSlots.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

#include <optional>

namespace vantrel::test {
namespace {

class OnboardingRoadsTest : public LiveWindowTest {
protected:
    OnboardingRoadsTest()
    {
        ensureToolkit();
        // The program's own slot, with a stage that reads these settings.
        WindowSlots::onboarding = [this](BrowserStore&, SettingsStore& settings) -> Gtk::Widget* {
            return Gtk::make_managed<OnboardingView>(settings, stage, [this] { ++quits; });
        };
        world.settings.hasOnboarded.set(false);
        world.settings.termsAccepted.set(false);
        m_order += world.settings.termsAccepted.changed().connect([this] {
            writes.push_back("termsAccepted");
            stagedAtFirstWrite = stage.isStaged();
            for (auto* window : Gtk::Window::list_toplevels())
                stagedAtFirstWrite = stagedAtFirstWrite || window->has_css_class("vn-intro-stage");
        });
        m_order += world.settings.hasOnboarded.changed().connect([this] { writes.push_back("hasOnboarded"); });
    }

    ~OnboardingRoadsTest() override
    {
        WindowSlots::onboarding = nullptr;
        stage.end();
        runUntil([&] { return stage.leavingCount() == 0; }, 5);
    }

    OnboardingView* onboarding()
    {
        return dynamic_cast<OnboardingView*>(findWidget(mainWindow(), [](Gtk::Widget& widget) { return dynamic_cast<OnboardingView*>(&widget) != nullptr; }));
    }
    RootView& root() { return *dynamic_cast<RootView*>(mainWindow().get_child()); }
    int windowButtonsShown()
    {
        return countWidgets(mainWindow(), [](Gtk::Widget& widget) { return widget.has_css_class("vn-window-buttons") && widget.is_drawable(); });
    }
    std::string preferences()
    {
        world.defaults.synchronize();
        return readFile(world.folder.file("preferences.json")).value_or("");
    }

    // Waits for the setup stage, then presses Return on it.
    void acceptTerms()
    {
        TermsGate* gate = nullptr;
        ASSERT_TRUE(runUntil([&] {
            auto* view = onboarding();
            gate = view ? dynamic_cast<TermsGate*>(view->setup()) : nullptr;
            return gate && gate->is_drawable() && !view->film();
        }, 10));
        ASSERT_TRUE(input().key("Return"));
        ASSERT_TRUE(runUntil([&] { return root().screen() == RootScreen::browser; }, 10));
    }

    IntroStage stage { world.settings };
    int quits { 0 };
    std::vector<std::string> writes;
    bool stagedAtFirstWrite { true };

private:
    Connections m_order;
};

TEST_F(OnboardingRoadsTest, aFreshProfileSeesTheFilmSkipsItWithEscapeAndAcceptsWithReturn)
{
    openMainWindow();
    ASSERT_TRUE(input().available());
    ASSERT_EQ(root().screen(), RootScreen::onboarding);
    OnboardingView* view = onboarding();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->film());
    EXPECT_EQ(view->stage(), OnboardingView::Stage::film);
    EXPECT_TRUE(view->has_css_class("vn-dark"));
    // The stage is up: the window's buttons hidden, the dark window behind.
    ASSERT_TRUE(runUntil([&] { return stage.isStaged(); }, 5));
    EXPECT_EQ(windowButtonsShown(), 0);
    EXPECT_EQ(visibleDimmers(), 1);

    // The film runs on its own clock; Escape at 3 s skips it.
    ASSERT_TRUE(runUntil([&] { return view->film() && view->film()->time() >= 3.0; }, 20));
    ASSERT_TRUE(input().key("Escape"));
    EXPECT_TRUE(runUntil([&] { return view->stage() == OnboardingView::Stage::setup; }, 5));
    // The stage stays up through the setup.
    EXPECT_TRUE(stage.isStaged());

    acceptTerms();
    EXPECT_EQ(writes, (std::vector<std::string> { "termsAccepted", "hasOnboarded" }));
    EXPECT_FALSE(stagedAtFirstWrite);
    EXPECT_TRUE(world.settings.termsAccepted.get());
    EXPECT_TRUE(world.settings.hasOnboarded.get());
    std::string stored = preferences();
    EXPECT_NE(stored.find("\"termsAcceptedV1\":true"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"hasOnboardedV3\":true"), std::string::npos) << stored;
    // The browser has its window buttons again, the dark window fades out.
    EXPECT_TRUE(runUntil([&] { return windowButtonsShown() > 0; }, 5));
    EXPECT_FALSE(mainWindow().has_css_class("vn-intro-stage"));
    EXPECT_TRUE(runUntil([&] { return visibleDimmers() == 0; }, 10));
    EXPECT_EQ(quits, 0);
}

TEST_F(OnboardingRoadsTest, revoirLIntroductionPlaysTheFilmAgainAndKeepsTheTermsAccepted)
{
    world.settings.termsAccepted.set(true);
    world.settings.hasOnboarded.set(true);
    writes.clear();
    openMainWindow();
    ASSERT_TRUE(input().available());
    ASSERT_EQ(root().screen(), RootScreen::browser);

    auto* button = dynamic_cast<Gtk::MenuButton*>(findWidget(view(), [](Gtk::Widget& widget) { return widget.has_css_class("vn-primary-menu"); }));
    ASSERT_TRUE(button);
    ASSERT_TRUE(input().clickCentre(*button));
    Gtk::Popover* menu = button->get_popover();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(runUntil([&] { return menu->get_mapped(); }, 5));
    for (const std::string label : { "Aide", "Revoir l'introduction" }) {
        Gtk::Widget* item = nullptr;
        ASSERT_TRUE(runUntil([&] { return (item = restingItem(*menu, label)) != nullptr; }, 10)) << label;
        ASSERT_TRUE(input().clickCentre(*item)) << label;
    }

    ASSERT_TRUE(runUntil([&] { return root().screen() == RootScreen::onboarding; }, 5));
    OnboardingView* replay = nullptr;
    ASSERT_TRUE(runUntil([&] { return (replay = onboarding()) != nullptr && replay->film() && replay->film()->time() > 0.5; }, 10));
    EXPECT_TRUE(world.settings.termsAccepted.get());
    EXPECT_NE(preferences().find("\"termsAcceptedV1\":true"), std::string::npos);

    ASSERT_TRUE(input().key("Escape"));
    acceptTerms();
    EXPECT_TRUE(world.settings.termsAccepted.get());
    EXPECT_TRUE(world.settings.hasOnboarded.get());
}

TEST_F(OnboardingRoadsTest, withReducedMotionNoFilmPlaysAndNoDarkWindowShows)
{
    world.settings.reduceMotion.set(true);
    openMainWindow();
    ASSERT_TRUE(input().available());
    OnboardingView* view = onboarding();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->stage(), OnboardingView::Stage::setup);
    EXPECT_EQ(view->film(), nullptr);
    EXPECT_TRUE(dynamic_cast<TermsGate*>(view->setup()));
    runFor(0.3);
    EXPECT_EQ(visibleDimmers(), 0);
    EXPECT_EQ(windowButtonsShown(), 0);

    // "J'accepte" with the pointer: a pill button with dark text on white,
    // whatever the gate gives its labels.
    auto* gate = dynamic_cast<TermsGate*>(view->setup());
    auto* accept = dynamic_cast<PillButton*>(&gate->actions().acceptButton());
    ASSERT_TRUE(accept);
    GdkRGBA text;
    gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(accept->label().gobj())), &text);
    EXPECT_EQ((Color { text.red, text.green, text.blue }).hexString(), "#15172B");
    ASSERT_TRUE(input().clickCentre(gate->actions().acceptButton()));
    ASSERT_TRUE(runUntil([&] { return root().screen() == RootScreen::browser; }, 10));
    EXPECT_EQ(writes, (std::vector<std::string> { "termsAccepted", "hasOnboarded" }));
    EXPECT_TRUE(runUntil([&] { return windowButtonsShown() > 0; }, 5));
}

TEST_F(OnboardingRoadsTest, refusingTheTermsQuitsAndWritesNothing)
{
    openMainWindow();
    OnboardingView* view = onboarding();
    ASSERT_TRUE(view);
    view->finishFilm();
    auto* gate = dynamic_cast<TermsGate*>(view->setup());
    ASSERT_TRUE(gate);
    ASSERT_TRUE(runUntil([&] { return gate->is_drawable() && !view->film(); }, 10));
    ASSERT_TRUE(input().clickCentre(gate->actions().refuseButton()));
    EXPECT_TRUE(runUntil([&] { return quits == 1; }, 5));
    EXPECT_TRUE(writes.empty());
    EXPECT_FALSE(world.settings.termsAccepted.get());
    EXPECT_FALSE(world.settings.hasOnboarded.get());
}

TEST(OnboardingInstallation, theRootViewsSlotShowsTheOnboarding)
{
    WindowSlots::onboarding = nullptr;
    installOnboarding();
    EXPECT_TRUE(static_cast<bool>(WindowSlots::onboarding));
    WindowSlots::onboarding = nullptr;
}

}
}
