// Long-lived channels between an extension's contexts: runtime.connect
// (from a page, the popup or a content script to the extension's other
// pages) and tabs.connect (from a page to the content scripts of a tab),
// and the messages and disconnections of their ports. The handler owns the
// open ports; a port closes with the view of either end.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"
#include "web/GObjectPtr.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

class PortsHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "runtime"; }
    std::vector<Row> functions() override;
    void extensionUnloaded(Loaded& loaded) override;
    void viewGone(WebKitWebView* view) override;
    void viewsLeft(const std::set<WebKitWebView*>& alive) override;

private:
    // One end of a port: a view and whether the end is the extension's
    // content world there (else its page).
    struct PortEnd {
        GObjectPtr<WebKitWebView> view;
        bool content { false };
        bool same(WebKitWebView* other, bool otherContent) const { return view.get() == other && content == otherContent; }
    };
    // A runtime.connect or tabs.connect channel: the end that opened it and
    // the ends that took it (until they answer, every end asked counts).
    struct Port {
        std::string host;
        std::string id;
        PortEnd opener;
        std::vector<PortEnd> receivers;
        // Ends asked that have not said whether they listen.
        size_t unanswered { 0 };
        bool anyReceiver { false };
    };
    // Who runtime.connect and tabs.connect ask.
    enum class Receivers { pages, tab };

    void connect(const ExtensionCall& call, Reply reply, Receivers receivers);
    void post(const ExtensionCall& call, Reply reply);
    void disconnect(const ExtensionCall& call, Reply reply);
    // The key of the port the call names ("<extension host>/<port id>").
    static Expected<std::string> portKey(const ExtensionCall& call);
    // The open port the call names, which the calling context is an end of.
    struct PortInUse {
        std::string key;
        Port* port { nullptr };
        bool isOpener { false };
    };
    Expected<PortInUse> portInUse(const ExtensionCall& call);
    void closePortEnd(const std::string& key, WebKitWebView* view, bool content, const std::optional<std::string>& error);

    // Open ports by "<extension host>/<port id>".
    std::map<std::string, std::unique_ptr<Port>> m_ports;
};

}
