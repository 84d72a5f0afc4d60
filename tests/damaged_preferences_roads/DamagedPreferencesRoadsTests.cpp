// The whole program started over damaged preferences and driven as a
// person drives it, with real keys and pointer: the welcome plays again; on
// its agents step "Modèle intégré", which this machine has not, shows with
// its reason and takes no click; once the browser window shows, the notice
// of the set-aside file reads, and the bell's "Tout effacer" dismisses it.
#include "WholeProgramTest.h"

#include "TestWaits.h"
#include "design/SymbolImage.h"
#include "onboarding/AgentsStep.h"
#include "onboarding/AgentsStepRules.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/WelcomeSetup.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/OnDeviceModel.h"
#include "shell/RootView.h"
#include "sidebar/NoticeBell.h"
#include "storage/SettingsStore.h"

#include <gtkmm/label.h>

#include <filesystem>

namespace vantrel {
namespace {

class DamagedPreferencesRoad : public WholeProgramTest {
protected:
    static void SetUpTestSuite()
    {
        // There before anything of the program reads them, and not set
        // onboarded afterwards: the welcome is what a person meets.
        std::string path = Defaults::standardFilePath();
        ensureDirectory(std::filesystem::path(path).parent_path().string());
        ASSERT_TRUE(writeAtomically("{\"hasOnboardedV3\": true, \"termsAcceptedV1\": tr", path));
        installProgramParts();
        application() = QuilmApp::create();
        ASSERT_TRUE(application()->register_application());
    }

    static std::string setAside()
    {
        std::string path = Defaults::standardFilePath();
        for (const auto& item : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
            if (item.path().filename().string().starts_with("preferences.json.corrupt-"))
                return item.path().string();
        }
        return {};
    }

    size_t noticesAboutPreferences()
    {
        size_t count = 0;
        for (const auto& notice : browser().notices.get())
            count += notice.toast.subtitle && notice.toast.subtitle->find("« preferences.json »") != std::string::npos;
        return count;
    }

    OnboardingView* onboarding() { return dynamic_cast<OnboardingView*>(findWidget(window(), [](Gtk::Widget& w) { return dynamic_cast<OnboardingView*>(&w) != nullptr; })); }

    WelcomeSetup* wizard()
    {
        auto* view = onboarding();
        return view ? dynamic_cast<WelcomeSetup*>(view->setup()) : nullptr;
    }

    RootView& root() { return *dynamic_cast<RootView*>(window().get_child()); }

    // Waits until the wizard shows `step` at rest and takes a new move.
    [[nodiscard]] bool waitForStep(WelcomeSetup& setup, int step)
    {
        return test::runUntil([&] {
            auto last = setup.model().lastMove();
            bool ready = !last || g_get_monotonic_time() - *last > WelcomeSetupModel::moveInterval + 20000;
            auto* content = setup.stepContent();
            return setup.model().step() == step && ready && content && content->get_mapped();
        }, 10);
    }

