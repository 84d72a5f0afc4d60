#include "shell/WindowStrip.h"

#include "design/Accessibility.h"
#include "platform/Localize.h"
#include "shell/MemoryChip.h"
#include "shell/WindowButtons.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/window.h>

namespace vantrel {

WindowStrip::WindowStrip(BrowserStore& browser, MemoryMonitor& monitor, const Glib::RefPtr<Gio::Menu>& primaryMenu)
{
    add_css_class("vn-window-strip");
    set_size_request(-1, height);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->set_margin_start(12);
    row->set_margin_end(10);

    row->append(*makeWindowButtons());

    auto* menuButton = Gtk::make_managed<Gtk::MenuButton>();
    menuButton->add_css_class("vn-primary-menu");
    menuButton->set_icon_name("open-menu-symbolic");
    menuButton->set_menu_model(primaryMenu);
    menuButton->set_primary(true);
    menuButton->set_tooltip_text(L("Menu principal"));
    setAccessibleName(*menuButton, L("Menu principal"));
    if (auto* toggle = menuButton->get_first_child())
        setAccessibleName(*toggle, L("Menu principal"));
    menuButton->set_valign(Gtk::Align::CENTER);
    row->append(*menuButton);

    auto* chip = Gtk::make_managed<MemoryChip>(browser, monitor);
    chip->set_valign(Gtk::Align::CENTER);
    row->append(*chip);
    set_child(*row);
}

}
