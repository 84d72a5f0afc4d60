// A one-line text field that screen readers hear. The toolkit's bare text
// widget is left out of the accessibility tree (it is meant to sit inside an
// entry, which speaks for it): its focus raises no event and what is typed
// is never read back. This field is that text widget inside an entry drawn
// as nothing of its own: on the bus as a text field with its name, focused
// when it takes the keyboard, its text readable and editable over AT-SPI.
// Every field the program draws itself is one of these.
#pragma once

#include <gtkmm/entry.h>
#include <gtkmm/text.h>

#include <string>

namespace vantrel {

class VnTextField : public Gtk::Entry {
public:
    // `name` (already localised) is what a screen reader says of the field;
    // it can be changed later with setAccessibleName.
    explicit VnTextField(const std::string& name = {});

    // The text widget inside: it takes the keyboard, and carries the look
    // (the style classes of each field are its own).
    Gtk::Text& text() { return *m_text; }
    const Gtk::Text& text() const { return *m_text; }
    // Whether the field has the keyboard.
    bool hasKeyboard() const { return m_text->has_focus(); }

private:
    Gtk::Text* m_text { nullptr };
};

}
