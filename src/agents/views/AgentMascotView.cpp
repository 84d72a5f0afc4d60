/*
 * Draws an animated agent mascot with cairo, as a pure function of kind, activity, size and time.
 * The widget stores those inputs, and its timeline asks for a redraw on each tick, when the draw
 * function passes them to the static draw() with the current time. draw() sets up a centred frame,
 * then paints the body, the eyes and the extras of the activity. Size and overlap together decide
 * the width requested from the layout.
 */
#include "agents/views/AgentMascotView.h"

#include "design/Color.h"
#include "design/VantrelGlobe.h"

#include <glib.h>

#include <cmath>

namespace vantrel {

namespace {

constexpr double referenceEpoch = 978307200; // 2001-01-01 in Unix seconds.
const char* eyeColor = "#141A3C";

void setColor(cairo_t* cr, const Color& color, double opacity = 1)
{
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a * opacity);
}

// Only sets the source, despite its name; the caller fills. The context holds its own reference to
// the pattern, so the local one can be dropped at once.
void gradientFill(cairo_t* cr, AgentKind kind, double x0, double y0, double x1, double y1)
{
    auto pair = agentGradient(kind);
    Color start = Color::fromHex(pair[0]);
    Color end = Color::fromHex(pair[1]);
    cairo_pattern_t* pattern = cairo_pattern_create_linear(x0, y0, x1, y1);
    cairo_pattern_add_color_stop_rgb(pattern, 0, start.r, start.g, start.b);
    cairo_pattern_add_color_stop_rgb(pattern, 1, end.r, end.g, end.b);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
}

void ellipse(cairo_t* cr, double cx, double cy, double width, double height)
{
    // The scaling is undone before the caller paints, so a stroke would keep an even width. The
    // path itself survives the restore, because cairo does not save it with the graphics state.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, width / 2, height / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

void capsule(cairo_t* cr, double cx, double cy, double width, double height)
{
    // Half the shorter side makes the short ends full half circles. At s = 100 an open eye is 9 by
    // 16 with radius 4.5, and a blinking one is 9 by 2 with radius 1.
    double radius = std::min(width, height) / 2;
    double x = cx - width / 2;
    double y = cy - height / 2;
    // Starts a separate sub-path, so no line runs in from an earlier current point.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The body's outline for the shadow and the gradient kinds, in a frame
// centred on (0, 0).
void bodyOutline(cairo_t* cr, AgentKind kind, double s)
{
    switch (kind) {
    case AgentKind::zidore:
        cairo_arc(cr, 0, 0, 0.46 * s, 0, 2 * M_PI);
        break;
    case AgentKind::varuz:
        AgentMascotView::dropPath(cr, -0.43 * s, -0.5 * s, 0.86 * s, 1.0 * s);
        break;
    case AgentKind::brume:
        AgentMascotView::cloudPath(cr, -0.5 * s, -0.4 * s, 1.0 * s, 0.8 * s);
        break;
    }
}

void drawBody(cairo_t* cr, AgentKind kind, double s)
{
    // The shadow in the kind's second colour, softened by a few offsets.
    Color shadow = Color::fromHex(agentGradient(kind)[1]);
    // Three copies, scaled 1.12, 1.08 and 1.04, are painted at a sixth opacity each. They add up
    // to about 42% where all overlap and thin out towards the edge, which imitates a blur.
    for (int ring = 3; ring >= 1; --ring) {
        cairo_save(cr);
        double grow = 1 + 0.04 * ring;
        cairo_translate(cr, 0, 0.05 * s);
        cairo_scale(cr, grow, grow);
        bodyOutline(cr, kind, s);
        setColor(cr, shadow, 0.5 / 3);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    // The outline never gets thinner than one unit, a floor that applies below a size of about 33.
    double stroke = std::max(0.03 * s, 1.0);
    switch (kind) {
    case AgentKind::zidore: {
        // The globe comes to about 1.07 s wide. Shifting by half of that centres it on the origin,
        // and its own shadow is off because the rings above have already drawn one.
        double globe = 0.86 * 2.7 * 0.5 * s * 0.92;
        cairo_save(cr);
        cairo_translate(cr, -globe / 2, -globe / 2);
        VantrelGlobe::drawBody(cr, VantrelGlobe::Look { .size = globe, .assemble = 1, .shine = -1, .reflection = true, .shadow = false, .rim = true });
        cairo_restore(cr);
        ellipse(cr, -0.12 * s, -0.27 * s, 0.32 * s, 0.11 * s);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.45);
        cairo_fill(cr);
        break;
    }
    case AgentKind::varuz: {
        AgentMascotView::dropPath(cr, -0.43 * s, -0.5 * s, 0.86 * s, 1.0 * s);
        gradientFill(cr, kind, -0.43 * s, -0.5 * s, 0.43 * s, 0.5 * s);
        // Preserving the path lets the same outline be stroked next; a plain fill would clear it.
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, stroke);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        // The mitre join keeps the drop's tip pointed. Its angle of about 60 degrees needs a ratio
        // near 2, well under the limit of 10.
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(cr, 10);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        cairo_stroke(cr);
        cairo_save(cr);
        cairo_translate(cr, -0.14 * s, -0.06 * s);
        // The turn, about 24.5 degrees clockwise, must precede the ellipse so that the highlight
        // itself leans.
        cairo_rotate(cr, 0.42759);
        ellipse(cr, 0, 0, 0.12 * s, 0.24 * s);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.5);
        cairo_fill(cr);
        cairo_restore(cr);
        break;
    }
    case AgentKind::brume:
        AgentMascotView::cloudPath(cr, -0.5 * s, -0.4 * s, 1.0 * s, 0.8 * s);
        gradientFill(cr, kind, -0.5 * s, -0.4 * s, 0.5 * s, 0.4 * s);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, stroke);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
        cairo_stroke(cr);
        break;
    }
}

