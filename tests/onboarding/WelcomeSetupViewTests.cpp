// The welcome wizard as drawn: the card scaled to the window, each step's
// content in the pane, the buttons' labels and states, the terms reader's
// open section, the final globe's clock, and a picture of every step
// (VANTREL_FILM_PNG_DIR).
#include "OnboardingTestSupport.h"
#include "TestWaits.h"

#include "onboarding/BrowserChoiceSteps.h"
#include "onboarding/ChoiceRow.h"
#include "onboarding/FinaleGlobe.h"
#include "onboarding/NameStep.h"
#include "onboarding/WelcomeFrameParts.h"
#include "onboarding/WelcomeSetup.h"
#include "platform/Defaults.h"
#include "platform/SystemAppearance.h"
#include "shell/TermsReader.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <cmath>

namespace vantrel::test {
namespace {

// Runs the whole wizard in a real window, with settings in a temporary folder and a clock that
// moves only when a test moves it. A test calls open() first, then goTo() for each step it wants
// to look at; the wizard's answers come back through the counters. Model time is faked, but the
// animations run in real time, which is why open() and goTo() wait.
class WelcomeSetupViewTest : public ::testing::Test {
protected:
    // open() builds the wizard before it makes the window, so the toolkit must be ready by then.
    WelcomeSetupViewTest() { ensureToolkit(); }

    WelcomeSetupModel::Hooks hooks()
    {
        // finish and quit stay unset here because open() hands those two to the wizard as
        // arguments of their own. The hour is fixed so that no text depends on when the test runs.
        return WelcomeSetupModel::Hooks {
            .now = [this] { return now; },
            .hour = [] { return 10; },
            .isDefaultBrowser = [this] { return isDefault; },
            .makeDefaultBrowser = [this] { ++registrations; },
        };
    }

    WelcomeSetup& open(int width = 1100, int height = 700)
    {
        setup = Gtk::make_managed<WelcomeSetup>(settings, [this] { ++finishes; }, [this] { ++quits; }, hooks());
        shown = std::make_unique<ShownOnboardingWindow>(*setup, width, height);
        // EXPECT rather than ASSERT: a function that returns a value cannot use ASSERT, so a
        // failure is recorded and the test goes on.
        EXPECT_TRUE(runUntil([&] { return setup->hasAppeared(); }, 10));
        return *setup;
    }

    // Walks one step at a time in either direction, and waits for the entrance animation only at
    // the last one.
    void goTo(int step)
    {
        while (setup->model().step() != step) {
            // The model drops moves that follow too closely on the last. Without this jump of the
            // clock the step would stay where it is and the loop would not end.
            now += 1000000;
            setup->model().move(step > setup->model().step() ? +1 : -1);
        }
        EXPECT_TRUE(runUntil([&] { return !setup->cardHost().appear().isAnimating() && stepContentEntered(setup->stepContent()); }, 5)) << "the step never settled";
    }

    void photograph(const std::string& name)
    {
        // Checked before drawing, so a run that asks for no pictures does not pay for rendering
        // them.
        if (pictureFolder().empty())
            return;
        picture(shown->window(), pictureFolder() + "/" + name + ".png");
    }

