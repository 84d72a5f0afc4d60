// The settings card of the phone remote: a switch that turns the server on
// and off, and, while phones are trusted, their names with a button that
// forgets them all. It holds no protocol of its own; the server does.
#pragma once

#include "settings/SettingsCard.h"

#include <string>
#include <vector>

namespace Gtk {
class Button;
class Switch;
}

namespace vantrel {

class Row;
class ZelthRemoteServer;

class RemoteSettingsCard : public SettingsCard {
public:
    explicit RemoteSettingsCard(ZelthRemoteServer& server);
    RemoteSettingsCard();

    Gtk::Switch& enabledSwitch() { return *m_switch; }
    // The row of trusted phones and its button; null while none is listed.
    Row* devicesRow() { return m_devicesRow; }
    Gtk::Button* forgetButton() { return m_forget; }
    // The phones listed, read once when the card is made.
    const std::vector<std::string>& devices() const { return m_devices; }

    // The text of the devices row: the names joined with " · ".
    static std::string devicesText(const std::vector<std::string>& devices);

    // "Tout oublier": every trusted phone must pair again.
    void forgetAll();

private:
    void enabledChanged();

    ZelthRemoteServer& m_server;
    Gtk::Switch* m_switch { nullptr };
    Row* m_devicesRow { nullptr };
    Gtk::Button* m_forget { nullptr };
    std::vector<std::string> m_devices;
};

// Gives the settings window's TV pane this card.
void installRemoteSettingsCard();

}
