// One counter of the shield panel: an icon, a big number and its caption on
// a tinted rounded tile that takes its share of the row.
#pragma once

#include <gtkmm/box.h>

#include <string>

namespace vantrel {

class StatTile : public Gtk::Box {
public:
    // `tint` is a colour name of the stylesheet ("green", "orange").
    StatTile(const std::string& value, const std::string& label, const std::string& icon, const std::string& tint);
};

}
