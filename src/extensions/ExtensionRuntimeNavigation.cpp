// chrome.webNavigation: the navigations of the tabs an extension may see
// (presented tabs, never a private or ghost one, at addresses its granted
// sites cover). The main frame's come from the tab controllers' load events
// (with what started them, as the navigation policy saw it); a note every
// document sends from a world of the runtime's own, which the page cannot
// reach, tells when the main frame's content is parsed and follows the
// frames inside the page: each reports its start, its parsed content, its
// load and its place in the tree of frames. Each navigation reports, in
// this order and once each: onBeforeNavigate, then onCommitted,
// onDOMContentLoaded and onCompleted, or onErrorOccurred where it fails. A
// change of the main frame's address without a load is a history state
// (pushState, replaceState) or, when only its fragment moved, a fragment
// navigation. A link or a page's window opening a new tab reports
// onCreatedNavigationTarget.
#include "extensions/ExtensionRuntime.h"

#include "browser/BrowserStore.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "web/WebTabController.h"

#include <algorithm>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
using extensionCall::integerField;

constexpr const char* readyWorld = "vantrel-navigation";
constexpr const char* readyChannel = "vantrelDocumentReady";

// Runs in every document of an ordinary view, in the runtime's own world:
// the main frame says when its content is parsed; a frame inside the page
// says when it starts (with its place among its parent's frames, up to the
// top), when its content is parsed, when it has loaded and when it goes.
constexpr const char* readyScript = R"js((() => {
const handlers = window.webkit && window.webkit.messageHandlers;
const channel = handlers && handlers.vantrelDocumentReady;
if (!channel)
    return;
const post = (note) => { try { channel.postMessage(JSON.stringify(note)); } catch (error) {} };
const whenParsed = (then) => {
    if (document.readyState === 'loading')
        document.addEventListener('DOMContentLoaded', then, { once: true });
    else
        then();
};
if (window === window.top) {
    whenParsed(() => post({ frame: 'main', phase: 'ready' }));
    return;
}
// The empty document a frame holds before its first page is no navigation.
if (location.href === 'about:blank')
    return;
const path = [];
try {
    for (let frame = window; frame !== frame.top; frame = frame.parent) {
        const parent = frame.parent;
        let index = -1;
        for (let i = 0; i < parent.length; ++i) {
            if (parent[i] === frame) {
                index = i;
                break;
            }
        }
        path.unshift(index);
    }
} catch (error) {
    return;
}
const bytes = new Uint8Array(16);
crypto.getRandomValues(bytes);
const key = Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
post({ frame: 'sub', phase: 'start', key, path: path.join('.'), url: location.href });
whenParsed(() => post({ frame: 'sub', phase: 'ready', key }));
if (document.readyState === 'complete')
    post({ frame: 'sub', phase: 'loaded', key });
else
    addEventListener('load', () => post({ frame: 'sub', phase: 'loaded', key }), { once: true });
addEventListener('hashchange', () => post({ frame: 'sub', phase: 'fragment', key, url: location.href }));
addEventListener('pagehide', () => post({ frame: 'sub', phase: 'gone', key }));
})();)js";

// Notes larger than this (an address of megabytes) are dropped unread.
constexpr size_t maximumNoteBytes = 1u << 20;
// The frames followed in one page at most.
constexpr size_t maximumFrames = 1000;

double nowMilliseconds()
{
    return static_cast<double>(g_get_real_time()) / 1000.0;
}

// What a navigation's origin reads as in onCommitted.
json transitionOf(const WebTabController::NavigationOrigin& origin)
{
    using Cause = WebTabController::NavigationCause;
    std::string type = "link";
    json qualifiers = json::array();
    switch (origin.cause) {
    case Cause::link:
        break;
    case Cause::typed:
        type = "typed";
        qualifiers.push_back("from_address_bar");
        break;
    case Cause::search:
        type = "generated";
        qualifiers.push_back("from_address_bar");
        break;
    case Cause::reload:
        type = "reload";
        break;
    case Cause::formSubmit:
        type = "form_submit";
        break;
    case Cause::backForward:
        qualifiers.push_back("forward_back");
        break;
    case Cause::program:
        // Opened by the browser itself (a restored or new tab, a page an
        // extension opened), as Chrome's top-level loads without a link.
        type = "auto_toplevel";
        break;
    case Cause::script:
        if (!origin.userGesture)
            qualifiers.push_back("client_redirect");
        break;
    }
    if (origin.redirected)
        qualifiers.push_back("server_redirect");
    return { { "transitionType", type }, { "transitionQualifiers", qualifiers } };
}

