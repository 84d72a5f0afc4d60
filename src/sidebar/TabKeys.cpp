/*
 * Translates key presses into tab actions and closes a tab without losing the keyboard focus. The
 * translation is a pure function of key and modifiers. The closing compares the focus with the
 * item after the store has acted, and moves it only when needed.
 */
#include "sidebar/TabKeys.h"

#include "browser/BrowserStore.h"
#include "web/PageFocus.h"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace vantrel {

TabKey tabKeyFor(unsigned key, Gdk::ModifierType modifiers)
{
    // Other bits, such as Caps Lock, are dropped so that they don't stop a key from counting as
    // plain.
    auto held = modifiers & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::SUPER_MASK);
    bool plain = held == Gdk::ModifierType {};
    switch (key) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
        return plain ? TabKey::show : TabKey::other;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
        return plain ? TabKey::close : TabKey::other;
    case GDK_KEY_Menu:
        return plain ? TabKey::menu : TabKey::other;
    case GDK_KEY_F10:
        // Shift must be the only one held: Ctrl+Shift+F10 is left to others.
        return held == Gdk::ModifierType::SHIFT_MASK ? TabKey::menu : TabKey::other;
    default:
        return TabKey::other;
    }
}

// The tab is taken by value so that its id can still be read after the store lets go of it.
void closeTabFromKeyboard(BrowserStore& store, std::shared_ptr<BrowserTab> tab, Gtk::Widget& item)
{
    // The item may be gone once the tab is: only what is held here is used
    // after the close.
    GtkWidget* widget = GTK_WIDGET(g_object_ref(item.gobj()));
    GtkRoot* root = gtk_widget_get_root(widget);
    if (root)
        g_object_ref(root);
    store.closeTab(tab);
    if (root && !store.tabWithID(tab->id)) {
        GtkWidget* focus = gtk_root_get_focus(root);
        // A focus that the close has already moved to a visible widget elsewhere is kept. It is
        // replaced when it is missing, on or inside the closed item, or on something not drawn.
        if (!focus || focus == widget || gtk_widget_is_ancestor(focus, widget) || !gtk_widget_is_drawable(focus)) {
            gtk_root_set_focus(root, nullptr);
            focusPageInFront(store, root);
        }
    }
    if (root)
        g_object_unref(root);
    g_object_unref(widget);
}

}