    // The order matters: the defaults need the folder's path, and the settings need both the
    // defaults and the appearance.
    TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
    int64_t now { 1000000000 };
    bool isDefault { false };
    int registrations { 0 };
    int finishes { 0 };
    int quits { 0 };
    // Managed by GTK and held by the window in `shown`, so the pointer is good only as long as
    // that window is.
    WelcomeSetup* setup { nullptr };
    // Declared last to be destroyed first: the wizard goes while the settings and the counters its
    // callbacks write to still exist.
    std::unique_ptr<ShownOnboardingWindow> shown;
};

TEST(WelcomeCardScale, theCardShrinksWithTheWindowButNeverGrows)
{
    struct Case {
        double width;
        double height;
        double scale;
    };
    // The cases fit the smaller of width / 980 and height / 620, held at 1. For 735x930 these are
    // 0.75 and 1.5, so the width decides.
    for (Case c : { Case { 980, 620, 1 }, Case { 1600, 1200, 1 }, Case { 490, 620, 0.5 }, Case { 980, 310, 0.5 }, Case { 735, 930, 0.75 } })
        EXPECT_DOUBLE_EQ(ScaledCardHost::scaleFor(c.width, c.height), c.scale) << c.width << "x" << c.height;
}

TEST_F(WelcomeSetupViewTest, theCardEntersAndIsLaidOutScaledToASmallWindow)
{
    // Both sides ask for the same scale: 735 / 980 and 465 / 620 are each 0.75.
    WelcomeSetup& view = open(735, 465);
    EXPECT_NEAR(view.cardHost().currentScale(), 0.75, 1e-6);
    // The primary button lies inside the scaled card, in window coordinates.
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t at;
    ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(view.primaryButton().gobj()), GTK_WIDGET(view.gobj()), &origin, &at));
    // The scaled card is 880 * 0.75 = 660 wide and centred, which leaves 37.5 on each side. The
    // button's left edge must then fall between 37.5 and 37.5 + 255 = 292.5.
    double left = (735 - 880 * 0.75) / 2;
    EXPECT_GT(at.x, left);
    EXPECT_LT(at.x, left + 340 * 0.75);
    // The width is in the button's own coordinates, which the scale does not touch: still 280,
    // though it covers 210 in the window.
    EXPECT_EQ(view.primaryButton().get_width(), 340 - 60);
    photograph("welcome-small-window");
}

TEST_F(WelcomeSetupViewTest, eachStepShowsItsTextsContentAndButtons)
{
    // Stored before open() because the model starts out with the stored name, which the title of
    // step 8 ends with.
    settings.userName.set("Élodie");
    WelcomeSetup& view = open();
    struct Case {
        int step;
        const char* title;
        const char* primary;
        const char* secondary;
    };
    for (Case c : { Case { 0, "Comment vous appelez-vous ?", "Continuer", "Passer" }, Case { 1, "Vantrel, votre navigateur ?", "Continuer", "Retour" },
             Case { 2, "Votre moteur de recherche", "Continuer", "Retour" }, Case { 3, "Un nouveau départ, vos favoris en plus", "Continuer", "Retour" },
             Case { 4, "Vos onglets, à votre façon", "Continuer", "Retour" }, Case { 5, "Votre verre, vos couleurs", "Continuer", "Retour" },
             Case { 6, "Voici les Narvés", "Continuer", "Retour" }, Case { 7, "Votre vie privée d'abord", "J'accepte", "Refuser et quitter" },
             Case { 8, "Tout est prêt, Élodie.", "Commencer à naviguer", "" } }) {
        goTo(c.step);
        EXPECT_EQ(view.titleLabel().get_text(), c.title);
        EXPECT_EQ(view.dots().current(), c.step);
        auto* primaryLabel = dynamic_cast<Gtk::Label*>(findWidget(view.primaryButton(), [](Gtk::Widget& w) { return dynamic_cast<Gtk::Label*>(&w); }));
        ASSERT_TRUE(primaryLabel);
        EXPECT_EQ(primaryLabel->get_text(), c.primary);
        bool hasSecondary = std::string(c.secondary).size() > 0;
        // Step 8 has no second action. Its button is expected to be still there, but insensitive
        // and at opacity 0.
        EXPECT_EQ(view.secondaryButton().get_sensitive(), hasSecondary) << c.step;
        EXPECT_EQ(view.secondaryButton().get_opacity(), hasSecondary ? 1 : 0) << c.step;
        ASSERT_TRUE(view.stepContent()) << c.step;
        EXPECT_TRUE(isShown(*view.stepContent())) << c.step;
        photograph("welcome-step-" + std::to_string(c.step));
    }
    // The steps' own views are where they belong.
    goTo(0);
    // For steps 0 and 8 the content is the view itself; the view of step 1 may sit deeper, so it
    // is searched for.
    EXPECT_TRUE(dynamic_cast<NameStep*>(view.stepContent()));
    goTo(1);
    EXPECT_TRUE(findWidget(*view.stepContent(), [](Gtk::Widget& w) { return dynamic_cast<DefaultBrowserStep*>(&w); }));
    goTo(8);
    EXPECT_TRUE(dynamic_cast<FinaleGlobe*>(view.stepContent()));
}

