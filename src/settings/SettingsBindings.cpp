/*
 * Ties a colour button to a stored "#RRGGBB" text in both directions and keeps its swatch named in
 * French for screen readers. A change of the stored text reaches the button through a guarded
 * refresh; a colour picked in the dialog goes back as hex text. Whenever the button's rgba
 * property reports a change, the swatch is named again. A separate helper blanks what a drop-down
 * shows while nothing is chosen.
 */
#include "settings/SettingsBindings.h"

#include "design/Color.h"
#include "platform/Localize.h"

#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

std::string percent(double fraction)
{
    // Clamping comes before rounding, so a channel outside 0 to 1 still reads as a percentage:
    // 0.918 gives "92 %", 1.2 gives "100 %".
    return std::to_string(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100))) + " %";
}

void applyFrenchDescription(Gtk::ColorButton& control)
{
    Gdk::RGBA rgba = control.get_rgba();
    std::string text = colorDescription(rgba.get_red(), rgba.get_green(), rgba.get_blue());
    // The swatch sits inside the button that takes the clicks.
    std::vector<Gtk::Widget*> pending { &control };
    while (!pending.empty()) {
        Gtk::Widget* widget = pending.back();
        pending.pop_back();
        // The swatch's class is private to the toolkit, so it can only be recognised by its type
        // name. If no widget bears that name, nothing is renamed and no error shows. The -1 ends
        // the variable argument list.
        if (widget != &control && g_str_equal(G_OBJECT_TYPE_NAME(widget->gobj()), "GtkColorSwatch"))
            gtk_accessible_update_property(GTK_ACCESSIBLE(widget->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
        for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling())
            pending.push_back(child);
    }
}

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
            // A stack without an "empty" page, or with something other than a label there, is
            // passed over; the walk goes on through the remaining widgets.
            if (auto* empty = dynamic_cast<Gtk::Label*>(stack->get_child_by_name("empty")))
                empty->set_text("");
        }
        for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling())
            pending.push_back(child);
    }
}

}

std::string colorDescription(double red, double green, double blue)
{
    return formatL("Rouge %@, vert %@, bleu %@", { percent(red), percent(green), percent(blue) });
}

void describeColorInFrench(Gtk::ColorButton& control)
{
    // The toolkit names the swatch as it sets the colour, before telling of
    // the change: our name comes after its.
    control.property_rgba().signal_changed().connect([&control] { applyFrenchDescription(control); });
    // The signal tells only of later changes, so the colour already in the button is described
    // once here.
    applyFrenchDescription(control);
}

void bindColorButton(Gtk::ColorButton& control, Binding<std::string> value)
{
    using namespace SettingsBindingDetail;
    control.set_use_alpha(false);
    describeColorInFrench(control);
    auto guard = makeGuard();
    follow(control, value, guard, [&control, value] { control.set_rgba(rgbaOf(value.get())); });
    // Emitted only when the person picks a colour in the dialog.
    control.signal_color_set().connect([&control, value, guard] {
        // The guard is the one the refresh above raises, so a colour being shown from the store is
        // not written back to it.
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
