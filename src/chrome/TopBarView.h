// The bar of the top layout: a tool row (navigation, one chip per tab, the
// favourites, the spaces, the colour workshop, the library buttons, the
// activity and the window's tools) over the address field. It owns no data:
// it reads the store, the settings and the agents' state and redraws when
// they change; each "show…" setting adds or removes its element at once.
#pragma once

#include "chrome/TopBarElements.h"
#include "platform/Connections.h"
#include "platform/Uuid.h"
#include "sidebar/IdleUpdate.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <memory>
#include <vector>

namespace vantrel {

class AddressPill;
class BrowserStore;
class BrowserTab;
class ChromeIconButton;
class SettingsStore;
class TopTabChip;

class TopBarView : public Gtk::Box {
public:
    static constexpr int toolRowHeight = 34;
    static constexpr int leadingSpace = 72;
    static constexpr int addressWidth = 640;

    TopBarView(BrowserStore& store, SettingsStore& settings);
    ~TopBarView() override;

    TopBarFlags flags() const;
    // The elements shown now, in row order, with their widgets.
    struct Shown {
        TopBarElement element;
        Gtk::Widget* widget;
    };
    const std::vector<Shown>& shown() const { return m_shown; }
    Gtk::Widget* widgetFor(TopBarElement element) const;
    const std::vector<TopTabChip*>& chips() const { return m_chips; }
    TopTabChip* chipFor(const Uuid& id) const;
    Gtk::Button* newTabButton() const { return m_newTab; }
    const std::vector<Gtk::Button*>& favoriteButtons() const { return m_favoriteButtons; }
    AddressPill& addressPill() { return *m_pill; }
    // Applies pending rebuilds now.
    void flush();

private:
    void rebuildTools();
    void rebuildChips();
    void rebuildFavorites();
    void bindActiveTab();
    void updateNavigation();
    void updateToggles();
    Gtk::Widget* makeElement(TopBarElement element);

    BrowserStore& m_store;
    SettingsStore& m_settings;
    Gtk::Box* m_tools { nullptr };
    Gtk::Box* m_chipRow { nullptr };
    Gtk::Box* m_favorites { nullptr };
    Gtk::Button* m_newTab { nullptr };
    AddressPill* m_pill { nullptr };
    std::vector<Shown> m_shown;
    std::vector<TopTabChip*> m_chips;
    std::vector<Uuid> m_chipIDs;
    std::vector<Gtk::Button*> m_favoriteButtons;
    ChromeIconButton* m_back { nullptr };
    ChromeIconButton* m_forward { nullptr };
    ChromeIconButton* m_dropzone { nullptr };
    ChromeIconButton* m_split { nullptr };
    ChromeIconButton* m_private { nullptr };
    IdleUpdate m_toolsUpdate { [this] { rebuildTools(); } };
    IdleUpdate m_chipsUpdate { [this] { rebuildChips(); } };
    Connections m_connections;
    Connections m_tabConnections;
};

}
