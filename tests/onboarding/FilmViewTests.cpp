// The film as drawn and as driven: its pictures at the moments that matter
// (written as PNG when VANTREL_FILM_PNG_DIR names a folder), and its two
// buttons and keys pressed with real input, which leave the film once.
#include "FreedWatch.h"
#include "OnboardingTestSupport.h"
#include "RealInput.h"
#include "TestWaits.h"

#include "design/DecoratedBin.h"
#include "onboarding/AuroraViews.h"
#include "onboarding/VantrelFilm.h"
#include "platform/Defaults.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"

#include <glibmm/main.h>
#include <gtest/gtest.h>

namespace vantrel::test {
namespace {

std::string pngPath(const std::string& name)
{
    std::string folder = pictureFolder();
    return folder.empty() ? std::string() : folder + "/" + name + ".png";
}

class FilmViewTest : public ::testing::Test {
protected:
    FilmViewTest()
    {
        ensureToolkit();
        film = Gtk::make_managed<VantrelFilm>([this] { ++finishes; });
        shown = std::make_unique<ShownOnboardingWindow>(*film, 1000, 640);
    }

    Picture at(double t, const std::string& name)
    {
        film->setFixedTime(t);
        // The controls take the time's look in the next layout.
        EXPECT_TRUE(waitForFrames(*film, 1)) << "the film never drew that time";
        return picture(*film, pngPath(name));
    }

