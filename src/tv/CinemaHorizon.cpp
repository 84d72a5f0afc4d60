/*
 * Paints the scene in two layers: a background that depends on the sun and the size, and a
 * foreground that also depends on the sweep and the time. The setters and the clock tick only
 * store values and queue a redraw; drawFrame reads them later, renders the cached background again
 * if its inputs changed, and lays a fresh foreground over it. The static drawing functions use
 * nothing but their arguments, so draw can put the same picture on another cairo context without a
 * widget.
 */
#include "tv/CinemaHorizon.h"

#include "design/Color.h"
#include "storage/SettingsStore.h"
#include "tv/CinemaHorizonGeometry.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

double currentReflectionTime()
{
    // The wall clock counts microseconds from 1970, so it is divided before the offset is taken
    // off: one minute past the reference date gives 60.
    return static_cast<double>(g_get_real_time()) / 1e6 - CinemaHorizonGeometry::referenceDate;
}

// The stop's opacity comes from the argument alone; the hex string supplies just red, green and
// blue.
void addStop(cairo_pattern_t* pattern, double offset, const char* hex, double opacity = 1)
{
    Color color = Color::fromHex(hex);
    cairo_pattern_add_color_stop_rgba(pattern, offset, color.r, color.g, color.b, opacity);
}

// Consumes the caller's reference to the pattern, which must not be used afterwards. The context
// holds its own reference while the pattern is its source, so destroying it here is enough to
// avoid a leak.
void fillWith(cairo_t* cr, cairo_pattern_t* pattern)
{
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

// A rectangle with corners of `radius` (clamped to the shape).
void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius)
{
    // Without the clamp the corner arcs of a thin bar would overlap: a 2.5 high stroke asked for
    // radius 2 gets 1.25, which makes its ends half circles.
    radius = std::min({ radius, width / 2, height / 2 });
    // Starts without a current point, otherwise cairo would join the previous one to the first
    // arc. The straight edges come from the lines cairo_arc adds between one corner and the next.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

}

CinemaHorizon::CinemaHorizon(SettingsStore& settings, double sun, double shine, bool animated)
    : m_settings(settings)
    , m_sun(sun)
    , m_reflectionSun(sun)
    , m_shine(shine)
    , m_animated(animated)
    , m_time(currentReflectionTime())
    , m_timeline(*this, CinemaHorizonGeometry::frameInterval)
{
    add_css_class("cinema-horizon");
    // Scenery: nothing a screen reader tells.
    property_accessible_role() = Gtk::Accessible::Role::NONE;
    // Pointer events pass through to whatever lies beneath the picture.
    set_can_target(false);
    set_can_focus(false);
    set_hexpand(true);
    set_vexpand(true);
    set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& context, int width, int height) { drawFrame(context->cobj(), width, height); });
    m_connections += m_timeline.ticked().connect(sigc::mem_fun(*this, &CinemaHorizon::onTick));
    m_connections += settings.reduceMotion.changed().connect(sigc::mem_fun(*this, &CinemaHorizon::updateTimeline));
    // Sets the clock's first state from the flag and the preference; the connection above only
    // covers later changes.
    updateTimeline();
}

CinemaHorizon::~CinemaHorizon()
{
    // Null until a first frame is drawn, since drawFrame creates the surface.
    if (m_background)
        cairo_surface_destroy(m_background);
}

void CinemaHorizon::drawFrame(cairo_t* cr, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    // The sky, the sun and the sea change only with the sun and the size:
    // they are drawn once into a picture that each frame of the shimmering
    // reflections paints back.
    double scaleX = 1;
    double scaleY = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &scaleX, &scaleY);
    // Rounded up so the cached picture is never coarser than the target: a scale of 1.5 gives 2.
    const int scale = std::max(1, static_cast<int>(std::ceil(std::max(scaleX, scaleY))));
    // The reflections' sun, the shine and the time are absent here because they affect the
    // foreground alone. A new input to drawBackground must be added to this test, or a stale
    // picture stays on screen.
    if (!m_background || m_backgroundSun != m_sun || m_backgroundWidth != width || m_backgroundHeight != height || m_backgroundScale != scale) {
        if (m_background)
            cairo_surface_destroy(m_background);
        m_background = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
        // Lets drawBackground work in points while the surface holds device pixels: 800 × 450 at
        // scale 2 is stored as 1600 × 900.
        cairo_surface_set_device_scale(m_background, scale, scale);
        cairo_t* background = cairo_create(m_background);
        drawBackground(background, width, height, m_sun);
        cairo_destroy(background);
        m_backgroundSun = m_sun;
        m_backgroundWidth = width;
        m_backgroundHeight = height;
        m_backgroundScale = scale;
    }
    cairo_save(cr);
    cairo_set_source_surface(cr, m_background, 0, 0);
    // Replaces the target's pixels instead of blending with them. The save and restore around it
    // keep this operator from leaking into the foreground, which needs normal blending.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    drawForeground(cr, width, height, m_reflectionSun, m_shine, reflectionTime());
}

