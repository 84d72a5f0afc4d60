/*
 * Turns the design system's colours, unit points and gradients into GDK, GSK and cairo values and
 * appends them to a snapshot. Later calls paint over earlier ones, so the stacking is up to the
 * caller. Corner radii are limited to what the bounds can hold, and several helpers return early
 * when nothing would show. Each push or cairo context opened here is closed in the same function,
 * so the snapshot's state is unchanged on return.
 */
#include "design/Drawing.h"

#include <algorithm>
#include <vector>

namespace vantrel::drawing {

namespace {

// GSK wants offsets between 0 and 1 in ascending order: locations are clamped here, but the order
// is the caller's to keep.
std::vector<GskColorStop> colorStops(const LinearGradient& gradient)
{
    std::vector<GskColorStop> stops;
    for (const auto& stop : gradient.stops)
        stops.push_back({ static_cast<float>(std::clamp(stop.location, 0.0, 1.0)), rgba(stop.color) });
    // GSK needs at least two stops, so a single one is repeated at the end and gives a flat
    // colour.
    if (stops.size() == 1)
        stops.push_back({ 1, stops.front().color });
    return stops;
}

// Unit coordinates are relative to the bounds: x 0.5 in bounds starting at 10 and 200 wide gives
// 110.
graphene_point_t pointIn(const graphene_rect_t& bounds, UnitPoint point)
{
    return GRAPHENE_POINT_INIT(static_cast<float>(bounds.origin.x + point.x * bounds.size.width),
        static_cast<float>(bounds.origin.y + point.y * bounds.size.height));
}

// At most half the shorter side, and never negative: radius 20 in a 100 × 26 frame becomes 13, a
// capsule.
double clampedRadius(const graphene_rect_t& bounds, double radius)
{
    return std::max(0.0, std::min({ radius, bounds.size.width / 2.0, bounds.size.height / 2.0 }));
}

void roundedPath(cairo_t* cr, double x, double y, double width, double height, double radius)
{
    radius = std::max(0.0, std::min({ radius, width / 2, height / 2 }));
    // Without a new sub-path, cairo would draw a line from the previous shape to the first arc.
    // The lines between the four arcs, by contrast, are the ones cairo adds itself.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -G_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, G_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, G_PI / 2, G_PI);
    cairo_arc(cr, x + radius, y + radius, radius, G_PI, 3 * G_PI / 2);
    cairo_close_path(cr);
}

}

GdkRGBA rgba(const Color& color)
{
    // Only alpha is clamped; red, green and blue pass through as they are.
    return GdkRGBA { static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b),
        static_cast<float>(std::clamp(color.a, 0.0, 1.0)) };
}

graphene_rect_t rect(double x, double y, double width, double height)
{
    return GRAPHENE_RECT_INIT(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height));
}

GskRoundedRect roundedRect(const graphene_rect_t& bounds, double radius)
{
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &bounds, static_cast<float>(clampedRadius(bounds, radius)));
    return rounded;
}

Color foreground(GtkWidget* widget)
{
    GdkRGBA color;
    // GTK has deprecated the style context, so the compiler's warnings are silenced around this
    // call.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_color(gtk_widget_get_style_context(widget), &color);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return Color { color.red, color.green, color.blue, color.alpha };
}

void fillRounded(GtkSnapshot* snapshot, const graphene_rect_t& bounds, double radius, const Color& color)
{
    if (color.a <= 0)
        return;
    auto rounded = roundedRect(bounds, radius);
    GdkRGBA fill = rgba(color);
    // A colour node is a plain rectangle; the clip is what rounds it.
    gtk_snapshot_push_rounded_clip(snapshot, &rounded);
    gtk_snapshot_append_color(snapshot, &fill, &bounds);
    gtk_snapshot_pop(snapshot);
}

void fillRoundedGradient(GtkSnapshot* snapshot, const graphene_rect_t& bounds, double radius, const LinearGradient& gradient)
{
    auto rounded = roundedRect(bounds, radius);
    gtk_snapshot_push_rounded_clip(snapshot, &rounded);
    linearGradient(snapshot, bounds, gradient);
    gtk_snapshot_pop(snapshot);
}

