// The title row of the library pages: a tilted icon tile on glass that
// straightens and grows when the header first appears, the page title in
// the display face and a one-line description under it.
#pragma once

#include "design/AnimatedValue.h"
#include "design/Spring.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

namespace vantrel {

class PageHeader : public Gtk::Box {
public:
    static constexpr Spring appearSpring { 0.55, 0.6 };
    static constexpr double hiddenRotation = -14;
    static constexpr double hiddenScale = 0.6;
    static constexpr double tileSize = 52;

    // The texts are French and looked up for translation.
    PageHeader(const std::string& icon, const std::string& title, const std::string& subtitle);

    Gtk::Label& titleLabel() { return *m_title; }
    Gtk::Label& subtitleLabel() { return *m_subtitle; }
    // 0 while the tile is turned and small, 1 once it has appeared.
    double appearProgress() const;
    Gtk::Widget& tile();

private:
    class Tile;
    Tile* m_tile = nullptr;
    Gtk::Label* m_title = nullptr;
    Gtk::Label* m_subtitle = nullptr;
};

}
