#include "web/WebContextMenu.h"

#include "browser/BrowserStore.h"
#include "platform/Localize.h"
#include "web/PageActions.h"
#include "web/WebTabController.h"

#include <webkit/webkit.h>

namespace vantrel {

namespace {

bool secondPaneOpen(const BrowserStore& store)
{
    const auto& secondary = store.secondaryID.get();
    return secondary && store.tabWithID(*secondary);
}

// The menu outlives no tab: each action looks the controller up again from
// the tab it was made for, and gives up when the tab or its view is gone.
struct MenuTarget {
    std::weak_ptr<BrowserTab> tab;
};

WebTabController* controllerOf(const MenuTarget& target)
{
    auto tab = target.tab.lock();
    if (!tab || !tab->controller)
        return nullptr;
    return dynamic_cast<WebTabController*>(tab->controller.get());
}

using MenuAction = void (*)(const MenuTarget&);
using MenuPayload = std::pair<MenuTarget*, MenuAction>;

void runMenuAction(GSimpleAction*, GVariant*, gpointer data)
{
    auto* payload = static_cast<MenuPayload*>(data);
    payload->second(*payload->first);
}

void freeMenuAction(gpointer data, GClosure*)
{
    auto* payload = static_cast<MenuPayload*>(data);
    delete payload->first;
    delete payload;
}

void addItem(WebKitContextMenu* menu, int& position, const char* name, const std::string& title, const std::shared_ptr<BrowserTab>& tab, MenuAction action)
{
    GSimpleAction* gaction = g_simple_action_new(name, nullptr);
    auto* target = new MenuTarget { tab };
    g_signal_connect_data(gaction, "activate", G_CALLBACK(runMenuAction), new MenuPayload(target, action), freeMenuAction, G_CONNECT_DEFAULT);
    WebKitContextMenuItem* item = webkit_context_menu_item_new_from_gaction(G_ACTION(gaction), title.c_str(), nullptr);
    g_object_unref(gaction);
    webkit_context_menu_insert(menu, item, position++);
}

gboolean completeMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer data)
{
    auto& controller = *static_cast<WebTabController*>(data);
    auto tab = controller.tab();
    auto store = tab ? tab->store.lock() : nullptr;
    if (!tab || !store)
        return FALSE;

    // The link under the pointer comes from the engine's hit test, not from
    // the page's word.
    tab->lastContextLink.reset();
    if (webkit_hit_test_result_context_is_link(hit)) {
        if (const char* uri = webkit_hit_test_result_get_link_uri(hit))
            tab->lastContextLink = Url::parse(uri);
    }

    // WebKit's "open in a new window" opens a child tab here: say so.
    GList* items = webkit_context_menu_get_items(menu);
    int index = 0;
    for (GList* entry = items; entry; entry = entry->next, ++index) {
        auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
        if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW) {
            webkit_context_menu_remove(menu, item);
            webkit_context_menu_insert(menu,
                webkit_context_menu_item_new_from_stock_action_with_label(WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, L("Ouvrir dans un sous-onglet")),
                index);
            break;
        }
    }

    int position = 0;
    addItem(menu, position, "keep", L("Garder dans le Notebook"), tab, [](const MenuTarget& target) {
        if (auto* controller = controllerOf(target))
            keepSelection(*controller);
    });
    // FIXME: "Expliquer avec Ivra" joins once the agents can run a quick
    // action; until then the item would promise what nothing does.
    if (secondPaneOpen(*store)) {
        addItem(menu, position, "otherPane", L("Ouvrir le lien dans le volet voisin"), tab, [](const MenuTarget& target) {
            if (auto* controller = controllerOf(target))
                openContextLinkInOtherPane(*controller);
        });
    }
    addItem(menu, position, "zap", L("Supprimer cet élément (Zap)"), tab, [](const MenuTarget& target) {
        if (auto* controller = controllerOf(target))
            zapElement(*controller);
    });
    addItem(menu, position, "ghost", L("Dupliquer en session isolée"), tab, [](const MenuTarget& target) {
        auto tab = target.tab.lock();
        if (!tab)
            return;
        if (auto store = tab->store.lock())
            store->openGhostTab(tab);
    });
    webkit_context_menu_insert(menu, webkit_context_menu_item_new_separator(), position);
    return FALSE; // Show the completed menu.
}

}

std::vector<std::string> contextMenuItemTitles(const BrowserStore& store, const BrowserTab&)
{
    std::vector<std::string> titles { L("Garder dans le Notebook") };
    if (secondPaneOpen(store))
        titles.push_back(L("Ouvrir le lien dans le volet voisin"));
    titles.push_back(L("Supprimer cet élément (Zap)"));
    titles.push_back(L("Dupliquer en session isolée"));
    return titles;
}

void openContextLinkInOtherPane(WebTabController& controller)
{
    auto tab = controller.tab();
    auto store = tab ? tab->store.lock() : nullptr;
    if (!tab || !store || !tab->lastContextLink)
        return;
    Url link = *tab->lastContextLink;
    if (store->selectedID.get() == tab->id) {
        store->openInSecondaryPane(link, tab);
        return;
    }
    if (const auto& selected = store->selectedID.get()) {
        if (auto primary = store->tabWithID(*selected))
            primary->load(link);
    }
}

void connectContextMenu(WebTabController& controller, WebKitWebView* view)
{
    g_signal_connect(view, "context-menu", G_CALLBACK(completeMenu), &controller);
}

}
