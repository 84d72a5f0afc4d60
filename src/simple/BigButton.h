// The labelled button of the simple mode's bar: a large symbol over a short
// word, on a soft rounded fill that darkens under the pointer. A disabled
// button keeps its fill and draws its symbol and word faintly; pressing it
// runs nothing.
#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <string>

namespace Gtk {
class Box;
class Label;
}

namespace vantrel {

class SymbolImage;

class BigButton : public Gtk::Button {
public:
    static constexpr int minimumWidth = 64;
    static constexpr int height = 54;
    static constexpr double symbolSize = 20;
    static constexpr double labelSize = 11.5;
    static constexpr double disabledOpacity = 0.3;

    BigButton(std::string icon, std::string label, bool enabled, std::function<void()> action);

    // Changes what the button shows (the keep button turns into "Sur
    // l'accueil" once the page is kept).
    void setContent(const std::string& icon, const std::string& label);
    void setEnabled(bool enabled);

    const std::string& icon() const { return m_icon; }
    // The French word under the symbol, as drawn.
    const std::string& label() const { return m_label; }
    bool hover() const { return m_hover; }

private:
    std::string m_icon;
    std::string m_label;
    std::function<void()> m_action;
    bool m_hover { false };
    Gtk::Box* m_fill { nullptr };
    SymbolImage* m_symbol { nullptr };
    Gtk::Label* m_text { nullptr };
};

}
