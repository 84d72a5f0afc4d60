#include "shell/WindowStrip.h"

#include "design/Accessibility.h"
#include "platform/Localize.h"
#include "shell/MemoryChip.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/window.h>

namespace vantrel {

namespace {

Gtk::Button* windowButton(const char* cssClass, const char* name, std::function<void(Gtk::Window&)> action)
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("vn-window-button");
    button->add_css_class(cssClass);
    button->set_focus_on_click(false);
    button->set_valign(Gtk::Align::CENTER);
    button->set_tooltip_text(L(name));
    setAccessibleName(*button, L(name));
    button->signal_clicked().connect([button, action = std::move(action)] {
        if (auto* window = dynamic_cast<Gtk::Window*>(button->get_root()))
            action(*window);
    });
    return button;
}

}

WindowStrip::WindowStrip(BrowserStore& browser, MemoryMonitor& monitor, const Glib::RefPtr<Gio::Menu>& primaryMenu)
{
    add_css_class("vn-window-strip");
    set_size_request(-1, height);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->set_margin_start(12);
    row->set_margin_end(10);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->add_css_class("vn-window-buttons");
    buttons->append(*windowButton("close", "Fermer la fenêtre", [](Gtk::Window& window) { window.close(); }));
    buttons->append(*windowButton("minimize", "Réduire la fenêtre", [](Gtk::Window& window) { window.minimize(); }));
    buttons->append(*windowButton("maximize", "Agrandir la fenêtre", [](Gtk::Window& window) {
        if (window.is_maximized())
            window.unmaximize();
        else
            window.maximize();
    }));
    row->append(*buttons);

    auto* menuButton = Gtk::make_managed<Gtk::MenuButton>();
    menuButton->add_css_class("vn-primary-menu");
    menuButton->set_icon_name("open-menu-symbolic");
    menuButton->set_menu_model(primaryMenu);
    menuButton->set_primary(true);
    menuButton->set_tooltip_text(L("Menu principal"));
    setAccessibleName(*menuButton, L("Menu principal"));
    menuButton->set_valign(Gtk::Align::CENTER);
    row->append(*menuButton);

    auto* chip = Gtk::make_managed<MemoryChip>(browser, monitor);
    chip->set_valign(Gtk::Align::CENTER);
    row->append(*chip);
    set_child(*row);
}

}
