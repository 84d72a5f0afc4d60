/*
 * Builds a row of three buttons that act on whatever window holds them. Each comes from
 * windowButton(), which adds style, names and a click handler; the window is looked up at the
 * click, so the row can be made before it is placed.
 */
#include "shell/WindowButtons.h"

#include "design/Accessibility.h"
#include "platform/Localize.h"

#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <functional>

namespace vantrel {

namespace {

Gtk::Button* windowButton(const char* cssClass, const char* name, std::function<void(Gtk::Window&)> action)
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("vn-window-button");
    button->add_css_class(cssClass);
    // A mouse click leaves the keyboard focus where it was.
    button->set_focus_on_click(false);
    button->set_valign(Gtk::Align::CENTER);
    setTooltip(*button, L(name));
    setAccessibleName(*button, L(name));
    button->signal_clicked().connect([button, action = std::move(action)] {
        // Outside a window the root is null, the cast gives null and the click does nothing.
        if (auto* window = dynamic_cast<Gtk::Window*>(button->get_root()))
            action(*window);
    });
    return button;
}

}

Gtk::Box* makeWindowButtons()
{
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->add_css_class("vn-window-buttons");
    buttons->append(*windowButton("close", "Fermer la fenêtre", [](Gtk::Window& window) { window.close(); }));
    buttons->append(*windowButton("minimize", "Réduire la fenêtre", [](Gtk::Window& window) { window.minimize(); }));
    buttons->append(*windowButton("maximize", "Agrandir la fenêtre", [](Gtk::Window& window) {
        // The state is read at each click, so it also follows maximising done by other means.
        if (window.is_maximized())
            window.unmaximize();
        else
            window.maximize();
    }));
    return buttons;
}

}
