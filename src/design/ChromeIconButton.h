// The toolbar icon button of the chrome: a symbol in a 28 × 26 frame over a
// chrome surface, brightening and growing under the pointer, drawn in the
// accent when it stands for something that is on, and bouncing on each click.
#pragma once

#include "design/AnimatedValue.h"
#include "design/Spring.h"

#include <gtkmm/button.h>

#include <functional>
#include <string>

namespace vantrel {

class ChromeSurface;
class SymbolImage;

class ChromeIconButton : public Gtk::Button {
public:
    static constexpr double frameWidth = 28;
    static constexpr double frameHeight = 26;
    static constexpr double surfaceRadius = 8;
    static constexpr double hoverScale = 1.08;
    static constexpr Spring hoverSpring { 0.3, 0.55 };

    // `help` is the French tooltip, also the button's accessible name.
    ChromeIconButton(std::string icon, std::string help, bool active, double size, std::function<void()> action);

    // A new tooltip and accessible name.
    void setHelp(std::string help);
    const std::string& help() const { return m_help; }

    bool active() const { return m_active; }
    void setActive(bool active);
    bool hover() const { return m_hover; }
    // How many times the button was clicked while it lived.
    int taps() const { return m_taps; }

    // The symbol's opacity of the primary colour (inactive only).
    static double symbolOpacity(bool hover) { return hover ? 0.92 : 0.62; }

    ChromeSurface& surface() { return *m_surface; }
    SymbolImage& symbol() { return *m_symbol; }

private:
    void setHover(bool hover);
    void update();
    void clicked();

    std::string m_help;
    bool m_active;
    std::function<void()> m_action;
    bool m_hover = false;
    int m_taps = 0;
    ChromeSurface* m_surface = nullptr;
    SymbolImage* m_symbol = nullptr;
    AnimatedValue m_hoverAmount { *this, 0 };
    AnimatedValue m_bounce { *this, 0 };
};

}
