#include "settings/SettingsBindings.h"

#include "design/Color.h"

#include <gtkmm/label.h>
#include <gtkmm/stack.h>

namespace vantrel {

namespace {

Gdk::RGBA rgbaOf(const std::string& hex)
{
    Color color = Color::fromHex(hex);
    Gdk::RGBA rgba;
    rgba.set_rgba(color.r, color.g, color.b, 1);
    return rgba;
}

}

namespace SettingsBindingDetail {

void emptyNoChoicePlaceholder(Gtk::DropDown& control)
{
    // The button shows a stack whose "empty" page is a label.
    std::vector<Gtk::Widget*> pending { &control };
    while (!pending.empty()) {
        Gtk::Widget* widget = pending.back();
        pending.pop_back();
        if (auto* stack = dynamic_cast<Gtk::Stack*>(widget)) {
            if (auto* empty = dynamic_cast<Gtk::Label*>(stack->get_child_by_name("empty")))
                empty->set_text("");
        }
        for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling())
            pending.push_back(child);
    }
}

}

void bindColorButton(Gtk::ColorButton& control, Binding<std::string> value)
{
    using namespace SettingsBindingDetail;
    control.set_use_alpha(false);
    auto guard = makeGuard();
    follow(control, value, guard, [&control, value] { control.set_rgba(rgbaOf(value.get())); });
    // Emitted only when the person picks a colour in the dialog.
    control.signal_color_set().connect([&control, value, guard] {
        if (*guard)
            return;
        Gdk::RGBA rgba = control.get_rgba();
        value.set(Color { rgba.get_red(), rgba.get_green(), rgba.get_blue(), 1 }.hexString());
    });
}

Gtk::ColorButton* makeColorButton(Binding<std::string> value)
{
    auto* control = Gtk::make_managed<Gtk::ColorButton>();
    control->set_valign(Gtk::Align::CENTER);
    bindColorButton(*control, std::move(value));
    return control;
}

}
