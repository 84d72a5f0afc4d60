// The shield of one page: its state for the site with the on/off switch,
// the page's counters and blocked hosts, shortcuts to boost and reader
// mode. Shown in the address pill's popover; the per-site rule lives in
// "shieldOffHosts" and is worked out here for the button and the panel.
#pragma once

#include "platform/Url.h"

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Switch;
}

namespace vantrel {

class BrowserStore;
class BrowserTab;
class SettingsStore;

// The site the shield switches by: the one site host of the program, so the
// pill, the shield and the password key agree.
std::optional<std::string> shieldHost(const std::optional<Url>& url);
bool shieldIsOff(const std::optional<std::string>& host, const std::vector<std::string>& offHosts);
// The list after the user switches the shield for `host` on or off.
std::vector<std::string> shieldOffHostsAfterSwitch(std::vector<std::string> offHosts, const std::string& host, bool on);

class ShieldPanel : public Gtk::Box {
public:
    static constexpr size_t shownHostLimit = 8;

    ShieldPanel(std::shared_ptr<BrowserTab> tab, SettingsStore& settings, BrowserStore& store);

    // Stores the user's choice for the tab's site and reloads the page with
    // the rules that now apply. Without a site nothing happens.
    static void switchShield(BrowserTab& tab, SettingsStore& settings, bool on);

    Gtk::Switch& siteSwitch() { return *m_switch; }
    // The blocked hosts listed, in order.
    std::vector<std::string> listedHosts() const { return m_listedHosts; }

private:
    std::shared_ptr<BrowserTab> m_tab;
    Gtk::Switch* m_switch { nullptr };
    std::vector<std::string> m_listedHosts;
};

}
