// Shows a tab's page: a container that wakes the tab (making its controller
// and loading its address when it had none) and hosts the tab's web view.
// The shell makes one per pane and calls setTab when the pane's tab changes.
#pragma once

#include "web/WebContainerView.h"

#include <memory>

namespace vantrel {

class BrowserTab;

class WebViewHost : public WebContainerView {
public:
    explicit WebViewHost(std::shared_ptr<BrowserTab> tab);

    // A managed host for a pane; GTK owns it once it is in a container.
    static WebViewHost* create(std::shared_ptr<BrowserTab> tab);

    const std::shared_ptr<BrowserTab>& tab() const { return m_tab; }
    void setTab(std::shared_ptr<BrowserTab> tab);

    // Wakes the tab again (a controller torn down meanwhile is replaced) and
    // hosts its current view.
    void update();

private:
    std::shared_ptr<BrowserTab> m_tab;
};

// A bare web view of its own (the Media Pin's), shown without a container:
// none of the re-hosting rules apply to it.
GtkWidget* rawWebViewHost(WebKitWebView* view);

}
