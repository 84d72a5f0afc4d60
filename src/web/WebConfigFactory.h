// Builds the configuration every web view of the browser is made from: the
// network session of the tab's kind, the settings with the user agent, and a
// user content manager with the page scripts in their fixed order. Holds no
// state besides the one network session shared by all private tabs. Main
// thread only.
#pragma once

#include "web/WebViewConfiguration.h"

#include <functional>
#include <memory>
#include <string>

namespace vantrel {

// The text WebKit's own user agent ends with.
inline constexpr const char* userAgentSuffix = "Version/18.4 Safari/605.1.15";

// The configuration of a new web view: a fresh ephemeral session for a ghost
// (the ghost flag wins), the shared private session for a private tab, else
// the profile's persistent session. Ordinary views also get the extension
// runtime, when one is installed.
std::shared_ptr<WebViewConfiguration> makeWebViewConfiguration(bool ghost, bool isPrivate);

// A new user content manager with the page scripts and the shield's current
// rule lists. Also used for a window a page opens.
GObjectPtr<WebKitUserContentManager> makeUserContentManager();

// The settings of a browser web view: the user agent, windows only from user
// actions, element fullscreen (back and forward gestures follow the view on
// screen, see QuilmWebView).
GObjectPtr<WebKitSettings> makeWebViewSettings();

// WebKit's user agent for this system with its closing "Version/… Safari/…"
// replaced by userAgentSuffix.
std::string browserUserAgent();

// The one ephemeral session of private tabs, made on first use.
WebKitNetworkSession* sharedPrivateNetworkSession();
// Replaces it with a fresh one (the private-session wipe): tabs made from
// then on see none of the old cookies and storage; the old session lives on
// with the views that still use it.
void resetSharedPrivateSession();

// Where the shield's rule lists and the extension runtime attach. Without
// an installed provider a view gets no rule list and no extension runtime.
using ShieldRuleListsInstaller = std::function<void(WebKitUserContentManager*)>;
void setShieldRuleListsInstaller(ShieldRuleListsInstaller installer);
// Adds the shield's active rule lists to the manager, in their order.
void installShieldRuleLists(WebKitUserContentManager* manager);

// Where the shield's page scripts attach, after the fixed scripts (none
// without an installed provider).
using ShieldScriptsInstaller = std::function<void(WebKitUserContentManager*)>;
void setShieldScriptsInstaller(ShieldScriptsInstaller installer);

// Prepares each network session a configuration is made with (the cookie
// policy, the downloads' handlers); called for every new configuration.
using NetworkSessionPreparer = std::function<void(WebKitNetworkSession*)>;
void setNetworkSessionPreparer(NetworkSessionPreparer preparer);

using ExtensionControllerAttacher = std::function<void(WebViewConfiguration&)>;
void setExtensionControllerAttacher(ExtensionControllerAttacher attacher);
void attachExtensionController(WebViewConfiguration& configuration);

// Where the extension runtime's network rule lists attach: on the views it
// runs in, and again whenever a tab's lists are put back (a site the
// shield is switched off for keeps the extensions' rules).
using ExtensionRuleListsInstaller = std::function<void(WebKitUserContentManager*)>;
void setExtensionRuleListsInstaller(ExtensionRuleListsInstaller installer);
void installExtensionRuleLists(WebKitUserContentManager* manager);

}
