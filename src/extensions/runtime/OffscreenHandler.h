// chrome.offscreen: an extension may keep one hidden page of its own open
// (for the clipboard, parsing a document, audio) beside its background: a
// hidden view made like the background's, at a resource inside the
// extension only, whose page has chrome.runtime alone and is reached by the
// extension's messages and ports like its other pages. It closes when the
// extension asks or is unloaded. The document itself is the loaded
// extension's (the channel and runtime.getContexts know it there).
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

namespace vantrel {

class OffscreenHandler final : public NamespaceHandler {
public:
    explicit OffscreenHandler(ExtensionCore& core)
        : NamespaceHandler(core)
    {
    }

    std::string name() const override { return "offscreen"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    // Its document closes with it.
    void extensionUnloaded(Loaded& loaded) override;

private:
    void hasDocument(const ExtensionCall& call, Reply reply);
    void closeDocument(const ExtensionCall& call, Reply reply);
    void createDocument(const ExtensionCall& call, Reply reply);
    void documentFinished(Loaded& loaded);
    void close(Loaded& loaded);
};

}
