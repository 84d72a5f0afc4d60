/*
 * Checks what is drawn behind the window: the wallpaper view that follows the settings, the moving
 * gradient, the horizon pictures, image and video backdrops, and the picture cache. Each test gets
 * fresh settings and an emptied cache from the shared fixture, sets the settings or the clock,
 * then reads the view's state straight away or runs the main loop until it changes. Pure geometry
 * is checked by numbers without a window. Animation, video and the kept horizon need a shown
 * window, because they depend on frames being drawn.
 */
#include "DesignTestSupport.h"
#include "RealInput.h"
#include "WidgetDrawing.h"
#include "design/AnimatedImageView.h"
#include "design/FluidGradient.h"
#include "design/HorizonWallpaper.h"
#include "design/MountainView.h"
#include "design/SceneKind.h"
#include "design/VideoLoopView.h"
#include "design/WallpaperView.h"

#include <gtest/gtest.h>

#include <gtkmm/box.h>

#include <cairo.h>
#include <fstream>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace vantrel {

namespace {

// The settings reference points into `fresh`, so `fresh` has to stay declared before it. `clock`
// is the fixed local noon that views read through a lambda, which keeps their phase independent of
// the hour the tests run at.
struct BackdropTests : ::testing::Test {
    test::FreshSettings fresh;
    SettingsStore& settings = fresh.settings;
    Date clock = test::localDate(2026, 3, 14, 12, 0);

    // The cache is reached through free functions and outlives a single test. Without this, the
    // count of one expected by the caching test would include pictures loaded by earlier tests.
    void SetUp() override { clearBackdropPictureCache(); }

    // Paints a plain opaque orange picture into the test's own folder. Calling it again with the
    // same name overwrites the file, which the caching test uses to change a picture under an
    // unchanged path.
    std::string writePNG(const std::string& name, int width = 40, int height = 20)
    {
        std::string path = fresh.folder.file(name);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 0.5, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(surface, path.c_str());
        cairo_surface_destroy(surface);
        return path;
    }

