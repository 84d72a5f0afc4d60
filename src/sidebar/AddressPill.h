// The sidebar's address field: where the active tab is (lock, ghost mask or
// magnifier, then the site), the command bar on a click, and the page's
// small tools at its end (shield, password key, favourite star). Anchors
// the shield panel while BrowserStore::showShield holds.
#pragma once

#include "sidebar/AttachedPopover.h"
#include "sidebar/IdleUpdate.h"
#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/popover.h>

#include <memory>
#include <optional>
#include <string>

namespace Gtk {
class Label;
}

namespace vantrel {

class BrowserStore;
class BrowserTab;
class ChromeSurface;
class PasswordFillButton;
class SettingsStore;
class ShieldButton;
class SymbolImage;

class AddressPill : public Gtk::Box {
public:
    AddressPill(BrowserStore& store, SettingsStore& settings);
    ~AddressPill() override;

    static std::string leadingSymbol(const BrowserTab* tab);
    // The site shown for a web page; none for the placeholder (no tab, or an
    // internal page).
    static std::optional<std::string> addressText(const BrowserTab* tab);
    static bool isWebPage(const BrowserTab* tab);

    const std::string& symbolName() const;
    std::string text() const;
    ShieldButton* shieldButton() const { return m_shield; }
    PasswordFillButton* passwordButton() const { return m_password; }
    Gtk::Button* starButton() const { return m_star; }
    Gtk::Popover& shieldPopover() { return *m_popover; }

    // The click outside the tools: opens the command bar on the next turn,
    // unless the shield panel is open or the shield was just pressed.
    void tap();
    void flush() { m_update.flush(); }

private:
    void rebind();
    void rebuild();
    void setHover(bool hover);
    void updatePopover();

    BrowserStore& m_store;
    SettingsStore& m_settings;
    std::shared_ptr<BrowserTab> m_tab;
    std::optional<std::string> m_tabID;
    ChromeSurface* m_surface { nullptr };
    SymbolImage* m_symbol { nullptr };
    Gtk::Label* m_text { nullptr };
    Gtk::Box* m_tools { nullptr };
    ShieldButton* m_shield { nullptr };
    PasswordFillButton* m_password { nullptr };
    Gtk::Button* m_star { nullptr };
    AttachedPopover<> m_popover;
    bool m_hover { false };
    IdleUpdate m_update { [this] { rebind(); } };
    Connections m_connections;
    Connections m_tabConnections;
};

}
