// chrome.tabs: the browser's tabs as the extension may see them, opened,
// changed, reloaded and closed at its call, and messages to its content
// scripts in one. tabs.connect is the ports' and tabs.executeScript and
// tabs.insertCSS are scripting's.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"
#include "platform/Url.h"

namespace vantrel {

class TabsHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "tabs"; }
    std::vector<Row> functions() override;

    // An address an extension may open in a tab: a web page, a blank page
    // or one of its own pages (a relative path is one of its own); none
    // with the reason in `refused` when there is one.
    static std::optional<Url> openableAddress(const std::string& host, const nlohmann::json& value, std::string& refused);

private:
    // The tab an argument names (null: the active one), or null.
    std::shared_ptr<BrowserTab> tabArgument(const nlohmann::json& value) const;

    void query(const ExtensionCall& call, Reply reply);
    void get(const ExtensionCall& call, Reply reply);
    void getCurrent(const ExtensionCall& call, Reply reply);
    void create(const ExtensionCall& call, Reply reply);
    void update(const ExtensionCall& call, Reply reply);
    void remove(const ExtensionCall& call, Reply reply);
    void reload(const ExtensionCall& call, Reply reply);
    void sendMessage(const ExtensionCall& call, Reply reply);
};

}
