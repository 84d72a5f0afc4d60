/*
 * Keeps the extensions' context menu items and adds them to the menus of web pages. Items enter
 * m_items through create() and update(), or from the stored file through loadMenus(), and
 * applyProperties() checks them on each of these ways. An injected script reports the selection
 * and frame as a menu opens; contributeMenu() joins that report with WebKit's hit test and builds
 * entries for the items that fit. A chosen entry calls menuItemChosen(), which finds the item
 * again, updates its check mark and sends contextMenus.onClicked. contentManagerGone() must be
 * called before a manager is destroyed, since the destructor uses the managers in m_watched.
 */
#include "extensions/runtime/MenusHandler.h"

#include "browser/BrowserStore.h"
#include "extensions/ExtensionTabSync.h"
#include "extensions/runtime/HandlerTerms.h"
#include "platform/FileSystem.h"

#include <glib.h>

#include <algorithm>

namespace vantrel {

using namespace handlerTerms;

namespace {

// The script runs in a world of its own, so it shares no globals with the page's scripts. The
// channel is registered for the same world, or the script would not find its handler.
constexpr const char* menuWorld = "vantrel-extension-menus";
// The script spells this name out, so a change here must be made there as well.
constexpr const char* menuChannel = "vantrelExtensionMenu";
// What one extension may keep in the menu, and the longest texts kept.
constexpr size_t maximumMenuItems = 1000;
constexpr size_t maximumTitleLength = 1000;
// 65536, the number the script writes out for its own cut; keep the two together.
constexpr size_t maximumSelectionLength = 64 * 1024;

// Tells the runtime, before WebKit asks for the menu, what the page's menu
// is about: the selection, whether the target is a field, the frame.
constexpr const char* menuContextScript = R"((function () {
    const handlers = window.webkit && window.webkit.messageHandlers;
    const handler = handlers && handlers.vantrelExtensionMenu;
    if (!handler)
        return;
    document.addEventListener('contextmenu', (event) => {
        const target = event.target;
        const editable = !!(target && (target.isContentEditable || /^(INPUT|TEXTAREA)$/.test(target.tagName || '')));
        handler.postMessage(JSON.stringify({ selection: String(getSelection()).slice(0, 65536), editable, frame: location.href }));
    }, true);
})();)";

// The contexts an item may name. contributeMenu() does not produce "launcher", "browser_action",
// "page_action" or "action", so an item with only those is kept but does not show in a page's
// menu.
const std::vector<std::string>& contextNames()
{
    static const std::vector<std::string> names { "all", "page", "frame", "selection", "link", "editable", "image", "video", "audio",
        "launcher", "browser_action", "page_action", "action" };
    return names;
}

// Ids keep their JSON type, so 1 and "1" are two different items.
bool isMenuID(const json& id)
{
    return id.is_string() || id.is_number_integer();
}

// The title as shown: "%s" stands for the selection (cut short).
std::string shownTitle(const std::string& title, const std::string& selection)
{
    // Counted in characters, not bytes, so that the cut falls between two of them: a selection of
    // 40 characters becomes its first 32 and an ellipsis, while one of 32 stays whole.
    std::string shortened = selection;
    glong length = g_utf8_strlen(shortened.c_str(), static_cast<gssize>(shortened.size()));
    if (length > 32) {
        const char* end = g_utf8_offset_to_pointer(shortened.c_str(), 32);
        shortened = std::string(shortened.c_str(), end) + "…";
    }
    std::string text;
    // "%%" gives one percent sign and any other "%" stays as it is: with "tea" selected, "100%%
    // %s" reads "100% tea". The inserted selection is not scanned again, so a "%s" within it
    // stays.
    for (size_t i = 0; i < title.size(); ++i) {
        if (title[i] == '%' && i + 1 < title.size() && title[i + 1] == 's') {
            text += shortened;
            ++i;
        } else if (title[i] == '%' && i + 1 < title.size() && title[i + 1] == '%') {
            text += '%';
            ++i;
        } else {
            text += title[i];
        }
    }
    return text;
}

