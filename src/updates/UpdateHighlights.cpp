/*
 * Shows a short list of illustrated lines that fade and rise into place one after another. Mapping
 * the list resets and starts each line; a line then recomputes its appearance on every frame from
 * the time since its own first frame, until its spring rests. The appearance is a single number
 * that snapshot_vfunc() turns into opacity and offset, so the layout does not move during the
 * animation.
 */
#include "updates/UpdateHighlights.h"

#include "design/Fonts.h"
#include "design/Typography.h"
#include "updates/UpdateIllustration.h"
#include "updates/UpdatePresentation.h"

#include <gdkmm/frameclock.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

// Depends on the time alone, not on earlier calls, so skipped frames do not change the curve. The
// settled flag stays false during the delay too, which keeps the caller ticking.
double UpdateHighlights::lineAppearance(size_t index, double seconds, bool* settled)
{
    double elapsed = seconds - UpdateHighlightRules::entranceDelay(index);
    if (settled)
        *settled = false;
    if (elapsed < 0)
        return 0;
    // The spring runs from -1 to 0, and adding 1 gives the appearance: a displacement of -0.25 is
    // 0.75.
    auto state = lineSpring.advance({ -1, 0 }, elapsed);
    // Both must be small, since a spring passing through its target has no displacement but still
    // has speed. Rest snaps the value to exactly 1.
    bool resting = std::abs(state.displacement) < 0.0005 && std::abs(state.velocity) < 0.005;
    if (settled)
        *settled = resting;
    return resting ? 1 : 1 + state.displacement;
}

UpdateHighlights::Line::Line(size_t index, const std::string& text, bool large)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, large ? 14 : 10)
    , m_index(index)
    , m_delay(UpdateHighlightRules::entranceDelay(index))
{
    add_css_class("vn-update-highlight");
    set_valign(Gtk::Align::START);
    m_picture = makeUpdateIllustration(UpdateHighlightRules::illustration(index), large ? 34 : 22);
    append(*m_picture);
    m_label = Gtk::make_managed<Gtk::Label>(text);
    applyFont(*m_label, uiFontName(FontWeight::regular), large ? 16 : 12.5);
    m_label->set_wrap(true);
    m_label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    m_label->set_xalign(0);
    m_label->set_valign(Gtk::Align::START);
    m_label->set_hexpand(true);
    m_label->set_margin_top(large ? 6 : 2);
    append(*m_label);
    m_appear.changed().connect([this] { queue_draw(); });
}

UpdateHighlights::Line::~Line()
{
    stopWaiting();
}

void UpdateHighlights::Line::start()
{
    stopWaiting();
    // The line rises along its spring from its delay after the first frame
    // it is drawn in, by the frame clock's time rather than by frames, so
    // that slow frames keep the cascade in order.
    m_tick = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        gint64 frameTime = clock->get_frame_time();
        // Time counts from the first tick, not from start(), so a wait before the first frame does
        // not use up the delay.
        if (!m_firstFrame)
            m_firstFrame = frameTime;
        bool settled = false;
        m_appear.setValue(lineAppearance(m_index, static_cast<double>(frameTime - *m_firstFrame) / G_USEC_PER_SEC, &settled));
        if (!settled)
            return true;
        // Returning false makes GTK remove the callback, so the id is cleared first and
        // stopWaiting() will not remove it again.
        m_tick = 0;
        m_firstFrame.reset();
        return false;
    });
}

void UpdateHighlights::Line::stopWaiting()
{
    // From the destructor the GTK object may already be gone, and its tick callbacks with it.
    if (m_tick && gobj())
        remove_tick_callback(m_tick);
    m_tick = 0;
    m_firstFrame.reset();
}

void UpdateHighlights::Line::reset()
{
    stopWaiting();
    m_appear.setValue(0);
}

void UpdateHighlights::Line::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    double appear = m_appear.value();
    // The line is not drawn before its turn but still takes up its space.
    if (appear <= 0)
        return;
    auto* s = snapshot->gobj();
    gtk_snapshot_save(s);
    // Opacity is clamped in case the spring passes 1, while the offset is not. At 0.75 the line is
    // drawn at 75 percent, a quarter of lineRise below its place.
    gtk_snapshot_push_opacity(s, std::clamp(appear, 0.0, 1.0));
    graphene_point_t offset = GRAPHENE_POINT_INIT(0, static_cast<float>(lineRise * (1 - appear)));
    gtk_snapshot_translate(s, &offset);
    Gtk::Box::snapshot_vfunc(snapshot);
    // Undone in reverse order: the opacity was pushed after the save.
    gtk_snapshot_pop(s);
    gtk_snapshot_restore(s);
}

UpdateHighlights::UpdateHighlights(const std::vector<std::string>& items, bool large)
    : Gtk::Box(Gtk::Orientation::VERTICAL, large ? 14 : 9)
    , m_large(large)
{
    add_css_class("vn-update-highlights");
    // Must not exceed the number of items, as the loop indexes them without a check.
    size_t count = UpdateHighlightRules::shownCount(items.size(), large);
    for (size_t index = 0; index < count; ++index) {
        auto* line = Gtk::make_managed<Line>(index, items[index], large);
        append(*line);
        // The box owns the lines; these pointers serve to restart them.
        m_lines.push_back(line);
    }
    // The lines cascade in each time the list appears.
    signal_map().connect([this] {
        for (auto* line : m_lines) {
            line->reset();
            line->start();
        }
    });
    signal_unmap().connect([this] {
        // Also stops the tick callbacks, so a hidden list does no work per frame.
        for (auto* line : m_lines)
            line->reset();
    });
}

}
