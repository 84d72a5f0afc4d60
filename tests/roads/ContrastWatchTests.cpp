// The contrast watch reads a surface where it rests: over a backdrop that
// draws for good (as the welcome wizard's aurora does), a text that its view
// fades in by drawing (not by the widget's opacity), slowly, is measured once
// the fade has ended, not while it is still faint.
#include "ContrastCheck.h"
#include "WindowTestSupport.h"

#include "design/AnimatedValue.h"
#include "design/FrameTimeline.h"
#include "design/RunningAnimations.h"

#include <gtest/gtest.h>
#include <gtkmm/binlayout.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>


namespace vantrel::test {
namespace {

// A dark fill that asks for a frame on every tick, for good.
class WatchedBackdrop : public Gtk::Widget {
public:
    WatchedBackdrop()
    {
        set_layout_manager(Gtk::BinLayout::create());
        m_timeline.ticked().connect([this] { queue_draw(); });
        m_timeline.setPaused(false);
        signal_destroy().connect([this] {
            while (auto* child = get_first_child())
                child->unparent();
        });
    }
    const FrameTimeline& timeline() const { return m_timeline; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        // A faint band that wanders, so every frame differs.
        double phase = m_timeline.tickCount() % 60 / 60.0;
        GdkRGBA fill { 0.063f, 0.078f, 0.157f, 1 };
        GdkRGBA band { 0.078f, 0.102f, 0.188f, 1 };
        graphene_rect_t whole = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
        graphene_rect_t strip = GRAPHENE_RECT_INIT(static_cast<float>(phase * get_width()), 0, 8, static_cast<float>(get_height()));
        gtk_snapshot_append_color(snapshot->gobj(), &fill, &whole);
        gtk_snapshot_append_color(snapshot->gobj(), &band, &strip);
        Gtk::Widget::snapshot_vfunc(snapshot);
    }

private:
    FrameTimeline m_timeline { *this, 1.0 / 30 };
};

// Holds a grey text and draws it at the opacity of its animated value.
class DrawnFade : public Gtk::Widget {
public:
    DrawnFade()
    {
        set_layout_manager(Gtk::BinLayout::create());
        set_halign(Gtk::Align::CENTER);
        set_valign(Gtk::Align::CENTER);
        // A grey that reads once whole (about 6:1) and not while faded.
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_markup("<span foreground=\"#8C92A4\">Un texte qui arrive</span>");
        label->set_parent(*this);
        m_amount.changed().connect([this] { queue_draw(); });
        signal_destroy().connect([this] {
            while (auto* child = get_first_child())
                child->unparent();
        });
    }
    AnimatedValue& amount() { return m_amount; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        snapshot->push_opacity(m_amount.value());
        Gtk::Widget::snapshot_vfunc(snapshot);
        snapshot->pop();
    }

private:
    AnimatedValue m_amount { *this, 0.1 };
};

class ContrastWatchTest : public WindowTest { };

TEST_F(ContrastWatchTest, aTextFadedInByItsViewOverAMovingBackdropIsMeasuredOnceTheFadeHasEnded)
{
    ContrastWatch watch;
    auto* backdrop = Gtk::make_managed<WatchedBackdrop>();
    auto* fade = Gtk::make_managed<DrawnFade>();
    fade->set_parent(*backdrop);
    // The text comes in slowly: its fade still runs when a watch that waits
    // for a quiet window would have given up waiting. It starts as the
    // window comes on screen: started once the window is shown, it could
    // start after a busy machine's watch had already found the window still.
    fade->signal_map().connect([fade] { fade->amount().animateTo(1, TimedCurve { 4, CubicBezier::linear() }); });
    show(*backdrop);
    ASSERT_TRUE(backdrop->timeline().isRunning());
    EXPECT_TRUE(animationRunningWithin(*window, AnimationKind::continuous));
    EXPECT_TRUE(animationRunningWithin(*window, AnimationKind::transient));
    ASSERT_TRUE(runUntil([&] { return watch.measured() >= 1; }, 20));
    EXPECT_FALSE(fade->amount().isAnimating());
    EXPECT_EQ(watch.faults(), "");
}

}
}
