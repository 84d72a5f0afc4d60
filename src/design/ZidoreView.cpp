/*
 * Draws the mascot as nested GTK snapshot groups with cairo drawings inside, and keeps the time
 * its pose is computed for. A timeline tick or a changed mood, look, blink or motion setting leads
 * to a redraw, which asks ZidorePose for the pose and passes it to the static draw(). That
 * function needs no view, only a snapshot, a size and a pose. The helpers that push a group leave
 * it open, so their callers have to pop it.
 */
#include "design/ZidoreView.h"

#include "design/CairoDrawing.h"
#include "design/Drawing.h"
#include "design/VantrelGlobe.h"
#include "storage/SettingsStore.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel {

namespace {

const Color& faceColor()
{
    static const Color color = Color::fromHex("#141A3C");
    return color;
}

// A cairo drawing over the figure's whole reach: the ring and the shadow
// go beyond the square. The body's scale, tilt and lift are applied here,
// inside cairo, so the curves are drawn at their final shape rather than
// drawn first and then turned as a picture.
cairo_t* appendCairo(GtkSnapshot* snapshot, double size, const cairo_matrix_t* body = nullptr)
{
    // For a size of 100 the area runs from -100 to 200 both ways. The caller owns the returned
    // context and destroys it before adding further nodes.
    auto bounds = drawing::rect(-size, -size, 3 * size, 3 * size);
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    if (body)
        cairo_transform(cr, body);
    return cr;
}

// The body group's transform: scaled by C across and A down and tilted by
// B about its bottom centre, then lifted by D.
cairo_matrix_t bodyMatrix(double s, VnPoint center, const ZidorePose& pose)
{
    cairo_matrix_t matrix;
    cairo_matrix_init_translate(&matrix, 0, pose.verticalOffset);
    double pivotX = center.x;
    // The pivot lies half the head's height (0.84 of the size) below the centre, so a squash or
    // tilt leaves the bottom of the head in place.
    double pivotY = center.y + 0.42 * s;
    cairo_matrix_translate(&matrix, pivotX, pivotY);
    cairo_matrix_rotate(&matrix, pose.tilt * std::numbers::pi / 180);
    cairo_matrix_scale(&matrix, pose.horizontalScale, pose.verticalScale);
    // Points pass through these steps in reverse: the pivot moves to the origin, then come scale,
    // rotation, the move back and the lift. Another order would tilt or scale about the wrong
    // point.
    cairo_matrix_translate(&matrix, -pivotX, -pivotY);
    return matrix;
}

void fillEllipse(cairo_t* cr, VnPoint center, double width, double height, const Color& color, double opacity)
{
    VnPath path;
    path.addEllipse({ center.x - width / 2, center.y - height / 2, width, height });
    cairoDrawing::appendPath(cr, path);
    cairoDrawing::setSourceColor(cr, color, opacity);
    cairo_fill(cr);
}

// Keeps only `saturation` of the colours (luma weights of sRGB).
void pushSaturation(GtkSnapshot* snapshot, double saturation)
{
    const double weights[3] = { 0.2126, 0.7152, 0.0722 };
    float values[16] = {};
    // GSK multiplies the colour as a row vector: row i holds what input
    // channel i gives to each output channel.
    for (int input = 0; input < 3; ++input) {
        // At saturation 0.05, red gives 0.2126 * 0.95 + 0.05 = 0.252 to red and 0.202 to green and
        // blue. The weights add up to 1, so greys keep their value.
        for (int output = 0; output < 3; ++output)
            values[input * 4 + output] = static_cast<float>(weights[input] * (1 - saturation) + (input == output ? saturation : 0));
    }
    // Alpha passes through unchanged.
    values[15] = 1;
    graphene_matrix_t matrix;
    graphene_matrix_init_from_float(&matrix, values);
    graphene_vec4_t offset;
    graphene_vec4_init(&offset, 0, 0, 0, 0);
    gtk_snapshot_push_color_matrix(snapshot, &matrix, &offset);
}

// Opens a shadow group without a sideways offset; everything drawn until the caller's pop casts
// it.
void pushShadow(GtkSnapshot* snapshot, const Color& color, double dy, double radius)
{
    GskShadow shadow { drawing::rgba(color), 0, static_cast<float>(dy), static_cast<float>(radius) };
    gtk_snapshot_push_shadow(snapshot, &shadow, 1);
}

void drawRing(GtkSnapshot* snapshot, double s, VnPoint center, const ZidorePose& pose, const cairo_matrix_t& body)
{
    bool sleeping = pose.sleeping;
    Color ring = Color::fromHex(sleeping ? "#C9CCD6" : "#FFE7A8");
    // Asleep the glow is fully transparent: no shadow node at all.
    if (!sleeping)
        pushShadow(snapshot, Color::fromHex("#FFB85E").withOpacity(0.8), 0, 0.04 * s);
    cairo_t* cr = appendCairo(snapshot, s, &body);
    // The move comes after the body's transform, so the ring tilts with the head and breathes
    // along the tilted axis.
    cairo_translate(cr, center.x, center.y - 0.47 * s + pose.breath);
    // Adds 18 degrees counter-clockwise to the sleeping body's own tilt of 14.
    if (sleeping)
        cairo_rotate(cr, -std::numbers::pi / 10);
    VnPath path;
    path.addEllipse({ -0.22 * s, -0.05 * s, 0.44 * s, 0.1 * s });
    cairoDrawing::appendPath(cr, path);
    // The line stays at least 1 wide before the body's scale: at size 20 the share would be 0.7.
    cairo_set_line_width(cr, std::max(0.035 * s, 1.0));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairoDrawing::setSourceColor(cr, ring);
    cairo_stroke(cr);
    cairo_destroy(cr);
    // Has to mirror the condition of the push above, or the caller's groups would close out of
    // step.
    if (!sleeping)
        gtk_snapshot_pop(snapshot);
}

void drawHead(GtkSnapshot* snapshot, double s, VnPoint center, const ZidorePose& pose, const cairo_matrix_t& body)
{
    double g = 0.84 * s;
    // The saturation group encloses both the globe and the highlight, and so closes last.
    if (pose.sleeping)
        pushSaturation(snapshot, 0.05);
    // At size 100, g is 84 and the globe's square is 113.4 wide, centred on the figure.
    double globe = 1.35 * g;
    cairo_t* cr = appendCairo(snapshot, s, &body);
    cairo_translate(cr, center.x - globe / 2, center.y - globe / 2);
    VantrelGlobe::drawBody(cr, { .size = globe, .assemble = 1, .shine = -1, .reflection = true, .shadow = false, .rim = true });
    cairo_destroy(cr);

    // The highlight gets its own context inside the blur group, so the globe beneath stays sharp.
    gtk_snapshot_push_blur(snapshot, 0.025 * s);
    cr = appendCairo(snapshot, s, &body);
    fillEllipse(cr, { center.x - 0.14 * g, center.y - 0.32 * g }, 0.36 * g, 0.12 * g, Color { 1, 1, 1, 1 }, pose.sleeping ? 0.25 : 0.45);
    cairo_destroy(cr);
    gtk_snapshot_pop(snapshot);
    if (pose.sleeping)
        gtk_snapshot_pop(snapshot);
}

void drawEye(cairo_t* cr, double s, VnPoint center, const ZidorePose& pose)
{
    if (pose.sleeping) {
        double width = 0.12 * s;
        double height = 0.06 * s;
        // Both eyes and the cheeks share this context, so the move to the eye's corner has to be
        // undone before returning.
        cairo_save(cr);
        cairo_translate(cr, center.x - width / 2, center.y - height / 2);
        cairoDrawing::appendPath(cr, sleepyEyePath({ 0, 0, width, height }));
        cairo_set_line_width(cr, std::max(0.03 * s, 1.0));
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairoDrawing::setSourceColor(cr, faceColor(), 0.55);
        cairo_stroke(cr);
        cairo_restore(cr);
        return;
    }
    VnPoint eye { center.x + pose.look.width * 0.04 * s, center.y + pose.look.height * 0.03 * s };
    double width = 0.12 * s;
    // At size 100 an open eye is 12 by 18 with corners of radius 6, and a shut one is a slit 12 by
    // 2.5 with radius 1.25.
    double height = (pose.eyesShut ? 0.025 : 0.18) * s;
    double radius = std::min(width, height) / 2;
    cairo_new_sub_path(cr);
    double left = eye.x - width / 2;
    double top = eye.y - height / 2;
    // The four corner arcs run clockwise from the top right, and cairo joins them with straight
    // sides.
    cairo_arc(cr, left + width - radius, top + radius, radius, -std::numbers::pi / 2, 0);
    cairo_arc(cr, left + width - radius, top + height - radius, radius, 0, std::numbers::pi / 2);
    cairo_arc(cr, left + radius, top + height - radius, radius, std::numbers::pi / 2, std::numbers::pi);
    cairo_arc(cr, left + radius, top + radius, radius, std::numbers::pi, 3 * std::numbers::pi / 2);
    cairo_close_path(cr);
    cairoDrawing::setSourceColor(cr, faceColor());
    cairo_fill(cr);
    // The glint follows the eye's look. It sits 0.04 of the size above the eye's centre, outside
    // the slit of a shut eye, so it is left out there.
    if (!pose.eyesShut) {
        cairo_arc(cr, eye.x - 0.02 * s, eye.y - 0.04 * s, 0.021 * s, 0, 2 * std::numbers::pi);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
    }
}

}

