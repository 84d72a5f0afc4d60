// The secondary actions of a screen: medium text in the surrounding colour on
// a faint capsule that darkens and shrinks a little, at once, while pressed.
#pragma once

#include "design/ButtonFace.h"

#include <gtkmm/button.h>

namespace vantrel {

struct VnQuietButtonStyle {
    static constexpr double height = 28;
    static constexpr double horizontalPadding = 12;
    static constexpr double fontSize = 12.5;
    static constexpr double pressedScale = 0.97;

    static double fillOpacity(bool pressed) { return pressed ? 0.12 : 0.07; }

    static ButtonFace* apply(Gtk::Button& button);
};

}