void CinemaHorizon::setSun(double sun)
{
    setSun(sun, sun);
}

void CinemaHorizon::setSun(double shown, double target)
{
    // Both values count: a new target with the same shown sun still needs a redraw, though that
    // redraw reuses the cached background.
    if (shown == m_sun && target == m_reflectionSun)
        return;
    m_sun = shown;
    m_reflectionSun = target;
    queue_draw();
}

void CinemaHorizon::setShine(double shine)
{
    if (shine == m_shine)
        return;
    m_shine = shine;
    queue_draw();
}

void CinemaHorizon::setAnimated(bool animated)
{
    if (animated == m_animated)
        return;
    m_animated = animated;
    // The stored time is stale if the clock was paused. It is refreshed here because reduced
    // motion may keep the clock from ticking, and then no tick would do it.
    if (animated)
        m_time = currentReflectionTime();
    updateTimeline();
    queue_draw();
}

// Either condition alone stops the clock, so this runs again whenever one of them changes.
void CinemaHorizon::updateTimeline()
{
    // Paused, the strokes keep the shape of the moment they stopped.
    m_timeline.setPaused(!m_animated || m_settings.reduceMotion.get());
}

void CinemaHorizon::onTick()
{
    m_time = currentReflectionTime();
    queue_draw();
}

// Renders both layers directly, without the widget's cache. The background must come first, as the
// foreground blends over it.
void CinemaHorizon::draw(cairo_t* cr, double width, double height, double sun, double reflectionSun, double shine, double time)
{
    drawBackground(cr, width, height, sun);
    drawForeground(cr, width, height, reflectionSun, shine, time);
}

void CinemaHorizon::drawBackground(cairo_t* cr, double width, double height, double sun)
{
    if (width <= 0 || height <= 0)
        return;
    CinemaHorizonGeometry geometry { width, height };
    const double horizon = geometry.horizonY();
    const double r = geometry.sunRadius();

    // The clip confines the glow and the halo, whose shapes can reach past the picture.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);

    // The sky, down to the horizon line.
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, horizon);
    addStop(sky, 0, "#1E2266");
    addStop(sky, 0.45, "#8C3E7C");
    addStop(sky, 0.82, "#FF8A5B");
    addStop(sky, 1, "#FFD48A");
    cairo_rectangle(cr, 0, 0, width, horizon);
    fillWith(cr, sky);

    // The glow around the middle of the horizon line.
    if (CinemaHorizonGeometry::glowOpacity(sun) > 0) {
        // The glow is soft all over: drawn at a quarter of the size and
        // stretched smoothly, it looks the same at a fraction of the cost
        // of a full-size radial gradient.
        constexpr double reduction = 4;
        // Rounded up so the last partial block is covered: a width of 1001 needs 251 reduced
        // pixels.
        const int smallWidth = std::max(1, static_cast<int>(std::ceil(width / reduction)));
        const int smallHeight = std::max(1, static_cast<int>(std::ceil(height / reduction)));
        cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, smallWidth, smallHeight);
        cairo_t* painter = cairo_create(small);
        // Keeps the coordinates below in full-size points although the surface is a quarter as
        // large each way.
        cairo_scale(painter, 1 / reduction, 1 / reduction);
        cairo_pattern_t* glow = cairo_pattern_create_radial(width / 2, horizon, 0, width / 2, horizon, 0.45 * width);
        addStop(glow, 0, "#FFB86B", CinemaHorizonGeometry::glowOpacity(sun));
        addStop(glow, 1, "#FFB86B", 0);
        cairo_rectangle(painter, 0, 0, width, height);
        fillWith(painter, glow);
        cairo_destroy(painter);
        cairo_save(cr);
        cairo_scale(cr, reduction, reduction);
        cairo_set_source_surface(cr, small, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        // Repeats the border pixels outward, so smoothing at the picture's edges does not mix in
        // transparency.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        // Fills the whole clip, including the part under the horizon, which the sea covers later.
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(small);
    }

    // The sun and its orange halo, cut at the horizon line.
    {
        const double centerY = geometry.sunCenterY(sun);
        const double reach = r + 0.6 * r;
        // The test uses the halo's reach, not the disc's: at sun 0 the disc's top is 0.1 r below
        // the line, yet the halo still rises 0.5 r above it. A positive radius also keeps r /
        // reach defined.
        if (centerY - reach < horizon && r > 0) {
            cairo_save(cr);
            cairo_rectangle(cr, 0, 0, width, horizon);
            cairo_clip(cr);
            cairo_pattern_t* halo = cairo_pattern_create_radial(width / 2, centerY, 0, width / 2, centerY, reach);
            addStop(halo, 0, "#FF9A55", 0.9);
            addStop(halo, 0.55, "#FF9A55", 0.75);
            // This stop sits at 1 / 1.6 = 0.625, exactly the disc's rim, so what shows around the
            // disc fades from 0.35 to nothing.
            addStop(halo, r / reach, "#FF9A55", 0.35);
            addStop(halo, 1, "#FF9A55", 0);
            cairo_arc(cr, width / 2, centerY, reach, 0, 2 * M_PI);
            fillWith(cr, halo);
            // The gradient is anchored to the disc, so its colours travel with the sun.
            cairo_pattern_t* disc = cairo_pattern_create_linear(0, centerY - r, 0, centerY + r);
            addStop(disc, 0, "#FFF1C4");
            addStop(disc, 1, "#FFB45C");
            cairo_arc(cr, width / 2, centerY, r, 0, 2 * M_PI);
            fillWith(cr, disc);
            cairo_restore(cr);
        }
    }

    // The sea, from the horizon line to the bottom.
    cairo_pattern_t* sea = cairo_pattern_create_linear(0, horizon, 0, height);
    addStop(sea, 0, "#E9806A");
    addStop(sea, 0.5, "#6A3474");
    addStop(sea, 1, "#141850");
    // Painted last because its opaque colours hide the lower half of the glow.
    cairo_rectangle(cr, 0, horizon, width, height - horizon);
    fillWith(cr, sea);
    cairo_restore(cr);
}