// A random identifier of 32 hexadecimal digits, as Chrome's document ids.
std::string documentIdentifier()
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 32; ++i)
        text += digits[g_random_int_range(0, 16)];
    return text;
}

// Whether two addresses differ only in their fragment.
bool onlyFragmentDiffers(const std::string& before, const std::string& after)
{
    return before.substr(0, before.find('#')) == after.substr(0, after.find('#')) && before != after;
}

WebTabController* controllerOfTab(const std::shared_ptr<BrowserTab>& tab)
{
    return tab ? dynamic_cast<WebTabController*>(tab->controller.get()) : nullptr;
}

}

std::string ExtensionRuntime::chromeNetError(const GError* error)
{
    if (!error)
        return "net::ERR_FAILED";
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
        return "net::ERR_ABORTED";
    if (error->domain == WEBKIT_POLICY_ERROR)
        return "net::ERR_BLOCKED_BY_CLIENT";
    if (error->domain == G_IO_ERROR
        && (error->code == G_IO_ERROR_PROXY_FAILED || error->code == G_IO_ERROR_PROXY_AUTH_FAILED || error->code == G_IO_ERROR_PROXY_NEED_AUTH
            || error->code == G_IO_ERROR_PROXY_NOT_ALLOWED))
        return "net::ERR_PROXY_CONNECTION_FAILED";
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CONNECTION_REFUSED)
        return "net::ERR_CONNECTION_REFUSED";
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_TIMED_OUT)
        return "net::ERR_TIMED_OUT";
    if (error->domain == G_RESOLVER_ERROR)
        return "net::ERR_NAME_NOT_RESOLVED";
    if (error->domain == G_TLS_ERROR)
        return "net::ERR_SSL_PROTOCOL_ERROR";
    return "net::ERR_FAILED";
}

void ExtensionRuntime::watchDocumentReady(WebKitUserContentManager* manager)
{
    if (!m_readyScript)
        m_readyScript = webkit_user_script_new_for_world(readyScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
            readyWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, m_readyScript);
    webkit_user_content_manager_register_script_message_handler(manager, readyChannel, readyWorld);
    std::string signal = std::string("script-message-received::") + readyChannel;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(+[](WebKitUserContentManager* manager, JSCValue* message, gpointer data) {
        auto* runtime = static_cast<ExtensionRuntime*>(data);
        guarded("a document's note", [&] {
            if (!jsc_value_is_string(message))
                return;
            char* text = jsc_value_to_string(message);
            std::string note = text ? text : "";
            g_free(text);
            runtime->documentNote(manager, note);
        });
    }),
        this);
}

void ExtensionRuntime::forgetDocumentReady(WebKitUserContentManager* manager)
{
    if (m_readyScript)
        webkit_user_content_manager_remove_script(manager, m_readyScript);
    webkit_user_content_manager_unregister_script_message_handler(manager, readyChannel, readyWorld);
}

void ExtensionRuntime::navigationViewFinalized(gpointer data, GObject* view)
{
    static_cast<ExtensionRuntime*>(data)->m_navigations.erase(reinterpret_cast<WebKitWebView*>(view));
}

