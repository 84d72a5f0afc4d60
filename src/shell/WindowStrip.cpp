#include "shell/WindowStrip.h"

#include "design/Accessibility.h"
#include "design/MenuButtonName.h"
#include "design/ShortcutLabels.h"
#include "platform/Localize.h"
#include "shell/MemoryChip.h"
#include "shell/WindowButtons.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/window.h>

#include <map>
#include <memory>
#include <utility>

namespace vantrel {

namespace {

// The action of each item of a menu model and of its sections and submenus,
// by label.
void collectActions(const Glib::RefPtr<Gio::MenuModel>& model, std::map<std::string, std::string>& actions)
{
    if (!model)
        return;
    for (int index = 0; index < model->get_n_items(); ++index) {
        Glib::VariantBase label = model->get_item_attribute(index, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
        Glib::VariantBase action = model->get_item_attribute(index, Gio::MenuModel::Attribute::ACTION, Glib::VARIANT_TYPE_STRING);
        if (label && action) {
            actions[Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get()]
                = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(action).get();
        }
        for (auto link : { Gio::MenuModel::Link::SECTION, Gio::MenuModel::Link::SUBMENU })
            collectActions(model->get_item_link(index, link), actions);
    }
}

// The toolkit draws a menu item's shortcut in its own words and order
// ("Shift+Ctrl+N"); the program's formatter names it as everywhere else
// ("Ctrl+Maj+N").
void nameMenuShortcuts(Gtk::Widget& widget, const std::map<std::string, std::string>& actions)
{
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget.gobj(), g_type_from_name("GtkModelButton"))) {
        gchar* text = nullptr;
        g_object_get(widget.gobj(), "text", &text, nullptr);
        auto found = text ? actions.find(text) : actions.end();
        g_free(text);
        if (found != actions.end() && found->second.rfind("app.", 0) == 0) {
            std::string action = found->second.substr(4);
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
                auto* accelerator = dynamic_cast<Gtk::Label*>(child);
                if (!accelerator || std::string(child->get_css_name()) != "accelerator")
                    continue;
                // The toolkit writes its own text again whenever it updates
                // the item: ours follows each time.
                auto name = [accelerator, action] {
                    auto label = ShortcutLabels::label(action);
                    if (label && std::string(accelerator->get_text()) != *label)
                        accelerator->set_text(*label);
                };
                name();
                if (!g_object_get_data(G_OBJECT(accelerator->gobj()), "vantrel-shortcut-named")) {
                    g_object_set_data(G_OBJECT(accelerator->gobj()), "vantrel-shortcut-named", GINT_TO_POINTER(1));
                    accelerator->property_label().signal_changed().connect(name);
                }
            }
        }
    }
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        nameMenuShortcuts(*child, actions);
}

// A copy of `model`, its sections and submenus copied too, that follows no
// later change of it.
GMenu* frozenCopy(GMenuModel* model)
{
    GMenu* copy = g_menu_new();
    int count = g_menu_model_get_n_items(model);
    for (int index = 0; index < count; ++index) {
        GMenuItem* item = g_menu_item_new_from_model(model, index);
        for (const char* link : { G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU }) {
            if (GMenuModel* linked = g_menu_model_get_item_link(model, index, link)) {
                GMenu* inner = frozenCopy(linked);
                g_menu_item_set_link(item, link, G_MENU_MODEL(inner));
                g_object_unref(inner);
                g_object_unref(linked);
            }
        }
        g_menu_append_item(copy, item);
        g_object_unref(item);
    }
    return copy;
}

Glib::RefPtr<Gio::Menu> frozenCopy(const Glib::RefPtr<Gio::Menu>& menu)
{
    return Glib::wrap(frozenCopy(G_MENU_MODEL(menu->gobj())));
}

}

Gtk::MenuButton* makePrimaryMenuButton(const Glib::RefPtr<Gio::Menu>& primaryMenu)
{
    auto* menuButton = Gtk::make_managed<Gtk::MenuButton>();
    menuButton->add_css_class("vn-primary-menu");
    menuButton->set_icon_name("open-menu-symbolic");
    menuButton->set_menu_model(frozenCopy(primaryMenu));
    menuButton->set_primary(true);
    setTooltip(*menuButton, L("Menu principal"));
    nameMenuButton(*menuButton, L("Menu principal"));
    menuButton->set_valign(Gtk::Align::CENTER);
    if (auto* menu = menuButton->get_popover()) {
        // Heard by its name as it opens, not by the toolkit's type name.
        setAccessibleName(*menu, L("Menu principal"));
        menu->signal_map().connect([menu, primaryMenu] {
            std::map<std::string, std::string> actions;
            collectActions(primaryMenu, actions);
            nameMenuShortcuts(*menu, actions);
        });
        // The popover shows a copy of the menu that nothing changes: a model
        // changed in place would have the popover add each submenu's page
        // again beside the old one under the same name (the toolkit warns of
        // each), and a submenu would open on its old items. Once the changes
        // are done the popover is given a fresh copy, which it builds anew;
        // an open menu gets it once it closes.
        auto stale = std::make_shared<bool>(false);
        auto rebuild = [menuButton, primaryMenu, stale] {
            auto* popover = dynamic_cast<Gtk::PopoverMenu*>(menuButton->get_popover());
            if (!*stale || !popover || popover->get_visible())
                return;
            *stale = false;
            popover->set_menu_model(frozenCopy(primaryMenu));
        };
        primaryMenu->signal_items_changed().connect(sigc::track_obj([menuButton, stale, rebuild](int, int, int) {
            if (std::exchange(*stale, true))
                return;
            Glib::signal_idle().connect_once(sigc::track_obj(rebuild, *menuButton));
        }, *menuButton));
        menu->signal_closed().connect([menuButton, rebuild] { Glib::signal_idle().connect_once(sigc::track_obj(rebuild, *menuButton)); });
    }
    return menuButton;
}

WindowStrip::WindowStrip(BrowserStore& browser, MemoryMonitor& monitor, const Glib::RefPtr<Gio::Menu>& primaryMenu)
{
    add_css_class("vn-window-strip");
    set_size_request(-1, height);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->set_margin_start(12);
    row->set_margin_end(10);

    row->append(*makeWindowButtons());

    auto* menuButton = makePrimaryMenuButton(primaryMenu);
    row->append(*menuButton);

    auto* chip = Gtk::make_managed<MemoryChip>(browser, monitor);
    chip->set_valign(Gtk::Align::CENTER);
    row->append(*chip);
    m_memoryChip = chip;
    set_child(*row);
}

void WindowStrip::setMemoryChipShown(bool shown)
{
    m_memoryChip->set_visible(shown);
}

}
