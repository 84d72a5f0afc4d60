/*
 * Checks how a phase name, a size flag and a time select a wallpaper picture. Loaded pictures stay
 * in a cache that outlives a single test. The fixture therefore empties it before each one, so the
 * counts of 1 and 0 below hold in whatever order the tests run.
 */
#include "design/HorizonWallpaper.h"

#include <gtest/gtest.h>
#include <gtkmm/application.h>

#include <glib.h>

namespace vantrel {

namespace {

struct HorizonTest : ::testing::Test {
    // A static local, so the application object is created once and lives until the program ends.
    static void SetUpTestSuite() { static auto app = Gtk::Application::create("studio.quilm.Vantrel.Tests"); }
    void SetUp() override { clearHorizonWallpaperCache(); }
};

Date localTime(int hour)
{
    // The hour is read in the machine's own time zone, so 22 means 22:00 local time wherever the
    // tests run.
    GDateTime* time = g_date_time_new_local(2026, 12, 12, hour, 0, 0);
    Date date = dateFromSecondsSince1970(static_cast<double>(g_date_time_to_unix(time)));
    g_date_time_unref(time);
    return date;
}

}

TEST_F(HorizonTest, resourceNamesFollowThePhaseAndMistIsDrawnAsDusk)
{
    EXPECT_EQ(horizonResourceName("brume", false), "horizon-coucher");
    EXPECT_EQ(horizonResourceName("auto", true, localTime(22)), "horizon-nuit-mini");
    EXPECT_EQ(horizonResourceName("auto", false, localTime(12)), "horizon-jour");
    EXPECT_EQ(horizonResourceName("jour", true), "horizon-jour-mini");
}

TEST_F(HorizonTest, everyPhaseHasItsPictures)
{
    for (const char* phase : { "jour", "coucher", "nuit" }) {
        for (bool mini : { false, true }) {
            auto texture = horizonWallpaperImage(phase, mini);
            ASSERT_TRUE(texture) << phase << mini;
            EXPECT_GT(texture->get_width(), 0);
        }
    }
}

TEST_F(HorizonTest, aSecondCallReturnsTheCachedImage)
{
    auto first = horizonWallpaperImage("nuit", false);
    auto second = horizonWallpaperImage("nuit", false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(horizonWallpaperCacheCount(), 1u);
}

TEST_F(HorizonTest, aMissingPictureGivesNoneAndIsNotRemembered)
{
    EXPECT_FALSE(horizonWallpaperImage("aurore", false));
    EXPECT_EQ(horizonWallpaperCacheCount(), 0u);
}

}
