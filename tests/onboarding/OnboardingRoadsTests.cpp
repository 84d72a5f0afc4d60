// The onboarding as a new user meets it, in the program's whole window with
// real keys and pointer: the film over the dark stage, Escape to the welcome
// wizard, a name typed, the default browser, a search engine, the terms
// refused or accepted, the browser; the replay from the Help menu; the order
// of what completing writes; reduced motion without a film.
#include "MenuItems.h"
#include "LiveWindow.h"
#include "OnboardingTestSupport.h"
#include "TestWaits.h"

#include "onboarding/BrowserChoiceSteps.h"
#include "onboarding/IntroStage.h"
#include "onboarding/NameStep.h"
#include "onboarding/OnboardingInstallation.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/VantrelFilm.h"
#include "onboarding/WelcomeFrameParts.h"
#include "onboarding/WelcomeSetup.h"
#include "platform/DefaultBrowser.h"
#include "platform/FileSystem.h"
#include "shell/RootView.h"
#include "shell/WindowSlots.h"

#include <giomm/appinfo.h>
#include <giomm/desktopappinfo.h>
#include <glib/gstdio.h>
#include <glibmm/spawn.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerkey.h>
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
        // The dark window goes once its fade is over, or a moment after it
        // should have been when the fade gets no frames.
        EXPECT_TRUE(runUntil([&] { return stage.leavingCount() == 0; }, 5)) << "the stage still holds a fading dark window";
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

    WelcomeSetup* wizard()
    {
        auto* view = onboarding();
        return view ? dynamic_cast<WelcomeSetup*>(view->setup()) : nullptr;
    }

    // Waits for the wizard's card to have made its entrance, the film gone.
    WelcomeSetup& waitForWizard()
    {
        WelcomeSetup* setup = nullptr;
        EXPECT_TRUE(runUntil([&] {
            setup = wizard();
            return setup && setup->is_drawable() && setup->hasAppeared() && !onboarding()->film();
        }, 15));
        return *setup;
    }

    // Waits until the wizard shows `step` at rest and takes a new move.
    [[nodiscard]] bool waitForStep(WelcomeSetup& setup, int step)
    {
        return runUntil([&] {
            auto last = setup.model().lastMove();
            bool ready = !last || g_get_monotonic_time() - *last > WelcomeSetupModel::moveInterval + 20000;
            auto* content = setup.stepContent();
            return setup.model().step() == step && ready && content && content->get_mapped();
        }, 10);
    }

    NameStep& nameStep(WelcomeSetup& setup)
    {
        auto* step = dynamic_cast<NameStep*>(setup.stepContent());
        EXPECT_TRUE(step);
        return *step;
    }

    // Every text of the step reads on the card once the step has come in.
    void expectStepReads(WelcomeSetup& setup, int step)
    {
        ASSERT_TRUE(runUntil([&] {
            return setup.hasAppeared() && stepContentEntered(setup.stepContent()) && stepContentEntered(setup.titleLabel().get_parent());
        }, 10));
        ASSERT_TRUE(waitUntilResting(*setup.stepContent()));
        EXPECT_EQ(contrastFaultLines(mainWindow(), "étape " + std::to_string(step + 1) + " « " + setup.model().stepTitle() + " »"), "");
    }

    // From the name step to the last one with Return alone; `measured`:
    // each step's texts are measured on the way.
    void returnToTheEnd(WelcomeSetup& setup, bool measured = false)
    {
        ASSERT_TRUE(waitForStep(setup, 0));
        ASSERT_TRUE(runUntil([&] { return nameStep(setup).fieldHasFocus(); }, 5));
        for (int step = 0; step < 8; ++step) {
            ASSERT_TRUE(waitForStep(setup, step));
            if (measured)
                expectStepReads(setup, step);
            ASSERT_TRUE(returnOnwards(input(), setup.primaryButton())) << step;
        }
        ASSERT_TRUE(waitForStep(setup, 8));
        if (measured)
            expectStepReads(setup, 8);
    }

    // Waits for the wizard, walks it to its end and starts browsing.
    void finishWizard(bool measured = false)
    {
        WelcomeSetup& setup = waitForWizard();
        returnToTheEnd(setup, measured);
        ASSERT_TRUE(input().key("Return"));
        ASSERT_TRUE(runUntil([&] { return root().screen() == RootScreen::browser; }, 10));
    }

    // The window as drawn once the step's entrance has come to rest, kept
    // when pictures are asked for (VANTREL_FILM_PNG_DIR).
    void photograph(const std::string& name)
    {
        ASSERT_TRUE(waitUntilResting(*wizard()));
        runFor(0.8);
        if (!pictureFolder().empty())
            picture(mainWindow(), pictureFolder() + "/" + name + ".png");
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

    finishWizard(true);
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
    finishWizard();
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
    WelcomeSetup& setup = waitForWizard();
    EXPECT_TRUE(runUntil([&] { return windowButtonsShown() == 0; }, 5));
    // No dark stage comes in, and the buttons stay hidden.
    ASSERT_TRUE(runPast(0.3));
    EXPECT_EQ(visibleDimmers(), 0);
    EXPECT_EQ(windowButtonsShown(), 0);

    // "Commencer à naviguer" with the pointer.
    returnToTheEnd(setup);
    ASSERT_TRUE(input().waitUntilResting(setup.primaryButton()));
    ASSERT_TRUE(input().clickCentre(setup.primaryButton()));
    ASSERT_TRUE(runUntil([&] { return root().screen() == RootScreen::browser; }, 10));
    EXPECT_EQ(writes, (std::vector<std::string> { "termsAccepted", "hasOnboarded" }));
    EXPECT_TRUE(runUntil([&] { return windowButtonsShown() > 0; }, 5));
}

