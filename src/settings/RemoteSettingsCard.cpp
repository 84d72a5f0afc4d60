#include "settings/RemoteSettingsCard.h"

#include "platform/Defaults.h"
#include "platform/Localize.h"
#include "settings/Row.h"
#include "settings/SettingsPanes.h"
#include "tv/ZelthRemoteServer.h"

#include <gtkmm/button.h>
#include <gtkmm/switch.h>

namespace vantrel {

RemoteSettingsCard::RemoteSettingsCard()
    : RemoteSettingsCard(ZelthRemoteServer::shared())
{
}

RemoteSettingsCard::RemoteSettingsCard(ZelthRemoteServer& server)
    : SettingsCard("Télécommande iPhone et iPad", "appletvremote.gen4.fill")
    , m_server(server)
    , m_devices(server.trustedDevices())
{
    m_switch = Gtk::make_managed<Gtk::Switch>();
    m_switch->add_css_class("vn-settings-switch");
    m_switch->set_valign(Gtk::Align::CENTER);
    m_switch->set_active(m_server.defaults().boolForKey(ZelthRemoteServer::enabledKey));
    // Connected after the stored value is shown: showing it starts nothing.
    m_switch->property_active().signal_changed().connect(sigc::mem_fun(*this, &RemoteSettingsCard::enabledChanged));
    add(*Gtk::make_managed<Row>("Piloter Vantrel Cinéma depuis un iPhone ou un iPad",
        "Vantrel attend l'app Vantrel sur le même Wi-Fi. Au premier contact, un code à 4 chiffres s'affiche ici et sur la télé. "
        "Le système peut demander d'autoriser l'accès au réseau local dans son pare-feu.",
        *m_switch));

    if (!m_devices.empty()) {
        m_forget = Gtk::make_managed<Gtk::Button>(L("Tout oublier"));
        m_forget->set_valign(Gtk::Align::CENTER);
        m_forget->signal_clicked().connect(sigc::mem_fun(*this, &RemoteSettingsCard::forgetAll));
        m_devicesRow = Gtk::make_managed<Row>("Appareils reconnus", devicesText(m_devices), *m_forget);
        // The names are the phones' own, shown as they are.
        if (auto* detail = m_devicesRow->detailLabel())
            detail->set_text(devicesText(m_devices));
        add(*m_devicesRow);
    }
}

std::string RemoteSettingsCard::devicesText(const std::vector<std::string>& devices)
{
    std::string text;
    for (const auto& name : devices) {
        if (!text.empty())
            text += " · ";
        text += name;
    }
    return text;
}

void RemoteSettingsCard::enabledChanged()
{
    bool enabled = m_switch->get_active();
    m_server.defaults().setBool(ZelthRemoteServer::enabledKey, enabled);
    if (enabled)
        m_server.start();
    else
        m_server.stop();
}

void RemoteSettingsCard::forgetAll()
{
    m_server.defaults().remove(ZelthRemoteServer::trustedKey);
    m_devices.clear();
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