    static Gtk::Label* labelWith(Gtk::Widget& root, const std::string& text)
    {
        return dynamic_cast<Gtk::Label*>(findWidget(root, [&](Gtk::Widget& widget) {
            auto* label = dynamic_cast<Gtk::Label*>(&widget);
            return label && label->is_drawable() && std::string(label->get_text()) == text;
        }));
    }
};

TEST_F(DamagedPreferencesRoad, theWelcomeRefusesTheMissingModelAndTheNoticeReadsAndIsDismissed)
{
    std::string aside = setAside();
    ASSERT_FALSE(aside.empty()) << "the damaged preferences were not set aside";
    auto& settings = SettingsStore::shared();
    ASSERT_FALSE(settings.hasOnboarded.get()) << "the welcome does not play";
    ASSERT_FALSE(AgentsStepRules::onDeviceChoosable()) << "this machine has a built-in model";

    // The film, skipped with Escape, then the wizard.
    ASSERT_TRUE(test::runUntil([&] { return onboarding() && (onboarding()->film() || wizard()); }, 20)) << "the welcome never showed";
    if (onboarding()->film()) {
        ASSERT_TRUE(input().key("Escape"));
    }
    WelcomeSetup* setup = nullptr;
    ASSERT_TRUE(test::runUntil([&] { return (setup = wizard()) && setup->is_drawable() && setup->hasAppeared() && !onboarding()->film(); }, 20));

    // Return through the steps to the agents step.
    AgentsStep* agents = nullptr;
    int step = 0;
    for (; step < 8; ++step) {
        ASSERT_TRUE(waitForStep(*setup, step)) << step;
        agents = dynamic_cast<AgentsStep*>(findWidget(*setup->stepContent(), [](Gtk::Widget& w) { return dynamic_cast<AgentsStep*>(&w) != nullptr; }));
        if (agents)
            break;
        ASSERT_TRUE(returnOnwards(input(), setup->primaryButton())) << step;
    }
    ASSERT_NE(agents, nullptr) << "no agents step in the welcome";
    BackendCard& onDevice = agents->onDeviceCard();
    ASSERT_TRUE(input().waitUntilResting(onDevice));
    auto backendBefore = settings.aiBackend.get();
    bool enabledBefore = settings.aiEnabled.get();
    auto selectedBefore = AgentsStepRules::selected(settings);

    // The card shows with its reason, whole and readable.
    EXPECT_EQ(std::string(onDevice.titleLabel().get_text()), "Modèle intégré");
    EXPECT_EQ(std::string(onDevice.subtitleLabel().get_text()), OnDeviceModel::unavailableReason());
    EXPECT_TRUE(onDevice.subtitleLabel().is_drawable());
    EXPECT_TRUE(test::savePicture(window(), test::picturePath("welcome-agents-no-model.png")));
    // The card takes no input, which the contrast check of texts passes
    // over: its title and reason are measured as drawn.
    for (Gtk::Label* label : { &onDevice.titleLabel(), &onDevice.subtitleLabel() }) {
        auto ratio = test::inkContrast(*label);
        ASSERT_TRUE(ratio.has_value()) << label->get_text();
        EXPECT_GE(*ratio, 4.5) << "« " << label->get_text() << " » does not read on its card";
    }
    EXPECT_EQ(test::contrastFaultLines(window(), "étape des agents"), "");
    EXPECT_EQ(test::joinedFaults(test::layoutFaults(window())), "");
    EXPECT_EQ(test::joinedFaults(test::overlapFaults(test::drawnTexts(*agents), *agents)), "");
    EXPECT_EQ(test::joinedFaults(test::hoverFaults(*agents)), "");

    // A click on it chooses nothing, even a moment later.
    ASSERT_TRUE(input().clickCentre(onDevice));
    ASSERT_TRUE(test::runPast(0.4));
    EXPECT_FALSE(onDevice.selected());
    EXPECT_FALSE(onDevice.check().get_visible());
    EXPECT_EQ(settings.aiBackend.get(), backendBefore);
    EXPECT_EQ(settings.aiEnabled.get(), enabledBefore);
    EXPECT_EQ(AgentsStepRules::selected(settings), selectedBefore);
    EXPECT_EQ(setup->model().step(), step);

    // On to the end of the welcome and into the browser.
    for (; step < 8; ++step) {
        ASSERT_TRUE(waitForStep(*setup, step)) << step;
        ASSERT_TRUE(returnOnwards(input(), setup->primaryButton())) << step;
    }
    ASSERT_TRUE(waitForStep(*setup, 8));
    ASSERT_TRUE(returnOnwards(input(), setup->primaryButton()));
    ASSERT_TRUE(test::runUntil([&] { return root().screen() == RootScreen::browser; }, 20)) << "the browser window never showed";
    EXPECT_TRUE(settings.hasOnboarded.get());

    // The notice, once, readable where it shows.
    std::string text = "« preferences.json » était illisible : Vantrel l'a déplacé dans « " + aside + " » et repart sans son contenu.";
    Gtk::Label* shownNotice = nullptr;
    ASSERT_TRUE(test::runUntil([&] { return (shownNotice = labelWith(window(), text)) != nullptr; }, 20)) << "the browser window never told of the damaged preferences";
    ASSERT_TRUE(input().waitUntilResting(*shownNotice));
    EXPECT_TRUE(test::savePicture(window(), test::picturePath("damaged-preferences-notice.png")));
    if (auto* notice = shownNotice->get_parent())
        expectReadable(*notice, "preferences.json");
    EXPECT_EQ(noticesAboutPreferences(), 1u);

    // The bell lists it, readable, and "Tout effacer" dismisses it.
    NoticeBell* bell = nullptr;
    ASSERT_TRUE(test::runUntil([&] { return (bell = shown<NoticeBell>()) != nullptr; }, 20));
    ASSERT_TRUE(input().waitUntilResting(*bell));
    ASSERT_TRUE(input().clickCentre(*bell));
    ASSERT_TRUE(test::runUntil([&] { return bell->isOpen() && bell->popover().get_mapped(); }, 10));
    Gtk::Label* listed = nullptr;
    ASSERT_TRUE(test::runUntil([&] { return (listed = labelWith(bell->content(), text)) != nullptr; }, 10)) << "the bell does not list the notice";
    Gtk::Button* clear = buttonLabelled(bell->content(), "Tout effacer");
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(input().waitUntilResting(*clear));
    EXPECT_TRUE(test::savePicture(bell->popover(), test::picturePath("damaged-preferences-bell.png")));
    EXPECT_EQ(test::contrastFaultLines(bell->content(), "cloche des notifications"), "");
    EXPECT_EQ(test::joinedFaults(test::layoutFaults(bell->popover())), "");
    ASSERT_TRUE(input().clickCentre(*clear));
    ASSERT_TRUE(test::runUntil([&] { return noticesAboutPreferences() == 0 && !labelWith(bell->content(), text); }, 10)) << "the notice stayed";
    EXPECT_NE(labelWith(bell->content(), "Tout est calme."), nullptr);
    ASSERT_TRUE(input().key("Escape"));
    EXPECT_TRUE(test::runUntil([&] { return !bell->popover().get_mapped(); }, 10));
    // Said once: nothing comes back.
    ASSERT_TRUE(test::runPast(1));
    EXPECT_EQ(noticesAboutPreferences(), 0u);
}

}
}
