/*
 * Rewrites WebKit's context menu each time it is about to open. Stock items are relabelled first,
 * then the browser's entries go in at the top, and the extension contributor gets the menu last.
 * That order matters: relabelling drops items without a known stock label, so it would remove
 * custom entries added before it. The handler also records the link under the pointer on the tab,
 * where the other-pane entry finds it when activated.
 */
#include "web/WebContextMenu.h"

#include "browser/BrowserStore.h"
#include "browser/QuickActions.h"
#include "platform/Localize.h"
#include "web/PageActions.h"
#include "storage/SettingsStore.h"
#include "web/WebTabController.h"

#include <webkit/webkit.h>

namespace vantrel {

namespace {

// Holds an empty function until one is set; completeMenu tests for that before calling it.
ExtensionMenuContributor& extensionMenuContributor()
{
    static ExtensionMenuContributor contributor;
    return contributor;
}

bool secondPaneOpen(const BrowserStore& store)
{
    // A set id is not enough: the store must still find its tab, so an id left from a closed tab
    // counts as no second pane.
    const auto& secondary = store.secondaryID.get();
    return secondary && store.tabWithID(*secondary);
}

// The agents can explain the selection: AI is on and they take quick actions.
bool explainOffered(const BrowserStore& store)
{
    return store.settings().aiEnabled.get() && QuickActions::run;
}

// The menu outlives no tab: each action looks the controller up again from
// the tab it was made for, and gives up when the tab or its view is gone.
struct MenuTarget {
    std::weak_ptr<BrowserTab> tab;
};

WebTabController* controllerOf(const MenuTarget& target)
{
    // The strong reference ends with this function, so the returned pointer is borrowed and must
    // be used at once, not stored. The cast gives null for any other kind of controller.
    auto tab = target.tab.lock();
    if (!tab || !tab->controller)
        return nullptr;
    return dynamic_cast<WebTabController*>(tab->controller.get());
}

using MenuAction = void (*)(const MenuTarget&);
using MenuPayload = std::pair<MenuTarget*, MenuAction>;

// Actions are plain function pointers, so the lambdas given to addItem cannot capture anything:
// whatever they need must come through the target.
void runMenuAction(GSimpleAction*, GVariant*, gpointer data)
{
    auto* payload = static_cast<MenuPayload*>(data);
    payload->second(*payload->first);
}

// Runs when the signal handler's closure is destroyed, not after an activation, so the payload
// stays valid however often the item is used. Both allocations made in addItem are released here.
void freeMenuAction(gpointer data, GClosure*)
{
    auto* payload = static_cast<MenuPayload*>(data);
    delete payload->first;
    delete payload;
}

// Inserts at `position` and advances it, so successive calls keep their order. With both optional
// entries absent, "keep" lands at 0, "zap" at 1 and "ghost" at 2, ahead of WebKit's items.
void addItem(WebKitContextMenu* menu, int& position, const char* name, const std::string& title, const std::shared_ptr<BrowserTab>& tab, MenuAction action)
{
    GSimpleAction* gaction = g_simple_action_new(name, nullptr);
    auto* target = new MenuTarget { tab };
    g_signal_connect_data(gaction, "activate", G_CALLBACK(runMenuAction), new MenuPayload(target, action), freeMenuAction, G_CONNECT_DEFAULT);
    WebKitContextMenuItem* item = webkit_context_menu_item_new_from_gaction(G_ACTION(gaction), title.c_str(), nullptr);
    // Drops the creation reference; the menu item holds its own and keeps the action, and with it
    // the payload, alive.
    g_object_unref(gaction);
    webkit_context_menu_insert(menu, item, position++);
}

// The French label of each of WebKit's stock items. A spelling guess shows
// the word itself and keeps it. "Open in a new window" opens a child tab
// here, and says so.
const char* frenchLabel(WebKitContextMenuAction action)
{
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
        return "Ouvrir le lien";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
        return "Ouvrir dans un sous-onglet";
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
        return "Télécharger le fichier lié";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
        return "Copier le lien";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
        return "Ouvrir l'image dans un sous-onglet";
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
        return "Enregistrer l'image";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
        return "Copier l'image";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
        return "Copier l'adresse de l'image";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
        return "Ouvrir le cadre dans un sous-onglet";
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        return "Précédent";
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
        return "Suivant";
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
        return "Arrêter";
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
        return "Recharger";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        return "Copier";
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        return "Couper";
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        return "Coller";
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        return "Supprimer";
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        return "Tout sélectionner";
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
        return "Méthodes de saisie";
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
        return "Insérer un caractère de contrôle Unicode";
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        return "Aucune suggestion";
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        return "Ignorer l'orthographe";
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        return "Ajouter au dictionnaire";
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
        return "Ignorer la grammaire";
    case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
        return "Police";
    case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
        return "Gras";
    case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
        return "Italique";
    case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
        return "Souligné";
    case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE:
        return "Contour";
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
        return "Inspecter l'élément";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        return "Ouvrir la vidéo dans un sous-onglet";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
        return "Ouvrir l'audio dans un sous-onglet";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
        return "Copier l'adresse de la vidéo";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
        return "Copier l'adresse de l'audio";
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
        return "Afficher les commandes";
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP:
        return "Lire en boucle";
    case WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN:
        return "Plein écran";
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
        return "Lire";
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
        return "Pause";
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE:
        return "Couper le son";
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
        return "Télécharger la vidéo";
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
        return "Télécharger l'audio";
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
        return "Insérer un émoji";
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        return "Coller sans la mise en forme";
    // Null tells relabelInFrench that the words are unknown. A stock action without a case above
    // therefore disappears from the menu until it is given one.
    default:
        return nullptr;
    }
}

// The same stock item under a French label, still enabled or checked as
// WebKit had it: the item's action carries that state to the menu and back.
WebKitContextMenuItem* relabelledItem(WebKitContextMenuItem* item, WebKitContextMenuAction action, const char* label)
{
    WebKitContextMenuItem* relabelled = webkit_context_menu_item_new_from_stock_action_with_label(action, label);
    GAction* original = webkit_context_menu_item_get_gaction(item);
    GAction* made = webkit_context_menu_item_get_gaction(relabelled);
    // The setters below exist on simple actions only, so any other kind keeps the state it was
    // created with.
    if (original && G_IS_SIMPLE_ACTION(made)) {
        g_simple_action_set_enabled(G_SIMPLE_ACTION(made), g_action_get_enabled(original));
        const GVariantType* originalState = g_action_get_state_type(original);
        const GVariantType* madeState = g_action_get_state_type(made);
        // A stateless action has a null state type. The state is copied only when both actions
        // have one of the same type, since an action's state may not change type.
        if (originalState && madeState && g_variant_type_equal(originalState, madeState)) {
            GVariant* state = g_action_get_state(original);
            g_simple_action_set_state(G_SIMPLE_ACTION(made), state);
            // g_action_get_state hands over a reference, which is released here.
            g_variant_unref(state);
        }
    }
    return relabelled;
}

// Says every item of WebKit's menu (and of its submenus) in French. An item
// whose words cannot be known here (one this WebKit adds without a stock
// action) is left out rather than shown in another language.
void relabelInFrench(WebKitContextMenu* menu)
{
    // The loop removes and inserts items while it walks, so it follows a copy of the list rather
    // than the menu's own.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    // The position in the live menu, advanced only for items that stay. For a separator, an
    // unknown item and "copy", the separator moves it to 1, the removal leaves it at 1, and the
    // new "copy" goes in at 1.
    int index = 0;
    for (GList* entry = items; entry; entry = entry->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
        if (webkit_context_menu_item_is_separator(item)) {
            ++index;
            continue;
        }
        WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
        if (action == WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS) {
            ++index;
            continue;
        }
        const char* label = frenchLabel(action);
        if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item)) {
            // The submenu's own items are relabelled in place first, so the same menu object can
            // then be moved under a new parent item.
            relabelInFrench(submenu);
            if (label) {
                // The extra reference carries the submenu through the removal of its old item. It
                // is detached before the new item takes it, because a menu can belong to only one
                // item at a time.
                g_object_ref(submenu);
                webkit_context_menu_item_set_submenu(item, nullptr);
                webkit_context_menu_remove(menu, item);
                webkit_context_menu_insert(menu, webkit_context_menu_item_new_with_submenu(L(label), submenu), index++);
                g_object_unref(submenu);
            } else {
                // Without a label for the parent, its whole submenu goes too, and the index stays
                // for the next item.
                webkit_context_menu_remove(menu, item);
            }
            continue;
        }
        if (!label) {
            webkit_context_menu_remove(menu, item);
            continue;
        }
        // Made before the removal below, because it reads the old item's action, which may be
        // freed with that item.
        WebKitContextMenuItem* relabelled = relabelledItem(item, action, L(label));
        webkit_context_menu_remove(menu, item);
        webkit_context_menu_insert(menu, relabelled, index++);
    }
    // Frees the copied list nodes only; the items belong to the menu.
    g_list_free(items);
}

