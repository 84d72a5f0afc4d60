/*
 * Stacks an icon, a value and a caption in a vertical box, all built once in the constructor.
 */
#include "sidebar/StatTile.h"

#include "design/Accessibility.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "sidebar/SidebarWidgets.h"

namespace vantrel {

StatTile::StatTile(const std::string& value, const std::string& label, const std::string& icon, const std::string& tint)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 4)
{
    add_css_class("vn-stat-tile");
    // The tint becomes part of a class name: "green" gives "vn-tint-green".
    add_css_class("vn-tint-" + tint);
    set_hexpand(true);
    auto* symbol = Gtk::make_managed<SymbolImage>(icon, 12, FontWeight::semibold);
    symbol->set_halign(Gtk::Align::START);
    symbol->add_css_class("vn-tinted");
    append(*symbol);
    append(*makeLabel(value, displayFontName(FontWeight::semibold), 24));
    append(*makeLabel(L(label), uiFontName(FontWeight::regular), 11, "vn-secondary"));
    // Names the whole tile with number and caption together, so they are announced as one phrase.
    setAccessibleName(*this, value + " " + L(label));
}

}
