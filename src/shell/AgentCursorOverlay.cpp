/*
 * Draws an agent's pointer over a page and keeps its label capsule beside it. Each change of the
 * browser's cursor runs update(), which compares its tab with this overlay's, sets the targets of
 * the animated values and fills the capsule. The values then drive the drawing: a new x or y moves
 * the capsule through placeLabel(), while presence and ripple only ask for a redraw.
 * snapshot_vfunc() paints ring, glow and pointer with Cairo from the current values, then lets
 * Gtk::Fixed draw the capsule on top.
 */
#include "shell/AgentCursorOverlay.h"

#include "agents/views/AgentMascotView.h"
#include "browser/BrowserStore.h"
#include "design/Color.h"
#include "design/Fonts.h"
#include "design/Typography.h"
#include "platform/Localize.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

constexpr Spring glideSpring { 0.55, 0.75 };
constexpr Spring presenceSpring { 0.35, 0.86 };
constexpr double rippleSeconds = 0.6;

void setSource(cairo_t* cr, const Color& color, double opacity = 1)
{
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a * opacity);
}

// Adds the unit outline, stretched to the given frame, to the current path without painting it.
// Callers start a new path first and then stroke or fill.
void tracePointer(cairo_t* cr, double x0, double y0, double w, double h)
{
    for (const auto& step : AgentCursorOverlay::pointerPath()) {
        double x = x0 + step.x * w;
        double y = y0 + step.y * h;
        switch (step.kind) {
        case AgentCursorOverlay::PathStep::Kind::move:
            cairo_move_to(cr, x, y);
            break;
        case AgentCursorOverlay::PathStep::Kind::line:
            cairo_line_to(cr, x, y);
            break;
        case AgentCursorOverlay::PathStep::Kind::quad: {
            // Cairo draws cubics: a quadratic's control point, raised.
            double px = 0;
            double py = 0;
            cairo_get_current_point(cr, &px, &py);
            double cx = x0 + step.cx * w;
            double cy = y0 + step.cy * h;
            // Each cubic control point lies two thirds of the way from an end to the quadratic's
            // control. From (0, 0) to (6, 0) with control (3, 3), they are (2, 2) and (4, 2). The
            // start is Cairo's current point, so a quad must follow another step.
            cairo_curve_to(cr, px + 2.0 / 3 * (cx - px), py + 2.0 / 3 * (cy - py), x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y), x, y);
            break;
        }
        case AgentCursorOverlay::PathStep::Kind::close:
            cairo_close_path(cr);
            break;
        }
    }
}

}

AgentCursorOverlay::AgentCursorOverlay(BrowserStore& browser, Uuid tabID)
    : m_browser(browser)
    , m_tabID(tabID)
{
    add_css_class("vn-agent-cursor");
    set_can_target(false);
    set_can_focus(false);
    set_hexpand(true);
    set_vexpand(true);
    // The capsule: the mascot of the persona who acts in pages, then the
    // label on one line.
    m_capsule = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    m_capsule->add_css_class("vn-agent-label");
    m_capsule->set_can_target(false);
    m_capsule->set_visible(false);
    m_mascot = Gtk::make_managed<AgentMascotView>(AgentKind::brume, AgentActivity::typing, mascotSize);
    m_mascot->set_valign(Gtk::Align::CENTER);
    m_mascot->set_can_target(false);
    m_capsule->append(*m_mascot);
    m_label = Gtk::make_managed<Gtk::Label>();
    applyFont(*m_label, uiFontName(FontWeight::semibold), 11);
    m_label->set_single_line_mode(true);
    m_label->set_valign(Gtk::Align::CENTER);
    m_label->set_can_target(false);
    m_capsule->append(*m_label);
    // The position given here is only a start; placeLabel() places the capsule by its transform.
    put(*m_capsule, 0, 0);

    auto redraw = [this] { queue_draw(); };
    m_x.changed().connect([this] { placeLabel(); });
    m_y.changed().connect([this] { placeLabel(); });
    m_presence.changed().connect(redraw);
    m_ripple.changed().connect(redraw);
    m_connections += m_browser.agentCursor.changed().connect(sigc::mem_fun(*this, &AgentCursorOverlay::update));
    // Picks up a cursor that was set before this overlay existed.
    update();
}

const std::array<AgentCursorOverlay::PathStep, 7>& AgentCursorOverlay::pointerPath()
{
    using Kind = PathStep::Kind;
    // Only quad steps read the last two numbers, and close reads none of its four.
    static const std::array<PathStep, 7> path { {
        { Kind::move, 0.06, 0.04, 0, 0 },
        { Kind::line, 0.95, 0.58, 0, 0 },
        { Kind::quad, 0.88, 0.68, 1.00, 0.66 },
        { Kind::line, 0.52, 0.70, 0, 0 },
        { Kind::line, 0.28, 0.96, 0, 0 },
        { Kind::quad, 0.16, 0.93, 0.20, 1.02 },
        { Kind::close, 0.06, 0.04, 0, 0 },
    } };
    return path;
}