void sparkle(cairo_t* cr, double cx, double cy, double radius)
{
    // Both control points of each curve lie at the centre, which pulls the sides inwards and
    // leaves four sharp points.
    cairo_move_to(cr, cx, cy - radius);
    cairo_curve_to(cr, cx, cy, cx, cy, cx + radius, cy);
    cairo_curve_to(cr, cx, cy, cx, cy, cx, cy + radius);
    cairo_curve_to(cr, cx, cy, cx, cy, cx - radius, cy);
    cairo_curve_to(cr, cx, cy, cx, cy, cx, cy - radius);
    cairo_close_path(cr);
}

}

AgentMascotView::AgentMascotView(AgentKind kind, AgentActivity activity, double size)
    : m_kind(kind)
    , m_activity(activity)
    , m_size(size)
{
    set_content_width(static_cast<int>(std::ceil(size)));
    set_content_height(static_cast<int>(std::ceil(size)));
    // Pointer events pass through to whatever lies beneath the mascot.
    set_can_target(false);
    // Lets the shadow, the hop and an overlapped mascot paint outside the widget's own bounds.
    set_overflow(Gtk::Overflow::VISIBLE);
    set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& context, int width, int height) {
        cairo_t* cr = context->cobj();
        // Centres the square even when the width is smaller than it: size 40 in a width of 30
        // shifts by -5 and spills 5 on each side.
        cairo_translate(cr, (width - m_size) / 2, (height - m_size) / 2);
        draw(cr, m_kind, m_activity, m_size, referenceTime());
    });
    m_timeline.ticked().connect([this] { queue_draw(); });
    // Sets the timeline's paused state for the first activity, since setActivity returns early
    // when the value is unchanged.
    update();
}

void AgentMascotView::setKind(AgentKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    queue_draw();
}

void AgentMascotView::setActivity(AgentActivity activity)
{
    if (activity == m_activity)
        return;
    m_activity = activity;
    update();
}

void AgentMascotView::setSize(double size)
{
    if (size == m_size)
        return;
    m_size = size;
    // The overlap is taken off again here, so it survives a change of size. Rounding up avoids
    // asking for less than a fractional size needs.
    set_content_width(static_cast<int>(std::ceil(size - m_overlap)));
    set_content_height(static_cast<int>(std::ceil(size)));
    queue_draw();
}

void AgentMascotView::setOverlap(double overlap)
{
    m_overlap = overlap;
    set_content_width(static_cast<int>(std::ceil(m_size - m_overlap)));
}

void AgentMascotView::update()
{
    // The explicit redraw matters when turning idle: the paused timeline brings no tick to show
    // the new pose.
    m_timeline.setPaused(m_activity == AgentActivity::idle);
    queue_draw();
}

double AgentMascotView::referenceTime()
{
    return static_cast<double>(g_get_real_time()) / 1e6 - referenceEpoch;
}

void AgentMascotView::dropPath(cairo_t* cr, double x0, double y0, double w, double h)
{
    double maxX = x0 + w;
    double midX = x0 + w / 2;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, midX, y0);
    // The sides meet the round bottom at its widest points, 0.64 of the way down. The last control
    // point sits straight above each joint, so the curve runs into the arc without a corner.
    cairo_curve_to(cr, x0 + 0.66 * w, y0 + 0.24 * h, maxX, y0 + 0.44 * h, maxX, y0 + 0.64 * h);
    cairo_arc(cr, midX, y0 + 0.64 * h, 0.5 * w, 0, M_PI);
    cairo_curve_to(cr, x0, y0 + 0.44 * h, x0 + 0.34 * w, y0 + 0.24 * h, midX, y0);
    cairo_close_path(cr);
}

void AgentMascotView::cloudPath(cairo_t* cr, double x0, double y0, double w, double h)
{
    double maxX = x0 + w;
    double maxY = y0 + h;
    cairo_new_sub_path(cr);
    // Runs from the lower left up over the bumps to the lower right; closing the path draws the
    // flat base.
    cairo_move_to(cr, x0 + 0.2 * w, maxY);
    cairo_curve_to(cr, x0, maxY, x0, y0 + 0.44 * h, x0 + 0.2 * w, y0 + 0.42 * h);
    cairo_curve_to(cr, x0 + 0.22 * w, y0 + 0.12 * h, x0 + 0.46 * w, y0 + 0.02 * h, x0 + 0.56 * w, y0 + 0.22 * h);
    cairo_curve_to(cr, x0 + 0.68 * w, y0, x0 + 0.88 * w, y0 + 0.18 * h, x0 + 0.82 * w, y0 + 0.46 * h);
    cairo_curve_to(cr, maxX, y0 + 0.5 * h, maxX, maxY, x0 + 0.8 * w, maxY);
    cairo_close_path(cr);
}

