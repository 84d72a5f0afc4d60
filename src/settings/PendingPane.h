// What a pane shows under its header until the part of the program that
// owns it installs its factory: one card saying so plainly. It offers no
// control, so nothing in it pretends to work.
#pragma once

#include "settings/SettingsPane.h"

#include <gtkmm/box.h>

#include <string>

namespace Gtk {
class Label;
}

namespace vantrel {

class PendingPane : public Gtk::Box {
public:
    explicit PendingPane(SettingsPane pane);

    Gtk::Label& messageLabel() { return *m_message; }

    // The French sentence the card shows for `pane`.
    static std::string message(SettingsPane pane);

private:
    Gtk::Label* m_message { nullptr };
};

}
