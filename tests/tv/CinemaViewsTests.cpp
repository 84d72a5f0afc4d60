// The cinema pictures on a real display: the horizon and its frame clock,
// the emblem's size, the wordmark, the backdrop following the settings live,
// and the intro — its still version, its skip and its wordmark's place.
// Frames of the intro are written to $VANTREL_PICTURES when it is set.
#include "TVTestSupport.h"
#include "RealInput.h"
#include "TestWaits.h"

#include "design/Gallery.h"
#include "design/HorizonWallpaper.h"
#include "design/MountainView.h"
#include "platform/FileSystem.h"
#include "tv/CinemaHorizon.h"
#include "tv/CinemaHorizonGeometry.h"
#include "tv/CinemaMark.h"
#include "tv/TVBackdrop.h"
#include "tv/TVIntro.h"
#include "tv/TVIntroLayout.h"
#include "tv/TVWordmark.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <cstdlib>

namespace vantrel {
namespace {

using test::runFor;
using test::runUntil;

// Puts real widgets in a window and checks them two ways: through the state they report and
// through the colours they draw. The fixture's show waits until the widget is mapped and sized,
// picture renders the window into a texture, and opaquePixelAt reads one point of it. Many checks
// change a setting or call a method and look at the widget at once, without running the main loop,
// so they also require the change to take effect synchronously. Where a new frame or a file read
// is involved, the tests wait for it first.
struct OpaquePixel {
    int r { 0 };
    int g { 0 };
    int b { 0 };
};

// Downloads the whole texture with rows packed at width * 4 bytes, then indexes into it: in a
// 320-wide picture, the point (160, 100) starts at byte (100 * 320 + 160) * 4 = 128640. The point
// must lie inside the texture, as no bounds are checked.
OpaquePixel opaquePixelAt(const Glib::RefPtr<Gdk::Texture>& texture, int x, int y)
{
    const int width = texture->get_width();
    std::vector<guchar> data(static_cast<size_t>(width) * static_cast<size_t>(texture->get_height()) * 4);
    gdk_texture_download(texture->gobj(), data.data(), static_cast<gsize>(width) * 4);
    const guchar* pixel = data.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    // B, G, R, A, premultiplied; the pictures here are opaque.
    return { pixel[2], pixel[1], pixel[0] };
}

void writePNG(const std::string& path, int side, uint32_t color)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, side, side);
    // color is 0xRRGGBB while the fill wants 0xRRGGBBAA, so 0x20C040 becomes 0x20C040FF.
    gdk_pixbuf_fill(pixbuf, (color << 8) | 0xFF);
    gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
}

class CinemaViewsTest : public ::testing::Test {
protected:
    ~CinemaViewsTest() override
    {
        // The child is taken out and the window destroyed while the settings still exist; the
        // short run of the main loop lets pending teardown work finish before the members go.
        window.unset_child();
        window.destroy();
        runFor(0.05);
    }

    // Shows `widget` filling a window of the given size.
    void show(Gtk::Widget& widget, int width, int height)
    {
        window.set_default_size(width, height);
        window.set_decorated(false);
        window.set_child(widget);
        window.present();
        // The wait asks for a width as well as for mapping, because the tests read sizes and
        // geometry right afterwards. A failed ASSERT leaves only this helper, not the test that
        // called it.
        ASSERT_TRUE(runUntil([&] { return widget.get_mapped() && widget.get_width() > 0; }, 10));
    }

    // Tries again until the window has something to render. After five seconds it records a
    // failure and returns a null texture, which callers that go on must expect.
    Glib::RefPtr<Gdk::Texture> picture()
    {
        Glib::RefPtr<Gdk::Texture> texture;
        EXPECT_TRUE(runUntil([&] { return static_cast<bool>(texture = renderWidget(window)); }, 5)) << "the window was never drawn";
        return texture;
    }

    void savePicture(const std::string& name)
    {
        const char* folder = std::getenv("VANTREL_PICTURES");
        if (!folder)
            return;
        if (auto texture = picture())
            texture->save_to_png(joinPath(folder, name));
    }

    // Declared before the window, hence destroyed after it: the widgets shown are built on these
    // settings.
    test::TVWorld world;
    Gtk::Window window;
};

