#include "web/QuilmWebView.h"
#include "web/WebProcessSandbox.h"

#include "platform/Localize.h"

#include <gtkmm/object.h>

#include <algorithm>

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

// Each window a view is shown in gets a number of its own (a window's
// address may be reused by a later window).
constexpr const char* windowNumberKey = "vantrel-window-number";
constexpr const char* lastWindowKey = "vantrel-last-window";

uintptr_t windowNumber(GtkRoot* root)
{
    static uintptr_t next = 0;
    auto number = reinterpret_cast<uintptr_t>(g_object_get_data(G_OBJECT(root), windowNumberKey));
    if (!number) {
        number = ++next;
        g_object_set_data(G_OBJECT(root), windowNumberKey, reinterpret_cast<gpointer>(number));
    }
    return number;
}

// A view moved into another window keeps the size it had, and WebKitGTK
// then draws nothing new for it: the page shows blank until something on it
// changes. Moving its bottom edge by one pixel and back makes the engine lay
// the page out and draw it again, at the size it ends with.
void onMap(GtkWidget* view, gpointer)
{
    GtkRoot* root = gtk_widget_get_root(view);
    if (!root)
        return;
    uintptr_t number = windowNumber(root);
    auto last = reinterpret_cast<uintptr_t>(g_object_get_data(G_OBJECT(view), lastWindowKey));
    g_object_set_data(G_OBJECT(view), lastWindowKey, reinterpret_cast<gpointer>(number));
    if (!last || last == number)
        return;
    gtk_widget_set_margin_bottom(view, gtk_widget_get_margin_bottom(view) + 1);
    g_object_ref(view);
    g_timeout_add_full(G_PRIORITY_DEFAULT, 100, [](gpointer data) -> gboolean {
        auto* view = static_cast<GtkWidget*>(data);
        gtk_widget_set_margin_bottom(view, std::max(0, gtk_widget_get_margin_bottom(view) - 1));
        return G_SOURCE_REMOVE;
    }, view, g_object_unref);
}

}

namespace {

void nameAfterTitle(WebKitWebView* view)
{
    const char* title = webkit_web_view_get_title(view);
    std::string name = title && *title ? std::string(title) : L("Page web");
    gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
}

}

QuilmWebView::QuilmWebView(const WebViewConfiguration& configuration)
{
    WebProcessSandbox::prepare();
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
    g_signal_connect(gtkWidget(), "map", G_CALLBACK(onMap), nullptr);
    // Screen readers hear the page by its title, not the view's class.
    nameAfterTitle(m_view.get());
    g_signal_connect(m_view.get(), "notify::title", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer) { nameAfterTitle(view); }), nullptr);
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
