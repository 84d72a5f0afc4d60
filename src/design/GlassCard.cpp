/*
 * Paints a rounded glass card in two passes: translucent fills behind the content, then a thin
 * border over it. The dark or light colours are chosen from the widget's scheme during the draw,
 * so the setters just store a value and queue a redraw.
 */
#include "design/GlassCard.h"

#include "design/ColorScheme.h"
#include "design/Drawing.h"
#include "design/VisualEffectBlur.h"

namespace vantrel {

GlassCard::GlassCard(double radius, double opacity)
    : m_radius(radius)
    , m_opacity(opacity)
{
    add_css_class("vn-glass-card");
}

void GlassCard::setRadius(double radius)
{
    m_radius = radius;
    queue_draw();
}

void GlassCard::setOpacity(double opacity)
{
    m_opacity = opacity;
    queue_draw();
}

void GlassCard::setFloating(bool floating)
{
    if (floating == m_floating)
        return;
    m_floating = floating;
    queue_draw();
}

Color GlassCard::frostColor(bool dark)
{
    return dark ? rgb255(28, 28, 32, 0.84) : rgb255(250, 250, 252, 0.64);
}

Color GlassCard::denseColor(bool dark)
{
    return dark ? rgb255(28, 28, 32, 0.93) : rgb255(250, 250, 252, 0.93);
}

void GlassCard::drawBehind(GtkSnapshot* snapshot, double width, double height)
{
    auto bounds = drawing::rect(0, 0, width, height);
    bool dark = isDark(colorScheme(*this));
    if (m_floating) {
        // What the backdrop reports picks the final fill: the frost when it blurred, else the
        // denser tint, whose alpha of 0.93 in both schemes hides more of what lies behind.
        bool blurred = m_backdrop.draw(snapshot, bounds, m_radius, frostColor(dark));
        // In the dark scheme the wash keeps a quarter of its strength: an opacity of 0.4 is drawn
        // at 0.1.
        drawing::fillRounded(snapshot, bounds, m_radius, Color { 1, 1, 1, m_opacity * (dark ? 0.25 : 1) });
        drawing::fillRounded(snapshot, bounds, m_radius, blurred ? frostColor(dark) : denseColor(dark));
        return;
    }
    drawing::fillRounded(snapshot, bounds, m_radius, Color { 1, 1, 1, m_opacity });
    drawing::fillRounded(snapshot, bounds, m_radius, VisualEffectBlur::ultraThinColor(dark));
}

void GlassCard::drawInFront(GtkSnapshot* snapshot, double width, double height)
{
    LinearGradient border { { { Color { 1, 1, 1, 0.5 }, 0 }, { Color { 1, 1, 1, 0.08 }, 1 } }, UnitPoint::top(), UnitPoint::bottom() };
    drawing::strokeInsideGradient(snapshot, drawing::rect(0, 0, width, height), m_radius, 0.7, border);
}

}
