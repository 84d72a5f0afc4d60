// chrome.webRequest, observing only: WebKitGTK cannot hold a request while
// an extension's script decides, so no listener may block, redirect or
// change one ("blocking" is refused by the pages' bridge).
//
// The program's web process module reports each request of an ordinary
// page to its view as the request leaves (with its headers as they leave,
// what the network rules do to it, and for a redirect the response that
// made it); the view's resources tell the program the response, the end
// and the failure of every load, the page's own and its subresources'. A
// private or ghost tab and an extension's own views are never reported by
// the module, and the program checks again here: the tab comes from the
// view the message reached, never from the message. An extension hears a
// request when it holds "webRequest" and its granted sites cover the
// request's address and the origin that started it. Its listeners' filters
// and extraInfoSpec are applied by its pages' bridge.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionRuntimeParts.h"
#include "extensions/NetRuleMatcher.h"
#include "extensions/runtime/ExtensionDispatch.h"
#include "extensions/runtime/NavigationHandler.h"
#include "web/WebTabController.h"

#include <libsoup/soup.h>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::member;

// The requests followed in one view at once; the oldest are forgotten.
constexpr size_t maximumOpenRequests = 500;
constexpr size_t maximumKnownIDs = 1000;

std::weak_ptr<ExtensionRuntime*>& requestsOwner()
{
    static std::weak_ptr<ExtensionRuntime*> owner;
    return owner;
}

double nowMilliseconds()
{
    return static_cast<double>(g_get_real_time()) / 1000.0;
}

// "scheme://host[:port]" of an address, or none for one without a host.
std::optional<std::string> originOf(const std::string& address)
{
    auto url = Url::parse(address);
    if (!url || !url->host() || url->host()->empty() || (url->scheme() != "http" && url->scheme() != "https"))
        return std::nullopt;
    std::string host = *url->host();
    if (host.find(':') != std::string::npos && host.front() != '[')
        host = "[" + host + "]";
    std::string origin = url->scheme() + "://" + host;
    if (url->port())
        origin += ":" + std::to_string(*url->port());
    return origin;
}

// The headers as the module listed them ([[name, value]…]), as Chrome gives
// them ([{name, value}…]); anything else in the list is left out.
json headersOf(const json& list)
{
    json headers = json::array();
    if (!list.is_array())
        return headers;
    for (const auto& entry : list) {
        if (entry.is_array() && entry.size() == 2 && entry[0].is_string() && entry[1].is_string())
            headers.push_back({ { "name", entry[0] }, { "value", entry[1] } });
        if (headers.size() >= NetRuleCarrying::maximumReportedHeaders)
            break;
    }
    return headers;
}

json responseHeadersOf(WebKitURIResponse* response)
{
    json headers = json::array();
    SoupMessageHeaders* list = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    if (!list)
        return headers;
    SoupMessageHeadersIter iterator;
    soup_message_headers_iter_init(&iterator, list);
    const char* name = nullptr;
    const char* value = nullptr;
    while (headers.size() < NetRuleCarrying::maximumReportedHeaders && soup_message_headers_iter_next(&iterator, &name, &value))
        headers.push_back({ { "name", name ? name : "" }, { "value", value ? value : "" } });
    return headers;
}

// The status line as HTTP/1.1 writes it; WebKit does not give the one
// received.
std::string statusLine(unsigned code, const char* internalPhrase = nullptr)
{
    const char* phrase = internalPhrase ? internalPhrase : soup_status_get_phrase(code);
    std::string line = "HTTP/1.1 " + std::to_string(code);
    if (phrase && *phrase)
        line += std::string(" ") + phrase;
    return line;
}

bool knownType(const std::string& type)
{
    static const char* const types[] = { "main_frame", "sub_frame", "stylesheet", "script", "image", "font", "object", "xmlhttprequest", "ping",
        "csp_report", "media", "websocket", "webbundle", "other" };
    for (const char* known : types) {
        if (type == known)
            return true;
    }
    return false;
}

int integerOr(const json& value, int fallback)
{
    return value.is_number_integer() ? value.get<int>() : fallback;
}

std::string textOr(const json& value, const std::string& fallback = {})
{
    return value.is_string() ? value.get<std::string>() : fallback;
}

WebTabController* controllerOfTab(const std::shared_ptr<BrowserTab>& tab)
{
    return tab ? dynamic_cast<WebTabController*>(tab->controller.get()) : nullptr;
}

// What a resource's signals reach: the runtime while it lives, and the
// view the resource belongs to while it lives.
struct ResourceWatch {
    std::weak_ptr<ExtensionRuntime*> alive;
    GWeakRef view;
};