TEST_F(WelcomeSetupViewTest, theTermsOpenAtTheirSecondSectionEachTimeTheStepIsEntered)
{
    WelcomeSetup& view = open();
    goTo(7);
    auto* reader = dynamic_cast<TermsReader*>(view.stepContent());
    ASSERT_TRUE(reader);
    ASSERT_GT(reader->sectionCount(), 2u);
    // Sections count from 0, so 1 is the second.
    EXPECT_EQ(reader->openSection(), std::optional<size_t> { 1 });
    // Opens another section, so that finding 1 again later proves that the choice was not carried
    // over.
    reader->toggle(2);
    EXPECT_EQ(reader->openSection(), std::optional<size_t> { 2 });
    goTo(6);
    goTo(7);
    // Looked up again because leaving the step may have replaced its content.
    reader = dynamic_cast<TermsReader*>(view.stepContent());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->openSection(), std::optional<size_t> { 1 });
}

TEST_F(WelcomeSetupViewTest, theDefaultBrowserStepShowsTheGreenNoteOnlyWhenAlreadyDefault)
{
    for (bool already : { false, true }) {
        isDefault = already;
        // Closes the previous window first; the assignment in open() would otherwise keep it until
        // the next one had been shown.
        shown.reset();
        WelcomeSetup& view = open();
        goTo(1);
        auto* step = dynamic_cast<DefaultBrowserStep*>(findWidget(*view.stepContent(), [](Gtk::Widget& w) { return dynamic_cast<DefaultBrowserStep*>(&w); }));
        ASSERT_TRUE(step);
        // The note is absent, not merely hidden, when the browser is not yet the default.
        EXPECT_EQ(step->alreadyDefaultNote() != nullptr, already);
        EXPECT_TRUE(step->makeDefaultRow().selected());
        EXPECT_FALSE(step->notNowRow().selected());
        EXPECT_EQ(step->makeDefaultRow().titleLabel().get_text(), "Faire de Vantrel mon navigateur par défaut");
        // Emits the button's signal directly, so the test needs neither pointer nor focus.
        g_signal_emit_by_name(step->notNowRow().gobj(), "clicked");
        EXPECT_FALSE(view.model().makeDefault());
        EXPECT_TRUE(step->notNowRow().selected());
        EXPECT_FALSE(step->makeDefaultRow().selected());
        if (already)
            photograph("welcome-step-1-already-default");
    }
}

TEST_F(WelcomeSetupViewTest, theFinalGlobeFloatsAndStandsStillWithReducedMotion)
{
    // The pose at a few times of its clock.
    struct Case {
        double t;
        double glow;
        double offset;
        double rotation;
    };
    // At 0 both sines are 0 and the globe is at rest. At pi / 3.2, about 0.98, the offset is 6 *
    // sin(1.276), about 5.74, and the rotation 2 * sin(0.687), about 1.27 degrees.
    for (Case c : { Case { 0, 1, 0, 0 }, Case { M_PI / 3.2, 1.05, 6 * std::sin(1.3 * M_PI / 3.2), 2 * std::sin(0.7 * M_PI / 3.2) } }) {
        auto pose = FinaleGlobe::poseAt(c.t);
        EXPECT_NEAR(pose.glowScale, c.glow, 1e-9);
        EXPECT_NEAR(pose.globeOffsetY, c.offset, 1e-9);
        EXPECT_NEAR(pose.globeRotationDegrees, c.rotation, 1e-9);
    }

    WelcomeSetup& view = open();
    goTo(8);
    auto* globe = dynamic_cast<FinaleGlobe*>(view.stepContent());
    ASSERT_TRUE(globe);
    // Makes sure that the clock is running, so that the standstill checked below comes from the
    // setting.
    ASSERT_TRUE(runUntil([&] { return globe->timeline().tickCount() > 3; }, 5));
    double before = globe->time();
    ASSERT_TRUE(runUntil([&] { return globe->time() > before; }, 5));

    settings.reduceMotion.set(true);
    // Checked without waiting: the pause has to take hold within the set() call.
    EXPECT_TRUE(globe->timeline().isPaused());
    uint64_t ticks = globe->timeline().tickCount();
    double still = globe->time();
    // The paused globe takes no frames however long it waits.
    ASSERT_TRUE(runPast(0.3));
    EXPECT_EQ(globe->timeline().tickCount(), ticks);
    // Exact equality is meant, since a paused clock may not drift at all.
    EXPECT_EQ(globe->time(), still);
}

}
}