// Expects the background to be on the context already and adds to it. The order matters: the sweep
// comes last so that it brightens the strokes and the horizon line too.
void CinemaHorizon::drawForeground(cairo_t* cr, double width, double height, double reflectionSun, double shine, double time)
{
    if (width <= 0 || height <= 0)
        return;
    CinemaHorizonGeometry geometry { width, height };
    const double horizon = geometry.horizonY();

    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);

    // The reflections on the water.
    Color reflection = Color::fromHex("#FFD9A0");
    for (const auto& stroke : geometry.reflections(reflectionSun, time)) {
        // At sun 0 every stroke has opacity 0, so the water shows no reflection.
        if (stroke.opacity <= 0 || stroke.length <= 0)
            continue;
        roundedRectangle(cr, stroke.x, stroke.y, stroke.length, stroke.thickness, 2);
        cairo_set_source_rgba(cr, reflection.r, reflection.g, reflection.b, stroke.opacity);
        cairo_fill(cr);
    }

    // The thin bright horizon line.
    cairo_pattern_t* line = cairo_pattern_create_linear(0, 0, width, 0);
    cairo_pattern_add_color_stop_rgba(line, 0, 1, 1, 1, 0);
    cairo_pattern_add_color_stop_rgba(line, 0.5, 1, 1, 1, 0.7);
    cairo_pattern_add_color_stop_rgba(line, 1, 1, 1, 1, 0);
    // Centred on the horizon, 0.75 to either side, which covers the seam between sky and sea.
    cairo_rectangle(cr, 0, horizon - 0.75, width, 1.5);
    fillWith(cr, line);

    // The light sweep: a tilted band whose light adds to the picture.
    if (CinemaHorizonGeometry::hasSweep(shine)) {
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
        // Moving before rotating makes the band tilt about its own middle. With width 800, shine 0
        // puts that middle at -400, shine 0.5 at 400 and shine 1 at 1200, so it enters from the
        // left and leaves on the right.
        cairo_translate(cr, width / 2 + geometry.sweepOffset(shine), height / 2);
        cairo_rotate(cr, CinemaHorizonGeometry::sweepAngle);
        const double band = geometry.sweepWidth();
        cairo_pattern_t* sweep = cairo_pattern_create_linear(-band / 2, 0, band / 2, 0);
        cairo_pattern_add_color_stop_rgba(sweep, 0, 1, 1, 1, 0);
        cairo_pattern_add_color_stop_rgba(sweep, 0.5, 1, 1, 1, 0.35);
        cairo_pattern_add_color_stop_rgba(sweep, 1, 1, 1, 1, 0);
        cairo_rectangle(cr, -band / 2, -height / 2, band, height);
        fillWith(cr, sweep);
        cairo_restore(cr);
    }

    cairo_restore(cr);
}

}
