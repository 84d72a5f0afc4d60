// chrome.declarativeContent: rules an extension gives once, which the
// runtime checks against every page of the tabs it presents (its address,
// and the CSS selectors asked for, looked up in the page from the
// extension's own world). A rule that matches shows the action in that tab
// (a version 3 extension with this permission has its action switched off
// elsewhere, as in Chrome), sets the action's icon while that tab is in
// front, or adds the extension's scripts and styles to the page when the
// extension may script it. The rules are kept in the extension's data
// folder for as long as it stays installed. The handler owns every
// extension's rules and what they do in each tab.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"
#include "platform/Uuid.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class BrowserTab;

class ContentRulesHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "declarativeContent"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    void extensionLoaded(Loaded& loaded) override;
    void extensionJoined(Loaded& loaded) override;
    void extensionUnloaded(Loaded& loaded) override;
    void tabChanged(const std::shared_ptr<BrowserTab>& tab) override;
    void tabClosed(const Uuid& tab) override;
    void tabActivated() override;

    // Whether the extension's rules show its action in the tab.
    bool showsAction(const Loaded& loaded, const Uuid& tab) const;

private:
    // What an extension's rules do in one tab now.
    struct PageState {
        bool showAction { false };
        // The icon (encoded image) a SetIcon rule gives while the tab is in front.
        std::optional<std::string> icon;
        // The page the rules' scripts went into last.
        std::string injectedAddress;
    };
    // An extension's rules, as getRules gives them back, and what they do
    // in each tab now.
    struct Rules {
        std::vector<nlohmann::json> rules;
        unsigned nextRule { 0 };
        std::map<Uuid, PageState> pages;
        std::optional<std::string> shownIcon;
    };

    void addRules(const ExtensionCall& call, Reply reply);
    void removeRules(const ExtensionCall& call, Reply reply);
    void getRules(const ExtensionCall& call, Reply reply);
    // Every presented tab checked again under the extension's new rules.
    void checkPresentedTabs(Loaded& loaded);

    void saveContentRules(const Loaded& loaded);
    void checkContentRules(Loaded& loaded, const std::shared_ptr<BrowserTab>& tab);
    void applyContentRules(Loaded& loaded, const std::shared_ptr<BrowserTab>& tab, const std::vector<nlohmann::json>& matched, const std::string& address);
    std::optional<std::string> contentRuleIcon(Loaded& loaded, const nlohmann::json& action);
    void showContentIcon(Loaded& loaded);
    void injectRequestedScript(Loaded& loaded, const std::shared_ptr<BrowserTab>& tab, const nlohmann::json& action);

    // Each extension's, by its host.
    std::map<std::string, Rules> m_rules;
};

}