ExtensionRuntime::Navigation& ExtensionRuntime::navigationOf(WebKitWebView* view)
{
    auto found = m_navigations.find(view);
    if (found != m_navigations.end())
        return found->second;
    g_object_weak_ref(G_OBJECT(view), navigationViewFinalized, this);
    // The main frame's address moving without a load: a history state or a
    // fragment. Read once the engine is done with the change, when a load
    // that moved it has reported its start.
    g_signal_connect(view, "notify::uri", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer data) {
        auto* runtime = static_cast<ExtensionRuntime*>(data);
        std::weak_ptr<ExtensionRuntime*> alive = runtime->m_alive;
        GObjectPtr<WebKitWebView> held = GObjectPtr<WebKitWebView>::retain(view);
        MainQueue::post([alive, held] {
            if (auto runtime = alive.lock())
                guarded("an address change", [&] { (*runtime)->addressChanged(held.get()); });
        });
    }),
        this);
    return m_navigations[view];
}

void ExtensionRuntime::navigationStep(WebKitWebView* view, const std::shared_ptr<BrowserTab>& tab, int step, const std::string& address, const GError* error)
{
    using Step = WebTabController::PageHooks::NavigationStep;
    // A page that joined since the web processes last heard of the pages.
    publishPages();
    // A private or ghost tab's addresses are never kept, not even here.
    if (!tab || tab->isPrivate || tab->isGhost)
        return;
    if (static_cast<Step>(step) == Step::started) {
        // Before the page's document arrives: its site's settings.
        watchSiteSettings(view);
        applySiteSettings(view, address);
    }
    Navigation& navigation = navigationOf(view);
    switch (static_cast<Step>(step)) {
    case Step::started:
        navigation.phase = NavigationPhase::started;
        navigation.address = address;
        dispatchNavigation(tab, "webNavigation.onBeforeNavigate", address, json::object());
        return;
    case Step::committed: {
        if (navigation.phase != NavigationPhase::started)
            return;
        navigation.phase = NavigationPhase::committed;
        navigation.address = address;
        // A new document: the frames of the last one are gone.
        navigation.documentAddress = address;
        navigation.documentID = documentIdentifier();
        navigation.frames.clear();
        navigation.framesByPath.clear();
        json extra = { { "transitionType", "link" }, { "transitionQualifiers", json::array() } };
        if (auto* controller = controllerOfTab(tab))
            extra = transitionOf(controller->navigationOrigin());
        extra["documentId"] = navigation.documentID;
        dispatchNavigation(tab, "webNavigation.onCommitted", address, extra);
        return;
    }
    case Step::finished:
        if (navigation.phase == NavigationPhase::committed) {
            // The document's note had not come: its content is parsed all
            // the same once the page has finished.
            navigation.phase = NavigationPhase::documentReady;
            dispatchNavigation(tab, "webNavigation.onDOMContentLoaded", navigation.address, { { "documentId", navigation.documentID } });
        }
        if (navigation.phase != NavigationPhase::documentReady)
            return;
        navigation.phase = NavigationPhase::completed;
        dispatchNavigation(tab, "webNavigation.onCompleted", navigation.address, { { "documentId", navigation.documentID } });
        return;
    case Step::failed:
        proxyLoadFailed(address.empty() ? navigation.address : address, error);
        if (navigation.phase != NavigationPhase::started && navigation.phase != NavigationPhase::committed && navigation.phase != NavigationPhase::documentReady)
            return;
        navigation.phase = NavigationPhase::failed;
        dispatchNavigation(tab, "webNavigation.onErrorOccurred", address.empty() ? navigation.address : address, { { "error", chromeNetError(error) } });
        return;
    }
}

void ExtensionRuntime::addressChanged(WebKitWebView* view)
{
    auto found = m_navigations.find(view);
    if (found == m_navigations.end())
        return;
    Navigation& navigation = found->second;
    // Only within a committed document; a load's own moves are its steps.
    if (navigation.phase == NavigationPhase::none || navigation.phase == NavigationPhase::started || navigation.phase == NavigationPhase::failed)
        return;
    const char* current = webkit_web_view_get_uri(view);
    std::string address = current ? current : "";
    if (address.empty() || address == navigation.documentAddress)
        return;
    // A history state or fragment is the history's current entry at once;
    // a load the program asked for moves the address before the engine
    // starts it, while the entry is still the page's.
    WebKitBackForwardListItem* entry = webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
    const char* entryAddress = entry ? webkit_back_forward_list_item_get_uri(entry) : nullptr;
    if (!entryAddress || address != entryAddress)
        return;
    auto tab = tabOf(view);
    if (!tab)
        return;
    bool fragment = onlyFragmentDiffers(navigation.documentAddress, address);
    navigation.documentAddress = address;
    navigation.address = address;
    json extra = { { "transitionType", "link" }, { "transitionQualifiers", json::array() }, { "documentId", navigation.documentID } };
    dispatchNavigation(tab, fragment ? "webNavigation.onReferenceFragmentUpdated" : "webNavigation.onHistoryStateUpdated", address, extra);
}

