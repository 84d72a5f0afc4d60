// chrome.permissions: the extension's grants read, given up, and asked
// for; more access waits for the person's answer, one question at a time,
// in the order they were asked.
#pragma once

#include "extensions/ExtensionGrants.h"
#include "extensions/runtime/NamespaceHandler.h"

#include <memory>
#include <vector>

namespace vantrel {

class PermissionsHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "permissions"; }
    std::vector<Row> functions() override;

private:
    // More access an extension asked for, waiting for the person's answer.
    struct AccessQuestion {
        std::string host;
        ExtensionGrants::Request request;
        Reply reply;
    };
    void askNextAccess();

    void getAll(const ExtensionCall& call, Reply reply);
    void contains(const ExtensionCall& call, Reply reply);
    void remove(const ExtensionCall& call, Reply reply);
    void request(const ExtensionCall& call, Reply reply);

    std::vector<std::unique_ptr<AccessQuestion>> m_accessQuestions;
    bool m_asking { false };
};

}
