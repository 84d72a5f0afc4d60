// The wizard's layout and glass steps as a new user drives them, in the
// program's whole window with the real pointer: the top bar tried and left,
// the sidebar put on the right, a glass tint and then the daylight chosen,
// a step back that keeps every choice, and the browser that opens after.
#include "LiveWindow.h"
#include "OnboardingTestSupport.h"

#include "design/ShortcutLabels.h"
#include "onboarding/GlassStep.h"
#include "onboarding/IntroStage.h"
#include "onboarding/LayoutPreview.h"
#include "onboarding/LayoutStep.h"
#include "onboarding/NameStep.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/WelcomeSetup.h"
#include "platform/FileSystem.h"
#include "shell/RootView.h"
#include "shell/WindowSlots.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <gtkmm/switch.h>

namespace vantrel::test {
namespace {

class LookStepsRoadsTest : public LiveWindowTest {
protected:
    LookStepsRoadsTest()
    {
        ensureToolkit();
        WindowSlots::onboarding = [this](BrowserStore&, SettingsStore& settings) -> Gtk::Widget* {
            return Gtk::make_managed<OnboardingView>(settings, stage, [] { });
        };
        world.settings.hasOnboarded.set(false);
        world.settings.termsAccepted.set(false);
        // Straight to the wizard, without the film.
        world.settings.reduceMotion.set(true);
    }

    ~LookStepsRoadsTest() override
    {
        WindowSlots::onboarding = nullptr;
        stage.end();
        EXPECT_TRUE(runUntil([&] { return stage.leavingCount() == 0; }, 5)) << "the stage never let its steps go";
    }

    RootView& root() { return *dynamic_cast<RootView*>(mainWindow().get_child()); }

    std::string preferences()
    {
        world.defaults.synchronize();
        return readFile(world.folder.file("preferences.json")).value_or("");
    }

    WelcomeSetup& waitForWizard()
    {
        WelcomeSetup* setup = nullptr;
        EXPECT_TRUE(runUntil([&] {
            auto* view = dynamic_cast<OnboardingView*>(findWidget(mainWindow(), [](Gtk::Widget& w) { return dynamic_cast<OnboardingView*>(&w) != nullptr; }));
            setup = view ? dynamic_cast<WelcomeSetup*>(view->setup()) : nullptr;
            return setup && setup->is_drawable() && setup->hasAppeared();
        }, 15));
        return *setup;
    }

    // The wizard shows `step` at rest and takes a new move.
    [[nodiscard]] bool waitForStep(WelcomeSetup& setup, int step)
    {
        return runUntil([&] {
            auto last = setup.model().lastMove();
            bool ready = !last || g_get_monotonic_time() - *last > WelcomeSetupModel::moveInterval + 20000;
            auto* content = setup.stepContent();
            return setup.model().step() == step && ready && content && content->get_mapped();
        }, 10);
    }

    template<typename Step>
    Step* stepView(WelcomeSetup& setup)
    {
        return dynamic_cast<Step*>(findWidget(*setup.stepContent(), [](Gtk::Widget& w) { return dynamic_cast<Step*>(&w) != nullptr; }));
    }

    bool click(Gtk::Widget& widget)
    {
        return input().waitUntilResting(widget) && input().clickCentre(widget);
    }

    void photograph(const std::string& name)
    {
        if (pictureFolder().empty())
            return;
        // The step's entrance and the choice's animations come to rest first.
        runFor(0.8);
        picture(mainWindow(), pictureFolder() + "/" + name + ".png");
    }

    // Every text of the step reads once it has come in and its choice's
    // look has settled (`settled`).
    void expectReadable(WelcomeSetup& setup, const std::string& surface, const std::function<bool()>& settled = nullptr)
    {
        ASSERT_TRUE(runUntil([&] {
            return stepContentEntered(setup.stepContent()) && stepContentEntered(setup.titleLabel().get_parent()) && (!settled || settled());
        }, 10));
        ASSERT_TRUE(waitUntilResting(*setup.stepContent()));
        EXPECT_EQ(contrastFaultLines(mainWindow(), surface), "");
    }

    IntroStage stage { world.settings };
};

TEST_F(LookStepsRoadsTest, aNewUserPutsTheTabsOnTheRightAndPicksAGlassTintWithThePointer)
{
    openMainWindow();
    ASSERT_TRUE(input().available());
    WelcomeSetup& setup = waitForWizard();
    ASSERT_TRUE(waitForStep(setup, 0));
    ASSERT_TRUE(runUntil([&] { return dynamic_cast<NameStep*>(setup.stepContent())->fieldHasFocus(); }, 5));
    for (int step = 0; step < 4; ++step) {
        ASSERT_TRUE(waitForStep(setup, step));
        ASSERT_TRUE(input().key("Return")) << step;
    }

    // The layout step: its subtitle names the program's own shortcut.
    ASSERT_TRUE(waitForStep(setup, 4));
    auto shortcut = ShortcutLabels::label("layout");
    ASSERT_TRUE(shortcut);
    std::string subtitle = setup.subtitleLabel().get_text();
    EXPECT_NE(subtitle.find(*shortcut), std::string::npos) << subtitle;
    EXPECT_EQ(subtitle.find("⌃"), std::string::npos) << subtitle;
    LayoutStep* layout = stepView<LayoutStep>(setup);
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->cards()[0]->selected());
    EXPECT_TRUE(layout->showsSideToggle());
    photograph("welcome-step-4-layout");
    expectReadable(setup, "disposition : barre latérale");

