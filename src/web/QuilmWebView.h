// A tab's web view: the WebKitWebView widget, owned by its TabController and
// borrowed by the containers that show it, with a weak reference back to
// that controller (empty for a view made any other way).
#pragma once

#include "web/GObjectPtr.h"
#include "web/WeakRef.h"
#include "web/WebViewConfiguration.h"

#include <gtkmm/widget.h>

namespace vantrel {

class WebTabController;

class QuilmWebView {
public:
    explicit QuilmWebView(const WebViewConfiguration& configuration);
    ~QuilmWebView();

    QuilmWebView(const QuilmWebView&) = delete;
    QuilmWebView& operator=(const QuilmWebView&) = delete;

    WebKitWebView* webView() const { return m_view.get(); }
    GtkWidget* gtkWidget() const { return GTK_WIDGET(m_view.get()); }
    // The gtkmm face of the widget, for containers.
    Gtk::Widget& widget() const;

    WeakRef<WebTabController> controller;

    // The QuilmWebView of a WebKit view made by one, or null.
    static QuilmWebView* from(WebKitWebView* view);

    // Takes a widget out of whatever holds it (a box, a window, any other
    // container).
    static void detachFromParent(GtkWidget* widget);

private:
    GObjectPtr<WebKitWebView> m_view;
};

}
