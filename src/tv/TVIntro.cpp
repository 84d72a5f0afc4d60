/*
 * Plays the opening title of the TV mode by turning timed steps into animated numbers and drawing
 * from them. Mapping the widget starts the sequence, whose timers call back into apply(). That
 * sets the animated values, and a change in one either redraws this widget or hands the sun and
 * the light sweep to the horizon child. Both children are parented by hand, so they have to be
 * unparented by disposal or by the destructor, whichever comes first.
 */
#include "tv/TVIntro.h"

#include "design/Color.h"
#include "design/Drawing.h"
#include "platform/MainQueue.h"
#include "storage/SettingsStore.h"
#include "tv/CinemaHorizon.h"
#include "tv/TVIntroLayout.h"
#include "tv/TVWordmark.h"

#include <algorithm>
#include <cmath>
#include <gtkmm/snapshot.h>

namespace vantrel {

namespace {

// The cancelling closure keeps its own handle to the queued work, so the sequence can drop a timer
// without knowing about the main queue. It is mutable because cancel() acts on that captured
// handle, which would otherwise be const.
TVIntroSequence::Scheduler mainQueueScheduler()
{
    return [](double delay, std::function<void()> work) -> std::function<void()> {
        MainQueueWork pending = MainQueue::postAfter(delay, std::move(work));
        return [pending]() mutable { pending.cancel(); };
    };
}

}

TVIntro::TVIntro(SettingsStore& settings, std::function<void()> done)
    : m_settings(settings)
    , m_done(std::move(done))
    , m_horizon(Gtk::make_managed<CinemaHorizon>(settings, 0, -1, true))
    , m_wordmark(Gtk::make_managed<TVWordmark>(58))
    , m_open(*this, 0)
    , m_sun(*this, 0)
    , m_shine(*this, -1)
    , m_text(*this, 0)
    , m_full(*this, 0)
{
    add_css_class("tv-intro");
    set_hexpand(true);
    set_vexpand(true);
    set_can_target(false);
    set_overflow(Gtk::Overflow::HIDDEN);
    m_horizon->set_parent(*this);
    m_wordmark->set_parent(*this);

    // These three enter only this widget's own drawing, so a redraw is enough; the sun and the
    // sweep are drawn by the horizon and have to be passed on to it.
    for (auto* value : { &m_open, &m_text, &m_full })
        value->changed().connect([this] { queue_draw(); });
    for (auto* value : { &m_sun, &m_shine })
        value->changed().connect([this] { updateHorizon(); });

    // Built after the children and the values its steps act on. No timer is set until start().
    m_sequence = std::make_unique<TVIntroSequence>(
        mainQueueScheduler(), [this](TVIntroSequence::Step step, bool animated) { apply(step, animated); },
        [this] {
            if (m_done)
                m_done();
        });
    signal_map().connect([this] { start(); });
    // A managed intro loses its GTK object before its C++ destructor runs:
    // its children are let go when the object is disposed.
    m_destroyConnection = signal_destroy().connect([this] { releaseChildren(); });
}

TVIntro::~TVIntro()
{
    // The sequence's timers go first; nothing is called any more.
    m_sequence.reset();
    // Disconnected first, so that the destroy signal cannot call back into an object that is
    // already being torn down.
    m_destroyConnection.disconnect();
    // A null gobj() means disposal has already happened, and its handler has released the
    // children.
    if (gobj())
        releaseChildren();
}

// Runs from disposal or from the destructor. Clearing the pointers makes a second call harmless
// and tells updateHorizon(), the allocation and the snapshot that the children are gone.
void TVIntro::releaseChildren()
{
    if (m_horizon) {
        m_horizon->unparent();
        m_horizon = nullptr;
    }
    if (m_wordmark) {
        m_wordmark->unparent();
        m_wordmark = nullptr;
    }
}

void TVIntro::start()
{
    // The preference is read once: changing it later does not change this
    // sequence (the horizon's reflections follow it on their own).
    m_sequence->start(m_settings.reduceMotion.get());
}

// Skipped at 1 s, for instance, the band (moving from 0.25 to 1.15 s) and the sun (0.55 to 2.75 s)
// jump to 1, then the sequence applies the sweep, the wordmark and the full opening without
// animation.
void TVIntro::skip()
{
    // The full opening starts at 3.55 s and takes 0.7 s, so it can still be moving when the
    // sequence ends at 4 s; a skip after that leaves it to run out.
    if (m_sequence->isFinished())
        return;
    // What is moving lands on its target; what has not begun follows at
    // once.
    for (auto* value : { &m_open, &m_sun, &m_shine, &m_text, &m_full }) {
        if (value->isAnimating())
            value->setValue(value->target());
    }
    // Kept last: it ends by calling `done`, which may destroy this widget, so no member may be
    // touched afterwards.
    m_sequence->skip();
}

bool TVIntro::isAnimating() const
{
    return m_open.isAnimating() || m_sun.isAnimating() || m_shine.isAnimating() || m_text.isAnimating() || m_full.isAnimating();
}

void TVIntro::apply(TVIntroSequence::Step step, bool animated)
{
    using Step = TVIntroSequence::Step;
    auto move = [animated](AnimatedValue& value, double target, const AnimationCurve& curve) {
        if (animated)
            value.animateTo(target, curve);
        else
            value.setValue(target);
    };
    switch (step) {
    case Step::openBand:
        move(m_open, 1, TimedCurve { 0.9, CubicBezier::easeInOut() });
        break;
    case Step::riseSun:
        move(m_sun, 1, TimedCurve { 2.2, CubicBezier::easeOut() });
        break;
    case Step::sweepLight:
        // The sweep appears at its starting side, out of sight, then crosses.
        m_shine.setValue(0);
        move(m_shine, 1, TimedCurve { 1.0, CubicBezier::easeInOut() });
        break;
    case Step::showWordmark:
        move(m_text, 1, Spring { 0.8, 0.85 });
        break;
    case Step::openFull:
        move(m_full, 1, TimedCurve { 0.7, CubicBezier::easeInOut() });
        break;
    case Step::stillFrame:
        // Set directly, whatever `animated` says. m_full stays at 0, which keeps the picture in
        // its band and the wordmark opaque, and m_shine stays at -1, short of the sweep's starting
        // side.
        m_open.setValue(1);
        m_sun.setValue(1);
        m_text.setValue(1);
        break;
    }
    // Needed even when no value has moved yet: an animated step changes the sun's target first,
    // and the horizon's reflections use that target.
    updateHorizon();
    queue_draw();
}

void TVIntro::updateHorizon()
{
    if (!m_horizon)
        return;
    // The sun and its glow move along the animation; the reflections take
    // the new height at once.
    m_horizon->setSun(m_sun.value(), m_sun.target());
    m_horizon->setShine(m_shine.value());
}

void TVIntro::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // Asks for no space of its own, so the intro never forces its window larger; the expand flags
    // set in the constructor let it fill what there is.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void TVIntro::size_allocate_vfunc(int width, int height, int)
{
    if (!m_horizon || !m_wordmark)
        return;
    // A 1920 × 1080 view gives a band about 803 high and a type scale held at 1.4, so the
    // wordmark's size is 81.2 and its bottom edge sits about 194 above the view's: 138 below the
    // band plus 40 × 1.4.
    auto layout = TVIntroLayout::make(width, height);
    m_horizon->size_allocate(Gtk::Allocation(0, 0, width, height), -1);
    // Set before the natural size is read, since that size depends on it.
    m_wordmark->setSize(layout.wordmarkSize);
    int wordmarkWidth = static_cast<int>(std::ceil(m_wordmark->naturalWidth()));
    int wordmarkHeight = static_cast<int>(std::ceil(m_wordmark->naturalHeight()));
    int x = (width - wordmarkWidth) / 2;
    int y = static_cast<int>(std::lround(height - layout.wordmarkBottom - wordmarkHeight));
    m_wordmark->size_allocate(Gtk::Allocation(x, y, wordmarkWidth, wordmarkHeight), -1);
}

void TVIntro::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    const double width = get_width();
    const double height = get_height();
    auto bounds = drawing::rect(0, 0, width, height);
    GdkRGBA black { 0, 0, 0, 1 };
    // Painted before the early return, so the view is black even when the children have been
    // released.
    gtk_snapshot_append_color(snapshot, &black, &bounds);
    if (width <= 0 || height <= 0 || !m_horizon || !m_wordmark)
        return;
    auto layout = TVIntroLayout::make(width, height);
    const double open = m_open.value();
    const double full = std::clamp(m_full.value(), 0.0, 1.0);