    // The top bar: written at once, the side switch fades away.
    ASSERT_TRUE(click(*layout->cards()[1]));
    ASSERT_TRUE(runUntil([&] { return world.settings.layout.get() == LayoutMode::top; }, 5));
    EXPECT_NE(preferences().find("\"layout\":\"top\""), std::string::npos) << preferences();
    EXPECT_TRUE(runUntil([&] { return !layout->sideToggle().get_visible(); }, 5));
    EXPECT_TRUE(layout->cards()[1]->selected());
    photograph("welcome-step-4-top");
    expectReadable(setup, "disposition : barre du haut");

    // Back to the sidebar, and the switch puts it on the right.
    ASSERT_TRUE(click(*layout->cards()[0]));
    ASSERT_TRUE(runUntil([&] { return world.settings.layout.get() == LayoutMode::sidebar; }, 5));
    ASSERT_TRUE(runUntil([&] { return layout->sideToggle().get_child_revealed(); }, 5));
    EXPECT_FALSE(layout->sideSwitch().get_active());
    ASSERT_TRUE(click(layout->sideSwitch()));
    ASSERT_TRUE(runUntil([&] { return world.settings.sidebarOnRight.get(); }, 5));
    EXPECT_TRUE(layout->sideSwitch().get_active());
    EXPECT_TRUE(layout->cards()[0]->preview().right());
    std::string stored = preferences();
    EXPECT_NE(stored.find("\"layout\":\"sidebar\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"sidebarOnRight\":true"), std::string::npos) << stored;
    photograph("welcome-step-4-right");
    expectReadable(setup, "disposition : à droite");

    // "Continuer" to the glass step, whose miniature has the same layout.
    ASSERT_TRUE(click(setup.primaryButton()));
    ASSERT_TRUE(waitForStep(setup, 5));
    GlassStep* glass = stepView<GlassStep>(setup);
    ASSERT_TRUE(glass);
    EXPECT_EQ(glass->preview().layoutPreview().mode(), LayoutMode::sidebar);
    EXPECT_TRUE(glass->preview().layoutPreview().right());
    EXPECT_TRUE(glass->swatches()[0]->selected());
    photograph("welcome-step-5-glass");
    expectReadable(setup, "verre", [&] { return !glass->preview().isFading(); });

    // A swatch: the mode and the preset written at once.
    ASSERT_TRUE(click(*glass->swatches()[3]));
    ASSERT_TRUE(runUntil([&] { return world.settings.glassPreset.get() == "jungle"; }, 5));
    EXPECT_EQ(world.settings.glassMode.get(), GlassMode::preset);
    EXPECT_TRUE(glass->swatches()[3]->selected());
    EXPECT_FALSE(glass->swatches()[0]->selected());
    stored = preferences();
    EXPECT_NE(stored.find("\"glassMode\":\"preset\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"glassPreset\":\"jungle\""), std::string::npos) << stored;
    EXPECT_TRUE(runUntil([&] { return !glass->preview().isFading(); }, 5));
    EXPECT_EQ(glass->preview().shownColors().start.hexString(), "#C4EFA0");
    expectReadable(setup, "verre : jungle", [&] { return !glass->preview().isFading(); });

    // The daylight: no swatch stays chosen, the preset stays stored.
    ASSERT_TRUE(click(glass->dayCycleButton()));
    ASSERT_TRUE(runUntil([&] { return world.settings.glassMode.get() == GlassMode::dayCycle; }, 5));
    EXPECT_TRUE(glass->dayCycleShownOn());
    for (auto* swatch : glass->swatches())
        EXPECT_FALSE(swatch->selected());
    EXPECT_EQ(world.settings.glassPreset.get(), "jungle");
    EXPECT_NE(preferences().find("\"glassMode\":\"dayCycle\""), std::string::npos) << preferences();
    EXPECT_TRUE(runUntil([&] { return !glass->preview().isFading(); }, 5));
    EXPECT_EQ(glass->preview().shownColors().end.hexString(), "#F19E4E");
    photograph("welcome-step-5-daylight");
    expectReadable(setup, "verre : lumière du jour", [&] { return !glass->preview().isFading(); });

    // "Retour" and forward again: every choice is where it was left.
    ASSERT_TRUE(waitForStep(setup, 5));
    ASSERT_TRUE(click(setup.secondaryButton()));
    ASSERT_TRUE(waitForStep(setup, 4));
    layout = stepView<LayoutStep>(setup);
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->cards()[0]->selected());
    EXPECT_TRUE(layout->showsSideToggle());
    EXPECT_TRUE(layout->sideSwitch().get_active());
    ASSERT_TRUE(input().key("Return"));
    ASSERT_TRUE(waitForStep(setup, 5));
    glass = stepView<GlassStep>(setup);
    ASSERT_TRUE(glass);
    EXPECT_TRUE(glass->dayCycleShownOn());

    // On to the browser, which keeps the choices.
    for (int step = 5; step <= 8; ++step) {
        ASSERT_TRUE(waitForStep(setup, step));
        ASSERT_TRUE(returnOnwards(input(), setup.primaryButton())) << step;
    }
    ASSERT_TRUE(runUntil([&] { return root().screen() == RootScreen::browser; }, 10));
    EXPECT_EQ(world.settings.layout.get(), LayoutMode::sidebar);
    EXPECT_TRUE(world.settings.sidebarOnRight.get());
    EXPECT_EQ(world.settings.glassMode.get(), GlassMode::dayCycle);
}

}
}
