/*
 * Finds the web view of the host's tab and hands it to the container, at construction and again
 * whenever the tab is set or update is called.
 */
#include "web/WebViewHost.h"

#include "browser/BrowserTab.h"
#include "web/WebTabController.h"

namespace vantrel {

WebViewHost::WebViewHost(std::shared_ptr<BrowserTab> tab)
    : m_tab(std::move(tab))
{
    update();
}

WebViewHost* WebViewHost::create(std::shared_ptr<BrowserTab> tab)
{
    return Gtk::make_managed<WebViewHost>(std::move(tab));
}

void WebViewHost::setTab(std::shared_ptr<BrowserTab> tab)
{
    m_tab = std::move(tab);
    update();
}

void WebViewHost::update()
{
    if (!m_tab)
        return;
    // No controller, or one of another kind, gives null here and leaves the container as it was.
    auto* controller = dynamic_cast<WebTabController*>(m_tab->ensureController());
    if (!controller)
        return;
    setWanted(controller->webView().gtkWidget());
    host(controller->webView().gtkWidget(), false);
}

GtkWidget* rawWebViewHost(WebKitWebView* view)
{
    return GTK_WIDGET(view);
}

}
