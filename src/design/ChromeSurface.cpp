/*
 * Draws a white fill, a white border and a black shadow whose opacities depend on a level and on
 * the dark or light scheme. setLevel() notes the level it leaves and runs a progress value from 0
 * to 1; each change of that value queues a redraw, and drawing mixes the styles of the two levels
 * by it. The scheme is looked up at each draw, so no style is stored.
 */
#include "design/ChromeSurface.h"

#include "design/ColorScheme.h"
#include "design/Drawing.h"

namespace vantrel {

ChromeSurfaceStyle ChromeSurfaceStyle::of(ChromeLevel level, bool dark)
{
    switch (level) {
    case ChromeLevel::none:
        return { 0, 0, 0 };
    case ChromeLevel::hover:
        return dark ? ChromeSurfaceStyle { 0.07, 0, 0 } : ChromeSurfaceStyle { 0.22, 0, 0 };
    case ChromeLevel::field:
        return dark ? ChromeSurfaceStyle { 0.08, 0.08, 0 } : ChromeSurfaceStyle { 0.30, 0.35, 0 };
    case ChromeLevel::selected:
        return dark ? ChromeSurfaceStyle { 0.16, 0.12, 0.25 } : ChromeSurfaceStyle { 0.78, 0.60, 0.08 };
    }
    // Reached only with a value outside the enumeration; the style is then all zeros.
    return {};
}

// Halfway from none to selected in the light scheme gives fill 0.39, border 0.30 and shadow 0.04.
// `t` is not clamped, so a curve that passes 1 carries the opacities past their target.
ChromeSurfaceStyle ChromeSurfaceStyle::mixed(const ChromeSurfaceStyle& other, double t) const
{
    return { fill + (other.fill - fill) * t, border + (other.border - border) * t, shadow + (other.shadow - shadow) * t };
}

ChromeSurface::ChromeSurface(ChromeLevel level, double radius)
    : m_level(level)
    , m_previousLevel(level)
    , m_radius(radius)
{
    add_css_class("vn-chrome-surface");
    m_progress.changed().connect([this] { queue_draw(); });
}

void ChromeSurface::setLevel(ChromeLevel level, const AnimationCurve& curve)
{
    if (level == m_level)
        return;
    // Restart from what is drawn now so an interrupted change does not jump.
    m_previousLevel = m_level;
    m_level = level;
    // A finished change leaves the progress at 1, so it must return to 0 for the animation to have
    // a way to go.
    m_progress.setValue(0);
    m_progress.animateTo(1, curve);
    queue_draw();
}

void ChromeSurface::setRadius(double radius)
{
    m_radius = radius;
    queue_draw();
}

ChromeSurfaceStyle ChromeSurface::currentStyle() const
{
    bool dark = isDark(colorScheme(*this));
    auto from = ChromeSurfaceStyle::of(m_previousLevel, dark);
    auto to = ChromeSurfaceStyle::of(m_level, dark);
    return from.mixed(to, m_progress.value());
}

void ChromeSurface::drawBehind(GtkSnapshot* snapshot, double width, double height)
{
    auto style = currentStyle();
    auto bounds = drawing::rect(0, 0, width, height);
    // The order is the stacking: shadow, fill, then border on top. Parts with zero opacity are
    // skipped by the drawing helpers, so a surface resting at none adds nothing.
    drawing::shadow(snapshot, bounds, m_radius, Color { 0, 0, 0, style.shadow }, 3, 0, 1);
    drawing::fillRounded(snapshot, bounds, m_radius, Color { 1, 1, 1, style.fill });
    drawing::strokeInside(snapshot, bounds, m_radius, 0.6, Color { 1, 1, 1, style.border });
}

}