void dropWatch(gpointer data, GClosure*)
{
    auto* watch = static_cast<ResourceWatch*>(data);
    g_weak_ref_clear(&watch->view);
    delete watch;
}

ResourceWatch* newWatch(WebKitWebView* view)
{
    auto* watch = new ResourceWatch { requestsOwner(), {} };
    g_weak_ref_init(&watch->view, view);
    return watch;
}

template<typename Body>
void withWatch(ResourceWatch* watch, const char* what, Body&& body)
{
    auto runtime = watch->alive.lock();
    if (!runtime)
        return;
    auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&watch->view));
    if (!view)
        return;
    guarded(what, [&] { body(**runtime, view); });
    g_object_unref(view);
}

}

bool ExtensionRuntime::observesRequests() const
{
    for (const auto& [id, loaded] : m_loaded) {
        for (const auto* list : { &loaded->manifest.permissions, &loaded->manifest.optionalPermissions }) {
            if (std::find(list->begin(), list->end(), "webRequest") != list->end())
                return true;
        }
    }
    return false;
}

void ExtensionRuntime::watchWebRequests()
{
    requestsOwner() = m_alive;
    static bool connected = [] {
        g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
        // The module's reports. A hook claims no message: those of other
        // names go on to their own handlers untouched.
        g_signal_add_emission_hook(g_signal_lookup("user-message-received", WEBKIT_TYPE_WEB_VIEW), 0,
            +[](GSignalInvocationHint*, guint count, const GValue* values, gpointer) -> gboolean {
                if (count < 2)
                    return TRUE;
                auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&values[0]));
                auto* message = WEBKIT_USER_MESSAGE(g_value_get_object(&values[1]));
                const char* name = message ? webkit_user_message_get_name(message) : nullptr;
                if (!view || !name || std::strcmp(name, NetRuleCarrying::requestMessage) != 0)
                    return TRUE;
                auto owner = requestsOwner().lock();
                if (!owner)
                    return TRUE;
                guarded("a request's report", [&] {
                    GVariant* parameters = webkit_user_message_get_parameters(message);
                    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING))
                        return;
                    gsize length = 0;
                    const char* text = g_variant_get_string(parameters, &length);
                    if (length <= NetRuleCarrying::maximumReportBytes)
                        (*owner)->requestReported(view, std::string(text, length));
                });
                return TRUE;
            },
            nullptr, nullptr);
        // Every load of a view, to follow its response and its end.
        g_signal_add_emission_hook(g_signal_lookup("resource-load-started", WEBKIT_TYPE_WEB_VIEW), 0,
            +[](GSignalInvocationHint*, guint count, const GValue* values, gpointer) -> gboolean {
                if (count < 2)
                    return TRUE;
                auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&values[0]));
                auto* resource = WEBKIT_WEB_RESOURCE(g_value_get_object(&values[1]));
                auto owner = requestsOwner().lock();
                if (owner && view && resource)
                    guarded("a load of a page", [&] { (*owner)->resourceStarted(view, resource); });
                return TRUE;
            },
            nullptr, nullptr);
        return true;
    }();
    (void)connected;
}

void ExtensionRuntime::webRequestViewFinalized(gpointer data, GObject* view)
{
    static_cast<ExtensionRuntime*>(data)->m_webRequests.erase(reinterpret_cast<WebKitWebView*>(view));
}

