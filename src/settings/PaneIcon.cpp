/*
 * Builds the badge in two layers: the symbol is the child widget, and drawBehind paints the shadow
 * and the coloured square under it. Radius, symbol and shadow are all fractions of the one size,
 * so the proportions hold at any size.
 */
#include "settings/PaneIcon.h"

#include "design/Drawing.h"
#include "design/SymbolImage.h"

namespace vantrel {

PaneIcon::PaneIcon(SettingsPane pane, double size)
    : m_pane(pane)
    , m_size(size)
{
    add_css_class("vn-pane-icon");
    // Size requests are whole numbers, so this rounds to the nearest: 22.5 asks for 23. Drawing
    // keeps the exact m_size.
    int side = static_cast<int>(size + 0.5);
    set_size_request(side, side);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    m_symbol = Gtk::make_managed<SymbolImage>(std::string(paneSymbol(pane)), symbolSize(size), FontWeight::semibold);
    m_symbol->add_css_class("vn-pane-icon-symbol");
    m_symbol->set_halign(Gtk::Align::CENTER);
    m_symbol->set_valign(Gtk::Align::CENTER);
    setChild(m_symbol);
}

void PaneIcon::drawBehind(GtkSnapshot* snapshot, double width, double height)
{
    PaneColors colors = paneColors(m_pane);
    // Centred in whatever the layout gives, at the badge's own size.
    double x = (width - m_size) / 2;
    // A 54-point badge given 60 by 54 is drawn at x 3, y 0.
    double y = (height - m_size) / 2;
    graphene_rect_t bounds = drawing::rect(x, y, m_size, m_size);
    double radius = cornerRadius(m_size);
    // Painted first, so the square covers the part of the shadow beneath it.
    drawing::shadow(snapshot, bounds, radius, colors.dark.withOpacity(0.30), m_size * 0.08, 0, m_size * 0.04);
    drawing::fillRoundedGradient(snapshot, bounds, radius,
        LinearGradient::evenlySpaced({ colors.light, colors.dark }, UnitPoint::top(), UnitPoint::bottom()));
}

}
