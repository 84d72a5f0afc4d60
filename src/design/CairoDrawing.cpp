/*
 * Replays a VnPath as cairo calls and sets colours and gradients as cairo sources. appendPath()
 * only adds to the context's current path, so the caller decides whether to fill, stroke or clip;
 * strokeRound() does the whole round itself, from an empty path to the stroke.
 */
#include "design/CairoDrawing.h"

#include <numbers>

namespace vantrel::cairoDrawing {

void appendPath(cairo_t* cr, const VnPath& path)
{
    using Kind = VnPath::Kind;
    for (const auto& element : path.elements) {
        const VnPoint* p = element.points;
        switch (element.kind) {
        case Kind::move:
            cairo_move_to(cr, p[0].x, p[0].y);
            break;
        case Kind::line:
            cairo_line_to(cr, p[0].x, p[0].y);
            break;
        case Kind::quad: {
            // A quadratic as the cubic with the same shape.
            double x0 = 0;
            double y0 = 0;
            if (cairo_has_current_point(cr))
                cairo_get_current_point(cr, &x0, &y0);
            // Each control lies two thirds of the way from an end to the quadratic's control: for
            // x values 0, 3 and 6 the cubic's controls are at 2 and 4.
            cairo_curve_to(cr, x0 + 2.0 / 3.0 * (p[0].x - x0), y0 + 2.0 / 3.0 * (p[0].y - y0), p[1].x + 2.0 / 3.0 * (p[0].x - p[1].x),
                p[1].y + 2.0 / 3.0 * (p[0].y - p[1].y), p[1].x, p[1].y);
            break;
        }
        case Kind::cubic:
            cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            break;
        case Kind::circle:
            // Without a new sub-path cairo would draw a line from the current point to the
            // circle's start.
            cairo_new_sub_path(cr);
            cairo_arc(cr, p[0].x, p[0].y, p[1].x, 0, 2 * std::numbers::pi);
            cairo_close_path(cr);
            break;
        case Kind::ellipse: {
            // A scale of zero would put the cairo context into an error state and stop later
            // drawing.
            if (p[1].x <= 0 || p[1].y <= 0)
                break;
            cairo_new_sub_path(cr);
            cairo_save(cr);
            cairo_translate(cr, p[0].x + p[1].x / 2, p[0].y + p[1].y / 2);
            cairo_scale(cr, p[1].x / 2, p[1].y / 2);
            cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
            // The path survives the restore, while the scale does not, so a later stroke keeps an
            // even width around the ellipse.
            cairo_restore(cr);
            cairo_close_path(cr);
            break;
        }
        case Kind::arc:
            cairo_arc(cr, p[0].x, p[0].y, p[1].x, p[2].x, p[2].y);
            break;
        case Kind::arcNegative:
            // Cairo lowers the end angle by full turns until it lies below the start, so angles
            // straight from atan2 will do.
            cairo_arc_negative(cr, p[0].x, p[0].y, p[1].x, p[2].x, p[2].y);
            break;
        case Kind::close:
            cairo_close_path(cr);
            break;
        }
    }
}

void setSourceColor(cairo_t* cr, const Color& color, double opacity)
{
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a * opacity);
}

void setLinearSource(cairo_t* cr, const std::vector<GradientStop>& stops, VnPoint start, VnPoint end)
{
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    for (const auto& stop : stops)
        cairo_pattern_add_color_stop_rgba(pattern, stop.location, stop.color.r, stop.color.g, stop.color.b, stop.color.a);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    // The context holds its own reference to the pattern; this one releases ours.
    cairo_pattern_destroy(pattern);
}

void strokeRound(cairo_t* cr, const VnPath& path, double width, const Color& color)
{
    cairo_save(cr);
    // cairo_save() does not cover the path, so a path the caller had begun is lost here.
    cairo_new_path(cr);
    appendPath(cr, path);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 10);
    setSourceColor(cr, color);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}
