// chrome.contextMenus: the items extensions add to the context menu of an
// ordinary tab's page, shown for the contexts they name (selection, link,
// image, editable field, page...) and the addresses they allow, grouped
// under the extension's name when it has more than one; a choice reaches
// the extension's pages as contextMenus.onClicked with the selection, the
// link and the tab. The selection is read by a small script of the
// runtime's own world as the page's menu opens. The handler owns every
// extension's items and what each ordinary view's page said of its last
// menu.
#pragma once

#include "extensions/MatchPattern.h"
#include "extensions/runtime/NamespaceHandler.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

class BrowserTab;

class MenusHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;
    ~MenusHandler() override;

    std::string name() const override { return "contextMenus"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    void extensionJoined(Loaded& loaded) override;
    void extensionUnloaded(Loaded& loaded) override;
    void contentManagerAdded(WebKitUserContentManager* manager) override;
    void contentManagerGone(WebKitUserContentManager* manager) override;

    // Adds the loaded extensions' items to the menu of an ordinary view's
    // page.
    void contributeMenu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit, const std::shared_ptr<BrowserTab>& tab);

private:
    // An item an extension put in the pages' context menu.
    struct Item {
        // As the extension gave it (a text or an integer); compared by its JSON.
        nlohmann::json id;
        nlohmann::json parentID;
        std::string title;
        std::string type { "normal" };
        bool checked { false };
        std::vector<std::string> contexts { "page" };
        bool enabled { true };
        bool visible { true };
        std::vector<MatchPattern> documentPatterns;
        std::vector<MatchPattern> targetPatterns;
    };
    // What a page said of its context menu as it opened.
    struct MenuContext {
        std::string selection;
        bool editable { false };
        std::string frameURL;
    };
    static std::optional<std::string> applyProperties(Item& item, const nlohmann::json& properties, const std::string& api);

    void create(const ExtensionCall& call, Reply reply);
    void update(const ExtensionCall& call, Reply reply);
    void remove(const ExtensionCall& call, Reply reply);
    void removeAll(const ExtensionCall& call, Reply reply);
    void menuItemChosen(const std::string& host, const nlohmann::json& itemID, const nlohmann::json& info, const std::weak_ptr<BrowserTab>& tab);
    void loadMenus(Loaded& loaded);
    void saveMenus(const Loaded& loaded);

    // Each extension's items, by its host.
    std::map<std::string, std::vector<Item>> m_items;
    // The ordinary views' content managers whose pages tell their menus.
    std::set<WebKitUserContentManager*> m_watched;
    // What each ordinary view's page said of its last context menu.
    std::map<WebKitUserContentManager*, MenuContext> m_menuContexts;
};

}
