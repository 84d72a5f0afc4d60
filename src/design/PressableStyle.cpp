/*
 * Gives a button a face carrying the shared press scale and spring, installed through ButtonFace.
 */
#include "design/PressableStyle.h"

namespace vantrel {

ButtonFace* PressableStyle::apply(Gtk::Button& button)
{
    auto* face = Gtk::make_managed<ButtonFace>(ButtonFace::Feedback { pressedScale, spring });
    face->add_css_class("vn-pressable");
    return ButtonFace::install(button, face);
}

}