    std::string writeBytes(const std::string& name, const std::string& bytes)
    {
        std::string path = fresh.folder.file(name);
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // bytes are on disk before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

}

TEST_F(BackdropTests, scenesReadTheirStoredNamesAndUnknownNamesDrawAurora)
{
    for (auto scene : allSceneKinds()) {
        EXPECT_EQ(sceneKindFromRawValue(rawValue(scene)), scene);
        // Nine colours are one for each point of the three by three mesh, so a palette of another
        // length would not fit it.
        EXPECT_EQ(scenePalette(scene).size(), 9u);
    }
    // Stored names are matched with their case. The strict lookup answers nothing for an unknown
    // name, and only the second function turns that into aurora.
    EXPECT_EQ(sceneKindFromRawValue("Aurora"), std::nullopt);
    EXPECT_EQ(sceneKindOrAurora("volcano"), SceneKind::aurora);
    EXPECT_EQ(sceneKindOrAurora(""), SceneKind::aurora);
    EXPECT_EQ(scenePalette(SceneKind::peach).front(), Color::fromHex("#FFF4EC"));
    EXPECT_EQ(scenePalette(SceneKind::midnight).back(), Color::fromHex("#101634"));
}

TEST_F(BackdropTests, theMeshKeepsItsCornersAndStartsFromItsCentreOffsets)
{
    // Points run row by row: 1 is the middle of the top edge, 4 the centre, and 0, 2, 6 and 8 the
    // corners. At time zero the centre is already off the middle, at about 0.609 across (0.5 +
    // 0.12 × sin 2) and 0.517 down (0.5 + 0.12 × sin 3).
    auto points = FluidGradient::meshPoints(0);
    EXPECT_FLOAT_EQ(points[1].x, 0.5f);
    EXPECT_FLOAT_EQ(points[1].y, 0.0f);
    EXPECT_FLOAT_EQ(points[4].x, static_cast<float>(0.12 * std::sin(2.0)) + 0.5f);
    EXPECT_FLOAT_EQ(points[4].y, static_cast<float>(0.12 * std::sin(3.0)) + 0.5f);
    // The sine keeps the offsets bounded however large the time grows. A corner that left 0 or 1
    // would uncover part of the area.
    for (double t : { 0.0, 1234.5, 7.8e8 }) {
        auto moving = FluidGradient::meshPoints(t);
        for (int corner : { 0, 2, 6, 8 }) {
            EXPECT_TRUE(moving[corner].x == 0 || moving[corner].x == 1);
            EXPECT_TRUE(moving[corner].y == 0 || moving[corner].y == 1);
        }
        for (const auto& point : moving) {
            EXPECT_GE(point.x, 0);
            EXPECT_LE(point.x, 1);
        }
    }
}

TEST_F(BackdropTests, theBlobFieldSizesItsBlurAndBlobsFromTheShorterSide)
{
    auto scene = scenePalette(SceneKind::aurora);
    // The shorter side is 600, so the blur is 0.12 × 600 = 72 and a blob is 0.84 × 600 = 504 wide
    // and 0.8 × 504 = 403.2 high. Centres stay between 15 % and 85 % of each side: 150 to 850
    // across and 90 to 510 down. The 1e-9 only absorbs rounding.
    auto field = BlobField::layout(scene, 1000, 600, 0);
    EXPECT_DOUBLE_EQ(field.blurRadius, 72);
    ASSERT_EQ(field.blobs.size(), 8u);
    for (const auto& blob : field.blobs) {
        EXPECT_DOUBLE_EQ(blob.width, 504);
        EXPECT_DOUBLE_EQ(blob.height, 403.2);
        double centreX = blob.x + blob.width / 2;
        double centreY = blob.y + blob.height / 2;
        EXPECT_GE(centreX, 150 - 1e-9);
        EXPECT_LE(centreX, 850 + 1e-9);
        EXPECT_GE(centreY, 90 - 1e-9);
        EXPECT_LE(centreY, 510 + 1e-9);
        EXPECT_DOUBLE_EQ(blob.color.a, 0.85);
    }
    // The first blob (k = 0) at t = 0 sits at the horizontal middle.
    EXPECT_DOUBLE_EQ(field.blobs[0].x + 252, 500);

    // One colour serves as the base and leaves none for blobs; no colour at all gives opaque black
    // instead of a transparent base.
    auto empty = BlobField::layout({}, 1000, 600, 0);
    EXPECT_EQ(empty.base, (Color { 0, 0, 0, 1 }));
    EXPECT_TRUE(empty.blobs.empty());
    auto single = BlobField::layout({ Color::fromHex("#FF0000") }, 1000, 600, 0);
    EXPECT_EQ(single.base, Color::fromHex("#FF0000"));
    EXPECT_TRUE(single.blobs.empty());
}

TEST_F(BackdropTests, aFrameWithoutColoursIsBlackAndNineColoursFillTheMesh)
{
    auto pixelAt = [](const std::vector<Color>& colors, int x, int y) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 120);
        cairo_t* cr = cairo_create(surface);
        FluidGradient::paintFrame(cr, colors, 0, 200, 120);
        cairo_destroy(cr);
        // Cairo must finish pending drawing before its memory is read directly. The stride counts
        // bytes, so the row is found on the byte pointer before the cast to 32-bit pixels, and the
        // pixel is copied out before the surface is destroyed.
        cairo_surface_flush(surface);
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
        uint32_t pixel = row[x];
        cairo_surface_destroy(surface);
        return pixel;
    };
    // Black under a grain of at most 3.5 %.
    uint32_t black = pixelAt({}, 100, 60);
    // Red sits in bits 16 to 23 and blue in bits 0 to 7. A grain of 3.5 % of 255 is about 8.9,
    // hence the limit of 10.
    EXPECT_LE((black >> 16) & 0xFF, 10u);
    EXPECT_LE(black & 0xFF, 10u);
    // The aurora's top-left corner is its first colour, #0B1B3A (the
    // mesh is scaled up smoothly and grained, so only close to it).
    uint32_t corner = pixelAt(scenePalette(SceneKind::aurora), 0, 0);
    EXPECT_NEAR(static_cast<int>((corner >> 16) & 0xFF), 0x0B, 25);
    EXPECT_NEAR(static_cast<int>(corner & 0xFF), 0x3A, 25);
}