TEST_F(CinemaViewsTest, theHorizonTicksOnlyWhileAnimatedShownAndMotionIsWelcome)
{
    auto* horizon = Gtk::make_managed<CinemaHorizon>(world.settings, 1, -1, true);
    show(*horizon, 480, 270);
    EXPECT_TRUE(horizon->isTicking());
    uint64_t start = horizon->tickCount();
    // Three further ticks show a clock that keeps running, not just a single callback.
    ASSERT_TRUE(runUntil([&] { return horizon->tickCount() > start + 2; }, 5));

    // Reduced motion freezes the strokes where they stand, at once.
    world.settings.reduceMotion.set(true);
    EXPECT_FALSE(horizon->isTicking());
    double frozen = horizon->reflectionTime();
    uint64_t ticks = horizon->tickCount();
    // Time has to pass here, or the equal counts below would prove nothing.
    ASSERT_TRUE(test::runPast(0.2));
    EXPECT_EQ(horizon->tickCount(), ticks);
    EXPECT_EQ(horizon->reflectionTime(), frozen);
    world.settings.reduceMotion.set(false);
    EXPECT_TRUE(horizon->isTicking());

    // Not animated: no clock, and the strokes take their resting shape.
    horizon->setAnimated(false);
    EXPECT_FALSE(horizon->isTicking());
    // Zero, unlike under reduced motion, where the time reached is kept.
    EXPECT_EQ(horizon->reflectionTime(), 0);
    horizon->setAnimated(true);
    EXPECT_TRUE(horizon->isTicking());

    // A hidden picture costs no frames.
    horizon->set_visible(false);
    EXPECT_FALSE(horizon->isTicking());
}

TEST_F(CinemaViewsTest, theSunShowsAboveTheHorizonOnlyOnceItHasRisen)
{
    auto* horizon = Gtk::make_managed<CinemaHorizon>(world.settings, 0, -1, false);
    show(*horizon, 400, 300);
    CinemaHorizonGeometry geometry { double(horizon->get_width()), double(horizon->get_height()) };
    int x = horizon->get_width() / 2;
    // Half a radius above the horizon on the centre line: y grows downwards, so subtracting goes
    // up. The point lies inside the disc once the sun has risen and on plain sky before.
    int y = static_cast<int>(geometry.horizonY() - geometry.sunRadius() * 0.5);
    auto hidden = opaquePixelAt(picture(), x, y);
    horizon->setSun(1);
    // Without a new frame the second picture could still show the sun down.
    ASSERT_TRUE(test::waitForFrames(*horizon, 1)) << "the risen sun was never drawn";
    auto risen = opaquePixelAt(picture(), x, y);
    // The pale disc (#FFF1C4 to #FFB45C) against the dusk sky and halo.
    EXPECT_GT(risen.g, 200);
    EXPECT_LT(hidden.g, 200);
    EXPECT_GT(risen.g, hidden.g + 30);
}

TEST_F(CinemaViewsTest, theHomeEmblemIsSeventyTwoByThirtySevenPointSixSix)
{
    auto* mark = Gtk::make_managed<CinemaMark>(world.settings, 72);
    // Centred, the mark keeps its natural size; with the default alignment it would be stretched
    // to the window's 200 by 120.
    mark->set_halign(Gtk::Align::CENTER);
    mark->set_valign(Gtk::Align::CENTER);
    show(*mark, 200, 120);
    EXPECT_NEAR(mark->geometry().height(), 37.66, 0.005);
    EXPECT_EQ(mark->get_width(), 72);
    // Widgets are allocated whole pixels, so 37.66 becomes 38 while the geometry keeps the exact
    // height.
    EXPECT_EQ(mark->get_height(), 38);
    // A still picture: the sun up, no sweep, no frame clock.
    EXPECT_EQ(mark->horizon().sun(), 1);
    EXPECT_LT(mark->horizon().shine(), 0);
    EXPECT_FALSE(mark->horizon().isTicking());
}

TEST_F(CinemaViewsTest, theWordmarkSetsBothWordsOnOneRowAndNamesItself)
{
    auto* wordmark = Gtk::make_managed<TVWordmark>(16);
    wordmark->set_halign(Gtk::Align::CENTER);
    wordmark->set_valign(Gtk::Align::CENTER);
    show(*wordmark, 300, 100);
    EXPECT_TRUE(test::hasAccessibleName(*wordmark, "vantrel cinéma"));
    double small = wordmark->naturalWidth();
    EXPECT_GT(small, 16 * 6);
    // Two rows of text at size 16 would need about 32 in height, so staying below that means a
    // single row.
    EXPECT_LT(wordmark->naturalHeight(), 16 * 2);
    wordmark->setSize(32);
    // Text does not scale exactly with its size, hence a tolerance of a tenth of the small width.
    EXPECT_NEAR(wordmark->naturalWidth(), 2 * small, small * 0.1);
}