void ExtensionRuntime::requestReported(WebKitWebView* view, const std::string& text)
{
    if (!observesRequests())
        return;
    // Only an ordinary view's, and never a private or ghost tab's, whatever
    // the web process says.
    auto entry = m_managers.find(webkit_web_view_get_user_content_manager(view));
    if (entry == m_managers.end() || !entry->second->ordinary)
        return;
    auto tab = tabOf(view);
    if (tab && (tab->isPrivate || tab->isGhost))
        return;
    json report = json::parse(text, nullptr, false);
    if (!report.is_object())
        return;
    std::string moduleID = textOr(member(report, "id"));
    std::string url = textOr(member(report, "url"));
    std::string type = textOr(member(report, "type"), "other");
    auto parsedURL = Url::parse(url);
    if (moduleID.empty() || moduleID.size() > 64 || !parsedURL || url.size() > NetRuleCarrying::maximumReportedURLLength)
        return;
    if (!knownType(type))
        type = "other";
    std::string method = textOr(member(report, "method"), "GET");
    if (method.empty() || method.size() > 32)
        method = "GET";

    // The program's own page for a failed load is no request of the page:
    // it loads while the failure is the tab's last navigation step (a new
    // navigation has started before its request leaves).
    auto* navigations = m_dispatch ? m_dispatch->handler<NavigationHandler>() : nullptr;
    if (type == "main_frame" && navigations && navigations->navigationFailed(view))
        return;

    int tabID = -1;
    int windowID = -1;
    if (tab) {
        if (!tabSync().isPresented(*tab))
            tabSync().syncTabs();
        if (!tabSync().isPresented(*tab))
            return;
        tabID = tabSync().extTab(tab).identifier();
        windowID = ZelthExtWindow::identifier;
    }

    if (!m_webRequests.count(view))
        g_object_weak_ref(G_OBJECT(view), webRequestViewFinalized, this);
    WebRequestView& requests = m_webRequests[view];
    const json& from = member(report, "redirectFrom");
    auto known = requests.ids.find(moduleID);
    bool continued = from.is_object() && known != requests.ids.end();
    std::string requestID = continued ? known->second : std::to_string(m_nextWebRequest++);
    if (!continued) {
        if (requests.ids.size() >= maximumKnownIDs)
            requests.ids.clear();
        requests.ids[moduleID] = requestID;
    }

    // The request it continues ends with its redirect.
    if (continued) {
        auto previous = std::find_if(requests.open.begin(), requests.open.end(), [&](const WebRequest& open) { return open.details["requestId"] == requestID; });
        if (previous != requests.open.end()) {
            unsigned status = static_cast<unsigned>(std::clamp(integerOr(member(from, "statusCode"), 0), 0, 999));
            json received = { { "statusCode", status }, { "statusLine", statusLine(status) }, { "responseHeaders", headersOf(member(from, "headers")) } };
            dispatchWebRequest(*previous, "webRequest.onHeadersReceived", received);
            received["redirectUrl"] = url;
            received["fromCache"] = false;
            dispatchWebRequest(*previous, "webRequest.onBeforeRedirect", received);
            type = textOr(previous->details["type"], type);
            requests.open.erase(previous);
        }
    }

    WebRequest request;
    request.windowID = windowID;
    request.details = {
        { "requestId", requestID },
        { "url", url },
        { "method", method },
        { "frameId", std::clamp(integerOr(member(report, "frameId"), -1), -1, 0) },
        { "parentFrameId", std::clamp(integerOr(member(report, "parentFrameId"), -1), -1, 0) },
        { "tabId", tabID },
        { "type", type },
        { "timeStamp", nowMilliseconds() },
    };
    // Who started it: for a page's document, the page a link or a script
    // of it left (none for what the person typed or the browser opened);
    // else the document that asked, as its Referer names it, or the page.
    std::optional<std::string> initiator;
    if (type == "main_frame") {
        using Cause = WebTabController::NavigationCause;
        auto* controller = controllerOfTab(tab);
        auto document = navigations ? navigations->documentAddress(view) : std::nullopt;
        if (controller && document) {
            auto cause = controller->navigationOrigin().cause;
            if (cause == Cause::link || cause == Cause::formSubmit || cause == Cause::script)
                initiator = originOf(*document);
        }
    } else {
        initiator = originOf(textOr(member(report, "referrer")));
        if (!initiator)
            initiator = originOf(textOr(member(report, "pageUrl")));
    }
    if (initiator)
        request.details["initiator"] = *initiator;
    request.requestHeaders = headersOf(member(report, "headers"));

    dispatchWebRequest(request, "webRequest.onBeforeRequest", json::object());
    if (member(report, "blocked") == true) {
        dispatchWebRequest(request, "webRequest.onErrorOccurred", { { "error", "net::ERR_BLOCKED_BY_CLIENT" }, { "fromCache", false } });
        return;
    }
    // A network rule's redirect: Chrome's internal redirect, then the
    // request goes on to the new address with the same id.
    const json& redirectTo = member(report, "redirectTo");
    if (redirectTo.is_string() && Url::parse(redirectTo.get<std::string>())) {
        json redirect = { { "statusCode", 307 }, { "statusLine", statusLine(307, "Internal Redirect") }, { "responseHeaders", json::array() },
            { "redirectUrl", redirectTo }, { "fromCache", false } };
        dispatchWebRequest(request, "webRequest.onBeforeRedirect", redirect);
        request.details["url"] = redirectTo;
        request.details["timeStamp"] = nowMilliseconds();
        dispatchWebRequest(request, "webRequest.onBeforeRequest", json::object());
    }
    json headers = { { "requestHeaders", request.requestHeaders } };
    dispatchWebRequest(request, "webRequest.onBeforeSendHeaders", headers);
    dispatchWebRequest(request, "webRequest.onSendHeaders", headers);
    requests.open.push_back(std::move(request));
    while (requests.open.size() > maximumOpenRequests)
        requests.open.pop_front();
}

