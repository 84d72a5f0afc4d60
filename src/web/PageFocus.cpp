/*
 * Moves the keyboard to the web page of the active tab, at once or on its first showing. A page
 * already mapped in the given window is judged immediately; otherwise a one-time "map" handler
 * carries the rule and judges it then, against whatever holds the focus at that moment.
 */
#include "web/PageFocus.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "web/QuilmWebView.h"
#include "web/WebTabController.h"

namespace vantrel {

namespace {

void focusIfAllowed(GtkWidget* page, PageFocusRule rule)
{
    GtkRoot* root = gtk_widget_get_root(page);
    if (!root)
        return;
    GtkWidget* focus = gtk_root_get_focus(root);
    if (focus == page)
        return;
    // With no focus widget both rules allow the grab; they differ only when some widget holds it.
    bool allowed = rule == PageFocusRule::whenNoneHasIt ? !focus : !keepsKeyboardFromPage(focus, root);
    if (allowed)
        gtk_widget_grab_focus(page);
}

// Disconnects itself first, so later showings of the page do not take the keyboard again. The rule
// travels inside the data pointer, so there is nothing to free.
void pageMapped(GtkWidget* page, gpointer rule)
{
    g_signal_handlers_disconnect_matched(page, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(pageMapped), nullptr);
    focusIfAllowed(page, static_cast<PageFocusRule>(GPOINTER_TO_INT(rule)));
}

}

bool keepsKeyboardFromPage(GtkWidget* focus, GtkRoot* root)
{
    if (!focus)
        return false;
    // A hidden widget keeps the keyboard only in the toolkit's books: nobody
    // types there.
    if (!gtk_widget_is_drawable(focus))
        return false;
    if (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus))
        return true;
    if (gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(focus)) == GTK_ACCESSIBLE_ROLE_TAB)
        return true;
    // A popover is its own native widget, so a focus inside one has a nearest native other than
    // the window.
    return GTK_WIDGET(gtk_widget_get_native(focus)) != GTK_WIDGET(root);
}

bool focusPageInFront(BrowserStore& browser, GtkRoot* root, PageFocusRule rule)
{
    auto tab = browser.activeTab();
    auto* controller = tab ? dynamic_cast<WebTabController*>(tab->controller.get()) : nullptr;
    auto* page = controller ? GTK_WIDGET(controller->webView().webView()) : nullptr;
    if (!page)
        return false;
    if (gtk_widget_get_mapped(page) && gtk_widget_get_root(page) == root) {
        focusIfAllowed(page, rule);
        return true;
    }
    // A page already waiting for its first showing is not asked twice; the
    // later rule stands.
    g_signal_handlers_disconnect_matched(page, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(pageMapped), nullptr);
    g_signal_connect(page, "map", G_CALLBACK(pageMapped), GINT_TO_POINTER(static_cast<int>(rule)));
    return true;
}

}
