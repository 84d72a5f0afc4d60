// The page's context menu: WebKit's own, completed with the browser's items
// (keep the selection, ask the agents to explain it, open the link in the
// other pane, zap the element, duplicate into a ghost tab). Each item reaches the tab through its
// controller and does nothing once the tab is gone.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitContextMenu WebKitContextMenu;
typedef struct _WebKitHitTestResult WebKitHitTestResult;

namespace vantrel {

class BrowserStore;
class BrowserTab;
class WebTabController;

// Hooks the completion onto a controller's web view; the controller's
// tear-down disconnects it with its other handlers.
void connectContextMenu(WebTabController& controller, WebKitWebView* view);

// The browser's items for a tab, in menu order (a separator follows them).
// Exposed so the rules can be checked without opening a menu.
std::vector<std::string> contextMenuItemTitles(const BrowserStore& store, const BrowserTab& tab);

// Where the extension runtime adds its extensions' items, at the end of the
// menu of an ordinary tab's page; none adds nothing.
using ExtensionMenuContributor = std::function<void(WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*, const std::shared_ptr<BrowserTab>&)>;
void setExtensionMenuContributor(ExtensionMenuContributor contributor);

// Opens the link last under the pointer in the other pane: from the primary
// pane into the secondary one, from the secondary pane into the primary tab.
void openContextLinkInOtherPane(WebTabController& controller);

}
