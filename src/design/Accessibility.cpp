#include "design/Accessibility.h"

#include <gtk/gtk.h>

#include <string>

namespace vantrel {

namespace {

// Whether the accessible name of `widget` is `text`.
bool labelIs(Gtk::Widget& widget, const std::string& text)
{
    char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str());
    bool same = mismatch == nullptr;
    g_free(mismatch);
    return same;
}

// The toolkit makes a tooltip the widget's description too. A screen reader
// says the name, then the description: a tooltip that only repeats the name
// would have it said twice, so it describes nothing, and one that adds a
// shortcut to the name ("Narvés (Ctrl+E)") describes the widget by the
// shortcut alone.
void dropRepeatedDescription(Gtk::Widget& widget)
{
    const char* tooltip = gtk_widget_get_tooltip_text(widget.gobj());
    if (!tooltip || !*tooltip || !gtk_test_accessible_has_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL))
        return;
    std::string text(tooltip);
    if (labelIs(widget, text)) {
        gtk_accessible_reset_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
        return;
    }
    auto opening = text.rfind(" (");
    if (opening == std::string::npos || opening == 0 || text.back() != ')' || !labelIs(widget, text.substr(0, opening)))
        return;
    std::string shortcut = text.substr(opening + 2, text.size() - opening - 3);
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, shortcut.c_str(), -1);
}

}

void setAccessibleName(Gtk::Widget& widget, const std::string& name)
{
    Glib::Value<Glib::ustring> value;
    value.init(Glib::Value<Glib::ustring>::value_type());
    value.set(name);
    widget.update_property(Gtk::Accessible::Property::LABEL, value);
    dropRepeatedDescription(widget);
}

namespace {

// The toolkit keeps an accessible description without a way to read it
// back: the text set is kept beside it.
constexpr const char* descriptionKey = "vantrel-accessible-description";

}

void setAccessibleDescription(Gtk::Widget& widget, const std::string& description)
{
    Glib::Value<Glib::ustring> value;
    value.init(Glib::Value<Glib::ustring>::value_type());
    value.set(description);
    widget.update_property(Gtk::Accessible::Property::DESCRIPTION, value);
    g_object_set_data_full(G_OBJECT(widget.gobj()), descriptionKey, g_strdup(description.c_str()), g_free);
}

void resetAccessibleDescription(Gtk::Widget& widget)
{
    gtk_accessible_reset_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
    g_object_set_data(G_OBJECT(widget.gobj()), descriptionKey, nullptr);
}

std::string accessibleDescription(Gtk::Widget& widget)
{
    if (!gtk_test_accessible_has_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION))
        return {};
    if (const auto* text = static_cast<const char*>(g_object_get_data(G_OBJECT(widget.gobj()), descriptionKey)))
        return text;
    // Otherwise the description is the tooltip's.
    const char* tooltip = gtk_widget_get_tooltip_text(widget.gobj());
    return tooltip ? tooltip : "";
}

void setTooltip(Gtk::Widget& widget, const Glib::ustring& text)
{
    // The question is asked only of a visible widget: one not yet placed
    // anywhere is hidden for the change. A window is never hidden (that
    // would unmap it), nor a placed widget (that would change its parent's
    // layout).
    bool spare = !widget.get_parent() && widget.get_visible() && !GTK_IS_NATIVE(widget.gobj());
    if (spare)
        widget.set_visible(false);
    widget.set_tooltip_text(text);
    if (spare)
        widget.set_visible(true);
    // The tooltip is the description from now on.
    g_object_set_data(G_OBJECT(widget.gobj()), descriptionKey, nullptr);
    dropRepeatedDescription(widget);
}

namespace {

// Roles that name nothing by themselves: containers, pictures, the
// toolkit's own scrollbar parts, a label without text (a label with text
// carries it as its name). A control's role is left alone, so one
// without a label stays visibly nameless to the accessibility checks.
bool silentRole(GtkAccessibleRole role)
{
    switch (role) {
    case GTK_ACCESSIBLE_ROLE_WIDGET:
    case GTK_ACCESSIBLE_ROLE_GENERIC:
    case GTK_ACCESSIBLE_ROLE_GROUP:
    case GTK_ACCESSIBLE_ROLE_PRESENTATION:
    case GTK_ACCESSIBLE_ROLE_IMG:
    case GTK_ACCESSIBLE_ROLE_SCROLLBAR:
    case GTK_ACCESSIBLE_ROLE_LIST:
    case GTK_ACCESSIBLE_ROLE_LIST_ITEM:
    case GTK_ACCESSIBLE_ROLE_GRID:
    case GTK_ACCESSIBLE_ROLE_GRID_CELL:
    case GTK_ACCESSIBLE_ROLE_LABEL:
    case GTK_ACCESSIBLE_ROLE_SEPARATOR:
    case GTK_ACCESSIBLE_ROLE_TAB_PANEL:
        return true;
    default:
        return false;
    }
}

// Whether a label with text shows inside `widget`: the button is then
// heard by that text.
bool showsText(GtkWidget* widget)
{
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (!gtk_widget_get_visible(child))
            continue;
        if (GTK_IS_LABEL(child) && *gtk_label_get_text(GTK_LABEL(child)))
            return true;
        if (showsText(child))
            return true;
    }
    return false;
}

