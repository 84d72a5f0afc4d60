// The row of buttons under the sidebar's address field, one per enabled
// extension in list order: a click runs the extension's action (usually its
// popup, at the pointer), the context menu opens its options page or its
// side panel, or turns it off. It holds no state of its own and takes no room (hidden) when no
// extension is enabled.
#pragma once

#include "platform/Connections.h"
#include "storage/Records.h"

#include <gtkmm/box.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Button;
class PopoverMenu;
}

namespace vantrel {

class ChromeSurface;
class ExtensionStore;

class ExtensionBar : public Gtk::Box {
public:
    static constexpr int spacing = 4;
    static constexpr int sidePadding = 12;
    static constexpr int iconSide = 18;

    explicit ExtensionBar(ExtensionStore& store);
    ~ExtensionBar() override;

    // The buttons shown, in order, by extension id.
    std::vector<std::string> buttonIDs() const;
    Gtk::Button* button(const std::string& id) const;
    // Whether the button shows the extension's own icon (else the symbol).
    bool showsIcon(const std::string& id) const;
    // Opens the button's context menu (as a secondary click does).
    void openMenu(const std::string& id);
    Gtk::PopoverMenu* menu() const { return m_menu; }

private:
    struct Entry {
        InstalledExtension record;
        Gtk::Button* button { nullptr };
        ChromeSurface* surface { nullptr };
        std::optional<std::string> iconBytes;
        bool showsIcon { false };
    };

    void rebuild();
    Gtk::Button* makeButton(const InstalledExtension& record, ChromeSurface*& surface);
    void setIcon(Entry& entry, const std::optional<std::string>& bytes);
    void updateVisibility();
    // Dims the buttons whose action is off in the tab in front.
    void showActionStates();
    void clicked(const std::string& id);

    ExtensionStore& m_store;
    std::vector<Entry> m_entries;
    Gtk::PopoverMenu* m_menu { nullptr };
    std::string m_menuID;
    Connections m_connections;
};

}