TEST_F(CinemaViewsTest, theBackdropFollowsTheSettingLive)
{
    world.settings.tvBackground.set("sombre");
    auto* backdrop = Gtk::make_managed<TVBackdrop>(world.settings);
    show(*backdrop, 320, 200);
    EXPECT_EQ(backdrop->look(), TVBackdropLook::dark);
    auto dark = opaquePixelAt(picture(), 160, 100);
    EXPECT_EQ(dark.r, 0x0C);
    EXPECT_EQ(dark.g, 0x0C);
    EXPECT_EQ(dark.b, 0x0E);

    struct Case {
        std::string value;
        TVBackdropLook look;
    };
    // The values go through one live backdrop in turn, so each case also tests the change from the
    // look before it. An empty or unlisted value falls back to grey, and the final "sombre" checks
    // that the mountain view is gone again after the horizon look.
    for (const auto& c : { Case { "gris", TVBackdropLook::grey }, Case { "", TVBackdropLook::grey }, Case { "Auto", TVBackdropLook::grey },
             Case { "nuit", TVBackdropLook::horizon }, Case { "brume", TVBackdropLook::horizon }, Case { "sombre", TVBackdropLook::dark } }) {
        world.settings.tvBackground.set(c.value);
        EXPECT_EQ(backdrop->look(), c.look) << '"' << c.value << '"';
        EXPECT_EQ(backdrop->mountain() != nullptr, c.look == TVBackdropLook::horizon) << c.value;
        if (backdrop->mountain()) {
            EXPECT_EQ(backdrop->mountain()->mode(), c.value);
        }
    }
    // "brume" shows the evening picture.
    world.settings.tvBackground.set("brume");
    EXPECT_EQ(backdrop->mountain()->picture(), horizonWallpaperImage("coucher", false));

    // The grey ramp's top, under the faint light centred at 25 % across
    // and 5 % down that fades out over 900 points.
    world.settings.tvBackground.set("gris");
    auto grey = opaquePixelAt(picture(), 160, 2);
    // The light's centre is at (80, 10) in this 320 by 200 window, about 80.4 from the sampled
    // point. That gives 0.08 * (1 - 80.4 / 900), about 0.073, so red goes from 74 to about 87 and
    // blue from 82 to about 95.
    double light = 0.08 * (1 - std::hypot(160 - 80, 2 - 10) / 900);
    EXPECT_NEAR(grey.r, 0x4A + light * (255 - 0x4A), 4);
    EXPECT_NEAR(grey.b, 0x52 + light * (255 - 0x52), 4);
    auto low = opaquePixelAt(picture(), 160, 198);
    EXPECT_LT(low.r, grey.r);
}

TEST_F(CinemaViewsTest, aPhotoBackdropShowsOnceItsPictureIsChosen)
{
    world.settings.tvBackground.set("photo");
    auto* backdrop = Gtk::make_managed<TVBackdrop>(world.settings);
    show(*backdrop, 320, 200);
    // No picture yet: the grey look.
    EXPECT_EQ(backdrop->look(), TVBackdropLook::grey);

    // A path that names nothing, a file that is not a picture, and a pipe
    // nobody writes to: each read ends, off the window's thread, in grey.
    test::UnwrittenPipe pipe(world.folder.file("tube.png"));
    ASSERT_TRUE(writeAtomically("pas une image", world.folder.file("texte.png")));
    for (const char* name : { "absente.jpg", "texte.png", "tube.png" }) {
        world.settings.tvPhotoPath.set(world.folder.file(name));
        // Waits for the loading to end and not for the look, which is grey already and would pass
        // before the file was even tried.
        ASSERT_TRUE(runUntil([&] { return !backdrop->isLoadingPhoto(); })) << name;
        EXPECT_EQ(backdrop->look(), TVBackdropLook::grey) << name;
    }
    EXPECT_FALSE(pipe.stopAndTellWhetherAReaderWaited());

    // A real picture shows without a new view, under its darkening.
    writePNG(world.folder.file("plage.png"), 64, 0x20C040);
    world.settings.tvPhotoPath.set(world.folder.file("plage.png"));
    ASSERT_TRUE(runUntil([&] { return backdrop->look() == TVBackdropLook::photo; }));
    auto top = opaquePixelAt(picture(), 160, 1);
    // The source has green 192 against red 32, a lead of 160; a margin of 60 leaves room for the
    // darkening, which is stronger towards the bottom.
    EXPECT_GT(top.g, top.r + 60);
    auto bottom = opaquePixelAt(picture(), 160, 198);
    EXPECT_LT(bottom.g, top.g);

    // Removing the path goes back to grey.
    world.settings.tvPhotoPath.set(std::nullopt);
    EXPECT_EQ(backdrop->look(), TVBackdropLook::grey);
}

