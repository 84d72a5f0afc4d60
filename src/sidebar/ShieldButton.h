// The small shield in the address pill with the page's blocked count;
// pressing it opens or closes the shield panel. Redraws as the page's
// counters and "shieldOffHosts" change.
#pragma once

#include "platform/Connections.h"

#include <gtkmm/button.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Gtk {
class Label;
}

namespace vantrel {

class BrowserStore;
class BrowserTab;
class SettingsStore;
class SymbolImage;

class ShieldButton : public Gtk::Button {
public:
    ShieldButton(std::shared_ptr<BrowserTab> tab, SettingsStore& settings, BrowserStore& store);
    ~ShieldButton() override;

    // What a screen reader says: the state, and how much was blocked.
    static std::string sentence(int64_t count, bool off);
    // The count drawn next to the shield; empty when none is drawn.
    std::string countText() const;
    const std::string& symbolName() const;

private:
    void update();

    std::shared_ptr<BrowserTab> m_tab;
    SettingsStore& m_settings;
    BrowserStore& m_store;
    SymbolImage* m_symbol { nullptr };
    Gtk::Label* m_count { nullptr };
    Connections m_connections;
};

}
