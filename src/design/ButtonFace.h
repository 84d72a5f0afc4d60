// The visible face of a styled button: it wraps the button's content, follows
// the button's pressed state and scales (and, per style, redraws) its whole
// face about the centre. PressableStyle, VnPrimaryButtonStyle and
// VnQuietButtonStyle each install one on a button.
#pragma once

#include "design/AnimatedValue.h"
#include "design/DecoratedBin.h"

#include <gtkmm/button.h>

namespace vantrel {

class ButtonFace : public DecoratedBin {
public:
    struct Feedback {
        double pressedScale = 1;
        // How the face moves between rest and pressed.
        AnimationCurve curve = Immediate {};
    };

    explicit ButtonFace(Feedback feedback);

    bool isPressed() const { return m_pressed; }
    void setPressed(bool pressed);
    // 0 at rest, 1 pressed (beyond either while a spring overshoots).
    double pressedAmount() const { return m_pressedAmount.value(); }

    // Moves `button`'s content into `face`, makes `face` the button's child
    // and keeps it informed of the pressed state. Call it after the button's
    // content is set.
    static ButtonFace* install(Gtk::Button& button, ButtonFace* face);

private:
    void update();

    Feedback m_feedback;
    bool m_pressed = false;
    AnimatedValue m_pressedAmount { *this, 0 };
};

}
