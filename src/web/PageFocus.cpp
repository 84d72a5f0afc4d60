#include "web/PageFocus.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "web/QuilmWebView.h"
#include "web/WebTabController.h"

namespace vantrel {

namespace {

void focusIfNoneHasIt(GtkWidget* page)
{
    GtkRoot* root = gtk_widget_get_root(page);
    if (root && !gtk_root_get_focus(root))
        gtk_widget_grab_focus(page);
}

void pageMapped(GtkWidget* page, gpointer)
{
    g_signal_handlers_disconnect_by_func(page, reinterpret_cast<gpointer>(pageMapped), nullptr);
    focusIfNoneHasIt(page);
}

}

bool focusPageInFront(BrowserStore& browser, GtkRoot* root)
{
    auto tab = browser.activeTab();
    auto* controller = tab ? dynamic_cast<WebTabController*>(tab->controller.get()) : nullptr;
    auto* page = controller ? GTK_WIDGET(controller->webView().webView()) : nullptr;
    if (!page)
        return false;
    if (gtk_widget_get_mapped(page) && gtk_widget_get_root(page) == root) {
        focusIfNoneHasIt(page);
        return true;
    }
    // A page already waiting for its first showing is not asked twice.
    g_signal_handlers_disconnect_by_func(page, reinterpret_cast<gpointer>(pageMapped), nullptr);
    g_signal_connect(page, "map", G_CALLBACK(pageMapped), nullptr);
    return true;
}

}