constexpr const char* menusFileName = "menus.json";

// Patterns are stored as text, the form applyProperties() parses when the items are loaded.
json patternTexts(const std::vector<MatchPattern>& patterns)
{
    json list = json::array();
    for (const auto& pattern : patterns)
        list.push_back(pattern.text());
    return list;
}

// What an action's "activate" signal carries. It is allocated as the entry is built and deleted
// with the signal's closure.
struct MenuChoice {
    std::weak_ptr<char> handler;
    std::function<void()> chosen;
};

}

// The signal handlers hold `this` as their data and a manager may outlive this object, so each
// must be disconnected. This relies on m_watched naming live managers only.
MenusHandler::~MenusHandler()
{
    for (auto* manager : m_watched)
        g_signal_handlers_disconnect_by_data(manager, this);
}

std::vector<NamespaceHandler::Row> MenusHandler::functions()
{
    return {
        row("contextMenus.create", this, &MenusHandler::create),
        row("contextMenus.update", this, &MenusHandler::update),
        row("contextMenus.remove", this, &MenusHandler::remove),
        row("contextMenus.removeAll", this, &MenusHandler::removeAll),
    };
}

// Either permission will do. contributeMenu() tests the same pair again, since loadMenus() brings
// stored items back without asking.
std::optional<Error> MenusHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("contextMenus") && !call.extension.grants->hasPermission("menus"))
        return failure("The \"contextMenus\" permission is required.");
    return std::nullopt;
}

void MenusHandler::extensionJoined(Loaded& loaded)
{
    loadMenus(loaded);
}

// Drops the items in memory only. The stored file stays, and extensionJoined() reads it again.
void MenusHandler::extensionUnloaded(Loaded& loaded)
{
    m_items.erase(loaded.host);
}

// Reads the fields the properties give into the item; an error names the
// first wrong one and leaves the item as it was.
std::optional<std::string> MenusHandler::applyProperties(Item& item, const json& properties, const std::string& api)
{
    auto wrong = [&](const char* key, const char* wanted) { return "Error in invocation of " + api + ": '" + key + "' must be " + wanted + "."; };
    // All fields are read into a copy, which replaces the item only at the end. A field that is
    // missing or null keeps its value, so the same code serves a new item in create() and a
    // present one in update().
    Item changed = item;
    if (const json& title = member(properties, "title"); !title.is_null()) {
        if (!title.is_string())
            return wrong("title", "a string");
        changed.title = title.get<std::string>().substr(0, maximumTitleLength);
    }
    if (const json& type = member(properties, "type"); !type.is_null()) {
        if (!type.is_string() || (type != "normal" && type != "checkbox" && type != "radio" && type != "separator"))
            return wrong("type", "normal, checkbox, radio or separator");
        changed.type = type.get<std::string>();
    }
    for (auto [key, field] : { std::pair<const char*, bool*> { "checked", &changed.checked }, { "enabled", &changed.enabled }, { "visible", &changed.visible } }) {
        const json& value = member(properties, key);
        if (value.is_null())
            continue;
        if (!value.is_boolean())
            return wrong(key, "a boolean");
        *field = value.get<bool>();
    }
    // The given list replaces the old one whole. One unknown name refuses the call rather than
    // being passed over.
    if (const json& contexts = member(properties, "contexts"); !contexts.is_null()) {
        if (!contexts.is_array() || contexts.empty())
            return wrong("contexts", "a non-empty array of contexts");
        std::vector<std::string> list;
        for (const auto& entry : contexts) {
            if (!entry.is_string() || std::find(contextNames().begin(), contextNames().end(), entry.get<std::string>()) == contextNames().end())
                return wrong("contexts", "a non-empty array of contexts");
            list.push_back(entry.get<std::string>());
        }
        changed.contexts = list;
    }
    // An empty array is accepted and clears the patterns, which lifts that restriction in
    // contributeMenu().
    for (auto [key, field] : { std::pair<const char*, std::vector<MatchPattern>*> { "documentUrlPatterns", &changed.documentPatterns },
             { "targetUrlPatterns", &changed.targetPatterns } }) {
        const json& value = member(properties, key);
        if (value.is_null())
            continue;
        if (!value.is_array())
            return wrong(key, "an array of match patterns");
        std::vector<MatchPattern> patterns;
        for (const auto& entry : value) {
            auto pattern = entry.is_string() ? MatchPattern::parse(entry.get<std::string>()) : std::nullopt;
            if (!pattern)
                return "Invalid url pattern '" + (entry.is_string() ? entry.get<std::string>() : entry.dump()) + "'";
            patterns.push_back(*pattern);
        }
        *field = patterns;
    }
    // Only the form of the id is checked here. Whether such a parent exists is left to the
    // callers, which have the list.
    if (const json& parent = member(properties, "parentId"); !parent.is_null()) {
        if (!isMenuID(parent))
            return wrong("parentId", "a string or an integer");
        changed.parentID = parent;
    }
    // Tested on the merged result, not on what was given: an update that turns an untitled
    // separator into "normal" fails unless it brings a title.
    if (changed.type != "separator" && changed.title.empty())
        return std::string("Error in invocation of " + api + ": an item needs a title.");
    item = std::move(changed);
    return std::nullopt;
}

