/*
 * Shows the state of a remote server and passes each change on to it. The constructor reads the
 * stored switch, the pairing state and the device list once; after that the card edits its own
 * copy alongside the server, so a phone that pairs later is not listed until a new card is made.
 * m_devices and m_deviceRows run in parallel: the same index means the same phone in both, and
 * forgetDevice() relies on it. Pointers to optional rows are null whenever the row is not in the
 * card.
 */
#include "settings/RemoteSettingsCard.h"

#include "design/Accessibility.h"
#include "platform/Defaults.h"
#include "platform/LocaleText.h"
#include "platform/Localize.h"
#include "settings/Row.h"
#include "settings/SettingsPanes.h"
#include "tv/ZelthRemoteServer.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <algorithm>

namespace vantrel {

RemoteSettingsCard::RemoteSettingsCard()
    : RemoteSettingsCard(ZelthRemoteServer::shared())
{
}

// The server is kept by reference and must outlive the card. The order of the add() calls is the
// order of the rows.
RemoteSettingsCard::RemoteSettingsCard(ZelthRemoteServer& server)
    : SettingsCard("Télécommande téléphone et tablette", "appletvremote.gen4.fill")
    , m_server(server)
    , m_devices(server.trustedDeviceEntries())
{
    m_switch = Gtk::make_managed<Gtk::Switch>();
    m_switch->add_css_class("vn-settings-switch");
    m_switch->set_valign(Gtk::Align::CENTER);
    m_switch->set_active(m_server.defaults().boolForKey(ZelthRemoteServer::enabledKey));
    // Connected after the stored value is shown: showing it starts nothing.
    m_switch->property_active().signal_changed().connect(sigc::mem_fun(*this, &RemoteSettingsCard::enabledChanged));
    add(*Gtk::make_managed<Row>("Piloter Vantrel Cinéma depuis un téléphone ou une tablette",
        "Vantrel attend l'app Vantrel sur le même Wi-Fi. Au premier contact, un code à 4 chiffres s'affiche ici et sur la télé. "
        "Le système peut demander d'autoriser l'accès au réseau local dans son pare-feu.",
        *m_switch));

    // The one place a person at the computer can lift that closing: phones
    // are told to come here.
    if (m_server.isClosedUntilReopened()) {
        m_reopen = Gtk::make_managed<Gtk::Button>(L("Rouvrir l'appairage"));
        m_reopen->set_valign(Gtk::Align::CENTER);
        m_reopen->signal_clicked().connect(sigc::mem_fun(*this, &RemoteSettingsCard::reopenPairing));
        m_closedRow = Gtk::make_managed<Row>("Appairage fermé",
            "Le relevé des codes erronés a été endommagé ou supprimé : par prudence, aucun nouveau téléphone ne peut s'appairer. "
            "Les appareils reconnus fonctionnent toujours. Pour en appairer un, rouvrez l'appairage.",
            *m_reopen);
        m_closedRow->add_css_class("vn-remote-closed-row");
        add(*m_closedRow);
    }

    if (!m_devices.empty()) {
        m_forget = Gtk::make_managed<Gtk::Button>(L("Tout oublier"));
        m_forget->set_valign(Gtk::Align::CENTER);
        m_forget->signal_clicked().connect(sigc::mem_fun(*this, &RemoteSettingsCard::forgetAll));
        // Row passes its detail through L(), which is meant for the program's own sentences; the
        // same text is therefore set again on the label itself.
        m_devicesRow = Gtk::make_managed<Row>("Appareils reconnus", devicesText(m_devices), *m_forget);
        // The names are the phones' own, shown as they are.
        if (auto* detail = m_devicesRow->detailLabel())
            detail->set_text(devicesText(m_devices));
        add(*m_devicesRow);
        for (const auto& device : m_devices)
            add(makeDeviceRow(device));
    }
}

// Makes the line and records it in m_deviceRows, but leaves adding it to the card to the caller.
// Calls must follow the order of m_devices to keep the two lists parallel.
Row& RemoteSettingsCard::makeDeviceRow(const ZelthRemoteServer::TrustedDevice& device)
{
    auto* forget = Gtk::make_managed<Gtk::Button>(L("Oublier"));
    forget->set_valign(Gtk::Align::CENTER);
    // Several phones may share a name: the button names its own.
    std::string name = formatL("Oublier « %@ »", { device.name });
    setAccessibleName(*forget, name);
    setTooltip(*forget, name);
    // The digest is copied into the handler, because entries of m_devices move or vanish when
    // another phone is forgotten.
    forget->signal_clicked().connect([this, digest = device.digest] { forgetDevice(digest); });
    // The title starts empty because Row would translate it. The detail is passed here so that Row
    // creates its label; without a pairing date it creates none.
    auto* row = Gtk::make_managed<Row>(std::string(), pairedText(device), *forget);
    row->add_css_class("vn-remote-device-row");
    // Set in under "Appareils reconnus", whose phones these are.
    row->set_margin_start(12);
    // The name and the date are shown as they are, not looked up.
    row->titleLabel().set_text(device.name);
    if (auto* detail = row->detailLabel())
        detail->set_text(pairedText(device).value_or(std::string()));
    m_deviceRows.push_back(row);
    return *row;
}

std::optional<std::string> RemoteSettingsCard::pairedText(const ZelthRemoteServer::TrustedDevice& device)
{
    if (!device.pairedAt)
        return std::nullopt;
    return formatL("Associé le %@", { fullDate(*device.pairedAt) });
}

// The index is the present position: once phone 0 is forgotten, 0 means the one that followed it.
// An index past the end gives null.
Gtk::Button* RemoteSettingsCard::forgetButton(size_t index)
{
    if (index >= m_deviceRows.size())
        return nullptr;
    return dynamic_cast<Gtk::Button*>(&m_deviceRows[index]->trailing());
}

std::string RemoteSettingsCard::devicesText(const std::vector<ZelthRemoteServer::TrustedDevice>& devices)
{
    // The separator goes in only once there is text before it: A and B give "A · B", a single name
    // stands alone, and no devices give an empty string.
    std::string text;
    for (const auto& device : devices) {
        if (!text.empty())
            text += " · ";
        text += device.name;
    }
    return text;
}

// Runs on a change of the switch's state, whether from a click or from code calling set_active().
// The saved value is what the next card will show.
void RemoteSettingsCard::enabledChanged()
{
    bool enabled = m_switch->get_active();
    m_server.defaults().setBool(ZelthRemoteServer::enabledKey, enabled);
    if (enabled)
        m_server.start();
    else
        m_server.stop();
}

void RemoteSettingsCard::reopenPairing()
{
    // The server is asked even when no closed row is shown; the test below only protects the
    // removal, for instance on a second call.
    m_server.reopenPairing();
    if (m_closedRow) {
        // The button being clicked goes with its line once its handler is
        // done.
        remove(*m_closedRow);
        m_closedRow = nullptr;
        m_reopen = nullptr;
    }
}

void RemoteSettingsCard::forgetAll()
{
    m_server.forgetAllDevices();
    m_devices.clear();
    removeDeviceRows();
}

// An unknown digest changes nothing and never reaches the server. With phones A, B, C, forgetting
// B finds index 1: the server drops B, both lists lose entry 1, and the summary becomes "A · C".
void RemoteSettingsCard::forgetDevice(const std::string& digest)
{
    auto found = std::find_if(m_devices.begin(), m_devices.end(), [&](const auto& device) { return device.digest == digest; });
    if (found == m_devices.end())
        return;
    m_server.forgetDevice(digest);
    auto index = static_cast<size_t>(found - m_devices.begin());
    m_devices.erase(found);
    // The last phone takes the summary row with it. Past this test phones remain, so m_devicesRow
    // is not null.
    if (m_devices.empty()) {
        removeDeviceRows();
        return;
    }
    // The button being clicked goes with its line once its handler is done.
    remove(*m_deviceRows[index]);
    m_deviceRows.erase(m_deviceRows.begin() + static_cast<std::ptrdiff_t>(index));
    if (auto* detail = m_devicesRow->detailLabel())
        detail->set_text(devicesText(m_devices));
}

// Does nothing when the rows are already gone. m_forget sits inside the summary row, so its
// pointer is cleared with it.
void RemoteSettingsCard::removeDeviceRows()
{
    for (auto* row : m_deviceRows)
        remove(*row);
    m_deviceRows.clear();
    if (m_devicesRow) {
        remove(*m_devicesRow);
        m_devicesRow = nullptr;
        m_forget = nullptr;
    }
}

void installRemoteSettingsCard()
{
    SettingsPanes::tvRemoteCard = [](SettingsPanes::Context&) -> Gtk::Widget* { return Gtk::make_managed<RemoteSettingsCard>(); };
}

}
