// The wizard's first step: a large centred field for the first name and,
// under it, a small preview of the browser that greets the typed name
// ("Bonjour, Élodie" or "Bonsoir" by the hour). The field writes the
// wizard's name as it is typed; Return in it is the wizard's primary action.
// It takes the keyboard focus when the model asks for it.
#pragma once

#include "platform/Connections.h"

#include <gtkmm/box.h>

namespace Gtk {
class Entry;
class Label;
}

namespace vantrel {

class WelcomeSetupModel;

class NameStep : public Gtk::Box {
public:
    static constexpr int fieldWidth = 360;
    static constexpr int fieldHeight = 64;

    explicit NameStep(WelcomeSetupModel& model);

    Gtk::Entry& field() { return *m_field; }
    bool fieldHasFocus() const;
    Gtk::Label& greetingLabel() { return *m_greeting; }
    // Reads the greeting again (the hour may have turned).
    void refreshGreeting();

private:
    WelcomeSetupModel& m_model;
    Gtk::Entry* m_field { nullptr };
    Gtk::Label* m_greeting { nullptr };
    Connections m_connections;
};

}