// Items stay from one run to the next, as in Chrome: extensions add them
// once, when installed.
void MenusHandler::saveMenus(const Loaded& loaded)
{
    json list = json::array();
    for (const auto& item : m_items[loaded.host]) {
        // The keys are those create() takes, so loadMenus() can hand an entry straight to
        // applyProperties(). Rename one only in both places, or stored items lose that field.
        json entry = { { "id", item.id }, { "title", item.title }, { "type", item.type }, { "checked", item.checked }, { "contexts", item.contexts },
            { "enabled", item.enabled }, { "visible", item.visible }, { "documentUrlPatterns", patternTexts(item.documentPatterns) },
            { "targetUrlPatterns", patternTexts(item.targetPatterns) } };
        if (!item.parentID.is_null())
            entry["parentId"] = item.parentID;
        list.push_back(std::move(entry));
    }
    writeStoredJSON(loaded.dataFolder, menusFileName, list);
}

void MenusHandler::loadMenus(Loaded& loaded)
{
    auto& items = m_items[loaded.host];
    std::string path = joinPath(loaded.dataFolder, menusFileName);
    // If nothing usable can be read, the extension simply has no stored items.
    auto parsed = readStoredJSON(path, json::value_t::array, StoredRecordBytes::menus);
    if (!parsed)
        return;
    // Each entry is checked as a create() call would be; a wrong one is
    // left out.
    for (const auto& entry : *parsed) {
        if (items.size() >= maximumMenuItems)
            break;
        const json& id = member(entry, "id");
        if (!isMenuID(id) || std::any_of(items.begin(), items.end(), [&](const Item& item) { return item.id == id; }))
            continue;
        Item item;
        item.id = id;
        // A returned text is an error, so a true result here means the entry is wrong.
        if (applyProperties(item, entry, "contextMenus.create"))
            continue;
        // The parent is sought among the entries already taken, so the child of an entry left out
        // is left out too.
        if (!item.parentID.is_null()
            && std::none_of(items.begin(), items.end(), [&](const Item& parent) { return parent.id == item.parentID; }))
            continue;
        items.push_back(std::move(item));
    }
}

