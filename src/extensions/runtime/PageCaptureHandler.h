// chrome.pageCapture: a tab's page saved as MHTML by WebKit, read off its
// stream in chunks as they come (the main loop never waits on it), up to a
// bound, and handed to the extension's page as base64 text, which the
// page's functions turn into a Blob ("multipart/related", as Chrome's).
// Only tabs the extension may see (never a private or a ghost one) and only
// web pages: the browser has no "file access" switch for extensions, so a
// file's page is refused as Chrome refuses it without one, and so are the
// browser's own pages and other extensions'.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

namespace vantrel {

class PageCaptureHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "pageCapture"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;

private:
    void saveAsMHTML(const ExtensionCall& call, Reply reply);
};

}
