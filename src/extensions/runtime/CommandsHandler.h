// chrome.commands: the keyboard shortcuts the extension declared, as the
// windows resolved them (the runtime publishes them as it loads the
// extension and runs them when pressed).
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

namespace vantrel {

class CommandsHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "commands"; }
    std::vector<Row> functions() override;

private:
    void getAll(const ExtensionCall& call, Reply reply);
};

}