    VantrelFilm* film { nullptr };
    std::unique_ptr<ShownOnboardingWindow> shown;
    int finishes { 0 };
};

TEST_F(FilmViewTest, thePicturesFollowTheTimeline)
{
    // Nothing at first: the window's own background shows through.
    Picture start = at(0, "film-0");
    EXPECT_EQ(start.opaqueCount(), 0);
    Picture early = at(0.3, "film-0.3");
    EXPECT_EQ(early.opaqueCount(), 0);

    // At 2 s: a small card in the middle, the corners empty.
    Picture card = at(2.0, "film-2");
    EXPECT_GT(card.alpha(500, 320), 240);
    EXPECT_EQ(card.alpha(20, 20), 0);
    EXPECT_EQ(card.alpha(980, 620), 0);
    EXPECT_LT(card.opaqueCount(), 1000 * 640 / 3);

    // At 4.5 s: the aurora fills the area up to its rounded corners, with
    // the outline drawing in white over it.
    Picture full = at(4.5, "film-4.5");
    for (auto [x, y] : { std::pair { 10, 320 }, std::pair { 990, 320 }, std::pair { 500, 5 }, std::pair { 500, 635 }, std::pair { 15, 15 } })
        EXPECT_EQ(full.alpha(x, y), 255) << x << "," << y;
    EXPECT_EQ(full.alpha(0, 0), 0);
    // The corners: a colour of the palette's top left (near white) and its
    // bottom right (gold).
    EXPECT_GT(full.color(14, 14).b, 0.85);
    EXPECT_GT(full.color(985, 625).r, 0.85);
    EXPECT_LT(full.color(985, 625).b, 0.6);

    // At 6.8 s the first words rise out of their blur, the last not yet.
    Picture rising = at(6.8, "film-6.8");
    auto whiteIn = [](const Picture& shot, int from, int to, double bright = 0.97) {
        int count = 0;
        for (int y = 280; y < 340; ++y)
            for (int x = from; x < to; ++x) {
                Color c = shot.color(x, y);
                count += c.r > bright && c.g > bright && c.b > bright ? 1 : 0;
            }
        return count;
    };
    // The first word is nearly in place (87 %), the last one not started.
    EXPECT_GT(whiteIn(rising, 200, 320, 0.85), 100);
    EXPECT_EQ(whiteIn(rising, 560, 800, 0.85), 0);

    // At 7.9 s: the tagline in white across the middle, the arrow below.
    Picture tagline = at(7.9, "film-7.9");
    EXPECT_GT(whiteIn(tagline, 200, 320), 100);
    EXPECT_GT(whiteIn(tagline, 560, 800), 100);
    EXPECT_GT(film->arrowButton().get_opacity(), 0.9);
}

TEST_F(FilmViewTest, passerThenTheArrowLeaveTheFilmOnce)
{
    RealInput input(shown->window());
    ASSERT_TRUE(input.focus());
    film->setFixedTime(3.0);
    EXPECT_TRUE(film->skipButton().get_can_target());
    EXPECT_FALSE(film->arrowButton().get_can_target());
    ASSERT_TRUE(input.clickCentre(film->skipButton()));
    EXPECT_TRUE(runUntil([&] { return finishes == 1; }, 5));

    film->setFixedTime(8.3);
    EXPECT_FALSE(film->skipButton().get_can_target());
    ASSERT_TRUE(input.clickCentre(film->arrowButton()));
    ASSERT_TRUE(input.key("Return"));
    ASSERT_TRUE(input.key("Escape"));
    // Neither key leaves a film that has ended.
    ASSERT_TRUE(runPast(0.3));
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(film->finished());
}

TEST_F(FilmViewTest, theKeysFollowTheArrowsThresholds)
{
    RealInput input(shown->window());
    ASSERT_TRUE(input.focus());
    struct Case {
        double t;
        const char* key;
        bool leaves;
    };
    // Return before the arrow is nearly shown does nothing; after, it leads
    // on. Escape skips at any time.
    for (auto item : { Case { 7.6, "Return", false }, Case { 7.8, "Return", false }, Case { 7.9, "Return", true } }) {
        film->setFixedTime(item.t);
        ASSERT_TRUE(input.key(item.key));
        // A key that does not lead on is past before the check.
        if (item.leaves)
            ASSERT_TRUE(runUntil([&] { return finishes > 0; }, 5)) << "the key never led on";
        else
            ASSERT_TRUE(runPast(0.2));
        EXPECT_EQ(finishes, item.leaves ? 1 : 0) << item.t;
    }
    auto* second = Gtk::make_managed<VantrelFilm>([this] { finishes += 10; });
    shown->window().set_child(*second);
    ASSERT_TRUE(runUntil([&] { return second->get_mapped() && second->get_width() > 0; })) << "the second film was never laid out";
    second->setFixedTime(3.0);
    ASSERT_TRUE(input.key("Escape"));
    EXPECT_TRUE(runUntil([&] { return finishes == 11; }, 5));
    // The arrow is out of reach of the pointer until it is half shown.
    second->setFixedTime(7.6);
    EXPECT_FALSE(second->arrowButton().get_can_target());
    second->setFixedTime(7.7);
    EXPECT_TRUE(second->arrowButton().get_can_target());
}

// Left behind when onboarding moves on, the film is freed with its buttons.
TEST_F(FilmViewTest, aFilmTakenAwayIsFreedWithItsButtons)
{
    // In a panel of the window, which lets it go as it goes.
    auto* panel = Gtk::make_managed<DecoratedBin>();
    panel->setChild(Gtk::make_managed<VantrelFilm>([] {}));
    shown->window().set_child(*panel);
    film = nullptr;
    FreedWatch watch(*panel);
    shown->window().unset_child();
    ASSERT_TRUE(runUntil([&] { return watch.allFreed(); }, 5)) << "a widget outlived the film";
    EXPECT_EQ(watch.faults(), "");
}

TEST_F(FilmViewTest, theFilmRunsFromZeroOnEveryAppearance)
{
    film->setFixedTime(std::nullopt);
    ASSERT_TRUE(runUntil([&] { return film->time() > 0.3; }, 10));
    film->set_visible(false);
    film->set_visible(true);
    EXPECT_LT(film->time(), 0.3);
    EXPECT_FALSE(film->finished());
}

// The film's clock waits for a moment in which the main loop has nothing
// else to do (the program's announcement to screen readers waits for one),
// and starts without it once the wait's bound has passed.
TEST_F(FilmViewTest, theClockWaitsForAnIdleLoopWithinItsBound)
{
    // Work of the toolkit's idle priority, over and over.
    bool busy = true;
    auto keepBusy = Glib::signal_idle().connect([&] {
        g_usleep(1000);
        return busy;
    }, Glib::PRIORITY_DEFAULT_IDLE);
    auto* waiting = Gtk::make_managed<VantrelFilm>([] {});
    shown->window().set_child(*waiting);
    ASSERT_TRUE(runUntil([&] { return waiting->get_mapped(); }, 5));
    ASSERT_TRUE(runPast(0.5));
    EXPECT_FALSE(waiting->clockRunning());
    EXPECT_EQ(waiting->time(), 0);
    busy = false;
    EXPECT_TRUE(runUntil([&] { return waiting->clockRunning() && waiting->time() > 0; }, 5));

    // A loop that is never idle holds the film for its bound only.
    busy = true;
    keepBusy = Glib::signal_idle().connect([&] {
        g_usleep(1000);
        return busy;
    }, Glib::PRIORITY_DEFAULT_IDLE);
    auto* bounded = Gtk::make_managed<VantrelFilm>([] {});
    shown->window().set_child(*bounded);
    ASSERT_TRUE(runUntil([&] { return bounded->get_mapped(); }, 5));
    EXPECT_TRUE(runUntil([&] { return bounded->clockRunning(); }, 2 * VantrelFilm::clockGateBoundMilliseconds / 1000.0));
    busy = false;
    keepBusy.disconnect();
}

TEST(AuroraViews, theLiveAuroraStandsStillWhileMotionIsReduced)
{
    ensureToolkit();
    TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
    settings.reduceMotion.set(true);
    auto* aurora = Gtk::make_managed<VnAuroraLive>(settings, 0.25);
    ShownOnboardingWindow shown(*aurora, 320, 200);
    EXPECT_TRUE(aurora->timeline().isPaused());
    double still = aurora->phase();
    // A paused aurora does not move, however long it waits.
    ASSERT_TRUE(runPast(0.3));
    EXPECT_EQ(aurora->phase(), still);
    settings.reduceMotion.set(false);
    EXPECT_TRUE(runUntil([&] { return aurora->phase() > still; }, 5));
    Picture field = picture(*aurora, pngPath("aurora"));
    EXPECT_EQ(field.opaqueCount(), 320 * 200);
    // At most 30 frames a second, over the time the loop really ran.
    uint64_t ticks = aurora->timeline().tickCount();
    gint64 start = g_get_monotonic_time();
    ASSERT_TRUE(runPast(1.0));
    double elapsed = static_cast<double>(g_get_monotonic_time() - start) / 1e6;
    EXPECT_LE(static_cast<double>(aurora->timeline().tickCount() - ticks), 30 * elapsed + 3);
}

TEST(AuroraViews, theOutlineIsCentredInTheSquareOfTheSmallerSide)
{
    ensureToolkit();
    auto* outline = Gtk::make_managed<LogoOutline>(1);
    ShownOnboardingWindow shown(*outline, 600, 300);
    Picture full = picture(*outline, pngPath("outline"));
    EXPECT_GT(full.opaqueCount(), 500);
    int minX = 600;
    int maxX = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 600; ++x)
            if (full.alpha(x, y) > 128) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    EXPECT_NEAR((minX + maxX) / 2.0, 300 + 0.02 * 300 / 2.7, 4);
    outline->setProgress(0);
    ASSERT_TRUE(waitForFrames(*outline, 1)) << "the outline never drew its new progress";
    EXPECT_EQ(picture(*outline).opaqueCount(), 0);
}

}
}
