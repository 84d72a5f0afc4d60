// One big tile of the simple home: a favourite's site icon, or a suggested
// site's symbol, over its title on a white rounded card. A click opens the
// site. A favourite's tile has a menu with "Retirer de l'accueil" (secondary
// click, or the menu key).
#pragma once

#include "browser/Favorite.h"

#include <gtkmm/button.h>
#include <gtkmm/popovermenu.h>

#include <functional>
#include <optional>
#include <string>

namespace Gtk {
class Label;
}

namespace vantrel {

class SimpleTile : public Gtk::Button {
public:
    static constexpr int minimumWidth = 170;
    static constexpr int maximumWidth = 220;
    static constexpr int height = 150;
    static constexpr int iconAreaHeight = 50;
    static constexpr double faviconSize = 46;
    static constexpr double symbolSize = 36;
    static constexpr double titleSize = 18;

    // A favourite's tile; `remove` runs for its menu item.
    SimpleTile(const Favorite& favorite, std::function<void()> open, std::function<void()> remove);
    // A suggested site's tile.
    SimpleTile(const std::string& label, const std::string& symbol, std::function<void()> open);
    ~SimpleTile() override;

    const std::string& title() const { return m_title; }
    bool hasMenu() const { return static_cast<bool>(m_remove); }
    // Opens the tile's menu (a favourite's only).
    void popupMenu();
    Gtk::PopoverMenu* menu() const { return m_menu; }

private:
    void releaseMenu();
    void build(Gtk::Widget& icon);

    std::string m_title;
    std::function<void()> m_open;
    std::function<void()> m_remove;
    Gtk::PopoverMenu* m_menu { nullptr };
};

}