void strokeInside(GtkSnapshot* snapshot, const graphene_rect_t& bounds, double radius, double width, const Color& color)
{
    if (color.a <= 0 || width <= 0)
        return;
    // A border node grows inwards from this outline, so the stroke stays within the bounds.
    auto rounded = roundedRect(bounds, radius);
    float widths[4];
    std::fill(std::begin(widths), std::end(widths), static_cast<float>(width));
    GdkRGBA colors[4];
    std::fill(std::begin(colors), std::end(colors), rgba(color));
    gtk_snapshot_append_border(snapshot, &rounded, widths, colors);
}

void strokeInsideGradient(GtkSnapshot* snapshot, const graphene_rect_t& bounds, double radius, double width, const LinearGradient& gradient)
{
    if (width <= 0 || bounds.size.width <= 0 || bounds.size.height <= 0)
        return;
    // Borders with a gradient have no GSK node: the ring between the outer
    // and the inset shape is filled with a cairo gradient.
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    double x = bounds.origin.x;
    double y = bounds.origin.y;
    double w = bounds.size.width;
    double h = bounds.size.height;
    double r = clampedRadius(bounds, radius);
    roundedPath(cr, x, y, w, h, r);
    // The radius shrinks with the inset to keep the ring evenly thick round the corners: 100 × 40
    // with radius 10 and width 2 has an inner shape of 96 × 36 with radius 8.
    roundedPath(cr, x + width, y + width, w - 2 * width, h - 2 * width, std::max(0.0, r - width));
    // Both shapes run in the same direction, so the default winding rule would fill the middle
    // too; even-odd leaves only the ring.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // The gradient spans the whole bounds, as in linearGradient(), and not just the ring.
    cairo_pattern_t* pattern = cairo_pattern_create_linear(x + gradient.start.x * w, y + gradient.start.y * h, x + gradient.end.x * w,
        y + gradient.end.y * h);
    for (const auto& stop : gradient.stops)
        cairo_pattern_add_color_stop_rgba(pattern, stop.location, stop.color.r, stop.color.g, stop.color.b, stop.color.a);
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    // The context holds its own reference to the pattern, so this one can be dropped before the
    // context, which the caller of gtk_snapshot_append_cairo must destroy.
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
}

void shadow(GtkSnapshot* snapshot, const graphene_rect_t& bounds, double cornerRadius, const Color& color, double blurRadius, double offsetX,
    double offsetY)
{
    if (color.a <= 0)
        return;
    // An outset shadow is not painted inside the outline, so it does not darken a translucent fill
    // drawn over it.
    auto rounded = roundedRect(bounds, cornerRadius);
    GdkRGBA shade = rgba(color);
    // A CSS blur radius is twice the deviation the shadow's radius stands
    // for.
    gtk_snapshot_append_outset_shadow(snapshot, &rounded, &shade, static_cast<float>(offsetX), static_cast<float>(offsetY), 0,
        static_cast<float>(std::max(0.0, blurRadius * 2)));
}

void linearGradient(GtkSnapshot* snapshot, const graphene_rect_t& bounds, const LinearGradient& gradient)
{
    auto stops = colorStops(gradient);
    // No stops means nothing is drawn.
    if (stops.empty())
        return;
    auto start = pointIn(bounds, gradient.start);
    auto end = pointIn(bounds, gradient.end);
    gtk_snapshot_append_linear_gradient(snapshot, &bounds, &start, &end, stops.data(), stops.size());
}

// The centre is in unit coordinates but `endRadius` is a length in the snapshot's own units. The
// same radius serves both directions, so the gradient is a circle even in oblong bounds, and `to`
// fills whatever lies beyond it.
void radialGradient(GtkSnapshot* snapshot, const graphene_rect_t& bounds, UnitPoint center, double endRadius, const Color& from,
    const Color& to)
{
    if (endRadius <= 0)
        return;
    GskColorStop stops[2] = { { 0, rgba(from) }, { 1, rgba(to) } };
    auto point = pointIn(bounds, center);
    gtk_snapshot_append_radial_gradient(snapshot, &bounds, &point, static_cast<float>(endRadius), static_cast<float>(endRadius), 0, 1,
        stops, 2);
}

}
