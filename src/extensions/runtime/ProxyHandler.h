// chrome.proxy: the proxy of the profile's ordinary pages as a ChromeSetting
// (ChromeSettings, the privacy handler's), and proxy.onProxyError.
//
// The value goes to the profile's WebKitNetworkSession alone: a private
// window's session and a ghost tab's are never touched, so an extension
// never sees (nor routes) private traffic. "direct" is WebKit's "no proxy",
// "system" its default (the desktop's settings), "fixed_servers" a custom
// proxy per scheme with the hosts that bypass it. WebKitGTK takes no PAC
// script from a program, so "pac_script" and "auto_detect" are refused. The
// browser keeps no proxy preference of its own: when no extension controls
// the setting any more the session follows the desktop's settings again.
// As in Chrome, loopback and link-local addresses never go through an
// extension's proxy unless its bypass list says "<-loopback>".
#pragma once

#include "extensions/runtime/ChromeSettings.h"
#include "extensions/runtime/NamespaceHandler.h"

#include <glib.h>

namespace vantrel {

class ProxyHandler final : public NamespaceHandler {
public:
    ProxyHandler(ExtensionCore& core, ChromeSettings& settings);
    ~ProxyHandler() override;

    std::string name() const override { return "proxy"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;

    // A main-frame load of an ordinary tab failed: a failure of the proxy an
    // extension put in force reaches that extension's proxy.onProxyError.
    void loadFailed(const std::string& address, const GError* error);

private:
    // proxy.settings.get, set and clear.
    void call(const ExtensionCall& call, Reply reply);
    std::optional<ChromeSetting> setting();
    void apply(const nlohmann::json* value);

    ChromeSettings& m_settings;
};

}
