// The mascot's poses as a function of time and mood, its clock (which runs
// only for the moving moods and never under "reduce motion"), and what the
// marks' views draw on screen.
#include "DesignTestSupport.h"

#include "design/CrystalMark.h"
#include "design/Gallery.h"
#include "design/QuilmLogoMark.h"
#include "design/TileStars.h"
#include "design/VantrelGlobe.h"
#include "design/ZidoreView.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/widgetpaintable.h>

#include <cmath>
#include <numbers>

namespace vantrel {

namespace {

// A side of 100 lets lengths be read as percentages: an offset of -12 is 12% of the mascot's size.
constexpr double size = 100;

ZidorePose pose(ZidoreMood mood, double t, ZidoreLook look = {}, bool blink = false)
{
    return ZidorePose::at(mood, t, size, look, blink);
}

// The alpha of the widget's picture at a point, drawn by the software
// renderer: what the view draws, without the GL renderer's texture cache.
int alphaAt(Gtk::Widget& widget, int x, int y)
{
    // Coordinates are the widget's own, and the point must lie inside its allocated size, since it
    // indexes the pixel buffer directly. The widget therefore has to be laid out before this is
    // called.
    int width = widget.get_width();
    int height = widget.get_height();
    auto paintable = Gtk::WidgetPaintable::create(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(GDK_PAINTABLE(paintable->gobj()), GDK_SNAPSHOT(snapshot), width, height);
    // This consumes the snapshot, so there is no separate unref for it.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    // A widget that draws nothing gives no picture at all.
    if (!node)
        return 0;
    GskRenderer* renderer = gsk_cairo_renderer_new();
    // Stays -1 if the renderer cannot be realized, a value that matches neither the 0 nor the 255
    // the tests expect.
    int alpha = -1;
    if (gsk_renderer_realize(renderer, nullptr, nullptr)) {
        // Without an explicit viewport the texture would cover just the bounds of what was drawn,
        // and (x, y) would no longer be counted from the widget's corner.
        graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
        std::vector<guint8> bytes(static_cast<size_t>(width) * height * 4);
        gdk_texture_download(texture, bytes.data(), static_cast<gsize>(width) * 4);
        // Four bytes a pixel with alpha last: for (40, 28) in a widget 80 wide, the index is (28 ×
        // 80 + 40) × 4 + 3 = 9123.
        alpha = bytes[(static_cast<size_t>(y) * width + x) * 4 + 3];
        g_object_unref(texture);
        // GSK requires a realized renderer to be unrealized before its last reference goes.
        gsk_renderer_unrealize(renderer);
    }
    g_object_unref(renderer);
    gsk_render_node_unref(node);
    return alpha;
}
}

TEST(ZidoreTests, theDanceHopsEvery0_9SecondsAndSquashesOnLanding)
{
    // The top of a hop: k = 1 at t = 0.45 (and every 0.9 s after).
    for (double t : { 0.45, 0.45 + 0.9 * 7 }) {
        // Up is negative, as y grows downwards. At the top the body has its natural proportions
        // and the shadow is at its narrowest, 45.6 against 60 on the ground.
        auto top = pose(ZidoreMood::dancing, t);
        EXPECT_NEAR(top.verticalOffset, -0.12 * size, 1e-9) << t;
        EXPECT_NEAR(top.verticalScale, 1, 1e-12) << t;
        EXPECT_NEAR(top.horizontalScale, 1, 1e-12) << t;
        EXPECT_NEAR(top.hop, 0.12, 1e-12) << t;
        EXPECT_NEAR(top.shadowWidth, 0.456 * size, 1e-9) << t;
    }
    // The landing: k = 0 at t = 0 and every 0.9 s.
    for (double t : { 0.0, 0.9, 9.0 }) {
        // On landing the body loses 7% of its height and gains 7% in width, and the shadow is back
        // to its full 60.
        auto landing = pose(ZidoreMood::dancing, t);
        EXPECT_NEAR(landing.verticalOffset, 0, 1e-9) << t;
        EXPECT_NEAR(landing.verticalScale, 0.93, 1e-9) << t;
        EXPECT_NEAR(landing.horizontalScale, 1.07, 1e-9) << t;
        EXPECT_NEAR(landing.shadowWidth, 0.6 * size, 1e-6) << t;
    }
    // The sway: 9 degrees at most, over 3.6 s.
    EXPECT_NEAR(pose(ZidoreMood::dancing, 0.9).tilt, 9, 1e-9);
    // The sway peaks a quarter of the way through its 3.6 s and reverses at three quarters, so one
    // sway spans four hops.
    EXPECT_NEAR(pose(ZidoreMood::dancing, 2.7).tilt, -9, 1e-9);
    // The sideways glance peaks together with the tilt.
    EXPECT_NEAR(pose(ZidoreMood::dancing, 0.9).look.width, 0.8, 1e-9);
    EXPECT_DOUBLE_EQ(pose(ZidoreMood::dancing, 0.9).look.height, 0.2);
}

TEST(ZidoreTests, theEyesBlinkForAFractionOfASecondOnTheClock)
{
    struct Case {
        ZidoreMood mood;
        double t;
        bool shut;
    };
    // Alive shuts its eyes for the first 0.13 s of every 4.2 s, dancing for the first 0.12 s of
    // every 3.6 s. The times sit just either side of those limits, many cycles in, so 420.1299 is
    // shut and 420.1301 open, while 419.999 still belongs to the end of the cycle before.
    const Case cases[] = {
        { ZidoreMood::alive, 4.2 * 100 + 0.1299, true },
        { ZidoreMood::alive, 4.2 * 100 + 0.1301, false },
        { ZidoreMood::alive, 4.2 * 100 + 0.001, true },
        { ZidoreMood::alive, 4.2 * 100 - 0.001, false },
        { ZidoreMood::dancing, 3.6 * 50 + 0.1199, true },
        { ZidoreMood::dancing, 3.6 * 50 + 0.1201, false },
        { ZidoreMood::dancing, 3.6 * 50 + 1, false },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(pose(testCase.mood, testCase.t).eyesShut, testCase.shut) << testCase.t;
    // The still moods follow the field, whatever the time.
    EXPECT_TRUE(pose(ZidoreMood::still, 0, {}, true).eyesShut);
    // At 0.05 s both moving moods would be mid-blink, yet the still mood keeps its eyes open
    // because the field says so.
    EXPECT_FALSE(pose(ZidoreMood::still, 0.05, {}, false).eyesShut);
    EXPECT_TRUE(pose(ZidoreMood::sleeping, 0, {}, true).eyesShut);
}

TEST(ZidoreTests, eachMoodHasItsOwnPose)
{
    // Unequal, non-zero values, so that a pose which drops or swaps one component is noticed.
    ZidoreLook look { 0.5, -1 };
    auto still = pose(ZidoreMood::still, 0, look, false);
    EXPECT_EQ(still.look, look);
    EXPECT_DOUBLE_EQ(still.tilt, 0);
    EXPECT_DOUBLE_EQ(still.breath, 0);
    EXPECT_FALSE(still.sleeping);

    // The time is arbitrary: none of the values expected below depends on it.
    auto sleeping = pose(ZidoreMood::sleeping, 123.4, look, false);
    EXPECT_TRUE(sleeping.sleeping);
    EXPECT_DOUBLE_EQ(sleeping.verticalScale, 0.9);
    EXPECT_DOUBLE_EQ(sleeping.horizontalScale, 1.05);
    EXPECT_DOUBLE_EQ(sleeping.tilt, -14);
    // Positive, so the sleeper sits 5 units lower.
    EXPECT_DOUBLE_EQ(sleeping.verticalOffset, 0.05 * size);
    EXPECT_DOUBLE_EQ(sleeping.breath, 0);
    EXPECT_EQ(sleeping.look, look);
    EXPECT_DOUBLE_EQ(sleeping.shadowWidth, 0.6 * size);

    // Alive: bobs, tilts and glances, keeping the caller's vertical look.
    double t = 1.3;
    // Blink is passed as true on purpose. At 1.3 s the blink that ends at 0.13 s is long over, so
    // the eyes must be open all the same.
    auto alive = pose(ZidoreMood::alive, t, look, true);
    // Each movement has its own frequency, so they do not repeat in step. At 1.3 s the tilt is 2.5
    // × sin(1.04) ≈ 2.16 degrees and the offset 3.5 × sin(2.08) ≈ 3.06.
    EXPECT_NEAR(alive.tilt, 2.5 * std::sin(0.8 * t), 1e-12);
    EXPECT_NEAR(alive.verticalOffset, 0.035 * size * std::sin(1.6 * t), 1e-12);
    // The caller's horizontal 0.5 is replaced by the glance, about 0.33 here.
    EXPECT_NEAR(alive.look.width, 0.6 * std::sin(0.45 * t), 1e-12);
    EXPECT_DOUBLE_EQ(alive.look.height, -1);
    EXPECT_FALSE(alive.eyesShut) << "the clock, not the field, shuts the eyes";
    EXPECT_NEAR(alive.breath, 0.02 * size * std::sin(2.1 * t), 1e-12);
}

TEST(ZidoreTests, onlyTheMovingMoodsRunAClockAndReduceMotionFreezesThem)
{
    // Declared before the window so that it is destroyed after it: the views inside were given
    // these settings.
    test::FreshSettings fresh;
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    auto* still = Gtk::make_managed<ZidoreView>(60, ZidoreLook {}, false, ZidoreMood::still, fresh.settings);
    auto* sleeping = Gtk::make_managed<ZidoreView>(60, ZidoreLook {}, false, ZidoreMood::sleeping, fresh.settings);
    auto* alive = Gtk::make_managed<ZidoreView>(60, ZidoreLook {}, false, ZidoreMood::alive, fresh.settings);
    auto* dancing = Gtk::make_managed<ZidoreView>(60, ZidoreLook {}, false, ZidoreMood::dancing, fresh.settings);
    for (auto* view : { still, sleeping, alive, dancing })
        box->append(*view);
    test::ShownWindow shown(*box, 400, 120);

    EXPECT_FALSE(still->isAnimating());
    EXPECT_FALSE(sleeping->isAnimating());
    EXPECT_DOUBLE_EQ(still->drawnTime(), 0);
    EXPECT_TRUE(alive->isAnimating());
    EXPECT_TRUE(dancing->isAnimating());
    uint64_t ticks = alive->timeline().tickCount();
    // Proves that the clock really ticks; otherwise a stopped one would pass the upper limit
    // below.
    ASSERT_TRUE(test::runUntil([&] { return alive->timeline().tickCount() > ticks + 3; }, 5));

    // At most 30 frames a second.
    ticks = alive->timeline().tickCount();
    test::runFor(0.5);
    // Half a second at 30 frames a second gives 15 ticks; two more are allowed for timing at the
    // edges.
    EXPECT_LE(alive->timeline().tickCount() - ticks, 17u);

    // The checks follow with no turn of the main loop in between, so the views must react within
    // set() itself.
    fresh.settings.reduceMotion.set(true);
    EXPECT_FALSE(alive->isAnimating());
    EXPECT_FALSE(dancing->isAnimating());
    // The time is compared again after 0.3 s, which would catch a clock that reports itself
    // stopped but still advances.
    double frozen = alive->drawnTime();
    EXPECT_FALSE(alive->currentPose().eyesShut) << "frozen, never caught mid-blink";
    test::runFor(0.3);
    EXPECT_DOUBLE_EQ(alive->drawnTime(), frozen);

    // A mood change switches at once; moving again once the preference is off.
    still->setMood(ZidoreMood::dancing);
    // A moving mood is not enough to start the clock: it also needs the preference to be off. Once
    // that is cleared below, this view starts without another setMood.
    EXPECT_FALSE(still->isAnimating());
    fresh.settings.reduceMotion.set(false);
    EXPECT_TRUE(alive->isAnimating());
    EXPECT_TRUE(still->isAnimating());
    // The reverse case: leaving a moving mood stops the clock although motion is allowed.
    dancing->setMood(ZidoreMood::sleeping);
    EXPECT_FALSE(dancing->isAnimating());
    EXPECT_TRUE(dancing->currentPose().sleeping);
}

TEST(ZidoreTests, theMarksTakeTheirSquareAndDrawInIt)
{
    test::FreshSettings fresh;
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    // Aligned to the start, the box and its children keep their natural sizes instead of being
    // stretched to the window, which the size checks rely on.
    box->set_halign(Gtk::Align::START);
    box->set_valign(Gtk::Align::START);
    auto* globe = Gtk::make_managed<VantrelGlobe>(VantrelGlobe::Look { .size = 80 });
    auto* empty = Gtk::make_managed<VantrelGlobe>(VantrelGlobe::Look { .size = 80, .assemble = 0 });
    auto* crystal = Gtk::make_managed<CrystalMark>(64);
    auto* hidden = Gtk::make_managed<QuilmLogoMark>(QuilmLogoMark::Fields { .size = 64, .grow = 0 });
    auto* logo = Gtk::make_managed<QuilmLogoMark>(QuilmLogoMark::Fields { .size = 64, .grow = 1, .mood = ZidoreMood::dancing, .orbit = true });
    auto* stars = Gtk::make_managed<TileStars>(32);
    auto* mascot = Gtk::make_managed<ZidoreView>(70, ZidoreLook {}, false, ZidoreMood::still, fresh.settings);
    // The list type is spelled out because the pointers have different classes, from which no
    // common element type could be deduced.
    for (Gtk::Widget* widget : std::initializer_list<Gtk::Widget*> { globe, empty, crystal, hidden, logo, stars, mascot }) {
        widget->set_valign(Gtk::Align::START);
        box->append(*widget);
    }
    test::ShownWindow shown(*box, 600, 140);
    // Sizes are zero until the first layout, and alphaAt reads them, so nothing is measured before
    // this holds.
    ASSERT_TRUE(test::runUntil([&] { return mascot->get_width() == 70 && stars->get_height() == 32; }, 5));

    EXPECT_EQ(globe->get_width(), 80);
    EXPECT_EQ(crystal->get_width(), 64);
    EXPECT_EQ(stars->get_width(), 32);
    EXPECT_EQ(stars->get_height(), 32);
    EXPECT_EQ(mascot->get_width(), 70);
    // Drawn where expected: the middle of each opaque mark; nothing for the
    // unassembled globe and the logo mark that has not grown yet.
    EXPECT_EQ(alphaAt(*globe, 40, 28), 255);
    // The same point as on the assembled globe, so the difference comes from assemble = 0 alone.
    EXPECT_EQ(alphaAt(*empty, 40, 28), 0);
    EXPECT_EQ(alphaAt(*crystal, 32, 6), 255);
    EXPECT_EQ(alphaAt(*logo, 32, 10), 255);
    EXPECT_EQ(alphaAt(*hidden, 32, 32), 0);
    EXPECT_EQ(alphaAt(*mascot, 35, 25), 255);
}

}