// Returning FALSE lets WebKit show the menu. When the tab or its store is gone, that happens
// before any change, so the menu appears as WebKit built it.
gboolean completeMenu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer data)
{
    auto& controller = *static_cast<WebTabController*>(data);
    auto tab = controller.tab();
    auto store = tab ? tab->store.lock() : nullptr;
    if (!tab || !store)
        return FALSE;

    // The link under the pointer comes from the engine's hit test, not from
    // the page's word.
    tab->lastContextLink.reset();
    // The reset above comes first so that a menu opened away from a link does not leave the
    // previous menu's link for openContextLinkInOtherPane to use.
    if (webkit_hit_test_result_context_is_link(hit)) {
        if (const char* uri = webkit_hit_test_result_get_link_uri(hit))
            tab->lastContextLink = Url::parse(uri);
    }

    // WebKit's own items speak the system's language: they are said in
    // French here, whatever the locale.
    relabelInFrench(menu);

    // The conditions and order of the entries below are repeated in contextMenuItemTitles; change
    // both together.
    int position = 0;
    addItem(menu, position, "keep", L("Garder dans le Notebook"), tab, [](const MenuTarget& target) {
        if (auto* controller = controllerOf(target))
            keepSelection(*controller);
    });
    if (explainOffered(*store)) {
        addItem(menu, position, "explain", L("Expliquer avec Ivra"), tab, [](const MenuTarget& target) {
            auto tab = target.tab.lock();
            auto store = tab ? tab->store.lock() : nullptr;
            // Checked again on activation, since the hook or the store may have gone while the
            // menu was open.
            if (store && QuickActions::run)
                QuickActions::run(QuickAction::simplify, *store);
        });
    }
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
        // Needs only the tab and its store, so unlike the entries that act on the page it does not
        // look up the controller.
        auto tab = target.tab.lock();
        if (!tab)
            return;
        if (auto store = tab->store.lock())
            store->openGhostTab(tab);
    });
    // Goes right after the last browser entry, at index 3 with no optional entry and 5 with both.
    webkit_context_menu_insert(menu, webkit_context_menu_item_new_separator(), position);
    // Extensions never reach a private or ghost tab's menu.
    if (extensionMenuContributor() && !tab->isPrivate && !tab->isGhost)
        extensionMenuContributor()(view, menu, hit, tab);
    return FALSE; // Show the completed menu.
}

}

