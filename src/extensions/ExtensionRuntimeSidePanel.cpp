// chrome.sidePanel: an extension's page in the window's side panel, beside
// the page. The panel's options hold for the whole window and, where an
// extension set them, for single tabs; the panel follows the tab in front.
// One extension's panel shows at a time; private mode, private and ghost
// tabs never show one. The panel opens from the extension's action (when it
// asked for that), its menu in the extension bar, or sidePanel.open() while
// the listeners of a person's gesture run (an action click, a menu choice,
// a command).
#include "extensions/ExtensionRuntime.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "extensions/ExtensionResources.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "extensions/ZelthExtTab.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"

#include <algorithm>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::booleanField;
using extensionCall::failure;
using extensionCall::integerField;
using extensionCall::member;
using extensionCall::stringField;
using extensionCall::wrongType;

constexpr const char* sidePanelFile = "side-panel.json";
constexpr size_t keptGestures = 4;
constexpr const char* gestureRequired = "`sidePanel.open()` may only be called in response to a user gesture.";

}

std::optional<std::string> ExtensionRuntime::sidePanelPageFor(const Loaded& loaded, const BrowserTab* tab) const
{
    std::optional<std::string> path = loaded.sidePanelPath;
    bool enabled = loaded.sidePanelEnabled;
    if (tab) {
        if (auto own = loaded.sidePanelTabs.find(tab->id); own != loaded.sidePanelTabs.end()) {
            if (own->second.path)
                path = own->second.path;
            if (own->second.enabled)
                enabled = *own->second.enabled;
        }
    }
    if (!enabled || !path || path->empty())
        return std::nullopt;
    return path;
}

std::optional<ExtensionRuntime::SidePanelShown> ExtensionRuntime::sidePanelShown() const
{
    if (!m_sidePanelOpen || !m_sidePanelView || m_sidePanelViewID != m_sidePanelOpen->id || m_sidePanelAddress.empty())
        return std::nullopt;
    Loaded* loaded = find(m_sidePanelOpen->id);
    if (!loaded)
        return std::nullopt;
    return SidePanelShown { loaded->record.id, loaded->record.name, m_sidePanelView.get(), m_sidePanelAddress };
}

bool ExtensionRuntime::hasSidePanel(const std::string& id) const
{
    Loaded* loaded = find(id);
    if (!loaded || !loaded->grants->hasPermission("sidePanel"))
        return false;
    BrowserStore& store = browser();
    auto active = store.activeTab();
    if (store.privateMode.get() || (active && (active->isPrivate || active->isGhost)))
        return false;
    return sidePanelPageFor(*loaded, active.get()).has_value();
}

void ExtensionRuntime::openSidePanel(const std::string& id)
{
    if (!hasSidePanel(id))
        return;
    showSidePanel(id, std::nullopt);
}

void ExtensionRuntime::closeSidePanel()
{
    if (m_sidePanelOpen)
        hideSidePanel(m_sidePanelOpen->id);
}

void ExtensionRuntime::showSidePanel(const std::string& id, std::optional<Uuid> tab)
{
    std::optional<std::string> previous = m_sidePanelOpen ? std::optional<std::string>(m_sidePanelOpen->id) : std::nullopt;
    m_sidePanelOpen = OpenSidePanel { id, tab };
    watchSidePanelTabs();
    updateSidePanel();
    // Another extension's panel gave way to this one.
    if (previous && *previous != id) {
        if (Loaded* other = find(*previous))
            dispatchToPages(*other, "sidePanel.onClosed", json::array({ json { { "windowId", ZelthExtWindow::identifier } } }));
    }
    if (Loaded* loaded = find(id); loaded && previous != id) {
        json info = { { "windowId", ZelthExtWindow::identifier } };
        if (auto page = sidePanelPageFor(*loaded, browser().activeTab().get()))
            info["path"] = *page;
        if (tab)
            info["tabId"] = tabSync().identifierOf(*tab);
        dispatchToPages(*loaded, "sidePanel.onOpened", json::array({ info }));
    }
}

void ExtensionRuntime::hideSidePanel(const std::string& id)
{
    if (!m_sidePanelOpen || m_sidePanelOpen->id != id)
        return;
    m_sidePanelOpen.reset();
    updateSidePanel();
    if (Loaded* loaded = find(id))
        dispatchToPages(*loaded, "sidePanel.onClosed", json::array({ json { { "windowId", ZelthExtWindow::identifier } } }));
}

void ExtensionRuntime::releaseSidePanelView()
{
    if (!m_sidePanelView)
        return;
    auto view = std::move(m_sidePanelView);
    m_sidePanelView.reset();
    m_sidePanelViewID.clear();
    m_sidePanelAddress.clear();
    // The window's panel lets the view go when it hears of the change.
    m_sidePanelChanged.emit();
    webkit_web_view_stop_loading(view.get());
    viewGone(view.get());
}

