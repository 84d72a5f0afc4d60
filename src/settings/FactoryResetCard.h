// The general pane's last card, "Réinitialisation": one line whose button
// asks, in a dialog, whether to wipe everything but the saved passwords or
// everything with them, then runs the factory reset (settings/FactoryReset).
// Once a wipe is chosen, a spinner takes the button's place for good: the
// process ends with the reset.
#pragma once

#include "settings/FactoryReset.h"

#include <gtkmm/box.h>

namespace Gtk {
class Button;
class MessageDialog;
class Spinner;
}

namespace vantrel {

class SettingsCard;

class FactoryResetCard : public Gtk::Box {
public:
    // `steps` are the reset's (the program's own unless a test gives others).
    explicit FactoryResetCard(FactoryReset::Steps steps = FactoryReset::standardSteps());
    ~FactoryResetCard() override;

    SettingsCard& card() { return *m_card; }
    // Null once a wipe was chosen.
    Gtk::Button* resetButton() const { return m_button; }
    // Null until a wipe was chosen.
    Gtk::Spinner* spinner() const { return m_spinner; }
    // The confirmation on screen, or null.
    Gtk::MessageDialog* dialog() const { return m_dialog; }
    bool isWorking() const { return m_working; }

    // The dialog's answers, as the dialog reports them.
    enum Answer {
        keepPasswords = 1,
        deletePasswords = 2,
        cancel = 3,
    };

    // The dialog shown when some passwords could not be deleted.
    static void askAboutPasswordsLeft(std::function<void(bool retry)> answer);

private:
    void ask();
    void answered(int response);

    FactoryReset::Steps m_steps;
    SettingsCard* m_card { nullptr };
    Gtk::Box* m_control { nullptr };
    Gtk::Button* m_button { nullptr };
    Gtk::Spinner* m_spinner { nullptr };
    Gtk::MessageDialog* m_dialog { nullptr };
    bool m_working { false };
};

}