// A desktop entry for the program in the test's own data folder, so that
// the desktop can make it the default browser there and nowhere else.
void installOwnDesktopEntry()
{
    std::string folder = std::string(g_get_user_data_dir()) + "/applications";
    g_mkdir_with_parents(folder.c_str(), 0700);
    ASSERT_TRUE(writeAtomically("[Desktop Entry]\nType=Application\nName=Vantrel\nExec=true %U\nTerminal=false\n",
        folder + "/" + DefaultBrowser::desktopFileID));
    ASSERT_TRUE(runUntil([] { return static_cast<bool>(Gio::DesktopAppInfo::create(DefaultBrowser::desktopFileID)); }, 5));
    for (const char* type : DefaultBrowser::registeredTypes)
        Gio::AppInfo::reset_type_associations(type);
}

// What xdg-mime says opens https addresses, in the test's folders.
std::string xdgMimeHttpsHandler()
{
    std::string output;
    try {
        Glib::spawn_sync("", std::vector<std::string> { "xdg-mime", "query", "default", "x-scheme-handler/https" }, Glib::SpawnFlags::SEARCH_PATH, {}, &output);
    } catch (const Glib::Error&) {
        return "xdg-mime missing";
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

// The test's X server has a US keymap without "É": give the letter a key of
// its own, as a French keyboard has, and wait until GDK knows it.
bool mapKey(const char* keysymName, guint keyval)
{
    try {
        Glib::spawn_sync("", std::vector<std::string> { "xmodmap", "-e", std::string("keycode 253 = ") + keysymName }, Glib::SpawnFlags::SEARCH_PATH);
    } catch (const Glib::Error&) {
        return false;
    }
    return runUntil([keyval] {
        GdkKeymapKey* keys = nullptr;
        int count = 0;
        bool found = gdk_display_map_keyval(gdk_display_get_default(), keyval, &keys, &count);
        g_free(keys);
        return found && count > 0;
    }, 5);
}

TEST_F(OnboardingRoadsTest, aNewUserNamesHimselfMakesVantrelTheBrowserPicksQwantAndRefusesTheTerms)
{
    installOwnDesktopEntry();
    ASSERT_FALSE(DefaultBrowser::isDefaultBrowser());
    openMainWindow();
    ASSERT_TRUE(input().available());
    ASSERT_TRUE(runUntil([&] { return onboarding() && onboarding()->film() && onboarding()->film()->time() > 0.5; }, 15));
    ASSERT_TRUE(input().key("Escape"));
    WelcomeSetup& setup = waitForWizard();

    // The name field takes the keyboard shortly after the step shows.
    ASSERT_TRUE(waitForStep(setup, 0));
    NameStep& name = nameStep(setup);
    ASSERT_TRUE(runUntil([&] { return name.fieldHasFocus(); }, 5));
    // The empty field's prompt reads on the card, as the whole step does.
    photograph("onboarding-name-step");
    EXPECT_EQ(contrastFaultLines(mainWindow(), "étape du prénom"), "");
    ASSERT_TRUE(mapKey("Eacute", GDK_KEY_Eacute));
    ASSERT_TRUE(input().type("  Élodie-Marie  "));
    ASSERT_TRUE(runUntil([&] { return name.field().get_text() == "  Élodie-Marie  "; }, 5)) << name.field().get_text();
    std::string greeting = name.greetingLabel().get_text();
    EXPECT_TRUE(greeting == "Bonjour, Élodie-Marie" || greeting == "Bonsoir, Élodie-Marie") << greeting;
    ASSERT_TRUE(input().waitUntilResting(setup.primaryButton()));
    ASSERT_TRUE(input().clickCentre(setup.primaryButton()));
    ASSERT_TRUE(waitForStep(setup, 1));
    EXPECT_EQ(world.settings.userName.get(), "Élodie-Marie");
    EXPECT_NE(preferences().find("\"userName\":\"Élodie-Marie\""), std::string::npos) << preferences();

    // "Continuer" with the first choice asks the desktop, and moves on.
    ASSERT_TRUE(input().waitUntilResting(setup.primaryButton()));
    ASSERT_TRUE(input().clickCentre(setup.primaryButton()));
    ASSERT_TRUE(waitForStep(setup, 2));
    ASSERT_TRUE(runUntil([] { return DefaultBrowser::isDefaultBrowser(); }, 10));
    EXPECT_EQ(xdgMimeHttpsHandler(), DefaultBrowser::desktopFileID);

    // DuckDuckGo first, then a click on Qwant stores it at once.
    auto* engines = dynamic_cast<SearchEngineStep*>(findWidget(*setup.stepContent(), [](Gtk::Widget& w) { return dynamic_cast<SearchEngineStep*>(&w); }));
    ASSERT_TRUE(engines);
    ASSERT_EQ(engines->cells().size(), 5u);
    EXPECT_TRUE(engines->cells()[0]->selected());
    SearchEngineCell* qwant = engines->cells()[2];
    ASSERT_TRUE(runUntil([&] { return qwant->get_mapped() && qwant->get_width() > 0; }, 5));
    ASSERT_TRUE(input().waitUntilResting(*qwant));
    ASSERT_TRUE(input().clickCentre(*qwant));
    ASSERT_TRUE(runUntil([&] { return world.settings.searchEngine.get() == SearchEngine::qwant; }, 5));
    EXPECT_TRUE(qwant->selected());
    EXPECT_FALSE(engines->cells()[0]->selected());
    EXPECT_NE(preferences().find("\"searchEngine\":\"qwant\""), std::string::npos) << preferences();
    // Every engine's name reads, the chosen one and the others.
    photograph("onboarding-search-step");
    EXPECT_EQ(contrastFaultLines(mainWindow(), "étape du moteur de recherche"), "");

    // Return through the next steps to the terms.
    for (int step = 2; step < 7; ++step) {
        ASSERT_TRUE(waitForStep(setup, step));
        ASSERT_TRUE(returnOnwards(input(), setup.primaryButton())) << step;
    }
    ASSERT_TRUE(waitForStep(setup, 7));
    EXPECT_EQ(setup.titleLabel().get_text(), "Votre vie privée d'abord");
    ASSERT_TRUE(input().waitUntilResting(setup.secondaryButton()));
    ASSERT_TRUE(input().clickCentre(setup.secondaryButton()));
    ASSERT_TRUE(runUntil([&] { return quits == 1; }, 5));
    EXPECT_TRUE(writes.empty());
    EXPECT_FALSE(world.settings.termsAccepted.get());
    EXPECT_FALSE(world.settings.hasOnboarded.get());
    std::string stored = preferences();
    EXPECT_EQ(stored.find("\"termsAcceptedV1\":true"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("\"hasOnboardedV3\":true"), std::string::npos) << stored;
}

TEST_F(OnboardingRoadsTest, pressingJAccepteThenQuittingFromTheLastStepAcceptsNothing)
{
    world.settings.reduceMotion.set(true);
    openMainWindow();
    ASSERT_TRUE(input().available());
    WelcomeSetup& setup = waitForWizard();
    returnToTheEnd(setup);
    // The last step has no way back: its secondary button takes no click.
    EXPECT_FALSE(setup.secondaryButton().get_sensitive());
    ASSERT_TRUE(input().waitUntilResting(setup.secondaryButton()));
    ASSERT_TRUE(input().clickCentre(setup.secondaryButton()));
    // The click leads nowhere, even a moment later.
    ASSERT_TRUE(runPast(0.15));
    EXPECT_EQ(setup.model().step(), 8);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(writes.empty());
    EXPECT_FALSE(world.settings.termsAccepted.get());
    EXPECT_EQ(preferences().find("\"termsAcceptedV1\":true"), std::string::npos);
}

TEST_F(OnboardingRoadsTest, keyRepeatOnReturnAdvancesOneStepAtATime)
{
    world.settings.reduceMotion.set(true);
    openMainWindow();
    ASSERT_TRUE(input().available());
    WelcomeSetup& setup = waitForWizard();
    ASSERT_TRUE(waitForStep(setup, 0));
    ASSERT_TRUE(runUntil([&] { return nameStep(setup).fieldHasFocus(); }, 5));
    // The window is measured at rest first: the bursts below are not split
    // by that drawing.
    ASSERT_TRUE(waitForContrastWatch());
    // Every Return that reaches the window is counted, so that the checks
    // below are made once the whole burst has been handled.
    int returns = 0;
    auto counter = Gtk::EventControllerKey::create();
    counter->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    counter->signal_key_pressed().connect(
        [&](guint key, guint, Gdk::ModifierType) {
            returns += key == GDK_KEY_Return ? 1 : 0;
            return false;
        },
        false);
    mainWindow().add_controller(counter);
    // A busy machine builds the next step slowly: the presses behind the
    // first wait in the queue for longer than the interval between moves.
    auto slowBuild = setup.model().stepChanged().connect([] { g_usleep(600000); });
    // Return in the name field advances once: the window's Return is off there.
    ASSERT_TRUE(input().burst({ "Return", "Return", "Return", "Return" }));
    ASSERT_TRUE(runUntil([&] { return returns >= 4; }, 10)) << returns;
    // The repeated presses behind the first lead no further.
    ASSERT_TRUE(runPast(0.15));
    EXPECT_EQ(setup.model().step(), 1);
    slowBuild.disconnect();
    ASSERT_TRUE(waitForStep(setup, 1));
    ASSERT_TRUE(input().key("Return"));
    ASSERT_TRUE(waitForStep(setup, 2));
    slowBuild = setup.model().stepChanged().connect([] { g_usleep(600000); });
    ASSERT_TRUE(input().burst({ "Return", "Return", "Return", "Return" }));
    ASSERT_TRUE(runUntil([&] { return returns >= 9; }, 10)) << returns;
    ASSERT_TRUE(runPast(0.15));
    slowBuild.disconnect();
    EXPECT_EQ(setup.model().step(), 3);
    EXPECT_EQ(setup.dots().current(), 3);
    mainWindow().remove_controller(counter);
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