ZidoreView::ZidoreView(double size, ZidoreLook look, bool blink, ZidoreMood mood)
    : ZidoreView(size, look, blink, mood, SettingsStore::shared())
{
}

// The settings are held by reference and have to outlive the view.
ZidoreView::ZidoreView(double size, ZidoreLook look, bool blink, ZidoreMood mood, SettingsStore& settings)
    : m_size(size)
    , m_look(look)
    , m_blink(blink)
    , m_mood(mood)
    , m_settings(settings)
    , m_timeline(*this, frameInterval)
    , m_time(zidoreClock())
{
    add_css_class("vn-zidore");
    set_can_target(false);
    m_timeline.ticked().connect([this] {
        // The pose time comes from the shared wall clock rather than the timeline, which keeps
        // several mascots in step.
        m_time = zidoreClock();
        queue_draw();
    });
    m_connections += m_settings.reduceMotion.changed().connect([this] { updateClock(); });
    updateClock();
}

ZidoreView::~ZidoreView()
{
    // The settings can outlive the view, and their handler captures this.
    m_connections.clear();
}

void ZidoreView::setMood(ZidoreMood mood)
{
    if (mood == m_mood)
        return;
    // Stored first, because updateClock() decides from the new mood.
    m_mood = mood;
    updateClock();
    queue_draw();
}

