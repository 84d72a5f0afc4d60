// The settings card of the phone remote: a switch that turns the server on
// and off, while pairing is closed after the log of wrong codes was lost a
// line that says so with a button that reopens it, and, while phones are
// trusted, their names with a button that
// forgets them all, then one line per phone (its name and, when known, the
// day it paired) with a button that forgets that phone alone. It holds no
// protocol of its own; the server does.
#pragma once

#include "settings/SettingsCard.h"
#include "tv/ZelthRemoteServer.h"

#include <string>
#include <vector>

namespace Gtk {
class Button;
class Switch;
}

namespace vantrel {

class Row;

class RemoteSettingsCard : public SettingsCard {
public:
    explicit RemoteSettingsCard(ZelthRemoteServer& server);
    RemoteSettingsCard();

    Gtk::Switch& enabledSwitch() { return *m_switch; }
    // The row of trusted phones and its button; null while none is listed.
    Row* devicesRow() { return m_devicesRow; }
    Gtk::Button* forgetButton() { return m_forget; }
    // The phones listed, read once when the card is made.
    const std::vector<ZelthRemoteServer::TrustedDevice>& devices() const { return m_devices; }
    // The line of each listed phone, in the order of devices().
    const std::vector<Row*>& deviceRows() const { return m_deviceRows; }
    // The "Oublier" button of the phone listed at `index`.
    Gtk::Button* forgetButton(size_t index);

    // The text of the devices row: the names joined with " · ".
    static std::string devicesText(const std::vector<ZelthRemoteServer::TrustedDevice>& devices);
    // "Associé le 2 mars 2026", none when the date is unknown.
    static std::optional<std::string> pairedText(const ZelthRemoteServer::TrustedDevice& device);

    // The row that says pairing of new phones is closed after the log of
    // wrong codes was lost, with its reopen button; null while pairing is
    // not closed that way.
    Row* closedRow() { return m_closedRow; }
    Gtk::Button* reopenButton() { return m_reopen; }
    // "Rouvrir l'appairage": the person at the computer opens pairing again.
    void reopenPairing();

    // "Tout oublier": every trusted phone must pair again.
    void forgetAll();
    // Forgets the phone whose token has this digest, and its line.
    void forgetDevice(const std::string& digest);

private:
    void enabledChanged();
    Row& makeDeviceRow(const ZelthRemoteServer::TrustedDevice& device);
    void removeDeviceRows();

    ZelthRemoteServer& m_server;
    Gtk::Switch* m_switch { nullptr };
    Row* m_devicesRow { nullptr };
    Gtk::Button* m_forget { nullptr };
    Row* m_closedRow { nullptr };
    Gtk::Button* m_reopen { nullptr };
    std::vector<ZelthRemoteServer::TrustedDevice> m_devices;
    std::vector<Row*> m_deviceRows;
};

// Gives the settings window's TV pane this card.
void installRemoteSettingsCard();

}
