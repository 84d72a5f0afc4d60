// chrome.power: an extension keeps the computer from sleeping ("system")
// or its screen from going dark as well ("display"), through the
// application's inhibition of the session, until it lets go or is unloaded.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

#include <map>

namespace vantrel {

class PowerHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "power"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    void extensionUnloaded(Loaded& loaded) override;

private:
    // An extension's keeping awake: let go when this goes.
    struct KeepAwake {
        std::shared_ptr<std::function<void()>> release;
        bool display { false };
    };
    std::function<void()> inhibitSleep(bool display, const std::string& reason);

    void requestKeepAwake(const ExtensionCall& call, Reply reply);
    void releaseKeepAwake(const ExtensionCall& call, Reply reply);

    // By the host of the extension's pages.
    std::map<std::string, KeepAwake> m_keepAwake;
};

}