TEST_F(BackdropTests, everyBackdropKindShowsItsViewOrFallsBackToClear)
{
    std::string picture = writePNG("photo.png");
    std::string damaged = writeBytes("damaged.png", "not a picture at all");
    std::string video = writeBytes("clip.webm", "");
    struct Case {
        BackgroundKind kind;
        std::string image;
        std::string video;
        WallpaperView::Shown shown;
    };
    // The kind alone chooses the view: the video case also has a valid picture path and still
    // shows the video. A picture that is missing, undecodable or really a folder leaves the
    // backdrop clear.
    const Case cases[] = {
        { BackgroundKind::none, "", "", WallpaperView::Shown::clear },
        { BackgroundKind::white, "", "", WallpaperView::Shown::white },
        { BackgroundKind::scene, "", "", WallpaperView::Shown::scene },
        { BackgroundKind::image, "", "", WallpaperView::Shown::clear },
        { BackgroundKind::image, fresh.folder.file("missing.png"), "", WallpaperView::Shown::clear },
        { BackgroundKind::image, damaged, "", WallpaperView::Shown::clear },
        { BackgroundKind::image, fresh.folder.path(), "", WallpaperView::Shown::clear },
        { BackgroundKind::image, picture, "", WallpaperView::Shown::image },
        { BackgroundKind::video, "", "", WallpaperView::Shown::clear },
        { BackgroundKind::video, "", fresh.folder.file("missing.webm"), WallpaperView::Shown::clear },
        { BackgroundKind::video, picture, video, WallpaperView::Shown::video },
        { BackgroundKind::mountain, "", "", WallpaperView::Shown::mountain },
    };
    // One view lives through all the cases, so each row also checks the change from the row before
    // it, including going back to clear after a picture.
    WallpaperView view(settings, [this] { return clock; });
    // A backdrop must let the pointer through, and so must the content placed in it, or it could
    // take clicks meant for other widgets.
    EXPECT_FALSE(view.get_can_target());
    for (const auto& item : cases) {
        settings.customImagePath.set(item.image);
        settings.customVideoPath.set(item.video);
        // The kind is set last, so both paths are already in place when the view switches to it.
        // The result is read at once, without running the main loop.
        settings.backgroundKind.set(item.kind);
        EXPECT_EQ(view.shown(), item.shown) << rawValue(item.kind) << " " << item.image << item.video;
        EXPECT_EQ(view.content() != nullptr, item.shown != WallpaperView::Shown::clear && item.shown != WallpaperView::Shown::white);
        if (view.content()) {
            EXPECT_FALSE(view.content()->get_can_target());
        }
    }
}

TEST_F(BackdropTests, aSceneMovesOnlyWithAnimatedBackdropsAndWithoutReducedMotion)
{
    settings.scene.set("volcano");
    settings.backgroundKind.set(BackgroundKind::scene);
    WallpaperView view(settings);
    test::ShownWindow shown(view);
    struct Case {
        bool animated;
        bool reduceMotion;
        bool moves;
    };
    // The moving case comes first, so the two still cases also show that the time goes back to 0
    // after the gradient has been running.
    for (auto item : { Case { true, false, true }, Case { true, true, false }, Case { false, false, false } }) {
        settings.animatedBackgrounds.set(item.animated);
        settings.reduceMotion.set(item.reduceMotion);
        // The content is fetched again after the settings change rather than kept from the
        // previous turn, so no pointer to a replaced widget is used.
        auto* gradient = dynamic_cast<FluidGradient*>(view.content());
        ASSERT_TRUE(gradient);
        EXPECT_EQ(gradient->colors(), scenePalette(SceneKind::aurora)) << "an unknown scene draws aurora";
        EXPECT_EQ(gradient->animated(), item.moves);
        if (!item.moves)
            EXPECT_EQ(gradient->currentTime(), 0);
        else
            EXPECT_TRUE(test::runUntil([&] { return gradient->isTicking(); }, 10));
    }
}

TEST_F(BackdropTests, picturesAreCachedByPathAndReadAgainWhenTheFileChanges)
{
    std::string path = writePNG("cached.png", 40, 20);
    auto first = loadBackdropPicture(path);
    ASSERT_TRUE(first);
    // Compares the picture objects, not their pixels: the second load must hand back the very same
    // one.
    EXPECT_EQ(loadBackdropPicture(path), first);
    EXPECT_EQ(backdropPictureCacheCount(), 1u);

    writePNG("cached.png", 80, 30);
    // A different modification time, even within the same second.
    GStatBuf info {};
    g_stat(path.c_str(), &info);
    // The access time is kept and the modification time moved five seconds on. Two writes this
    // close together could otherwise carry the same time in whole seconds, and the cache could not
    // tell them apart.
    struct timespec times[2] = { info.st_atim, { info.st_mtim.tv_sec + 5, 0 } };
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    auto second = loadBackdropPicture(path);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->get_width(), 80);

    // A cached picture must not outlive its file: once the file is gone, the load gives nothing
    // although the path was cached a moment ago.
    g_remove(path.c_str());
    EXPECT_FALSE(loadBackdropPicture(path));
    EXPECT_FALSE(loadBackdropPicture(""));
}

