#include "tv/TVFocusShine.h"

#include "design/Drawing.h"
#include "storage/SettingsStore.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

TVFocusShine::TVFocusShine(SettingsStore& settings, bool focused, double radius)
    : m_settings(settings)
    , m_focused(focused)
    , m_radius(radius)
    , m_position(*this, restingPosition)
{
    // The shine of the focused tile: the focus itself is what is heard.
    property_accessible_role() = Gtk::Accessible::Role::NONE;
    set_can_target(false);
    set_can_focus(false);
    m_position.changed().connect([this] { queue_draw(); });
}

TVFocusShine::~TVFocusShine()
{
    if (m_band)
        cairo_surface_destroy(m_band);
}

void TVFocusShine::setFocused(bool focused)
{
    bool gained = focused && !m_focused;
    m_focused = focused;
    // Losing the focus changes nothing: a running sweep ends by itself.
    if (!gained || m_settings.reduceMotion.get())
        return;
    ++m_sweeps;
    m_position.setValue(restingPosition);
    m_position.animateTo(finalPosition, TimedCurve { sweepDuration, CubicBezier::easeInOut() });
}

void TVFocusShine::setRadius(double radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    queue_draw();
}

void TVFocusShine::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

// The band's light across its width: clear, brightest in the middle, clear,
// one row of pixels stretched to the tile's height. Each pixel is pure
// light, with its colour and no coverage (alpha 0): composited as
// premultiplied colour it adds to whatever lies below.
cairo_surface_t* TVFocusShine::band(int pixels, int scale)
{
    if (m_band && m_bandPixels == pixels)
        return m_band;
    if (m_band)
        cairo_surface_destroy(m_band);
    m_bandPixels = pixels;
    m_band = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, 1);
    cairo_surface_flush(m_band);
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(m_band));
    for (int x = 0; x < pixels; ++x) {
        double across = (x + 0.5) / pixels;
        double light = peakOpacity * (1 - std::abs(2 * across - 1));
        auto level = static_cast<uint32_t>(std::lround(std::clamp(light, 0.0, 1.0) * 255));
        row[x] = (level << 16) | (level << 8) | level;
    }
    cairo_surface_mark_dirty(m_band);
    cairo_surface_set_device_scale(m_band, scale, scale);
    return m_band;
}

void TVFocusShine::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    double width = get_width();
    double height = get_height();
    double x = m_position.value();
    if (width <= 0 || height <= 0 || x <= restingPosition || x >= finalPosition)
        return;
    GtkSnapshot* snapshot = snapshotRef->gobj();
    auto bounds = drawing::rect(0, 0, width, height);
    auto clip = drawing::roundedRect(bounds, m_radius);
    gtk_snapshot_push_rounded_clip(snapshot, &clip);
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    int scale = std::max(1, get_scale_factor());
    double bandPoints = bandWidth * width;
    cairo_surface_t* light = band(std::max(2, static_cast<int>(std::lround(bandPoints * scale))), scale);
    cairo_translate(cr, width / 2 + x * width, height / 2);
    cairo_rotate(cr, tilt);
    cairo_translate(cr, -bandPoints / 2, -height / 2);
    cairo_scale(cr, bandPoints * scale / m_bandPixels, height * scale);
    cairo_set_source_surface(cr, light, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_rectangle(cr, 0, 0, static_cast<double>(m_bandPixels) / scale, 1.0 / scale);
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    cairo_fill(cr);
    cairo_destroy(cr);
    gtk_snapshot_pop(snapshot);
}

}
