// chrome.management: what an extension may learn of itself (getSelf, with
// no permission) and, with "management", of the other installed
// extensions: their descriptions, switching one on or off, removing one
// (after the person's yes), the warnings of their access, and the store's
// changes as onInstalled, onUninstalled, onEnabled and onDisabled. The
// extensions are those of the extension store; an extension's id is the
// host of its pages, as chrome.runtime.id gives it.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

#include <sigc++/connection.h>

#include <set>

namespace vantrel {

class ManagementHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;
    ~ManagementHandler() override;

    std::string name() const override { return "management"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    void extensionLoaded(Loaded& loaded) override;

private:
    std::optional<InstalledExtension> installedByHost(const std::string& host) const;
    nlohmann::json extensionInfo(const InstalledExtension& item) const;
    // The extension the call names by its id (its first argument).
    Expected<InstalledExtension> target(const ExtensionCall& call) const;
    void watchStore();
    void storeChanged();
    void uninstallExtension(Loaded& asker, const InstalledExtension& target, bool confirm, Reply reply);

    void getSelf(const ExtensionCall& call, Reply reply);
    void uninstallSelf(const ExtensionCall& call, Reply reply);
    // Answers the app function with its error.
    void app(const ExtensionCall& call, Reply reply, const char* error);
    void getAll(const ExtensionCall& call, Reply reply);
    void getPermissionWarningsByManifest(const ExtensionCall& call, Reply reply);
    void get(const ExtensionCall& call, Reply reply);
    void getPermissionWarningsById(const ExtensionCall& call, Reply reply);
    void setEnabled(const ExtensionCall& call, Reply reply);
    void uninstall(const ExtensionCall& call, Reply reply);

    // The extension list as management events last saw it.
    std::vector<InstalledExtension> m_knownExtensions;
    sigc::connection m_storeWatch;
};

}
