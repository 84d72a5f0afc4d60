/*
 * Draws a globe of two coloured halves parted by a curved band, at any stage of its assembly. Two
 * animated values, one for assembly and one for the highlight, request a redraw as they change;
 * each snapshot gathers them into a Look and passes it to draw. That lays down the blurred shadow
 * first, then drawBody paints the halves, the highlight and the band over it. All lengths scale
 * with the globe's size.
 */
#include "design/VantrelGlobe.h"

#include "design/CairoDrawing.h"
#include "design/Drawing.h"
#include "design/VnGlobeShapes.h"
#include "design/VnPalette.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel {

namespace {

// Band widths as multiples of r.
constexpr double bandWidth = 0.3497;
// Added to the band's width for the white rim, 0.4729 r in all. The gap is wider still, which
// leaves about 0.05 r clear on each side.
constexpr double rimExtra = 0.1232;
constexpr double gapWidth = 0.5737;

void fillHalf(cairo_t* cr, const VnRect& frame, bool upper, double progress)
{
    if (progress <= 0)
        return;
    double size = frame.width;
    double r = GlobeGeometry::inRect(frame).r;
    cairo_save(cr);
    // The half slides in from above (upper) or below (lower), its clip
    // moving with it.
    double slide = 0.9 * r * (1 - progress);
    cairo_translate(cr, 0, upper ? -slide : slide);
    cairoDrawing::appendPath(cr, VnGlobeHalf { upper }.path(frame));
    cairo_clip(cr);
    // The gradient and paint area of the upper half starts at the globe's top and that of the
    // lower half 0.2 r above the middle, so the two areas overlap and the shape's clip decides the
    // edge.
    double top = upper ? size / 2 - r : size / 2 - 0.2 * r;
    double height = upper ? 1.3 * r : 1.2 * r;
    cairo_rectangle(cr, 0, top, size, height);
    cairo_clip(cr);
    if (upper) {
        cairoDrawing::setLinearSource(cr, VnPalette::coolRamp(), { size / 2, top }, { size / 2, top + height * (1.128 / 1.3) });
    } else {
        cairoDrawing::setLinearSource(cr, VnPalette::warmRamp(), { size / 2, top + height }, { size / 2, top + height * 0.41 });
    }
    // Full opacity comes at progress 0.625, before the half has finished sliding.
    cairo_paint_with_alpha(cr, std::min(1.0, 1.6 * progress));
    cairo_restore(cr);
}

void drawHighlight(cairo_t* cr, const VnRect& frame, double shine)
{
    auto globe = GlobeGeometry::inRect(frame);
    double r = globe.r;
    cairo_save(cr);
    cairoDrawing::appendPath(cr, VnGlobeDisc {}.path(frame));
    cairo_clip(cr);
    // Light adds to what is under it.
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    // The clip is already set, so the disc stays put while the stripe moves: its centre is 1.6 r
    // to the left at shine 0, in the middle at 0.5 and 1.6 r to the right at 1.
    cairo_translate(cr, globe.center.x + (2 * shine - 1) * 1.6 * r, frame.midY());
    cairo_rotate(cr, std::numbers::pi / 10);
    double half = 0.55 * r / 2;
    cairoDrawing::setLinearSource(cr,
        {
            { Color { 1, 1, 1, 0 }, 0 },
            { Color { 1, 1, 1, 0.7 }, 0.5 },
            { Color { 1, 1, 1, 0 }, 1 },
        },
        { -half, 0 }, { half, 0 });
    cairo_rectangle(cr, -half, -frame.height / 2, 2 * half, frame.height);
    cairo_fill(cr);
    cairo_restore(cr);
}

}

VantrelGlobe::VantrelGlobe(Look look)
    : m_look(look)
    , m_assemble(*this, look.assemble)
    , m_shine(*this, look.shine)
{
    add_css_class("vn-vantrel-globe");
    set_can_target(false);
    m_assemble.changed().connect([this] { queue_draw(); });
    m_shine.changed().connect([this] { queue_draw(); });
}

VantrelGlobe::VantrelGlobe(double size, double assemble, double shine, bool reflection, bool shadow, bool rim)
    : VantrelGlobe(Look { size, assemble, shine, reflection, shadow, rim })
{
}

VantrelGlobe::~VantrelGlobe() = default;

VantrelGlobe::Look VantrelGlobe::look() const
{
    // m_look holds the targets once animateTo has run, so the values of the moment replace them in
    // this copy.
    Look look = m_look;
    look.assemble = m_assemble.value();
    look.shine = m_shine.value();
    return look;
}