void ExtensionRuntime::documentNote(WebKitUserContentManager* manager, const std::string& text)
{
    if (text.size() > maximumNoteBytes)
        return;
    json note = json::parse(text, nullptr, false);
    if (!note.is_object())
        return;
    WebKitWebView* view = viewOf(manager);
    auto tab = view ? tabOf(view) : nullptr;
    if (!tab)
        return;
    auto found = m_navigations.find(view);
    if (found == m_navigations.end())
        return;
    Navigation& navigation = found->second;
    if (note.value("frame", "") == "sub")
        return frameNote(view, tab, navigation, note);
    if (note.value("phase", "") != "ready" || navigation.phase != NavigationPhase::committed)
        return;
    navigation.phase = NavigationPhase::documentReady;
    dispatchNavigation(tab, "webNavigation.onDOMContentLoaded", navigation.address, { { "documentId", navigation.documentID } });
}

void ExtensionRuntime::frameNote(WebKitWebView*, const std::shared_ptr<BrowserTab>& tab, Navigation& navigation, const json& note)
{
    // Frames belong to the main frame's committed document.
    if (navigation.phase != NavigationPhase::committed && navigation.phase != NavigationPhase::documentReady && navigation.phase != NavigationPhase::completed)
        return;
    const json& keyValue = extensionCall::member(note, "key");
    const json& phaseValue = extensionCall::member(note, "phase");
    if (!keyValue.is_string() || !phaseValue.is_string() || keyValue.get<std::string>().size() > 64)
        return;
    std::string key = keyValue.get<std::string>();
    std::string phase = phaseValue.get<std::string>();
    auto frameDetails = [&](const NavigationFrame& frame) {
        json details = {
            { "frameId", frame.frameID },
            { "parentFrameId", frame.parentFrameID },
            { "frameType", "sub_frame" },
            { "documentId", frame.documentID },
            { "parentDocumentId", navigation.documentID },
        };
        for (const auto& [otherKey, other] : navigation.frames) {
            if (other.frameID == frame.parentFrameID)
                details["parentDocumentId"] = other.documentID;
        }
        return details;
    };

    if (phase == "start") {
        const json& pathValue = extensionCall::member(note, "path");
        const json& urlValue = extensionCall::member(note, "url");
        if (!pathValue.is_string() || !urlValue.is_string() || pathValue.get<std::string>().size() > 256 || navigation.frames.count(key))
            return;
        std::string path = pathValue.get<std::string>();
        if (path.empty() || navigation.frames.size() >= maximumFrames)
            return;
        bool known = navigation.framesByPath.count(path);
        NavigationFrame frame;
        frame.frameID = known ? navigation.framesByPath[path] : navigation.nextFrame++;
        frame.path = path;
        frame.address = urlValue.get<std::string>();
        frame.documentID = documentIdentifier();
        // Its parent: the nearest frame above it that is known, else the
        // main frame.
        for (std::string above = path; above.find('.') != std::string::npos;) {
            above.erase(above.rfind('.'));
            auto parent = navigation.framesByPath.find(above);
            if (parent != navigation.framesByPath.end()) {
                frame.parentFrameID = parent->second;
                break;
            }
        }
        // The frame's last document is gone.
        std::erase_if(navigation.frames, [&](const auto& entry) { return entry.second.frameID == frame.frameID; });
        navigation.framesByPath[path] = frame.frameID;
        auto& kept = navigation.frames[key] = frame;
        json details = frameDetails(kept);
        json before = details;
        before.erase("documentId");
        dispatchNavigation(tab, "webNavigation.onBeforeNavigate", kept.address, before);
        details["transitionType"] = known ? "manual_subframe" : "auto_subframe";
        details["transitionQualifiers"] = json::array();
        dispatchNavigation(tab, "webNavigation.onCommitted", kept.address, details);
        return;
    }
    auto found = navigation.frames.find(key);
    if (found == navigation.frames.end())
        return;
    NavigationFrame& frame = found->second;
    if (phase == "ready" && frame.phase == NavigationPhase::committed) {
        frame.phase = NavigationPhase::documentReady;
        dispatchNavigation(tab, "webNavigation.onDOMContentLoaded", frame.address, frameDetails(frame));
    } else if (phase == "loaded" && frame.phase == NavigationPhase::documentReady) {
        frame.phase = NavigationPhase::completed;
        dispatchNavigation(tab, "webNavigation.onCompleted", frame.address, frameDetails(frame));
    } else if (phase == "fragment") {
        const json& urlValue = extensionCall::member(note, "url");
        if (!urlValue.is_string() || urlValue.get<std::string>() == frame.address)
            return;
        frame.address = urlValue.get<std::string>();
        json details = frameDetails(frame);
        details["transitionType"] = "link";
        details["transitionQualifiers"] = json::array();
        dispatchNavigation(tab, "webNavigation.onReferenceFragmentUpdated", frame.address, details);
    } else if (phase == "gone") {
        navigation.frames.erase(found);
    }
}