// Builds the titles from the same two conditions as completeMenu: three with neither met, five
// with both. The tab parameter is unnamed because it has no influence on the result.
std::vector<std::string> contextMenuItemTitles(const BrowserStore& store, const BrowserTab&)
{
    std::vector<std::string> titles { L("Garder dans le Notebook") };
    if (explainOffered(store))
        titles.push_back(L("Expliquer avec Ivra"));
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
    // A copy, so the address stays the same even if the tab's recorded link changes while the
    // other pane opens it.
    Url link = *tab->lastContextLink;
    // The selected tab is the primary pane's. If this tab is not the selected one, it is taken to
    // be in the secondary pane, and the selected tab loads the link instead.
    if (store->selectedID.get() == tab->id) {
        store->openInSecondaryPane(link, tab);
        return;
    }
    // With nothing selected, or an id the store no longer knows, the link is not opened.
    if (const auto& selected = store->selectedID.get()) {
        if (auto primary = store->tabWithID(*selected))
            primary->load(link);
    }
}

void setExtensionMenuContributor(ExtensionMenuContributor contributor)
{
    // Replaces any earlier contributor. It is read each time a menu opens, so views already
    // connected follow the change, and an empty function turns the extension items off.
    extensionMenuContributor() = std::move(contributor);
}

void connectContextMenu(WebTabController& controller, WebKitWebView* view)
{
    // The controller is passed as a raw pointer that the connection does not keep alive, so the
    // handler must be disconnected before the controller is destroyed.
    g_signal_connect(view, "context-menu", G_CALLBACK(completeMenu), &controller);
}

}