void ZidoreView::setLook(ZidoreLook look)
{
    if (look == m_look)
        return;
    m_look = look;
    queue_draw();
}

void ZidoreView::setBlink(bool blink)
{
    if (blink == m_blink)
        return;
    m_blink = blink;
    queue_draw();
}

void ZidoreView::updateClock()
{
    bool frozen = m_settings.reduceMotion.get();
    // Read before setPaused() below, since starting and freezing each need their own handling of
    // the time.
    bool wasRunning = !m_timeline.isPaused();
    bool run = isMoving(m_mood) && !frozen;
    if (run && !wasRunning)
        m_time = zidoreClock();
    if (!run && wasRunning && isMoving(m_mood)) {
        // Frozen where it stands, but never caught with its eyes shut: a
        // blink in progress finishes first.
        m_time = zidoreClock();
        // Alive frozen 0.05 s into a blink moves to 0.18 s, past the 0.13 s window; dancing adds
        // its own window of 0.12 s.
        if (ZidorePose::at(m_mood, m_time, m_size, m_look, false).eyesShut)
            m_time += m_mood == ZidoreMood::alive ? 0.13 : 0.12;
    }
    m_timeline.setPaused(!run);
    queue_draw();
}

double ZidoreView::drawnTime() const
{
    // Time 0 makes the breath's sine 0, so the ring of a still figure rests at its middle height.
    return isMoving(m_mood) ? m_time : 0;
}

