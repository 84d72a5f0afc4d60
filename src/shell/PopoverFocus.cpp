/*
 * Gives keyboard focus back when a popover closes, by way of two emission hooks on the widget
 * "show" and "hide" signals that run for every widget in the process. On show, the window's focus
 * widget is stored on the popover as a weak reference; on hide, an idle callback reads it back and
 * restores it. The first hide in a window also starts a watch on that window's focus, which
 * catches focus landing in a popover already hidden.
 */
#include "shell/PopoverFocus.h"

#include <gtk/gtk.h>

namespace vantrel {

namespace {

constexpr const char* previousFocusKey = "vantrel-focus-before-popover";
constexpr const char* watchedKey = "vantrel-popover-focus-watched";

// GLib tracks a weak reference by its address, so it has to be cleared before its memory is freed.
void freeWeakReference(gpointer data)
{
    auto* reference = static_cast<GWeakRef*>(data);
    g_weak_ref_clear(reference);
    g_free(reference);
}

// A popover about to show: remembers its window's focus.
gboolean popoverShown(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    // Each path returns TRUE because an emission hook that returns FALSE is removed for good.
    if (count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0]))
        return TRUE;
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
    if (!GTK_IS_POPOVER(widget))
        return TRUE;
    GtkRoot* root = gtk_widget_get_root(widget);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    // Focus already inside the popover is no place to return to, so an empty reference is stored.
    if (focus && gtk_widget_is_ancestor(focus, widget))
        focus = nullptr;
    auto* reference = g_new0(GWeakRef, 1);
    g_weak_ref_init(reference, focus);
    // Setting the same key again frees the reference left by the previous showing.
    g_object_set_data_full(G_OBJECT(widget), previousFocusKey, reference, freeWeakReference);
    return TRUE;
}

// Gives the focus back if it is still in the hidden popover.
void returnFocus(GtkWidget* popover)
{
    GtkRoot* root = gtk_widget_get_root(popover);
    // A popover shown again before the idle callback ran keeps its focus.
    if (!root || GTK_WIDGET(root) == popover || gtk_widget_get_visible(popover))
        return;
    GtkWidget* focus = gtk_root_get_focus(root);
    // Focus that has already moved elsewhere, by a click for instance, is left alone.
    if (!focus || (focus != popover && !gtk_widget_is_ancestor(focus, popover)))
        return;
    GtkWidget* previous = nullptr;
    // g_weak_ref_get gives a strong reference, or null once the widget is gone; hence the unref at
    // the end.
    if (auto* reference = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(popover), previousFocusKey)))
        previous = static_cast<GtkWidget*>(g_weak_ref_get(reference));
    // The old widget may have changed windows, been hidden or refuse focus; the window's focus is
    // then cleared instead.
    bool restored = previous && gtk_widget_get_root(previous) == root && gtk_widget_is_drawable(previous) && gtk_widget_grab_focus(previous);
    if (!restored)
        gtk_root_set_focus(root, nullptr);
    if (previous)
        g_object_unref(previous);
}

void returnFocusSoon(GtkWidget* popover)
{
    // The source owns a reference to the popover, so it outlives the wait even if its parent drops
    // it.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            returnFocus(static_cast<GtkWidget*>(data));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(popover), g_object_unref);
}

// The window's focus moved: a popover menu moves it to its first page after
// it has gone, and that focus too goes back.
void focusMoved(GObject* root, GParamSpec*, gpointer)
{
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(root));
    GtkNative* native = focus ? gtk_widget_get_native(focus) : nullptr;
    if (native && GTK_IS_POPOVER(native) && !gtk_widget_get_visible(GTK_WIDGET(native)))
        returnFocusSoon(GTK_WIDGET(native));
}

// A popover hidden: its focus goes back once the toolkit is done closing it,
// before any key.
gboolean popoverHidden(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    if (count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0]))
        return TRUE;
    auto* popover = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
    if (!GTK_IS_POPOVER(popover))
        return TRUE;
    GtkRoot* root = gtk_widget_get_root(popover);
    if (!root || GTK_WIDGET(root) == popover)
        return TRUE;
    // The mark on the window keeps the focus watch to one connection, however many popovers close
    // there.
    if (!g_object_get_data(G_OBJECT(root), watchedKey)) {
        g_object_set_data(G_OBJECT(root), watchedKey, GINT_TO_POINTER(1));
        g_signal_connect(root, "notify::focus-widget", G_CALLBACK(focusMoved), nullptr);
    }
    returnFocusSoon(popover);
    return TRUE;
}

}

void installPopoverFocusReturn()
{
    // The static's initializer runs once, so repeated calls add no second pair of hooks.
    static bool installed = [] {
        g_signal_add_emission_hook(g_signal_lookup("show", GTK_TYPE_WIDGET), 0, popoverShown, nullptr, nullptr);
        g_signal_add_emission_hook(g_signal_lookup("hide", GTK_TYPE_WIDGET), 0, popoverHidden, nullptr, nullptr);
        return true;
    }();
    (void)installed;
}

}
