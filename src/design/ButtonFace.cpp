#include "design/ButtonFace.h"

#include <gtkmm/label.h>
#include <sigc++/adaptors/track_obj.h>

namespace vantrel {

ButtonFace::ButtonFace(Feedback feedback)
    : m_feedback(std::move(feedback))
{
    add_css_class("vn-button-face");
    m_pressedAmount.changed().connect([this] { update(); });
}

void ButtonFace::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    m_pressedAmount.animateTo(pressed ? 1 : 0, m_feedback.curve);
    update();
}

void ButtonFace::update()
{
    setContentScale(1 + (m_feedback.pressedScale - 1) * m_pressedAmount.value());
    queue_draw();
}

ButtonFace* ButtonFace::install(Gtk::Button& button, ButtonFace* face)
{
    Gtk::Widget* content = button.get_child();
    if (content) {
        // The button lets go of its content; the face takes it over.
        g_object_ref(content->gobj());
        button.unset_child();
        face->setChild(content);
        g_object_unref(content->gobj());
    }
    button.set_child(*face);
    button.add_css_class("vn-button");
    // The face can die before the button (replaced, or torn down first while
    // the button still changes state): the connection ends with it.
    button.signal_state_flags_changed().connect(sigc::track_object(
        [&button, face](Gtk::StateFlags) {
            face->setPressed((button.get_state_flags() & Gtk::StateFlags::ACTIVE) == Gtk::StateFlags::ACTIVE);
        },
        *face));
    return face;
}

}
