// chrome.storage: the extension's local, sync and session areas (kept in
// its loaded record) and the changes that reach its pages and content
// scripts.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

namespace vantrel {

class ExtensionStorageArea;

class StorageHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "storage"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;

private:
    struct Area {
        std::string name;
        ExtensionStorageArea* storage { nullptr };
    };
    // The area the call names (its first argument); "managed" gives none.
    Expected<Area> area(const ExtensionCall& call) const;

    void get(const ExtensionCall& call, Reply reply);
    void getBytesInUse(const ExtensionCall& call, Reply reply);
    void setAccessLevel(const ExtensionCall& call, Reply reply);
    void set(const ExtensionCall& call, Reply reply);
    void remove(const ExtensionCall& call, Reply reply);
    void clear(const ExtensionCall& call, Reply reply);
    void changed(const ExtensionCall& call, const Area& area, nlohmann::json changes, Reply reply);
};

}
