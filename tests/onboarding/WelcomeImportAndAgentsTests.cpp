// The wizard's import and agents steps in the whole wizard, driven with the
// real pointer: a Chromium profile of the test's home imported from step 3,
// "Continuer" on to the agents, a backend chosen, and back to step 3, which
// detects again and forgets the earlier report.
#include "ContrastCheck.h"
#include "ImportTestSupport.h"
#include "OnboardingTestSupport.h"
#include "RealInput.h"

#include "onboarding/AgentsStep.h"
#include "onboarding/OnboardingImport.h"
#include "onboarding/WelcomeFrameParts.h"
#include "onboarding/WelcomeSetup.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>

namespace vantrel::test {
namespace {

template<typename T>
T* find(Gtk::Widget* root)
{
    if (!root)
        return nullptr;
    return dynamic_cast<T*>(findWidget(*root, [](Gtk::Widget& widget) { return dynamic_cast<T*>(&widget) != nullptr; }));
}

class WelcomeImportAndAgentsTest : public ::testing::Test {
protected:
    WelcomeImportAndAgentsTest()
    {
        ensureToolkit();
        OnboardingImportModel::Services::forWizard = [this] {
            return OnboardingImportModel::Services { world.places,
                [this](SourceBrowser source, const SourcePlaces& places, const BrowserImporter::Options& options,
                    std::function<void(BrowserImporter::Report)> completion) {
                    BrowserImporter::run(source, options, places, world.targets(), std::move(completion));
                } };
        };
    }
    ~WelcomeImportAndAgentsTest() override { OnboardingImportModel::Services::forWizard = nullptr; }

    WelcomeSetup& open()
    {
        WelcomeSetupModel::Hooks hooks { .finish = {}, .quit = {}, .now = {}, .hour = [] { return 10; }, .isDefaultBrowser = [] { return true; }, .makeDefaultBrowser = [] {} };
        setup = Gtk::make_managed<WelcomeSetup>(world.settings, [] {}, [] {}, hooks);
        shown = std::make_unique<ShownOnboardingWindow>(*setup, 1100, 700);
        input = std::make_unique<RealInput>(shown->window());
        EXPECT_TRUE(runUntil([&] { return setup->hasAppeared(); }, 10));
        EXPECT_TRUE(input->focus());
        return *setup;
    }

    // Waits until `step` shows at rest and a new move would be taken.
    [[nodiscard]] bool waitForStep(int step)
    {
        return runUntil([&] {
            auto last = setup->model().lastMove();
            bool ready = !last || g_get_monotonic_time() - *last > WelcomeSetupModel::moveInterval + 50000;
            auto* content = setup->stepContent();
            return setup->model().step() == step && ready && content && content->get_mapped() && !setup->cardHost().appear().isAnimating()
                && stepContentEntered(content);
        }, 10);
    }

    bool press(Gtk::Button& button, int nextStep)
    {
        return input->clickCentre(button) && waitForStep(nextStep);
    }

    // Every text of the step reads as it shows now (kept as a picture when
    // pictures are asked for).
    void look(const std::string& name)
    {
        ASSERT_TRUE(waitUntilResting(*setup->stepContent()));
        if (!pictureFolder().empty())
            picture(shown->window(), pictureFolder() + "/" + name + ".png");
        EXPECT_EQ(contrastFaultLines(shown->window(), name), "");
    }

    ImportWorld world;
    WelcomeSetup* setup { nullptr };
    std::unique_ptr<ShownOnboardingWindow> shown;
    std::unique_ptr<RealInput> input;
};

TEST_F(WelcomeImportAndAgentsTest, aNewUserImportsChromiumThenChoosesOllama)
{
    makeChromiumProfile(world.configFolder("chromium/Default"));
    WelcomeSetup& wizard = open();
    ASSERT_TRUE(waitForStep(0));
    ASSERT_TRUE(press(wizard.secondaryButton(), 1));
    ASSERT_TRUE(press(wizard.primaryButton(), 2));
    ASSERT_TRUE(press(wizard.primaryButton(), 3));

    auto* step = find<OnboardingImport>(wizard.stepContent());
    ASSERT_TRUE(step);
    ASSERT_EQ(step->rows().size(), 1u);
    auto* row = step->row(SourceBrowser::chromium);
    ASSERT_TRUE(row);
    // Inside the 420-point column of the pane.
    EXPECT_LE(row->get_width(), 420);
    look("welcome-step-3-import");
    ASSERT_TRUE(input->clickCentre(*row));
    ASSERT_TRUE(runUntil([&] { return step->model().report(SourceBrowser::chromium) && !step->model().busy(); }, 30));
    EXPECT_EQ(row->statusLabel().get_text(), "6 signets · 6 pages");
    EXPECT_EQ(world.bookmarks.items.get().size(), 6u);
    look("welcome-step-3-imported");

    ASSERT_TRUE(press(wizard.primaryButton(), 4));
    ASSERT_TRUE(press(wizard.primaryButton(), 5));
    ASSERT_TRUE(press(wizard.primaryButton(), 6));
    auto* agents = find<AgentsStep>(wizard.stepContent());
    ASSERT_TRUE(agents);
    // A fresh run offers the local server: the built-in model card stays,
    // with its reason, and is not chosen.
    EXPECT_TRUE(agents->ollamaCard().selected());
    EXPECT_FALSE(agents->onDeviceCard().selected());
    EXPECT_EQ(agents->onDeviceCard().titleLabel().get_text(), "Modèle intégré");
    EXPECT_EQ(world.settings.aiBackend.get(), AIBackendKind::ollama);
    look("welcome-step-6-agents");
    ASSERT_TRUE(input->clickCentre(agents->ollamaCard()));
    EXPECT_TRUE(runUntil([&] { return world.settings.aiEnabled.get(); }, 5));
    EXPECT_EQ(world.settings.aiBackend.get(), AIBackendKind::ollama);
    // Written by the click (the card may already show chosen before it, so
    // the settings alone do not tell that the click was handled).
    std::string preferences;
    EXPECT_TRUE(runUntil([&] {
        world.defaults.synchronize();
        preferences = readFile(world.data.file("preferences.json")).value_or("");
        return preferences.find("\"aiBackendV2\"") != std::string::npos;
    }, 10));
    EXPECT_NE(preferences.find("\"ollama\""), std::string::npos);
    EXPECT_TRUE(agents->ollamaNote().get_visible());
    look("welcome-step-6-ollama");

    // Back to the import step: a new step, which forgets the report.
    ASSERT_TRUE(press(wizard.secondaryButton(), 5));
    ASSERT_TRUE(press(wizard.secondaryButton(), 4));
    ASSERT_TRUE(press(wizard.secondaryButton(), 3));
    step = find<OnboardingImport>(wizard.stepContent());
    ASSERT_TRUE(step);
    EXPECT_EQ(step->row(SourceBrowser::chromium)->statusLabel().get_text(), "Cliquez pour importer");
}

}
}