void AgentCursorOverlay::update()
{
    const auto& cursor = m_browser.agentCursor.get();
    bool showing = cursor && cursor->tabID == m_tabID;
    if (!showing) {
        // The fade starts only on the change from shown to hidden, so further updates for other
        // tabs do not restart it. The pointer fades where it stood, while the capsule goes at
        // once.
        if (m_showing)
            m_presence.animateTo(0, presenceSpring);
        m_showing = false;
        m_clicking = false;
        m_capsule->set_visible(false);
        // Out of sight the mascot schedules no frames.
        m_mascot->setActivity(AgentActivity::idle);
        queue_draw();
        return;
    }
    if (!m_showing) {
        // Arriving: the pointer appears at its point rather than gliding in
        // from wherever it last was.
        m_x.setValue(cursor->point.x);
        m_y.setValue(cursor->point.y);
        m_presence.animateTo(1, presenceSpring);
    } else {
        m_x.animateTo(cursor->point.x, glideSpring);
        m_y.animateTo(cursor->point.y, glideSpring);
    }
    m_showing = true;
    bool wasClicking = m_clicking;
    m_clicking = cursor->clicking;
    // Only the start of a click launches the ring; an update that arrives while the click is still
    // held, with a new label for instance, lets it run on.
    if (m_clicking && !wasClicking) {
        m_ripple.setValue(0);
        m_ripple.animateTo(1, TimedCurve { rippleSeconds, CubicBezier::easeOut() });
    }
    m_mascot->setActivity(m_clicking ? AgentActivity::clicking : AgentActivity::typing);
    m_label->set_text(L(cursor->label));
    m_capsule->set_visible(true);
    // Needed even when the point has not moved, because the tilt depends on m_clicking.
    placeLabel();
    queue_draw();
}

void AgentCursorOverlay::placeLabel()
{
    // A target of (100, 50) gives a pointer frame at (98, 48) and a capsule at (116, 70).
    auto origin = pointerOrigin(shownPoint());
    double x = origin.x + labelOffset.x;
    double y = origin.y + labelOffset.y;
    // A click tilts the capsule by −3° about its top-leading corner.
    graphene_point_t corner = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    // Translating first puts the origin on the corner, so the rotation turns about it. Each gsk
    // call consumes the transform it is given, and the fixed container takes its own reference,
    // hence the single unref at the end.
    GskTransform* transform = gsk_transform_translate(nullptr, &corner);
    if (m_clicking)
        transform = gsk_transform_rotate(transform, -3);
    gtk_fixed_set_child_transform(gobj(), GTK_WIDGET(m_capsule->gobj()), transform);
    gsk_transform_unref(transform);
    queue_draw();
}

void AgentCursorOverlay::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    double presence = std::clamp(m_presence.value(), 0.0, 1.0);
    // Leaves before anything is pushed, so the push and pop below stay paired.
    if (presence <= 0)
        return;
    auto* s = snapshot->gobj();
    auto point = shownPoint();
    auto origin = pointerOrigin(point);
    // The pointer grows from 60 % to full size as it appears: a presence of 0.5 draws it at 0.8.
    double scale = 0.6 + 0.4 * presence;
    gtk_snapshot_push_opacity(s, presence);
    gtk_snapshot_save(s);
    // Moving to the frame's centre, scaling and moving back makes the pointer grow about its own
    // middle instead of the overlay's corner.
    graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(origin.x + pointerWidth / 2), static_cast<float>(origin.y + pointerHeight / 2));
    gtk_snapshot_translate(s, &centre);
    gtk_snapshot_scale(s, static_cast<float>(scale), static_cast<float>(scale));
    graphene_point_t back = GRAPHENE_POINT_INIT(-centre.x, -centre.y);
    gtk_snapshot_translate(s, &back);

    double width = std::max(1, get_width());
    double height = std::max(1, get_height());
    // The 50 extra units on each side leave room for a ring around a point at the very edge, whose
    // radius ends at 35.2.
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(-50, -50, static_cast<float>(width + 100), static_cast<float>(height + 100));
    cairo_t* cr = gtk_snapshot_append_cairo(s, &bounds);
    if (m_clicking) {
        double ripple = m_ripple.value();
        // The radius runs from 6.6 to 35.2 as the ripple goes from 0 to 1, while the ring fades
        // out.
        double radius = rippleSize / 2 * (0.3 + 1.3 * ripple);
        cairo_new_path(cr);
        cairo_arc(cr, point.x, point.y, radius, 0, 2 * M_PI);
        setSource(cr, Color::fromHex("#A78BFA"), std::clamp(1 - ripple, 0.0, 1.0));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
    // A click shrinks the pointer to about 18 × 21 from its top-left corner, so the tip stays
    // close to the target.
    double pointerScale = m_clicking ? 0.82 : 1.0;
    double w = pointerWidth * pointerScale;
    double h = pointerHeight * pointerScale;
    Color coral = Color::fromHex("#EB6371");
    // The glow: the outline widened and faded, under the pointer.
    cairo_new_path(cr);
    tracePointer(cr, origin.x, origin.y + 2, w, h);
    setSource(cr, coral, 0.25);
    cairo_set_line_width(cr, 5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_new_path(cr);
    tracePointer(cr, origin.x, origin.y, w, h);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(origin.x, origin.y, origin.x + w, origin.y + h);
    Color start = Color::fromHex("#D9C9FF");
    cairo_pattern_add_color_stop_rgb(gradient, 0, start.r, start.g, start.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, coral.r, coral.g, coral.b);
    cairo_set_source(cr, gradient);
    // Keeps the path for the white outline stroked below.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(gradient);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // The glow left round joins set on this context, so they are put back to sharp corners.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
    cairo_destroy(cr);
    // Ends the scaling before the capsule is drawn: it shares the pointer's fade, which lasts
    // until the pop, but not its growth.
    gtk_snapshot_restore(s);

    // The label capsule over the pointer.
    Gtk::Fixed::snapshot_vfunc(snapshot);
    gtk_snapshot_pop(s);
}

}
