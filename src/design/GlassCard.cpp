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

void GlassCard::drawBehind(GtkSnapshot* snapshot, double width, double height)
{
    auto bounds = drawing::rect(0, 0, width, height);
    drawing::fillRounded(snapshot, bounds, m_radius, Color { 1, 1, 1, m_opacity });
    drawing::fillRounded(snapshot, bounds, m_radius, VisualEffectBlur::ultraThinColor(isDark(colorScheme(*this))));
}

void GlassCard::drawInFront(GtkSnapshot* snapshot, double width, double height)
{
    LinearGradient border { { { Color { 1, 1, 1, 0.5 }, 0 }, { Color { 1, 1, 1, 0.08 }, 1 } }, UnitPoint::top(), UnitPoint::bottom() };
    drawing::strokeInsideGradient(snapshot, drawing::rect(0, 0, width, height), m_radius, 0.7, border);
}

}