TEST_F(CinemaViewsTest, withReducedMotionTheIntroIsAStillFrameForAMoment)
{
    // Set before the intro is built, so that it starts in its still form.
    world.settings.reduceMotion.set(true);
    int dones = 0;
    auto* intro = Gtk::make_managed<TVIntro>(world.settings, [&] { ++dones; });
    show(*intro, 1280, 720);
    // The band open, the sun up, the wordmark in place; nothing moves.
    EXPECT_TRUE(intro->sequence().isStarted());
    EXPECT_TRUE(intro->sequence().reducedMotion());
    EXPECT_EQ(intro->sequence().remainingSteps(), 0u);
    EXPECT_FALSE(intro->isAnimating());
    EXPECT_EQ(intro->open(), 1);
    EXPECT_EQ(intro->sun(), 1);
    EXPECT_EQ(intro->text(), 1);
    EXPECT_LT(intro->shine(), 0);
    // The still frame keeps the band at its own height; a skipped intro ends with full at 1
    // instead.
    EXPECT_EQ(intro->full(), 0);
    EXPECT_FALSE(intro->horizon().isTicking());
    savePicture("intro-still.png");
    ASSERT_TRUE(runUntil([&] { return dones > 0; }, 5));
    // Done once, not again a moment later.
    ASSERT_TRUE(test::runPast(0.1));
    EXPECT_EQ(dones, 1);
}

TEST_F(CinemaViewsTest, aSkippedIntroEndsOnItsLastPictureAndIsDoneOnce)
{
    int dones = 0;
    auto* intro = Gtk::make_managed<TVIntro>(world.settings, [&] { ++dones; });
    show(*intro, 1280, 720);
    EXPECT_TRUE(intro->sequence().isStarted());
    EXPECT_FALSE(intro->sequence().reducedMotion());
    EXPECT_TRUE(intro->horizon().isTicking());
    // At the start only the slit shows.
    EXPECT_EQ(intro->open(), 0);
    // Lets the opening get under way first, so the skip interrupts a running animation.
    ASSERT_TRUE(runUntil([&] { return intro->open() > 0; }, 5));
    intro->skip();
    // The callback has to run inside skip itself, as the main loop does not turn between the two
    // lines.
    EXPECT_EQ(dones, 1);
    EXPECT_FALSE(intro->isAnimating());
    EXPECT_EQ(intro->open(), 1);
    EXPECT_EQ(intro->sun(), 1);
    // The sweep stands at its end here, whereas the still version reports a negative value for no
    // sweep at all.
    EXPECT_EQ(intro->shine(), 1);
    EXPECT_EQ(intro->text(), 1);
    EXPECT_EQ(intro->full(), 1);
    EXPECT_EQ(intro->horizon().sun(), 1);
    intro->skip();
    EXPECT_EQ(dones, 1);
}

TEST_F(CinemaViewsTest, theIntroWordmarkStandsAboveTheBandsLowerEdge)
{
    world.settings.reduceMotion.set(true);
    auto* intro = Gtk::make_managed<TVIntro>(world.settings, [] {});
    show(*intro, 1280, 720);
    // Computed from the size the intro really got, which may differ from the one requested.
    auto layout = TVIntroLayout::make(intro->get_width(), intro->get_height());
    auto& wordmark = intro->wordmark();
    EXPECT_NEAR(wordmark.size(), layout.wordmarkSize, 1e-9);
    graphene_point_t corner = GRAPHENE_POINT_INIT(0, static_cast<float>(wordmark.get_height()));
    graphene_point_t at;
    // The wordmark's lower left corner is converted into the intro's coordinates. There y grows
    // downwards, so the distance to the lower edge is the intro's height minus at.y; one pixel of
    // tolerance covers whole-pixel placement.
    ASSERT_TRUE(gtk_widget_compute_point(wordmark.gobj(), intro->gobj(), &corner, &at));
    EXPECT_NEAR(intro->get_height() - at.y, layout.wordmarkBottom, 1);
    EXPECT_NEAR(at.x + wordmark.get_width() / 2.0, intro->get_width() / 2.0, 1);
}

TEST_F(CinemaViewsTest, framesOfTheIntro)
{
    if (!std::getenv("VANTREL_PICTURES"))
        GTEST_SKIP() << "pictures only when VANTREL_PICTURES names a folder";
    auto* intro = Gtk::make_managed<TVIntro>(world.settings, [] {});
    // Taken before the window is shown, so the time to map it counts too. Each moment is measured
    // from here and not from the picture before, so the time spent saving does not add up.
    auto began = g_get_monotonic_time();
    show(*intro, 1280, 720);
    auto at = [&](double seconds, const std::string& name) {
        EXPECT_TRUE(runUntil([&] { return g_get_monotonic_time() - began >= seconds * 1e6; }, 10)) << "the moment never came";
        savePicture(name);
    };
    at(0.1, "intro-0.1s.png");
    at(2.5, "intro-2.5s.png");
    at(4.2, "intro-4.2s.png");
}

}
}
