// chrome.contentSettings: an extension's rules for what sites may do, for
// the kinds the browser can honour per site in its ordinary tabs (never a
// private or ghost one). The rules are kept in the extension's data folder
// and count only while it is loaded; the runtime applies them to its views
// (ExtensionRuntimeSiteSettings.cpp), the kinds and patterns are in
// SiteRules.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

namespace vantrel {

namespace siteRules {
struct SiteKind;
}

class ContentSettingsHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "contentSettings"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    void extensionLoaded(Loaded& loaded) override;

private:
    // What every function of a ContentSetting reads first: the kind (the
    // first argument) and the details, named in errors as
    // "contentSettings.ContentSetting.<function>".
    struct Setting {
        const siteRules::SiteKind* kind { nullptr };
        std::string shown;
    };
    static Expected<Setting> setting(const ExtensionCall& call);
    // The scope of clear and set: only the regular one.
    static std::optional<Error> scopeError(const Setting& setting, const nlohmann::json& details);

    void get(const ExtensionCall& call, Reply reply);
    void set(const ExtensionCall& call, Reply reply);
    void clear(const ExtensionCall& call, Reply reply);
    void getResourceIdentifiers(const ExtensionCall& call, Reply reply);
};

}