void AgentMascotView::draw(cairo_t* cr, AgentKind kind, AgentActivity activity, double s, double t)
{
    using enum AgentActivity;
    // A slow breath between 0.97 and 1.03 of the size. The blink below closes the eyes for 0.12
    // seconds out of every 3.4.
    double scale = 1 + 0.03 * std::sin(2 * t);
    bool blink = std::fmod(t, 3.4) < 0.12;
    double tilt = activity == thinking ? 10 * std::sin(2.2 * t) : activity == clicking ? -8 : 0;
    double lookX = 0;
    if (activity == thinking)
        lookX = 0.04 * std::cos(1.3 * t);
    else if (activity == searching)
        lookX = 0.07 * std::sin(3.2 * t);
    else if (activity == reading)
        lookX = 0.12 * ((0.9 * t - std::floor(0.9 * t)) - 0.5);
    double lookY = activity == thinking ? -0.05 : activity == reading ? 0.02 : 0;
    // Negative is upwards in cairo, and the absolute value keeps the bounce from dipping below the
    // rest position.
    double hop = activity == done ? -0.1 * std::abs(std::sin(5 * t)) : activity == typing ? -0.08 * std::abs(std::sin(9 * t)) : 0;

    cairo_save(cr);
    // Moves the origin to the centre first, so the tilt and the breath act around the middle. The
    // hop is applied outside the rotation and so stays vertical.
    cairo_translate(cr, s / 2, s / 2 + hop * s);
    cairo_rotate(cr, tilt * M_PI / 180);
    cairo_scale(cr, scale, scale);

    drawBody(cr, kind, s);

    // The eyes.
    Color eye = Color::fromHex(eyeColor);
    for (int side : { -1, 1 }) {
        double cx = side * 0.07 * s + lookX * s;
        double cy = (lookY - 0.02) * s;
        if (activity == done) {
            // A finished agent gets two upward chevrons as smiling eyes, which do not blink.
            cairo_move_to(cr, cx - 0.05 * s, cy + 0.025 * s);
            cairo_line_to(cr, cx, cy - 0.025 * s);
            cairo_line_to(cr, cx + 0.05 * s, cy + 0.025 * s);
            cairo_set_line_width(cr, std::max(0.035 * s, 1.0));
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            setColor(cr, eye);
            cairo_stroke(cr);
        } else {
            capsule(cr, cx, cy, 0.09 * s, blink ? 0.02 * s : 0.16 * s);
            setColor(cr, eye);
            cairo_fill(cr);
        }
    }
    if (activity == typing) {
        for (int index = 0; index < 3; ++index) {
            // Opacity swings between 0.4 and 1. The phase step of 0.6 makes each dot peak 0.1
            // seconds before the one on its left.
            double opacity = std::abs(std::sin(0.6 * index + 6 * t)) * 0.6 + 0.4;
            cairo_arc(cr, (index - 1) * 0.12 * s, 0.24 * s, 0.035 * s, 0, 2 * M_PI);
            cairo_set_source_rgba(cr, 1, 1, 1, opacity);
            cairo_fill(cr);
        }
    }
    if (activity == searching) {
        // Adding lookX makes the magnifying glass sway with the eyes. The handle starts at the
        // rim: 0.07 at 45 degrees is about 0.05, less the 0.03 offset gives 0.02.
        double cx = (0.32 + lookX) * s;
        double cy = 0.3 * s;
        cairo_arc(cr, cx - 0.03 * s, cy - 0.03 * s, 0.07 * s, 0, 2 * M_PI);
        cairo_move_to(cr, cx + 0.02 * s, cy + 0.02 * s);
        cairo_line_to(cr, cx + 0.1 * s, cy + 0.1 * s);
        cairo_set_line_width(cr, std::max(0.035 * s, 1.0));
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_stroke(cr);
    }
    if (activity == thinking) {
        sparkle(cr, 0.34 * s, -0.36 * s, 0.1 * s);
        // The sparkle fades out completely and returns about every 1.6 seconds.
        cairo_set_source_rgba(cr, 1, 1, 1, 0.5 + 0.5 * std::sin(4 * t));
        cairo_fill(cr);
    }
    if (activity == error) {
        double x = 0.34 * s;
        double y = -0.34 * s;
        // One orange source serves both the stroked stem and the filled dot of the exclamation
        // mark.
        cairo_set_source_rgb(cr, 1.0, 0.584, 0.0);
        cairo_move_to(cr, x, y - 0.12 * s);
        cairo_line_to(cr, x, y + 0.04 * s);
        cairo_set_line_width(cr, std::max(0.07 * s, 1.5));
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
        cairo_arc(cr, x, y + 0.12 * s, 0.04 * s, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

}