TEST_F(BackdropTests, theAutomaticHorizonTurnsToDayAfterEightAndCrossFades)
{
    Date now = test::localDate(2026, 3, 14, 7, 59);
    // The lambda holds `now` by reference, so assigning to it moves the view's clock. The view
    // takes notice at the next tick, which the test calls by hand instead of waiting.
    MountainView view("auto", [&] { return now; });
    test::ShownWindow shown(view);
    EXPECT_EQ(view.phase(), "coucher");
    EXPECT_EQ(view.picture(), horizonWallpaperImage("coucher", false));
    EXPECT_FALSE(view.get_can_target());

    view.tick();
    EXPECT_EQ(view.phase(), "coucher") << "nothing changes before eight";
    now = test::localDate(2026, 3, 14, 8, 4);
    view.tick();
    EXPECT_EQ(view.phase(), "jour");
    EXPECT_EQ(view.picture(), horizonWallpaperImage("jour", false));
    // The phase and picture switch at once while the fade is still under way, so the end of the
    // fade has to be waited for separately. It needs the shown window to advance.
    EXPECT_TRUE(view.isCrossfading());
    EXPECT_TRUE(test::runUntil([&] { return !view.isCrossfading(); }, 10));

    // A named phase ignores the clock: at 13:00 a tick neither changes it nor starts a fade.
    MountainView fixed("nuit", [&] { return now; });
    now = test::localDate(2026, 3, 14, 13, 0);
    fixed.tick();
    EXPECT_EQ(fixed.phase(), "nuit");
    EXPECT_FALSE(fixed.isCrossfading());

    MountainView missing("brouillard", [&] { return now; });
    EXPECT_FALSE(missing.picture()) << "a phase without a picture leaves the area clear";
}

// Under the cairo renderer (no graphics card) the horizon is scaled to the
// view once and kept. Side by side with a view that draws the texture every
// frame it shows the same picture, and two views of one size share one kept
// picture; a new size makes a new one.
TEST_F(BackdropTests, theKeptHorizonShowsWhatTheTextureDraws)
{
    auto* kept = Gtk::make_managed<MountainView>("jour", [&] { return clock; });
    auto* twin = Gtk::make_managed<MountainView>("jour", [&] { return clock; });
    auto* drawn = Gtk::make_managed<MountainView>("jour", [&] { return clock; });
    // Set before the window is shown, so this view never draws from a kept picture and can serve
    // as the reference.
    drawn->setKeeping(MountainView::Keeping::never);
    ASSERT_TRUE(kept->picture());
    Gtk::Box row(Gtk::Orientation::HORIZONTAL, 0);
    // Equal widths make the three drawings comparable byte by byte, since a picture scaled to
    // another width would differ everywhere.
    row.set_homogeneous(true);
    for (auto* view : { kept, twin, drawn })
        row.append(*view);
    test::ShownWindow shown(row, 900, 320);
    // Whether a kept picture was used is known only after drawing, so frames must pass before the
    // question is asked.
    ASSERT_TRUE(test::waitForFrames(*kept, 2));
    if (!kept->drewKept())
        GTEST_SKIP() << "the window draws with a graphics renderer, which keeps no picture";
    EXPECT_TRUE(twin->drewKept());
    EXPECT_FALSE(drawn->drewKept());
    ASSERT_EQ(kept->get_width(), drawn->get_width());
    auto keptPixels = test::drawnBytes(GTK_WIDGET(kept->gobj()));
    EXPECT_EQ(keptPixels, test::drawnBytes(GTK_WIDGET(twin->gobj())));
    // The two scalings may round a few edge pixels apart, no more.
    EXPECT_LT(test::differingShare(keptPixels, test::drawnBytes(GTK_WIDGET(drawn->gobj()))), 0.01);

    // Another size: the picture is scaled again, still as the texture is.
    kept->set_size_request(400, -1);
    // Both views get the same new width, otherwise the comparison below would set pictures of
    // different sizes side by side.
    drawn->set_size_request(400, -1);
    ASSERT_TRUE(test::runUntil([&] { return kept->get_width() >= 400 && drawn->get_width() == kept->get_width(); }, 5));
    // The new width is known before the view has been redrawn at it, so further frames are awaited
    // before the pixels are read.
    ASSERT_TRUE(test::waitForFrames(*kept, 2));
    EXPECT_TRUE(kept->drewKept());
    EXPECT_LT(test::differingShare(test::drawnBytes(GTK_WIDGET(kept->gobj())), test::drawnBytes(GTK_WIDGET(drawn->gobj()))), 0.01);
}