void MenusHandler::contentManagerAdded(WebKitUserContentManager* manager)
{
    m_watched.insert(manager);
    // Injected at document start, so the listener is there before the page's own scripts run, and
    // in all frames, so a click inside a frame is reported with that frame's address.
    WebKitUserScript* script = webkit_user_script_new_for_world(menuContextScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, menuWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler(manager, menuChannel, menuWorld);
    std::string signal = std::string("script-message-received::") + menuChannel;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(+[](WebKitUserContentManager* manager, JSCValue* message, gpointer data) {
        guarded("a page's menu", [&] {
            auto* handler = static_cast<MenusHandler*>(data);
            // A late message from a manager no longer watched must not put back the report that
            // contentManagerGone() erased.
            if (!handler->m_watched.count(manager) || !jsc_value_is_string(message))
                return;
            char* raw = jsc_value_to_string(message);
            std::string text = raw ? raw : "";
            g_free(raw);
            // Oversized texts are dropped before parsing. The limit is 4 × 65536 = 262144 bytes;
            // 65536 UTF-16 units take at most 196608 bytes as UTF-8, which leaves 65536 for
            // escapes and the other fields.
            if (text.size() > 4 * maximumSelectionLength)
                return;
            // Parsing is asked not to throw. A field is used only if it has the right type;
            // otherwise its default stays.
            json body = json::parse(text, nullptr, false);
            MenuContext context;
            if (member(body, "selection").is_string())
                context.selection = member(body, "selection").get<std::string>().substr(0, maximumSelectionLength);
            context.editable = member(body, "editable").is_boolean() && member(body, "editable").get<bool>();
            if (member(body, "frame").is_string())
                context.frameURL = member(body, "frame").get<std::string>();
            // One report is kept for each manager, and a newer one replaces it.
            handler->m_menuContexts[manager] = std::move(context);
        });
    }),
        this);
}

// Once out of m_watched, the manager is not touched by the destructor, when it may no longer
// exist.
void MenusHandler::contentManagerGone(WebKitUserContentManager* manager)
{
    m_watched.erase(manager);
    m_menuContexts.erase(manager);
}

