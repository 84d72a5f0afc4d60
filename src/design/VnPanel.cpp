/*
 * Paints the glass in two passes around the content: shadow, white wash and material tint behind
 * it, then a gradient hairline in front. Both passes use the same bounds and corner radius, so
 * their edges coincide.
 */
#include "design/VnPanel.h"

#include "design/ColorScheme.h"
#include "design/Drawing.h"
#include "design/VisualEffectBlur.h"

namespace vantrel {

VnPanel::VnPanel()
{
    add_css_class("vn-panel");
}

void VnPanel::drawBehind(GtkSnapshot* snapshot, double width, double height)
{
    bool dark = isDark(colorScheme(*this));
    auto bounds = drawing::rect(0, 0, width, height);
    // Drawn from the bottom up: the translucent wash and tint must lie over the shadow.
    drawing::shadow(snapshot, bounds, cornerRadius, Color { 0, 0, 0, shadowOpacity(dark) }, 28, 0, 12);
    drawing::fillRounded(snapshot, bounds, cornerRadius, Color { 1, 1, 1, washOpacity(dark) });
    drawing::fillRounded(snapshot, bounds, cornerRadius, VisualEffectBlur::ultraThinColor(dark));
}

void VnPanel::drawInFront(GtkSnapshot* snapshot, double width, double height)
{
    bool dark = isDark(colorScheme(*this));
    // The line fades from 0.18 or 0.6 at the top to 0.05 at the bottom.
    LinearGradient border { { { Color { 1, 1, 1, dark ? 0.18 : 0.6 }, 0 }, { Color { 1, 1, 1, 0.05 }, 1 } }, UnitPoint::top(), UnitPoint::bottom() };
    drawing::strokeInsideGradient(snapshot, drawing::rect(0, 0, width, height), cornerRadius, 0.7, border);
}

}