void ExtensionRuntime::openedTab(WebKitWebView*, const std::shared_ptr<BrowserTab>& sourceTab, const std::shared_ptr<BrowserTab>& opened, const std::string& address)
{
    if (m_loaded.empty() || !sourceTab || !opened || sourceTab->isPrivate || sourceTab->isGhost || opened->isPrivate || opened->isGhost)
        return;
    // The new tab is presented (tabs.onCreated) before it is named here.
    tabSync().syncTabs();
    if (!tabSync().isPresented(*sourceTab) || !tabSync().isPresented(*opened))
        return;
    json details = {
        { "sourceTabId", tabSync().extTab(sourceTab).identifier() },
        { "sourceProcessId", -1 },
        { "sourceFrameId", 0 },
        { "tabId", tabSync().extTab(opened).identifier() },
        { "url", address },
        { "timeStamp", nowMilliseconds() },
    };
    for (auto& [id, loaded] : m_loaded) {
        if (maySeeNavigation(*loaded, *sourceTab, address))
            dispatchToPages(*loaded, "webNavigation.onCreatedNavigationTarget", json::array({ details }));
    }
}

bool ExtensionRuntime::maySeeNavigation(const Loaded& loaded, const BrowserTab& tab, const std::string& address) const
{
    if (!loaded.grants->hasPermission("webNavigation"))
        return false;
    auto url = Url::parse(address);
    if (url && loaded.grants->allowsSite(*url))
        return true;
    return loaded.activeTab == tab.id && loaded.activeTabAddress == address;
}

void ExtensionRuntime::dispatchNavigation(const std::shared_ptr<BrowserTab>& tab, const std::string& event, const std::string& address, const json& extra)
{
    if (m_loaded.empty() || !tab || tab->isPrivate || tab->isGhost || !tabSync().isPresented(*tab))
        return;
    json details = {
        { "tabId", tabSync().extTab(tab).identifier() },
        { "url", address },
        { "frameId", 0 },
        { "parentFrameId", -1 },
        { "processId", -1 },
        { "frameType", "outermost_frame" },
        { "documentLifecycle", "active" },
        { "timeStamp", nowMilliseconds() },
    };
    for (const auto& [key, value] : extra.items())
        details[key] = value;
    for (auto& [id, loaded] : m_loaded) {
        if (maySeeNavigation(*loaded, *tab, address))
            dispatchToPages(*loaded, event, json::array({ details }));
    }
}

