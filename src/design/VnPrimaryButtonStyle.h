// The main action of a screen: white semibold text on a capsule in the
// user's accent gradient, with a coral glow that tightens while pressed.
#pragma once

#include "design/ButtonFace.h"
#include "design/Spring.h"

#include <gtkmm/button.h>

namespace vantrel {

struct VnPrimaryButtonStyle {
    static constexpr Spring spring { 0.25, 0.6 };
    static constexpr double pressedScale = 0.96;

    static double height(bool small) { return small ? 26 : 34; }
    static double horizontalPadding(bool small) { return small ? 12 : 18; }
    static double fontSize(bool small) { return small ? 12 : 13.5; }
    // The glow: blur radius and downward offset, at rest and pressed.
    static double shadowRadius(bool pressed) { return pressed ? 2 : 8; }
    static double shadowOffsetY(bool pressed) { return pressed ? 1 : 4; }

    static ButtonFace* apply(Gtk::Button& button, bool small = false);
};

}