// Works out once what was clicked, as context names and addresses, then goes through the
// extensions, keeps the items that fit and appends them after what the menu already holds.
void MenusHandler::contributeMenu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit, const std::shared_ptr<BrowserTab>& tab)
{
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    auto extensions = core().loadedExtensions();
    if (!m_watched.count(manager) || extensions.empty())
        return;
    // What the page said as its menu opened; it is used once.
    MenuContext context;
    // Taking the report out keeps an old selection from turning up in a later menu for which the
    // page sent nothing; then the hit test alone decides.
    if (auto said = m_menuContexts.find(manager); said != m_menuContexts.end()) {
        context = std::move(said->second);
        m_menuContexts.erase(said);
    }
    const char* address = webkit_web_view_get_uri(view);
    std::string pageURL = address ? address : "";
    std::string linkURL = webkit_hit_test_result_context_is_link(hit) && webkit_hit_test_result_get_link_uri(hit) ? webkit_hit_test_result_get_link_uri(hit) : "";
    std::string imageURL = webkit_hit_test_result_context_is_image(hit) && webkit_hit_test_result_get_image_uri(hit) ? webkit_hit_test_result_get_image_uri(hit) : "";
    std::string mediaURL = webkit_hit_test_result_context_is_media(hit) && webkit_hit_test_result_get_media_uri(hit) ? webkit_hit_test_result_get_media_uri(hit) : "";
    // Either source is enough. If only the hit test knows of a selection, items for "selection"
    // show, but "%s" becomes empty and selectionText is left out.
    bool selection = webkit_hit_test_result_context_is_selection(hit) || !context.selection.empty();
    bool editable = webkit_hit_test_result_context_is_editable(hit) || context.editable;

    std::vector<std::string> contexts { "all" };
    if (selection)
        contexts.push_back("selection");
    if (!linkURL.empty())
        contexts.push_back("link");
    if (!imageURL.empty())
        contexts.push_back("image");
    // The hit test reports media without telling video from audio, so items for either one show.
    if (!mediaURL.empty()) {
        contexts.push_back("video");
        contexts.push_back("audio");
    }
    if (editable)
        contexts.push_back("editable");
    // A size of 1 means only "all" so far, so nothing particular was hit. "frame" is added after
    // this test: a plain click inside a frame with its own address gives all, page and frame,
    // while a link there gives all, link and frame.
    if (contexts.size() == 1)
        contexts.push_back("page");
    if (!context.frameURL.empty() && context.frameURL != pageURL)
        contexts.push_back("frame");

    json info = { { "editable", editable }, { "pageUrl", pageURL } };
    if (!context.frameURL.empty())
        info["frameUrl"] = context.frameURL;
    if (selection && !context.selection.empty())
        info["selectionText"] = context.selection;
    if (!linkURL.empty())
        info["linkUrl"] = linkURL;
    if (!imageURL.empty() || !mediaURL.empty()) {
        info["srcUrl"] = !imageURL.empty() ? imageURL : mediaURL;
        info["mediaType"] = !imageURL.empty() ? "image" : "video";
    }
    // A linked image is matched by its link, since the link's address goes before the image's;
    // srcUrl above still gives the image.
    std::string target = !linkURL.empty() ? linkURL : !imageURL.empty() ? imageURL : mediaURL;
    auto page = Url::parse(pageURL);

    // Held weakly, so an open menu does not keep a closed tab alive.
    std::weak_ptr<BrowserTab> heldTab = tab;
    std::weak_ptr<char> alive = this->alive();
    bool separated = false;
    for (Loaded* loaded : extensions) {
        const auto& items = m_items[loaded->host];
        if (!loaded->grants->hasPermission("contextMenus") && !loaded->grants->hasPermission("menus"))
            continue;
        auto shows = [&](const Item& item) {
            if (!item.visible)
                return false;
            bool context = std::any_of(item.contexts.begin(), item.contexts.end(), [&](const std::string& name) {
                return std::find(contexts.begin(), contexts.end(), name) != contexts.end();
            });
            if (!context)
                return false;
            // Tested on the page's address, not the frame's. If that address cannot be parsed, an
            // item with document patterns does not show.
            if (!item.documentPatterns.empty() && (!page || !anyPatternMatches(item.documentPatterns, *page)))
                return false;
            // Target patterns count only when a link, image or media address was hit; a plain
            // click passes them by.
            if (!item.targetPatterns.empty() && !target.empty()) {
                auto targetURL = Url::parse(target);
                if (!targetURL || !anyPatternMatches(item.targetPatterns, *targetURL))
                    return false;
            }
            return true;
        };
        std::string host = loaded->host;
        // Builds the items under `parent` (null for the top) into `into`.
        std::function<void(WebKitContextMenu*, const json&)> build = [&](WebKitContextMenu* into, const json& parent) {
            // A hidden item is skipped with everything under it, because the descent goes only
            // through shown ones. The recursion ends because parents form no circle: a new item's
            // parent must already be in the list, and update() refuses a move that would close
            // one.
            for (const auto& item : items) {
                if (item.parentID != parent || !shows(item))
                    continue;
                if (item.type == "separator") {
                    webkit_context_menu_append(into, webkit_context_menu_item_new_separator());
                    continue;
                }
                // An item with shown children becomes a submenu whatever its type, and is not
                // itself a choice. If all its children are hidden, it is an ordinary entry.
                bool hasChildren = std::any_of(items.begin(), items.end(), [&](const Item& child) { return child.parentID == item.id && shows(child); });
                std::string title = shownTitle(item.title, context.selection);
                if (hasChildren) {
                    WebKitContextMenu* submenu = webkit_context_menu_new();
                    build(submenu, item.id);
                    webkit_context_menu_append(into, webkit_context_menu_item_new_with_submenu(title.c_str(), submenu));
                    continue;
                }
                bool stateful = item.type == "checkbox" || item.type == "radio";
                // The boolean state is what gives a checkbox or radio entry its check mark.
                GSimpleAction* action = stateful ? g_simple_action_new_stateful("extension-menu-item", nullptr, g_variant_new_boolean(item.checked))
                                                 : g_simple_action_new("extension-menu-item", nullptr);
                g_simple_action_set_enabled(action, item.enabled);
                // The callback gets copies, since the item may be changed or removed while the
                // menu is open.
                json itemID = item.id;
                json chosenInfo = info;
                chosenInfo["menuItemId"] = item.id;
                if (!item.parentID.is_null())
                    chosenInfo["parentMenuItemId"] = item.parentID;
                auto* choice = new MenuChoice { alive, [this, alive, host, itemID, chosenInfo, heldTab] {
                                                   if (!alive.expired())
                                                       menuItemChosen(host, itemID, chosenInfo, heldTab);
                                               } };
                // The second function frees the choice when the connection ends, whether or not
                // the entry was chosen.
                g_signal_connect_data(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                    guarded("a menu item", [&] { static_cast<MenuChoice*>(data)->chosen(); });
                }),
                    choice, +[](gpointer data, GClosure*) { delete static_cast<MenuChoice*>(data); }, G_CONNECT_DEFAULT);
                WebKitContextMenuItem* entry = webkit_context_menu_item_new_from_gaction(G_ACTION(action), title.c_str(), nullptr);
                // The menu entry holds its own reference to the action, so the one from creation
                // is given up here.
                g_object_unref(action);
                webkit_context_menu_append(into, entry);
            }
        };
        // Separators are not counted, so an extension with nothing else to show adds nothing, not
        // even an empty submenu.
        size_t top = std::count_if(items.begin(), items.end(), [&](const Item& item) {
            return item.parentID.is_null() && item.type != "separator" && shows(item);
        });
        if (!top)
            continue;
        // One separator divides the extensions' part from the rest, and it waits for the first
        // extension that has something to show.
        if (!separated) {
            webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
            separated = true;
        }
        // More than one item goes under the extension's name, as in Chrome.
        if (top == 1) {
            build(menu, json());
        } else {
            WebKitContextMenu* submenu = webkit_context_menu_new();
            build(submenu, json());
            webkit_context_menu_append(menu, webkit_context_menu_item_new_with_submenu(loaded->record.name.c_str(), submenu));
        }
    }
}