void ExtensionRuntime::resourceStarted(WebKitWebView* view, WebKitWebResource* resource)
{
    if (!observesRequests())
        return;
    auto entry = m_managers.find(webkit_web_view_get_user_content_manager(view));
    if (entry == m_managers.end() || !entry->second->ordinary)
        return;
    g_signal_connect_data(resource, "notify::response", G_CALLBACK(+[](WebKitWebResource* resource, GParamSpec*, gpointer data) {
        withWatch(static_cast<ResourceWatch*>(data), "a load's response", [&](ExtensionRuntime& runtime, WebKitWebView* view) { runtime.resourceResponded(view, resource); });
    }),
        newWatch(view), dropWatch, GConnectFlags(0));
    g_signal_connect_data(resource, "finished", G_CALLBACK(+[](WebKitWebResource* resource, gpointer data) {
        withWatch(static_cast<ResourceWatch*>(data), "a load's end", [&](ExtensionRuntime& runtime, WebKitWebView* view) { runtime.resourceEnded(view, resource, nullptr); });
    }),
        newWatch(view), dropWatch, GConnectFlags(0));
    g_signal_connect_data(resource, "failed", G_CALLBACK(+[](WebKitWebResource* resource, GError* error, gpointer data) {
        withWatch(static_cast<ResourceWatch*>(data), "a load's failure", [&](ExtensionRuntime& runtime, WebKitWebView* view) { runtime.resourceEnded(view, resource, error); });
    }),
        newWatch(view), dropWatch, GConnectFlags(0));
}

namespace {

// The open request a resource is: the oldest one at its address now.
template<typename List>
auto openRequestOf(List& open, WebKitWebResource* resource)
{
    const char* uri = webkit_web_resource_get_uri(resource);
    if (!uri)
        return open.end();
    return std::find_if(open.begin(), open.end(), [&](const auto& request) { return request.details["url"] == uri; });
}

}

void ExtensionRuntime::resourceResponded(WebKitWebView* view, WebKitWebResource* resource)
{
    auto requests = m_webRequests.find(view);
    if (requests == m_webRequests.end())
        return;
    auto request = openRequestOf(requests->second.open, resource);
    WebKitURIResponse* response = webkit_web_resource_get_response(resource);
    if (request == requests->second.open.end() || request->responded || !response)
        return;
    unsigned status = webkit_uri_response_get_status_code(response);
    // A redirect's response is told with the redirect's report.
    if (status >= 300 && status < 400 && soup_message_headers_get_one(webkit_uri_response_get_http_headers(response), "Location"))
        return;
    request->responded = true;
    json received = { { "statusCode", status }, { "statusLine", statusLine(status) }, { "responseHeaders", responseHeadersOf(response) } };
    dispatchWebRequest(*request, "webRequest.onHeadersReceived", received);
    received["fromCache"] = false;
    dispatchWebRequest(*request, "webRequest.onResponseStarted", received);
}

void ExtensionRuntime::resourceEnded(WebKitWebView* view, WebKitWebResource* resource, const GError* error)
{
    auto requests = m_webRequests.find(view);
    if (requests == m_webRequests.end())
        return;
    auto request = openRequestOf(requests->second.open, resource);
    if (request == requests->second.open.end())
        return;
    if (error) {
        dispatchWebRequest(*request, "webRequest.onErrorOccurred", { { "error", chromeNetError(error) }, { "fromCache", false } });
    } else {
        if (!request->responded)
            resourceResponded(view, resource);
        WebKitURIResponse* response = webkit_web_resource_get_response(resource);
        unsigned status = response ? webkit_uri_response_get_status_code(response) : 0;
        dispatchWebRequest(*request, "webRequest.onCompleted",
            { { "statusCode", status }, { "statusLine", statusLine(status) }, { "responseHeaders", responseHeadersOf(response) }, { "fromCache", false } });
    }
    requests->second.open.erase(request);
}

void ExtensionRuntime::dispatchWebRequest(const WebRequest& request, const std::string& event, const json& extra)
{
    json details = request.details;
    details["timeStamp"] = nowMilliseconds();
    for (const auto& [key, value] : extra.items())
        details[key] = value;
    auto url = Url::parse(textOr(details["url"]));
    if (!url)
        return;
    std::optional<Url> initiator;
    if (details.contains("initiator"))
        initiator = Url::parse(textOr(details["initiator"]) + "/");
    // Which listeners hear it (its filter, extraInfoSpec) is the bridge's
    // to say; the window rides beside the details for the filters.
    json arguments = json::array({ details, { { "windowId", request.windowID } } });
    for (auto& [id, loaded] : m_loaded) {
        if (!loaded->grants->hasPermission("webRequest") || !loaded->grants->allowsSite(*url))
            continue;
        if (initiator && !loaded->grants->allowsSite(*initiator))
            continue;
        dispatchToPages(*loaded, event, arguments);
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

}
