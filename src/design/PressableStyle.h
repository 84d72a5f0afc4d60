// The press feedback every plain button of the program uses: its content
// shrinks to 84 % while pressed and springs back with a slight overshoot.
#pragma once

#include "design/ButtonFace.h"
#include "design/Spring.h"

#include <gtkmm/button.h>

namespace vantrel {

struct PressableStyle {
    static constexpr double pressedScale = 0.84;
    static constexpr Spring spring { 0.28, 0.48 };

    // Styles `button` (after its content is set); returns its face.
    static ButtonFace* apply(Gtk::Button& button);
};

}
