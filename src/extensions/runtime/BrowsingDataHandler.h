// chrome.browsingData over the profile's own data: the visit history and
// the downloads list of the library, and what WebKit keeps for the sites in
// the profile's network session (removed through the same code as the
// settings' own erasure). Passwords are never removed by an extension: they
// stay the person's own. The browser keeps no form entries, file systems,
// Web SQL or plug-in data, so removing those removes nothing. Private and
// ghost tabs keep their data in sessions of their own, never reached here.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

namespace vantrel {

class BrowsingDataHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "browsingData"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;

private:
    void settings(const ExtensionCall& call, Reply reply);
    void remove(const ExtensionCall& call, Reply reply);
    void removeOne(const ExtensionCall& call, Reply reply);
    // Removes the kinds of data `chosen` names, as the call's options say.
    void removeChosen(const ExtensionCall& call, const nlohmann::json& chosen, Reply reply);
};

}
