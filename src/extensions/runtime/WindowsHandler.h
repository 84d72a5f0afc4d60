// chrome.windows: the browser's one window as extensions see it, brought
// forward at their call, and new windows they open.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

namespace vantrel {

class WindowsHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "windows"; }
    std::vector<Row> functions() override;

private:
    // The window as the caller may see it, with its tabs when `populate`.
    nlohmann::json window(const ExtensionCall& call, bool focused, bool populate) const;
    bool focused() const;

    void get(const ExtensionCall& call, Reply reply);
    void update(const ExtensionCall& call, Reply reply);
    // The window alone, or (windows.getAll) in a list.
    enum class Answer { window, list };
    void getCurrent(const ExtensionCall& call, Reply reply, Answer answer);
    void create(const ExtensionCall& call, Reply reply);
};

}
