// The heading above a group of rows: the localised text in upper case, small
// and widely spaced in the display face, in the secondary colour.
#pragma once

#include <gtkmm/label.h>

#include <string>

namespace vantrel {

class VnSectionTitle : public Gtk::Label {
public:
    static constexpr double fontSize = 9.5;
    static constexpr double tracking = 1.2;

    explicit VnSectionTitle(const std::string& text);

    // The localised text in upper case, accents kept ("réglages" → "RÉGLAGES").
    static std::string displayText(const std::string& text);
};

}
