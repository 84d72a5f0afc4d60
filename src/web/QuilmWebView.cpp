#include "web/QuilmWebView.h"

#include <gtkmm/object.h>

namespace vantrel {

namespace {

constexpr const char* ownerKey = "vantrel-quilm-web-view";

// WebKitGTK 2.50 crashes when a view that is not on screen navigates with
// back and forward gestures on (it snapshots a page it cannot draw), so the
// gestures are on only while the view is realized.
void setGestures(GtkWidget* view, gboolean enabled)
{
    webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), enabled);
}

void onRealize(GtkWidget* view, gpointer)
{
    setGestures(view, TRUE);
}

void onUnrealize(GtkWidget* view, gpointer)
{
    setGestures(view, FALSE);
}

}

QuilmWebView::QuilmWebView(const WebViewConfiguration& configuration)
{
    GObject* made;
    if (configuration.relatedView) {
        // A related view takes its web process and network session from the
        // view it is related to.
        made = static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW,
            "related-view", configuration.relatedView.get(),
            "settings", configuration.settings.get(),
            "user-content-manager", configuration.userContentManager.get(),
            nullptr));
    } else {
        made = static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW,
            "network-session", configuration.networkSession.get(),
            "settings", configuration.settings.get(),
            "user-content-manager", configuration.userContentManager.get(),
            nullptr));
    }
    m_view = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(made));
    gtk_widget_set_hexpand(gtkWidget(), TRUE);
    gtk_widget_set_vexpand(gtkWidget(), TRUE);
    g_object_set_data(G_OBJECT(m_view.get()), ownerKey, this);
    setGestures(gtkWidget(), gtk_widget_get_realized(gtkWidget()));
    g_signal_connect(gtkWidget(), "realize", G_CALLBACK(onRealize), nullptr);
    g_signal_connect(gtkWidget(), "unrealize", G_CALLBACK(onUnrealize), nullptr);
}

QuilmWebView::~QuilmWebView()
{
    g_object_set_data(G_OBJECT(m_view.get()), ownerKey, nullptr);
    // A container still showing the view lets it go with the last owner.
    detachFromParent(gtkWidget());
}

void QuilmWebView::detachFromParent(GtkWidget* widget)
{
    GtkWidget* parent = gtk_widget_get_parent(widget);
    if (!parent)
        return;
    if (GTK_IS_BOX(parent))
        gtk_box_remove(GTK_BOX(parent), widget);
    else if (GTK_IS_WINDOW(parent))
        gtk_window_set_child(GTK_WINDOW(parent), nullptr);
    else
        gtk_widget_unparent(widget);
}

Gtk::Widget& QuilmWebView::widget() const
{
    return *Glib::wrap(gtkWidget());
}

QuilmWebView* QuilmWebView::from(WebKitWebView* view)
{
    return view ? static_cast<QuilmWebView*>(g_object_get_data(G_OBJECT(view), ownerKey)) : nullptr;
}

}
