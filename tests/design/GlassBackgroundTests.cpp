#include "DesignTestSupport.h"
#include "RealInput.h"
#include "TestWaits.h"
#include "WidgetDrawing.h"
#include "design/ColorScheme.h"
#include "design/GlassBackground.h"
#include "design/GlassPreset.h"
#include "design/KeptPicture.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <vector>

namespace vantrel {

namespace {

struct GlassBackgroundTests : ::testing::Test {
    test::FreshSettings fresh;
    SettingsStore& settings = fresh.settings;
    Date clock = test::localDate(2026, 3, 14, 12, 0);

    GlassColorPair preset(const char* id)
    {
        const auto* found = GlassPreset::withID(id);
        return { Color::fromHex(found->start), Color::fromHex(found->end) };
    }
};

}

TEST_F(GlassBackgroundTests, theBackgroundShowsTheChosenColoursAndSaysWhetherTheChromeIsDark)
{
    GlassBackground background(settings, [this] { return clock; });
    EXPECT_EQ(background.targetColors(), preset("murel"));
    EXPECT_FALSE(background.isDark());

    int darkChanges = 0;
    background.darkChanged().connect([&] { ++darkChanges; });
    background.setWorkspaceTint(std::string("minuit"));
    EXPECT_EQ(background.targetColors(), preset("minuit"));
    EXPECT_TRUE(background.isDark());
    EXPECT_EQ(darkChanges, 1);

    // A setting that changes is read again at once.
    background.setWorkspaceTint(std::nullopt);
    settings.glassPreset.set("soleil");
    EXPECT_EQ(background.targetColors(), preset("soleil"));

    // Private mode is dark whatever the glass says.
    background.setPrivateMode(true);
    EXPECT_TRUE(background.isDark());
    background.setPrivateMode(false);
    EXPECT_FALSE(background.isDark());
}

TEST_F(GlassBackgroundTests, theDayCycleIsReadFromTheClockAtEachEvaluation)
{
    settings.glassMode.set(GlassMode::dayCycle);
    GlassBackground background(settings, [this] { return clock; });
    EXPECT_EQ(background.targetColors(), dayCycleColorsAtHour(12));
    clock = test::localDate(2026, 3, 14, 22, 30);
    background.evaluate();
    EXPECT_EQ(background.targetColors(), dayCycleColorsAtHour(22.5));
}

TEST_F(GlassBackgroundTests, aNewStartColourFadesInOnScreen)
{
    auto* background = Gtk::make_managed<GlassBackground>(settings, [this] { return clock; });
    Gtk::Box box;
    box.append(*background);
    test::ShownWindow shown(box);

    settings.glassPreset.set("jungle");
    EXPECT_EQ(background->targetColors(), preset("jungle"));
    // Mid-fade the colours lie between the two presets.
    EXPECT_NE(background->shownColors(), preset("jungle"));
    ASSERT_TRUE(test::runUntil([&] { return background->shownColors() == preset("jungle"); }));
}

TEST_F(GlassBackgroundTests, theWindowSchemeClassFollowsTheBackground)
{
    Gtk::Box window;
    GlassBackground background(settings, [this] { return clock; });
    background.bindColorScheme(window);
    EXPECT_TRUE(window.has_css_class("vn-light"));
    settings.appearanceMode.set("dark");
    EXPECT_TRUE(window.has_css_class("vn-dark"));
    EXPECT_FALSE(window.has_css_class("vn-light"));
    EXPECT_EQ(colorScheme(window), ColorScheme::dark);
}

namespace {

// The largest difference of one byte between two drawings of one size, or
// 255 when their sizes differ.
int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.empty() || a.size() != b.size())
        return 255;
    int largest = 0;
    for (size_t index = 0; index < a.size(); ++index)
        largest = std::max(largest, std::abs(int(a[index]) - int(b[index])));
    return largest;
}

}

// A window that opens and keeps its size draws the layers once, into the
// kept picture its first frame already shows: a second drawing would hold
// the window's next turn, at start-up, for as long as the first.
TEST_F(GlassBackgroundTests, theFirstFrameAlreadyKeepsThePictureAndTheLayersAreDrawnOnce)
{
    auto* background = Gtk::make_managed<GlassBackground>(settings, [this] { return clock; });
    test::ShownWindow shown(*background, 480, 200);
    ASSERT_TRUE(test::runUntil([&] { return background->layerDrawings() > 0; }, 5)) << "the first frame";
    if (KeptPicture::meansFor(GTK_WIDGET(background->gobj())) != KeptPicture::Means::cairoNode)
        GTEST_SKIP() << "the window draws with a graphics renderer, which keeps no picture";
    EXPECT_TRUE(background->drewKept());
    // Turns and frames pass with nothing changed: nothing draws the layers again.
    ASSERT_TRUE(test::runPast(0.3));
    ASSERT_TRUE(test::waitForFrames(*background, 3));
    background->queue_draw();
    ASSERT_TRUE(test::waitForFrames(*background, 2));
    EXPECT_TRUE(background->drewKept());
    EXPECT_EQ(background->layerDrawings(), 1);
}

