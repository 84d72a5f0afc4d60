// chrome.userScripts: the scripts an extension registers and the settings
// of their worlds, kept in the extension's data folder. They are open to
// it only while the person has turned on "Autoriser les scripts
// utilisateur" for it; the runtime puts them into the pages
// (ExtensionRuntimeUserScripts.cpp).
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

#include <set>

namespace vantrel {

class UserScriptsHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "userScripts"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    // Reads the extension's scripts and worlds.
    void extensionLoaded(Loaded& loaded) override;

private:
    static void save(const Loaded& loaded);
    // {ids?} of getScripts and unregister: none stands for every script.
    static Expected<std::optional<std::set<std::string>>> filter(const ExtensionCall& call);

    void registerScripts(const ExtensionCall& call, Reply reply);
    void update(const ExtensionCall& call, Reply reply);
    // userScripts.register and userScripts.update.
    void changeScripts(const ExtensionCall& call, bool update, Reply reply);
    void getScripts(const ExtensionCall& call, Reply reply);
    void unregister(const ExtensionCall& call, Reply reply);
    void configureWorld(const ExtensionCall& call, Reply reply);
    void getWorldConfigurations(const ExtensionCall& call, Reply reply);
    void resetWorldConfiguration(const ExtensionCall& call, Reply reply);
};

}
