// What a tab's web view is made from: the network session that decides which
// cookies and storage its pages see, its settings (user agent and
// preferences) and its user content manager (page scripts, the program's
// message channels and the shield's rule lists). For a window a page opened,
// the view it must be related to, whose web process and network session it
// shares. A configuration belongs to the one web view made from it.
#pragma once

#include "web/GObjectPtr.h"

#include <webkit/webkit.h>

namespace vantrel {

class WebViewConfiguration {
public:
    GObjectPtr<WebKitNetworkSession> networkSession;
    GObjectPtr<WebKitSettings> settings;
    GObjectPtr<WebKitUserContentManager> userContentManager;
    // Set for a view WebKit asked for (a page opening a window): the view
    // then shares this one's web process and network session.
    GObjectPtr<WebKitWebView> relatedView;
};

}