ZidorePose ZidoreView::currentPose() const
{
    return ZidorePose::at(m_mood, drawnTime(), m_size, m_look, m_blink);
}

void ZidoreView::draw(GtkSnapshot* snapshot, double s, const ZidorePose& pose)
{
    // The negated comparison also turns away NaN, which a plain s <= 0 would let through.
    if (!(s > 0) || !std::isfinite(s))
        return;
    VnPoint center { s / 2, s / 2 };
    bool sleeping = pose.sleeping;
    // Fades the finished figure as a whole, so overlapping parts do not show through one another.
    if (sleeping)
        gtk_snapshot_push_opacity(snapshot, 0.72);

    // The ground shadow.
    gtk_snapshot_push_blur(snapshot, 0.025 * s);
    // Drawn without the body's matrix: the shadow stays on the ground while the figure hops and
    // tilts.
    cairo_t* cr = appendCairo(snapshot, s);
    fillEllipse(cr, { center.x, center.y + 0.5 * s }, std::max(0.0, pose.shadowWidth), 0.08 * s, Color { 0, 0, 0, 1 }, sleeping ? 0.12 : 0.16);
    cairo_destroy(cr);
    gtk_snapshot_pop(snapshot);

    // The body group: scaled and tilted about its bottom centre, lifted,
    // with a drop shadow.
    pushShadow(snapshot, Color::fromHex("#2B3577").withOpacity(sleeping ? 0.12 : 0.28), 0.04 * s, 0.05 * s);
    cairo_matrix_t body = bodyMatrix(s, center, pose);
    drawRing(snapshot, s, center, pose, body);
    drawHead(snapshot, s, center, pose, body);
    cr = appendCairo(snapshot, s, &body);
    // Eyes and cheeks come after the head because they lie on top of it. The look moves only the
    // eyes.
    for (double side : { -1.0, 1.0 })
        drawEye(cr, s, { center.x + side * 0.15 * s, center.y - 0.04 * s }, pose);
    for (double side : { -1.0, 1.0 })
        fillEllipse(cr, { center.x + side * 0.275 * s, center.y + 0.015 * s }, 0.11 * s, 0.065 * s, Color::fromHex("#FF8FB1"), sleeping ? 0.25 : 0.7);
    cairo_destroy(cr);
    gtk_snapshot_pop(snapshot);
    if (sleeping)
        gtk_snapshot_pop(snapshot);
}

Gtk::SizeRequestMode ZidoreView::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void ZidoreView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // Rounded up, so a size of 40.5 asks for 41; a negative size asks for 0.
    minimum = natural = static_cast<int>(std::ceil(std::max(0.0, m_size)));
    minimumBaseline = naturalBaseline = -1;
}

void ZidoreView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    gtk_snapshot_save(snapshot);
    // Centres the square in the space given; the figure keeps its own size even when the
    // allocation is larger or smaller.
    auto origin = GRAPHENE_POINT_INIT(static_cast<float>((get_width() - m_size) / 2), static_cast<float>((get_height() - m_size) / 2));
    gtk_snapshot_translate(snapshot, &origin);
    draw(snapshot, m_size, currentPose());
    gtk_snapshot_restore(snapshot);
}

}
