// chrome.runtime's own functions (messages, addresses, the options page,
// reloading), with the one-function namespaces beside it (i18n's accept
// languages, extension.isAllowedIncognitoAccess). Ports, contexts and
// native messaging have handlers of their own.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

namespace vantrel {

class RuntimeHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "runtime"; }
    std::vector<Row> functions() override;

private:
    void hello(const ExtensionCall& call, Reply reply);
    void getPlatformInfo(const ExtensionCall& call, Reply reply);
    void sendMessage(const ExtensionCall& call, Reply reply);
    void getURL(const ExtensionCall& call, Reply reply);
    void respond(const ExtensionCall& call, Reply reply);
    void openOptionsPage(const ExtensionCall& call, Reply reply);
    void reload(const ExtensionCall& call, Reply reply);
    void getAcceptLanguages(const ExtensionCall& call, Reply reply);
    void isAllowedIncognitoAccess(const ExtensionCall& call, Reply reply);
};

}
