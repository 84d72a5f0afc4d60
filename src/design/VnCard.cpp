/*
 * Draws a rounded fill and a thin border behind the card's content, both tinted from the widget's
 * own foreground colour, so the card follows its text. Hovering changes only the fill's opacity.
 */
#include "design/VnCard.h"

#include "design/ColorScheme.h"
#include "design/Drawing.h"

namespace vantrel {

VnCard::VnCard(bool hover)
    : m_hover(hover)
{
    add_css_class("vn-card");
}

void VnCard::setHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    queue_draw();
}

double VnCard::fillOpacity(bool hover, bool dark)
{
    if (dark)
        return hover ? 0.09 : 0.05;
    return hover ? 0.06 : 0.035;
}

void VnCard::drawBehind(GtkSnapshot* snapshot, double width, double height)
{
    bool dark = isDark(colorScheme(*this));
    Color primary = drawing::foreground(GTK_WIDGET(gobj()));
    // Drops any alpha of the text colour, so the opacities below start from an opaque one.
    primary.a = 1;
    auto bounds = drawing::rect(0, 0, width, height);
    drawing::fillRounded(snapshot, bounds, cornerRadius, primary.withOpacity(fillOpacity(m_hover, dark)));
    drawing::strokeInside(snapshot, bounds, cornerRadius, 0.6, primary.withOpacity(borderOpacity));
}

}
