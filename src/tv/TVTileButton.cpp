/*
 * Puts an item tile into a frameless button and passes focus and width on to it. The tile is
 * managed, so the button owns it.
 */
#include "tv/TVTileButton.h"

namespace vantrel {

TVTileButton::TVTileButton(const TVTileContext& context, const TVItem& item, bool focused, double width)
{
    add_css_class("tv-tile");
    set_has_frame(false);
    set_overflow(Gtk::Overflow::VISIBLE);
    set_hexpand(false);
    set_valign(Gtk::Align::CENTER);
    m_tile = Gtk::make_managed<TVItemTile>(context, item, focused, width);
    set_child(*m_tile);
}

void TVTileButton::setFocused(bool focused)
{
    m_tile->setFocused(focused);
}

}