// A stack's page is heard by its title, or not at all: without one the
// toolkit would give its type name.
void namePage(GtkStack* stack, GtkWidget* child)
{
    GtkStackPage* page = gtk_stack_get_page(stack, child);
    if (!page || gtk_test_accessible_has_property(GTK_ACCESSIBLE(page), GTK_ACCESSIBLE_PROPERTY_LABEL))
        return;
    const char* title = gtk_stack_page_get_title(page);
    gtk_accessible_update_property(GTK_ACCESSIBLE(page), GTK_ACCESSIBLE_PROPERTY_LABEL, title ? title : "", -1);
}

void name(GtkWidget* widget)
{
    auto* accessible = GTK_ACCESSIBLE(widget);
    if (GtkWidget* parent = gtk_widget_get_parent(widget); parent && GTK_IS_STACK(parent))
        namePage(GTK_STACK(parent), widget);
    GtkAccessibleRole role = gtk_accessible_get_accessible_role(accessible);
    // A name given on purpose, or a label that names it, stays.
    if (gtk_test_accessible_has_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL)
        || gtk_test_accessible_has_relation(accessible, GTK_ACCESSIBLE_RELATION_LABELLED_BY))
        return;
    if (silentRole(role)) {
        gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, "", -1);
    } else if (GtkWidget* parent = gtk_widget_get_parent(widget);
               role == GTK_ACCESSIBLE_ROLE_BUTTON && parent && (GTK_IS_DROP_DOWN(parent) || GTK_IS_COLOR_BUTTON(parent))) {
        // A drop-down's or a colour button's own button is heard by the
        // outer control's name, and follows it when it changes.
        gtk_accessible_update_relation(accessible, GTK_ACCESSIBLE_RELATION_LABELLED_BY, parent, nullptr, -1);
    } else if (GtkWidget* owner = gtk_widget_get_parent(widget); GTK_IS_POPOVER_MENU(widget) && owner) {
        // A menu is heard by what it is the menu of (a tab's by the tab); a
        // menu button's by its toggle, which carries the button's name.
        if (GTK_IS_MENU_BUTTON(owner) && gtk_widget_get_first_child(owner))
            owner = gtk_widget_get_first_child(owner);
        gtk_accessible_update_relation(accessible, GTK_ACCESSIBLE_RELATION_LABELLED_BY, owner, nullptr, -1);
    } else if (role == GTK_ACCESSIBLE_ROLE_BUTTON && !showsText(widget)) {
        // An icon button is heard by its tooltip, as it is seen.
        if (const char* tooltip = gtk_widget_get_tooltip_text(widget); tooltip && *tooltip)
            gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, tooltip, -1);
    }
}

// What a hidden page or a folded revealer holds is never realized until it
// shows, but a screen reader lists it already: it is named with its parent.
void nameHidden(GtkWidget* widget)
{
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_NATIVE(child) || gtk_widget_get_realized(child))
            continue;
        name(child);
        nameHidden(child);
    }
}

gboolean nameOnShow(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    if (count == 0 || !G_VALUE_HOLDS_OBJECT(&values[0]) || !GTK_IS_WIDGET(g_value_get_object(&values[0])))
        return TRUE;
    auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
    name(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (!gtk_widget_get_child_visible(child) && !GTK_IS_NATIVE(child)) {
            name(child);
            nameHidden(child);
        }
    }
    return TRUE;
}

}

void installAccessibleNames()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Every widget is realized before it is shown, whoever built it (the
    // toolkit's own parts too: a scrollbar's range, a button's image).
    auto* widgetClass = g_type_class_ref(GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, nameOnShow, nullptr, nullptr);
    // Again as it comes on screen: a widget moved into another window
    // after it was realized answers there afresh.
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, nameOnShow, nullptr, nullptr);
    g_type_class_unref(widgetClass);
}

}
