// chrome.runtime.connectNative and chrome.runtime.sendNativeMessage: an
// extension with "nativeMessaging" talks to a program of the machine that
// its manifest in the program's native messaging folders allows it to. A
// port's host runs until either side disconnects, the page goes or the
// extension unloads; a single message's host ends with its first answer.
// The handler owns the running hosts.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"
#include "web/GObjectPtr.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace vantrel {

class NativeHostProcess;

class NativeMessagingHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;
    ~NativeMessagingHandler() override;

    std::string name() const override { return "runtime"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    void extensionUnloaded(Loaded& loaded) override;
    void viewGone(WebKitWebView* view) override;
    void viewsLeft(const std::set<WebKitWebView*>& alive) override;

private:
    struct NativeConnection;
    // A port to a host, or a single message to one.
    enum class Exchange { port, message };

    void start(const ExtensionCall& call, Reply reply, Exchange exchange);
    void post(const ExtensionCall& call, Reply reply);
    void disconnect(const ExtensionCall& call, Reply reply);
    // The running host of the port the call names, which the calling view
    // opened.
    Expected<std::map<std::string, std::shared_ptr<NativeConnection>>::iterator> portInUse(const ExtensionCall& call);
    void hostMessage(const std::string& key, nlohmann::json received);
    void hostClosed(const std::string& key, const std::string& error);
    // Ends the hosts of an extension (by its host) or of a view that went
    // away; the view's pages are told nothing.
    void closeNativeConnections(const std::string& host, WebKitWebView* view);

    // Running hosts, by "<host>/native/<port id>" or "<host>/call/<number>".
    std::map<std::string, std::shared_ptr<NativeConnection>> m_nativeConnections;
    int m_nextNativeCall { 1 };
};

}
