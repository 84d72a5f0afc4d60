// chrome.webNavigation: the main frame's navigations of the tabs an
// extension may see (presented tabs, never a private or ghost one, at
// addresses its granted sites cover), from the tab controllers' load
// events and a note the document sends, from a world of the runtime's own,
// once its content is parsed. Each navigation reports, in this order and
// once each: onBeforeNavigate, then onCommitted, onDOMContentLoaded and
// onCompleted, or onErrorOccurred where it fails. Frames inside the page
// are not followed.
#include "extensions/ExtensionRuntime.h"

#include "browser/BrowserStore.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "web/WebTabController.h"

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
using extensionCall::integerField;

constexpr const char* readyWorld = "vantrel-navigation";
constexpr const char* readyChannel = "vantrelDocumentReady";

// Told by the document of the main frame once its content is parsed; the
// page cannot reach this world's channel.
constexpr const char* readyScript = "(() => { const handlers = window.webkit && window.webkit.messageHandlers;"
                                    " if (handlers && handlers.vantrelDocumentReady) handlers.vantrelDocumentReady.postMessage(''); })();";

double nowMilliseconds()
{
    return static_cast<double>(g_get_real_time()) / 1000.0;
}

// Chrome's name for what made a load fail.
std::string chromeError(const GError* error)
{
    if (!error)
        return "net::ERR_FAILED";
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
        return "net::ERR_ABORTED";
    if (error->domain == WEBKIT_POLICY_ERROR)
        return "net::ERR_BLOCKED_BY_CLIENT";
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

}

void ExtensionRuntime::watchDocumentReady(WebKitUserContentManager* manager)
{
    if (!m_readyScript)
        m_readyScript = webkit_user_script_new_for_world(readyScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
            readyWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, m_readyScript);
    webkit_user_content_manager_register_script_message_handler(manager, readyChannel, readyWorld);
    std::string signal = std::string("script-message-received::") + readyChannel;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(+[](WebKitUserContentManager* manager, JSCValue*, gpointer data) {
        auto* runtime = static_cast<ExtensionRuntime*>(data);
        guarded("a document's end", [&] { runtime->documentReady(manager); });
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
    return m_navigations[view];
}

void ExtensionRuntime::navigationStep(WebKitWebView* view, const std::shared_ptr<BrowserTab>& tab, int step, const std::string& address, const GError* error)
{
    using Step = WebTabController::PageHooks::NavigationStep;
    // A page that joined since the web processes last heard of the pages.
    publishPages();
    Navigation& navigation = navigationOf(view);
    switch (static_cast<Step>(step)) {
    case Step::started:
        navigation = { NavigationPhase::started, address };
        dispatchNavigation(tab, "webNavigation.onBeforeNavigate", address, json::object());
        return;
    case Step::committed:
        if (navigation.phase != NavigationPhase::started)
            return;
        navigation = { NavigationPhase::committed, address };
        dispatchNavigation(tab, "webNavigation.onCommitted", address, { { "transitionType", "link" }, { "transitionQualifiers", json::array() } });
        return;
    case Step::finished:
        if (navigation.phase == NavigationPhase::committed) {
            // The document's note had not come: its content is parsed all
            // the same once the page has finished.
            navigation.phase = NavigationPhase::documentReady;
            dispatchNavigation(tab, "webNavigation.onDOMContentLoaded", navigation.address, json::object());
        }
        if (navigation.phase != NavigationPhase::documentReady)
            return;
        navigation.phase = NavigationPhase::completed;
        dispatchNavigation(tab, "webNavigation.onCompleted", navigation.address, json::object());
        return;
    case Step::failed:
        if (navigation.phase != NavigationPhase::started && navigation.phase != NavigationPhase::committed && navigation.phase != NavigationPhase::documentReady)
            return;
        navigation.phase = NavigationPhase::failed;
        dispatchNavigation(tab, "webNavigation.onErrorOccurred", address.empty() ? navigation.address : address, { { "error", chromeError(error) } });
        return;
    }
}

void ExtensionRuntime::documentReady(WebKitUserContentManager* manager)
{
    WebKitWebView* view = viewOf(manager);
    auto tab = view ? tabOf(view) : nullptr;
    if (!tab)
        return;
    auto found = m_navigations.find(view);
    if (found == m_navigations.end() || found->second.phase != NavigationPhase::committed)
        return;
    found->second.phase = NavigationPhase::documentReady;
    dispatchNavigation(tab, "webNavigation.onDOMContentLoaded", found->second.address, json::object());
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
    if (!*tabID)
        return reply(failure("Error in invocation of " + api + ": 'tabId' is required."));
    auto frameID = integerField(details, "frameId", api);
    if (!frameID)
        return reply(frameID.error());
    if (api == "webNavigation.getFrame" && !*frameID)
        return reply(failure("Error in invocation of " + api + ": 'frameId' is required."));
    auto processID = integerField(details, "processId", api);
    if (!processID)
        return reply(processID.error());
    if (api != "webNavigation.getFrame" && api != "webNavigation.getAllFrames")
        return reply(failure("chrome." + api + " is not supported by this browser."));

    auto tab = tabSync().tabWithIdentifier(**tabID);
    if (!tab)
        return reply(failure("No tab with id: " + std::to_string(**tabID) + "."));
    auto* controller = dynamic_cast<WebTabController*>(tab->controller.get());
    WebKitWebView* view = controller ? controller->webView().webView() : nullptr;
    const char* current = view ? webkit_web_view_get_uri(view) : nullptr;
    std::string address = current ? current : (tab->url.get() ? tab->url.get()->absoluteString() : std::string());
    // Only the main frame is known, and only at an address the extension
    // may see.
    if (!maySeeNavigation(loaded, *tab, address))
        return reply(json());
    bool failed = false;
    if (view) {
        auto found = m_navigations.find(view);
        failed = found != m_navigations.end() && found->second.phase == NavigationPhase::failed;
    }
    json frame = {
        { "errorOccurred", failed },
        { "url", address },
        { "parentFrameId", -1 },
        { "frameType", "outermost_frame" },
        { "documentLifecycle", "active" },
    };
    if (api == "webNavigation.getFrame")
        return reply(**frameID == 0 ? frame : json());
    frame["frameId"] = 0;
    frame["processId"] = -1;
    reply(json::array({ frame }));
}

}