void ExtensionRuntime::updateSidePanel()
{
    std::optional<std::string> address;
    Loaded* loaded = m_sidePanelOpen ? find(m_sidePanelOpen->id) : nullptr;
    if (m_sidePanelOpen && (!loaded || !loaded->grants->hasPermission("sidePanel")))
        m_sidePanelOpen.reset();
    if (loaded && m_sidePanelOpen) {
        BrowserStore& store = browser();
        auto active = store.activeTab();
        bool hidden = store.privateMode.get() || (active && (active->isPrivate || active->isGhost));
        bool otherTab = m_sidePanelOpen->tab && (!active || active->id != *m_sidePanelOpen->tab);
        if (!hidden && !otherTab) {
            if (auto page = sidePanelPageFor(*loaded, active.get()))
                address = extensionResourceURL(loaded->record.id, *page);
        }
    }
    if (!m_sidePanelOpen || (m_sidePanelView && m_sidePanelViewID != m_sidePanelOpen->id)) {
        // Closed, or another extension's panel takes the place.
        releaseSidePanelView();
    }
    if (!address) {
        // Open but not for the tab in front: the page stays, out of sight.
        if (!m_sidePanelAddress.empty()) {
            m_sidePanelAddress.clear();
            m_sidePanelChanged.emit();
        }
        return;
    }
    if (!m_sidePanelView) {
        m_sidePanelView = GObjectPtr<WebKitWebView>::adopt(makeExtensionView(*loaded));
        m_sidePanelViewID = loaded->record.id;
    }
    const char* current = webkit_web_view_get_uri(m_sidePanelView.get());
    if (!current || *address != current)
        webkit_web_view_load_uri(m_sidePanelView.get(), address->c_str());
    m_sidePanelAddress = *address;
    m_sidePanelChanged.emit();
}

void ExtensionRuntime::watchSidePanelTabs()
{
    if (!m_sidePanelWatch.empty())
        return;
    BrowserStore& store = browser();
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    auto follow = [alive] {
        if (auto runtime = alive.lock(); runtime && *runtime)
            guarded("the side panel's tab", [&] { (*runtime)->updateSidePanel(); });
    };
    m_sidePanelWatch.push_back(store.selectedID.changed().connect(follow));
    m_sidePanelWatch.push_back(store.secondaryID.changed().connect(follow));
    m_sidePanelWatch.push_back(store.focusedPane.changed().connect(follow));
    m_sidePanelWatch.push_back(store.privateMode.changed().connect(follow));
}

void ExtensionRuntime::dispatchGesture(Loaded& loaded, const std::string& event, const json& arguments)
{
    char* key = g_uuid_string_random();
    std::string gesture = key;
    g_free(key);
    loaded.gestures.push_back(gesture);
    if (loaded.gestures.size() > keptGestures)
        loaded.gestures.erase(loaded.gestures.begin());
    std::string script = "globalThis.__vantrelExtensionBridge && globalThis.__vantrelExtensionBridge.dispatch("
        + json(event).dump(-1, ' ', true, json::error_handler_t::replace) + ", " + arguments.dump(-1, ' ', true, json::error_handler_t::replace) + ", "
        + json(gesture).dump() + "); undefined";
    for (auto* view : extensionPages(loaded))
        evaluate(view, script, nullptr, {});
}

void ExtensionRuntime::loadSidePanel(Loaded& loaded)
{
    if (loaded.manifest.sidePanelPath && isOwnPagePath(*loaded.manifest.sidePanelPath))
        loaded.sidePanelPath = loaded.manifest.sidePanelPath;
    auto stored = readStoredJSON(joinPath(loaded.dataFolder, sidePanelFile), json::value_t::object);
    if (!stored)
        return;
    if (const json& behavior = member(*stored, "openPanelOnActionClick"); behavior.is_boolean())
        loaded.openPanelOnActionClick = behavior.get<bool>();
    if (const json& enabled = member(*stored, "enabled"); enabled.is_boolean())
        loaded.sidePanelEnabled = enabled.get<bool>();
    if (const json& path = member(*stored, "path"); path.is_string() && isOwnPagePath(path.get<std::string>()))
        loaded.sidePanelPath = path.get<std::string>();
}

void ExtensionRuntime::saveSidePanel(const Loaded& loaded)
{
    json state = { { "openPanelOnActionClick", loaded.openPanelOnActionClick }, { "enabled", loaded.sidePanelEnabled } };
    if (loaded.sidePanelPath)
        state["path"] = *loaded.sidePanelPath;
    writeStoredJSON(loaded.dataFolder, sidePanelFile, state);
}

