// chrome.topSites over the browser's visit history: the most visited
// pages, at most 20.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

namespace vantrel {

class TopSitesHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "topSites"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;

private:
    void get(const ExtensionCall& call, Reply reply);
};

}