void ExtensionRuntime::callNavigation(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("webNavigation"))
        return reply(failure("The \"webNavigation\" permission is required."));
    const json& details = argument(arguments, 0);
    if (!details.is_object())
        return reply(failure("Error in invocation of " + api + ": the details must be an object."));
    auto tabID = integerField(details, "tabId", api);
    if (!tabID)
        return reply(tabID.error());
    auto frameID = integerField(details, "frameId", api);
    if (!frameID)
        return reply(frameID.error());
    auto documentID = extensionCall::stringField(details, "documentId", api);
    if (!documentID)
        return reply(documentID.error());
    if (!*tabID && !(api == "webNavigation.getFrame" && *documentID))
        return reply(failure("Error in invocation of " + api + ": 'tabId' is required."));
    if (api == "webNavigation.getFrame" && !*frameID && !*documentID)
        return reply(failure("Error in invocation of " + api + ": 'frameId' is required."));
    auto processID = integerField(details, "processId", api);
    if (!processID)
        return reply(processID.error());
    if (api != "webNavigation.getFrame" && api != "webNavigation.getAllFrames")
        return reply(failure("chrome." + api + " is not supported by this browser."));

    // The tab: the one named, or the one whose document has the id.
    std::shared_ptr<BrowserTab> tab;
    if (*tabID) {
        tab = tabSync().tabWithIdentifier(**tabID);
        if (!tab)
            return reply(failure("No tab with id: " + std::to_string(**tabID) + "."));
    } else {
        for (const auto& [view, navigation] : m_navigations) {
            bool has = navigation.documentID == **documentID;
            for (const auto& [key, frame] : navigation.frames)
                has = has || frame.documentID == **documentID;
            if (has) {
                tab = tabOf(view);
                break;
            }
        }
        if (!tab)
            return reply(json());
    }
    if (tab->isPrivate || tab->isGhost || !tabSync().isPresented(*tab))
        return reply(json());
    auto* controller = controllerOfTab(tab);
    WebKitWebView* view = controller ? controller->webView().webView() : nullptr;
    const char* current = view ? webkit_web_view_get_uri(view) : nullptr;
    std::string address = current ? current : (tab->url.get() ? tab->url.get()->absoluteString() : std::string());
    const Navigation* navigation = nullptr;
    if (view) {
        auto found = m_navigations.find(view);
        if (found != m_navigations.end())
            navigation = &found->second;
    }

    // Every frame known, each only at an address the extension may see.
    json frames = json::array();
    json main = {
        { "errorOccurred", navigation && navigation->phase == NavigationPhase::failed },
        { "url", address },
        { "frameId", 0 },
        { "parentFrameId", -1 },
        { "processId", -1 },
        { "frameType", "outermost_frame" },
        { "documentLifecycle", "active" },
    };
    if (navigation && !navigation->documentID.empty())
        main["documentId"] = navigation->documentID;
    if (maySeeNavigation(loaded, *tab, address))
        frames.push_back(main);
    if (navigation) {
        std::vector<const NavigationFrame*> ordered;
        for (const auto& [key, frame] : navigation->frames)
            ordered.push_back(&frame);
        std::sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) { return a->frameID < b->frameID; });
        for (const auto* frame : ordered) {
            if (!maySeeNavigation(loaded, *tab, frame->address))
                continue;
            std::string parentDocument = navigation->documentID;
            for (const auto* other : ordered) {
                if (other->frameID == frame->parentFrameID)
                    parentDocument = other->documentID;
            }
            frames.push_back({
                { "errorOccurred", false },
                { "url", frame->address },
                { "frameId", frame->frameID },
                { "parentFrameId", frame->parentFrameID },
                { "processId", -1 },
                { "frameType", "sub_frame" },
                { "documentLifecycle", "active" },
                { "documentId", frame->documentID },
                { "parentDocumentId", parentDocument },
            });
        }
    }
    if (api == "webNavigation.getAllFrames")
        return reply(frames);
    for (auto& frame : frames) {
        bool same = *frameID ? frame["frameId"] == **frameID : frame.value("documentId", "") == **documentID;
        if (same && (!*documentID || frame.value("documentId", "") == **documentID)) {
            frame.erase("frameId");
            frame.erase("processId");
            return reply(frame);
        }
    }
    reply(json());
}

}
