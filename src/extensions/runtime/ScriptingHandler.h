// chrome.scripting (and the older tabs.executeScript and tabs.insertCSS):
// scripts and styles the extension puts into a tab it may reach, from its
// files or its own code, in its world or the page's.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

namespace vantrel {

class ScriptingHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "scripting"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;

private:
    // Which function a call is: the older tabs.* one or chrome.scripting's,
    // and whether it runs a script or puts a style sheet in or out.
    struct Injection {
        enum class Form { tabs, scripting };
        enum class Kind { script, insertStyle, removeStyle };
        Form form;
        Kind kind;
    };
    void inject(const ExtensionCall& call, Reply reply, Injection injection);
};

}