// Looks up the extension and the item again: while the menu was open, the one may have been
// unloaded and the other removed or disabled, and then nothing is sent.
void MenusHandler::menuItemChosen(const std::string& host, const json& itemID, const json& given, const std::weak_ptr<BrowserTab>& heldTab)
{
    Loaded* loaded = core().findByHost(host);
    if (!loaded)
        return;
    auto& items = m_items[host];
    auto item = std::find_if(items.begin(), items.end(), [&](const Item& candidate) { return candidate.id == itemID; });
    if (item == items.end() || !item->enabled)
        return;
    json info = given;
    // The old state must be noted before the flip: an empty box sends wasChecked false and checked
    // true.
    if (item->type == "checkbox") {
        info["wasChecked"] = item->checked;
        item->checked = !item->checked;
        info["checked"] = item->checked;
    } else if (item->type == "radio") {
        info["wasChecked"] = item->checked;
        // A radio group is the radio items under the same parent, even with a separator between
        // them. Clearing them first and then setting the chosen one leaves exactly one checked.
        for (auto& other : items) {
            if (other.type == "radio" && other.parentID == item->parentID)
                other.checked = false;
        }
        item->checked = true;
        info["checked"] = true;
    }
    auto tab = heldTab.lock();
    json tabObject;
    ExtensionTabSync& sync = core().tabSync();
    // Without a tab that passes this test, for instance when it has been closed or is private, the
    // event carries the item's data alone and activeTab is not granted.
    if (tab && !tab->isPrivate && !tab->isGhost && sync.isPresented(*tab)) {
        // A choice in the menu grants the page as a click on the action does.
        if (loaded->grants->hasPermission("activeTab")) {
            loaded->activeTab = tab->id;
            loaded->activeTabAddress = tab->url.get() ? tab->url.get()->absoluteString() : std::string();
        }
        tabObject = core().tabFor(*loaded, sync.extTab(tab));
    }
    core().dispatchGesture(*loaded, "contextMenus.onClicked", tabObject.is_null() ? json::array({ info }) : json::array({ info, tabObject }));
}

