/*
 * Looks up items of an open menu by their text and tells whether one has stopped moving. The
 * resting check does the lookup twice with the main loop run in between, and gives null on any
 * doubt, so a caller has to ask again.
 */
#include "MenuItems.h"

#include "TestSupport.h"
#include "WidgetSearch.h"

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <utility>

namespace vantrel::test {

Gtk::Widget* menuItem(Gtk::Widget& menu, const std::string& label)
{
    return findWidget(menu, [&](Gtk::Widget& widget) {
        // GTK keeps this type private, so it is matched by its registered name; undrawable items,
        // as on a hidden page, are skipped.
        if (!G_TYPE_CHECK_INSTANCE_TYPE(widget.gobj(), g_type_from_name("GtkModelButton")) || !widget.is_drawable())
            return false;
        gchar* text = nullptr;
        // The property read returns a copy that must be freed.
        g_object_get(widget.gobj(), "text", &text, nullptr);
        bool matches = text && label == text;
        g_free(text);
        return matches;
    });
}

Gtk::Widget* restingItem(Gtk::Widget& menu, const std::string& label)
{
    auto place = [&](Gtk::Widget* item) -> std::optional<std::pair<float, float>> {
        graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
        graphene_point_t placed;
        if (!item || !gtk_widget_compute_point(item->gobj(), menu.gobj(), &origin, &placed))
            return std::nullopt;
        return std::make_pair(placed.x, placed.y);
    };
    // A sliding page is drawn away from where it is laid out: its items
    // count only once every page above them has stopped sliding.
    auto settled = [&](Gtk::Widget* item) {
        for (GtkWidget* above = item ? gtk_widget_get_parent(item->gobj()) : nullptr; above && above != menu.gobj(); above = gtk_widget_get_parent(above)) {
            if (GTK_IS_STACK(above) && gtk_stack_get_transition_running(GTK_STACK(above)))
                return false;
        }
        return item != nullptr;
    };
    Gtk::Widget* item = menuItem(menu, label);
    auto before = settled(item) ? place(item) : std::nullopt;
    if (!before)
        return nullptr;
    runFor(0.1);
    Gtk::Widget* again = menuItem(menu, label);
    // The old pointer is only compared, since the item may be gone after the wait. Places must
    // match exactly: x 12 then 12.5 gives null.
    return again == item && settled(again) && place(again) == before ? item : nullptr;
}

}
