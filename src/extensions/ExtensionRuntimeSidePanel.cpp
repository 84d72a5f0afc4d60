// The window's extension side panel: an extension's page beside the page,
// following the tab in front (runtime/SidePanelHandler answers
// chrome.sidePanel and keeps the extension's options).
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

// The limit on the gesture keys dispatchGesture keeps for each extension.
constexpr size_t keptGestures = 4;

}

// A tab's own options override the extension's field by field. With "a.html" enabled for all tabs,
// a tab entry holding only the path "b.html" gives "b.html", and one holding only enabled = false
// gives nothing. Without a tab the extension's options count alone.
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
    // An empty path counts as no page, also when it is the tab's own entry that is empty.
    if (!enabled || !path || path->empty())
        return std::nullopt;
    return path;
}

// Reports a panel only when the open state, the view and the address agree. An empty address means
// the panel is open but out of sight for the tab in front. The view in the result is a plain
// pointer; m_sidePanelView keeps the ownership.
std::optional<ExtensionRuntime::SidePanelShown> ExtensionRuntime::sidePanelShown() const
{
    if (!m_sidePanelOpen || !m_sidePanelView || m_sidePanelViewID != m_sidePanelOpen->id || m_sidePanelAddress.empty())
        return std::nullopt;
    Loaded* loaded = find(m_sidePanelOpen->id);
    if (!loaded)
        return std::nullopt;
    return SidePanelShown { loaded->record.id, loaded->record.name, m_sidePanelView.get(), m_sidePanelAddress };
}

// The answer holds for the tab in front at the moment of the call. With no active tab, only
// private mode can hide the panel and the extension's general options decide the page.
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
    // Without a tab the panel follows whichever tab is in front.
    showSidePanel(id, std::nullopt);
}

void ExtensionRuntime::closeSidePanel()
{
    if (m_sidePanelOpen)
        hideSidePanel(m_sidePanelOpen->id);
}

// Changes the state first, lets updateSidePanel build the view, and sends the events last. Showing
// the panel of the extension that already has it open can change the tab it is tied to, but sends
// neither event.
void ExtensionRuntime::showSidePanel(const std::string& id, std::optional<Uuid> tab)
{
    // Copied now because the next line overwrites the open panel's id.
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

// Acts only on this extension's own panel, so a call for one extension leaves another's panel
// open.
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
    // The view moves to a local first, so that listeners to the change already find no panel in
    // sidePanelShown. The local also keeps the view alive for the two calls after the signal.
    auto view = std::move(m_sidePanelView);
    m_sidePanelView.reset();
    m_sidePanelViewID.clear();
    m_sidePanelAddress.clear();
    // The window's panel lets the view go when it hears of the change.
    m_sidePanelChanged.emit();
    webkit_web_view_stop_loading(view.get());
    viewGone(view.get());
}

// Brings the view in line with m_sidePanelOpen, the tab in front and the options. It first works
// out the address, then drops a view that no longer belongs, then hides the panel or loads the
// page. Tab changes call it too, so it has to cope with being run when nothing has changed.
void ExtensionRuntime::updateSidePanel()
{
    std::optional<std::string> address;
    Loaded* loaded = m_sidePanelOpen ? find(m_sidePanelOpen->id) : nullptr;
    // An extension that is gone or has lost the permission closes its panel for good, while a
    // private tab or another tab merely leaves the address empty.
    if (m_sidePanelOpen && (!loaded || !loaded->grants->hasPermission("sidePanel")))
        m_sidePanelOpen.reset();
    if (loaded && m_sidePanelOpen) {
        BrowserStore& store = browser();
        auto active = store.activeTab();
        bool hidden = store.privateMode.get() || (active && (active->isPrivate || active->isGhost));
        // A panel opened for one tab shows with that tab alone; having no active tab counts as
        // being elsewhere.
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
            // The emptied address is what makes sidePanelShown report nothing. It also marks the
            // panel as hidden, so further tab changes send no more signals.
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
    // Loads only when the address differs, so moving between two tabs with the same panel page
    // keeps the page's state. The current address is null before the first load.
    if (!current || *address != current)
        webkit_web_view_load_uri(m_sidePanelView.get(), address->c_str());
    m_sidePanelAddress = *address;
    m_sidePanelChanged.emit();
}

// Connects once, when a panel is first shown; a filled list means it is done. With no panel open,
// the updates these signals cause find no view and no address and do nothing.
void ExtensionRuntime::watchSidePanelTabs()
{
    if (!m_sidePanelWatch.empty())
        return;
    BrowserStore& store = browser();
    // A signal may come after the runtime is gone, so the callback holds a weak pointer and checks
    // both the lock and the pointer inside.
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

// Makes a fresh key for the gesture, remembers it with the extension and hands the same key to
// each of its pages along with the event.
void ExtensionRuntime::dispatchGesture(Loaded& loaded, const std::string& event, const json& arguments)
{
    char* key = g_uuid_string_random();
    std::string gesture = key;
    g_free(key);
    loaded.gestures.push_back(gesture);
    // With a limit of four, the fifth key makes the size 5 and the first one is dropped.
    if (loaded.gestures.size() > keptGestures)
        loaded.gestures.erase(loaded.gestures.begin());
    // A page without the bridge skips the call. The event and arguments are written as ASCII with
    // escapes, and broken UTF-8 is replaced instead of throwing. The closing "undefined" keeps the
    // result of dispatch from becoming the script's own result.
    std::string script = "globalThis.__vantrelExtensionBridge && globalThis.__vantrelExtensionBridge.dispatch("
        + json(event).dump(-1, ' ', true, json::error_handler_t::replace) + ", " + arguments.dump(-1, ' ', true, json::error_handler_t::replace) + ", "
        + json(gesture).dump() + "); undefined";
    for (auto* view : extensionPages(loaded))
        evaluate(view, script, nullptr, {});
}

}