namespace {

// Strings appear without quotes; anything else, such as a number or null, appears as JSON.
std::string idText(const json& id)
{
    return id.is_string() ? id.get<std::string>() : id.dump();
}

// Gives an iterator to compare with end(); update() also writes the changed item through it.
template<typename Items>
auto findItem(Items& items, const json& id)
{
    return std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == id; });
}

}

// Every check comes before the item is added, so a refused call changes neither the list's items
// nor the stored file.
void MenusHandler::create(const ExtensionCall& call, Reply reply)
{
    auto& items = m_items[call.extension.host];
    const json& properties = call.argument(0);
    if (!properties.is_object())
        return reply(failure("Error in invocation of contextMenus.create: the properties must be an object."));
    const json& id = member(properties, "id");
    if (!isMenuID(id))
        return reply(failure("Error in invocation of contextMenus.create: 'id' must be a string or an integer."));
    if (findItem(items, id) != items.end())
        return reply(failure("Cannot create item with duplicate id " + idText(id)));
    if (items.size() >= maximumMenuItems)
        return reply(failure("Too many context menu items."));
    Item item;
    item.id = id;
    if (auto problem = applyProperties(item, properties, call.api))
        return reply(failure(*problem));
    // The new item is not in the list yet, so one that names itself as its parent is refused here
    // too.
    if (!item.parentID.is_null() && findItem(items, item.parentID) == items.end())
        return reply(failure("Cannot find menu item with id " + idText(item.parentID)));
    items.push_back(std::move(item));
    saveMenus(call.extension);
    reply(json());
}

void MenusHandler::update(const ExtensionCall& call, Reply reply)
{
    auto& items = m_items[call.extension.host];
    const json& id = call.argument(0);
    auto found = isMenuID(id) ? findItem(items, id) : items.end();
    if (found == items.end())
        return reply(failure("Cannot find menu item with id " + idText(id)));
    const json& properties = call.argument(1);
    if (!properties.is_object())
        return reply(failure("Error in invocation of contextMenus.update: the properties must be an object."));
    // Changes go to a copy because the parent is checked after applyProperties(). `found` stays
    // valid, as nothing is added to the list or taken from it meanwhile.
    Item changed = *found;
    if (auto problem = applyProperties(changed, properties, call.api))
        return reply(failure(*problem));
    // An item cannot move under itself or its own descendants.
    for (json parent = changed.parentID; !parent.is_null();) {
        // With B under A, moving A under B walks from B up to A, meets the id and is refused. A
        // permitted move ends at an item with no parent.
        if (parent == id)
            return reply(failure("Cannot set a menu item's parent to itself or a descendant."));
        auto up = findItem(items, parent);
        if (up == items.end())
            return reply(failure("Cannot find menu item with id " + idText(parent)));
        parent = up->parentID;
    }
    *found = std::move(changed);
    saveMenus(call.extension);
    reply(json());
}

void MenusHandler::remove(const ExtensionCall& call, Reply reply)
{
    auto& items = m_items[call.extension.host];
    const json& id = call.argument(0);
    if (!isMenuID(id) || findItem(items, id) == items.end())
        return reply(failure("Cannot find menu item with id " + idText(id)));
    // The item and everything under it.
    std::vector<json> gone { id };
    // The list grows while it is walked: for A with B under it and C under B, it goes from {A} to
    // {A, B} to {A, B, C}. It is read by index because push_back may move its elements.
    for (size_t i = 0; i < gone.size(); ++i) {
        for (const auto& item : items) {
            if (item.parentID == gone[i])
                gone.push_back(item.id);
        }
    }
    std::erase_if(items, [&](const Item& item) { return std::find(gone.begin(), gone.end(), item.id) != gone.end(); });
    saveMenus(call.extension);
    reply(json());
}

// The empty list is saved as well, or the old items would come back at the next load.
void MenusHandler::removeAll(const ExtensionCall& call, Reply reply)
{
    m_items[call.extension.host].clear();
    saveMenus(call.extension);
    reply(json());
}
}