TEST_F(BackdropTests, theCoverRectangleFillsTheAreaAtThePicturesAspect)
{
    // The area comes first, then the picture. The larger of the two ratios is the scale: a 200 ×
    // 100 picture in a 100 × 100 area keeps scale 1 and overhangs by 100, half on each side, so x
    // is -50. Below, 100 × 100 in 300 × 100 is scaled by 3 to 300 × 300, and y is (100 - 300) / 2
    // = -100.
    auto wide = coverRect(100, 100, 200, 100);
    EXPECT_FLOAT_EQ(wide.size.width, 200);
    EXPECT_FLOAT_EQ(wide.size.height, 100);
    EXPECT_FLOAT_EQ(wide.origin.x, -50);
    auto tall = coverRect(300, 100, 100, 100);
    EXPECT_FLOAT_EQ(tall.size.width, 300);
    EXPECT_FLOAT_EQ(tall.origin.y, -100);
}

}

namespace vantrel {

TEST_F(BackdropTests, aVideoLoopPlaysMutedAndLoopingAndFillsTheView)
{
    std::string clip = std::string(VANTREL_TEST_FIXTURES) + "/backdrops/loop.webm";
    settings.customVideoPath.set(clip);
    settings.backgroundKind.set(BackgroundKind::video);
    WallpaperView view(settings);
    test::ShownWindow shown(view, 320, 320);
    auto* loop = dynamic_cast<VideoLoopView*>(view.content());
    ASSERT_TRUE(loop);
    auto media = loop->media();
    EXPECT_TRUE(media->get_muted());
    EXPECT_TRUE(media->get_loop());
    // The size is known only once the clip has been opened, so waiting for the width of 160
    // together with playing shows that it was really decoded.
    ASSERT_TRUE(test::runUntil([&] { return media->get_intrinsic_width() == 160 && media->get_playing(); }, 20));
    // The clip lasts one second: it starts again from the beginning.
    gint64 last = 0;
    bool looped = false;
    EXPECT_TRUE(test::runUntil([&] {
        gint64 timestamp = media->get_timestamp();
        // A timestamp lower than the one read before means a new round, for example 900000
        // followed by 100000 microseconds.
        looped = looped || timestamp < last;
        last = timestamp;
        return looped;
    }, 30));
    EXPECT_FALSE(media->get_ended());

    // Off screen, the video rests; back on screen, it plays again.
    shown.window().set_visible(false);
    EXPECT_TRUE(test::runUntil([&] { return !media->get_playing(); }, 10));
    shown.window().set_visible(true);
    EXPECT_TRUE(test::runUntil([&] { return media->get_playing(); }, 10));
}

}

namespace vantrel {

TEST_F(BackdropTests, anAnimatedPictureAdvancesOnlyWhileShown)
{
    std::string gif = std::string(VANTREL_TEST_FIXTURES) + "/backdrops/blink.gif";
    settings.customImagePath.set(gif);
    settings.backgroundKind.set(BackgroundKind::image);
    WallpaperView view(settings);
    auto* picture = dynamic_cast<AnimatedImageView*>(view.content());
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->isAnimated());
    // Taken before the window exists, so it is the frame the picture starts from, and the wait
    // below needs just one different frame to succeed.
    auto first = picture->currentFrame();
    ASSERT_TRUE(first);
    test::ShownWindow shown(view);
    EXPECT_TRUE(test::runUntil([&] { return picture->currentFrame() != first; }, 10)) << "the second frame shows";
}

}