void ExtensionRuntime::callSidePanel(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("sidePanel"))
        return reply(failure("The \"sidePanel\" permission is required."));
    const json& details = argument(arguments, 0);
    std::string id = loaded.record.id;
    auto tabOfID = [this](int tabID) { return tabSync().tabWithIdentifier(tabID); };

    if (api == "sidePanel.setOptions" || api == "sidePanel.getOptions") {
        if (!details.is_null() && !details.is_object())
            return reply(failure("Error in invocation of " + api + ": the options must be an object."));
        auto tabID = integerField(details, "tabId", api);
        if (!tabID)
            return reply(tabID.error());
        std::shared_ptr<BrowserTab> tab;
        if (*tabID) {
            tab = tabOfID(**tabID);
            if (!tab)
                return reply(failure("No tab with id: " + std::to_string(**tabID) + "."));
        }
        if (api == "sidePanel.getOptions") {
            json options = json::object();
            std::optional<std::string> path = loaded.sidePanelPath;
            bool enabled = loaded.sidePanelEnabled;
            if (tab) {
                if (auto own = loaded.sidePanelTabs.find(tab->id); own != loaded.sidePanelTabs.end()) {
                    path = own->second.path ? own->second.path : path;
                    enabled = own->second.enabled.value_or(enabled);
                }
                options["tabId"] = **tabID;
            }
            options["enabled"] = enabled;
            if (path)
                options["path"] = *path;
            return reply(options);
        }
        auto path = stringField(details, "path", api);
        if (!path)
            return reply(path.error());
        auto enabled = booleanField(details, "enabled", api);
        if (!enabled)
            return reply(enabled.error());
        if (*path && !isOwnPagePath(**path))
            return reply(failure("Invalid path: '" + **path + "'. The side panel shows a page of the extension only."));
        if (tab) {
            auto& own = loaded.sidePanelTabs[tab->id];
            if (*path)
                own.path = **path;
            if (*enabled)
                own.enabled = **enabled;
        } else {
            if (*path)
                loaded.sidePanelPath = **path;
            if (*enabled)
                loaded.sidePanelEnabled = **enabled;
            saveSidePanel(loaded);
        }
        reply(json());
        if (m_sidePanelOpen && m_sidePanelOpen->id == id)
            updateSidePanel();
        return;
    }
    if (api == "sidePanel.setPanelBehavior") {
        if (!details.is_null() && !details.is_object())
            return reply(failure("Error in invocation of sidePanel.setPanelBehavior: the behavior must be an object."));
        auto open = booleanField(details, "openPanelOnActionClick", api);
        if (!open)
            return reply(open.error());
        if (*open) {
            loaded.openPanelOnActionClick = **open;
            saveSidePanel(loaded);
        }
        return reply(json());
    }
    if (api == "sidePanel.getPanelBehavior")
        return reply(json { { "openPanelOnActionClick", loaded.openPanelOnActionClick } });
    if (api == "sidePanel.getLayout")
        return reply(json { { "side", "right" } });
    if (api == "sidePanel.open" || api == "sidePanel.close") {
        if (!details.is_object())
            return reply(failure("Error in invocation of " + api + ": the options must be an object."));
        auto tabID = integerField(details, "tabId", api);
        if (!tabID)
            return reply(tabID.error());
        auto windowID = integerField(details, "windowId", api);
        if (!windowID)
            return reply(windowID.error());
        if (!*tabID && !*windowID)
            return reply(failure("At least one of `tabId` and `windowId` must be provided"));
        std::shared_ptr<BrowserTab> tab;
        if (*tabID) {
            tab = tabOfID(**tabID);
            if (!tab)
                return reply(failure("No tab with id: " + std::to_string(**tabID) + "."));
        }
        // The browser is one window for extensions (-2 is "the current one").
        if (*windowID && **windowID != ZelthExtWindow::identifier && **windowID != -2)
            return reply(failure("No window with id: " + std::to_string(**windowID) + "."));
        if (api == "sidePanel.close") {
            if (!m_sidePanelOpen || m_sidePanelOpen->id != id)
                return reply(failure("No active side panel for " + (tab ? "tabId: " + std::to_string(**tabID) : "windowId: " + std::to_string(**windowID))));
            hideSidePanel(id);
            return reply(json());
        }
        bool gesture = !caller.gesture.empty() && std::find(loaded.gestures.begin(), loaded.gestures.end(), caller.gesture) != loaded.gestures.end();
        if (!gesture)
            return reply(failure(gestureRequired));
        // One opening per gesture.
        std::erase(loaded.gestures, caller.gesture);
        if (!sidePanelPageFor(loaded, tab.get()))
            return reply(failure("No active side panel for " + (tab ? "tabId: " + std::to_string(**tabID) : "windowId: " + std::to_string(**windowID))));
        std::optional<Uuid> only;
        if (tab) {
            auto own = loaded.sidePanelTabs.find(tab->id);
            if (own != loaded.sidePanelTabs.end() && own->second.path)
                only = tab->id;
        }
        showSidePanel(id, only);
        return reply(json());
    }
    reply(failure("chrome." + api + " is not supported by this browser."));
}

}