void VantrelGlobe::animateTo(double assemble, double shine, const AnimationCurve& curve)
{
    m_look.assemble = assemble;
    m_look.shine = shine;
    m_assemble.animateTo(assemble, curve);
    m_shine.animateTo(shine, curve);
}

void VantrelGlobe::drawBody(cairo_t* cr, const Look& look)
{
    double size = look.size;
    // Written as a negation so that NaN is rejected along with zero and negative sizes.
    if (!(size > 0) || !std::isfinite(size))
        return;
    VnRect frame { 0, 0, size, size };
    auto globe = GlobeGeometry::inRect(frame);
    double r = globe.r;
    auto progress = GlobeProgress::forAssemble(look.assemble);

    cairo_save(cr);
    // The halves and the highlight as one group, from which the band's
    // track is cut, so a gap always separates the halves along the whole
    // curve, drawn band or not.
    cairo_push_group(cr);
    fillHalf(cr, frame, true, progress.upper);
    fillHalf(cr, frame, false, progress.lower);
    // A negative shine means no highlight.
    if (look.shine >= 0)
        drawHighlight(cr, frame, look.shine);
    // Erases by the stroke's alpha, whatever its colour. Inside the group this cuts the halves and
    // highlight but not what lies behind the globe.
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    cairoDrawing::strokeRound(cr, VnBandCurve {}.path(frame), gapWidth * r, Color { 0, 0, 0, 1 });
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);

    // Nothing at all until the band starts: a round cap on an empty stroke
    // would still draw a dot.
    if (auto trimmed = bandCurve(globe.center, r).trimmed(0, progress.band)) {
        VnPath band;
        band.moveTo(trimmed->start);
        band.cubicTo(trimmed->control1, trimmed->control2, trimmed->end);
        // Drawn before the coral band, which covers its middle and leaves about 0.06 r of white on
        // each side.
        if (look.rim)
            cairoDrawing::strokeRound(cr, band, (bandWidth + rimExtra) * r, Color { 1, 1, 1, 1 });
        cairoDrawing::strokeRound(cr, band, bandWidth * r, VnPalette::coral());
    }
    cairo_restore(cr);
}

void VantrelGlobe::draw(GtkSnapshot* snapshot, const Look& look)
{
    double size = look.size;
    if (!(size > 0) || !std::isfinite(size))
        return;
    // Extra room on every side, since a cairo node cuts off whatever falls outside its bounds.
    double reach = size * overhang;
    auto progress = GlobeProgress::forAssemble(look.assemble);
    if (look.shadow && progress.lower > 0) {
        auto globe = GlobeGeometry::inRect({ 0, 0, size, size });
        gtk_snapshot_push_blur(snapshot, 0.04 * size);
        auto bounds = drawing::rect(-reach, -reach, size + 2 * reach, size + 2 * reach);
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
        // The shadow darkens as the lower half arrives, up to an opacity of 0.16.
        cairoDrawing::setSourceColor(cr, Color::fromHex(shadowColor), 0.16 * progress.lower);
        cairo_arc(cr, globe.center.x, globe.center.y + 0.025 * size, globe.r, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
        // The context must be finished before the blur it was drawn under is popped.
        cairo_destroy(cr);
        gtk_snapshot_pop(snapshot);
    }
    auto bounds = drawing::rect(-reach, -reach, size + 2 * reach, size + 2 * reach);
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    drawBody(cr, look);
    cairo_destroy(cr);
}

Gtk::SizeRequestMode VantrelGlobe::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void VantrelGlobe::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // Uses the stored size, which animateTo leaves alone, so an animation does not disturb the
    // layout.
    minimum = natural = static_cast<int>(std::ceil(std::max(0.0, m_look.size)));
    minimumBaseline = naturalBaseline = -1;
}

void VantrelGlobe::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    Look current = look();
    // Centred in whatever the layout gives.
    gtk_snapshot_save(snapshot);
    // Negative when the allocation is smaller than the globe, which then overflows evenly on both
    // sides.
    auto origin = GRAPHENE_POINT_INIT(static_cast<float>((get_width() - current.size) / 2), static_cast<float>((get_height() - current.size) / 2));
    gtk_snapshot_translate(snapshot, &origin);
    draw(snapshot, current);
    gtk_snapshot_restore(snapshot);
}

}
