// chrome.search: a search with the browser's default engine, built as the
// address bar builds one, in the active tab (or the tab named), a new tab
// or a new window. It never lands in a private tab: a tab the extension
// cannot see is refused, and nothing opens while the browser is private.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"
#include "platform/Url.h"

namespace vantrel {

class SearchHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "search"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;

private:
    Url searchAddress(const std::string& text) const;
    void query(const ExtensionCall& call, Reply reply);
};

}
