// The clipboard an extension's pages copy to: with "clipboardWrite" alone
// their functions send the text here (WebKit's own access, which lets
// scripts paste as well, is given only with "clipboardRead").
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

namespace vantrel {

class ClipboardHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "clipboard"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;

private:
    void writeText(const ExtensionCall& call, Reply reply);
};

}