    // The horizon through the band, zoomed a little once it fills the view.
    const double visible = layout.visibleHeight(open, full);
    const double zoom = 1 + (TVIntroLayout::fullZoom - 1) * full;
    gtk_snapshot_save(snapshot);
    // Scaling acts about the origin, so the centre is moved there and back to make the picture
    // grow evenly. At 1.06, a 1920-wide view spreads 57.6 past each side, which the hidden
    // overflow cuts off.
    if (zoom != 1) {
        auto center = GRAPHENE_POINT_INIT(static_cast<float>(width / 2), static_cast<float>(height / 2));
        gtk_snapshot_translate(snapshot, &center);
        gtk_snapshot_scale(snapshot, static_cast<float>(zoom), static_cast<float>(zoom));
        auto back = GRAPHENE_POINT_INIT(-center.x, -center.y);
        gtk_snapshot_translate(snapshot, &back);
    }
    // Clipped inside the transform, so the band's edges zoom together with the picture.
    auto band = drawing::rect(0, (height - visible) / 2, width, visible);
    gtk_snapshot_push_clip(snapshot, &band);
    snapshot_child(*m_horizon, snapshotRef);
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);

    // The slit line, widening and fading as the band opens.
    const double slitOpacity = TVIntroLayout::slitOpacity(open);
    const double slitWidth = layout.slitWidth(open);
    // Half open on a 1920-wide view, the line is 960 wide at opacity 0.5. Fully closed it has no
    // width and fully open no opacity, so both ends skip it.
    if (slitOpacity > 0 && slitWidth > 0) {
        gtk_snapshot_push_opacity(snapshot, slitOpacity);
        gtk_snapshot_push_blur(snapshot, 1.5);
        drawing::fillRounded(snapshot, drawing::rect((width - slitWidth) / 2, height / 2 - 1, slitWidth, 2), 1, Color::fromHex("#FFE3B8"));
        gtk_snapshot_pop(snapshot);
        gtk_snapshot_pop(snapshot);
    }

    // The wordmark rises into place, sharpening as it fades in; it fades
    // out again as the picture opens to the whole view.
    const double text = m_text.value();
    const double opacity = std::clamp(text, 0.0, 1.0) * (1 - full);
    if (opacity > 0) {
        // The spring can carry `text` past 1. At 1.01 the blur would be -0.08 and is held at 0,
        // while the offset becomes -0.18, a slight rise above the final place.
        const double blur = std::max(0.0, TVIntroLayout::wordmarkBlur * (1 - text));
        gtk_snapshot_push_opacity(snapshot, opacity);
        gtk_snapshot_save(snapshot);
        auto offset = GRAPHENE_POINT_INIT(0, static_cast<float>(TVIntroLayout::wordmarkDrop * (1 - text)));
        gtk_snapshot_translate(snapshot, &offset);
        if (blur > 0.01)
            gtk_snapshot_push_blur(snapshot, blur);
        snapshot_child(*m_wordmark, snapshotRef);
        // Has to test the same condition as the push above, or the snapshot's stack is left
        // unbalanced.
        if (blur > 0.01)
            gtk_snapshot_pop(snapshot);
        gtk_snapshot_restore(snapshot);
        gtk_snapshot_pop(snapshot);
    }
}

}