// The kept picture comes in by itself once the window keeps its size: no
// other redraw of the background may be needed, or the pages drawn over it
// would compute its gradients again at every frame until the next evaluation.
TEST_F(GlassBackgroundTests, aSettledBackgroundTakesItsKeptPictureOnItsOwnAfterAResize)
{
    auto* background = Gtk::make_managed<GlassBackground>(settings, [this] { return clock; });
    test::ShownWindow shown(*background, 480, 200);
    ASSERT_TRUE(test::waitForFrames(*background, 2));
    if (KeptPicture::meansFor(GTK_WIDGET(background->gobj())) != KeptPicture::Means::cairoNode)
        GTEST_SKIP() << "the window draws with a graphics renderer, which keeps no picture";
    ASSERT_TRUE(test::runUntil([&] { return background->drewKept(); }, 5)) << "the first frames";

    for (int width : { 640, 520 }) {
        SCOPED_TRACE(width);
        shown.window().set_default_size(width, 260);
        ASSERT_TRUE(test::runUntil([&] { return background->get_width() == width; }, 5));
        // The frame at the new size draws the layers; the next ones nothing
        // but what asks to be drawn.
        ASSERT_TRUE(test::waitForFrames(*background, 4));
        EXPECT_TRUE(background->drewKept());
    }
}

// Under the cairo renderer (no graphics card) the settled background is
// drawn from a picture kept between frames. Side by side with one that draws
// its layers every frame, it shows the same pixels, and after every change
// of what it is drawn from: the glass colours, the sliders, private mode and
// the window's size.
TEST_F(GlassBackgroundTests, theKeptPictureShowsWhatTheLayersDrawAfterEveryChange)
{
    auto* kept = Gtk::make_managed<GlassBackground>(settings, [this] { return clock; });
    auto* drawn = Gtk::make_managed<GlassBackground>(settings, [this] { return clock; });
    drawn->setKeeping(GlassBackground::Keeping::never);
    Gtk::Box row(Gtk::Orientation::HORIZONTAL, 0);
    row.set_homogeneous(true);
    row.append(*kept);
    row.append(*drawn);
    test::ShownWindow shown(row, 480, 200);
    ASSERT_TRUE(test::waitForFrames(*kept, 2));
    if (!kept->drewKept())
        GTEST_SKIP() << "the window draws with a graphics renderer, which keeps no picture";

    auto settledAlike = [&](const char* after) {
        SCOPED_TRACE(after);
        ASSERT_TRUE(test::runUntil([&] { return kept->shownColors() == kept->targetColors(); }, 10));
        // The fades end, then both draw again in one frame.
        ASSERT_TRUE(test::waitForFrames(*kept, 3));
        kept->queue_draw();
        drawn->queue_draw();
        ASSERT_TRUE(test::waitForFrames(*kept, 2));
        EXPECT_TRUE(kept->drewKept());
        EXPECT_EQ(kept->get_width(), drawn->get_width());
        EXPECT_LE(largestDifference(test::drawnBytes(GTK_WIDGET(kept->gobj())), test::drawnBytes(GTK_WIDGET(drawn->gobj()))), 2);
    };
    settledAlike("the first frame");
    auto before = test::drawnBytes(GTK_WIDGET(kept->gobj()));
    settings.glassPreset.set("jungle");
    settledAlike("another preset");
    EXPECT_GT(largestDifference(before, test::drawnBytes(GTK_WIDGET(kept->gobj()))), 20) << "the new colours are drawn, not the kept ones";
    settings.transparency.set(0.8);
    settings.glassTint.set(0.3);
    settledAlike("the sliders");
    kept->setPrivateMode(true);
    drawn->setPrivateMode(true);
    ASSERT_TRUE(test::runUntil([&] { return kept->isDark(); }, 5));
    // The fade runs on the frame clock: once its time has passed, the next
    // frame ends it.
    test::runFor(GlassBackground::privateFadeDuration + 0.3);
    settledAlike("private mode");
    kept->setPrivateMode(false);
    drawn->setPrivateMode(false);
    // The fade runs on the frame clock: once its time has passed, the next
    // frame ends it.
    test::runFor(GlassBackground::privateFadeDuration + 0.3);
    settledAlike("back from private mode");
    shown.window().set_default_size(640, 300);
    ASSERT_TRUE(test::runUntil([&] { return kept->get_width() == 320; }, 5));
    settledAlike("a larger window");
}

}
