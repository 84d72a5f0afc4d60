// The program's own WebKit web process module: applies the extensions'
// network rules that WebKit's content rules cannot carry (redirects,
// request header changes, rules bound to a method or a tab) to every
// request of an ordinary page just before it leaves ("send-request"), as
// well as, while an extension's lists are compiled, their block and allow
// rules from the compact file the program names (PendingNetRules.h), and,
// while some loaded extension may observe requests (chrome.webRequest),
// reports each of them to the page's view: its address, method, kind,
// headers as they leave, and for a redirect the response that made it. The
// program sends the rules and the table of its ordinary pages when the
// process starts and again as they change; a page missing from the table (a
// private or ghost tab, an extension's own view) is left alone and never
// reported. Built without sanitizers: the web process has no sanitizer
// runtime.
#include "extensions/NetRuleMatcher.h"

#include <webkit/webkit-web-process-extension.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using vantrel::CarriedOutcome;
using vantrel::CarriedRequest;
using vantrel::NetRuleMatcher;
using nlohmann::json;
namespace carrying = vantrel::NetRuleCarrying;

NetRuleMatcher& matcher()
{
    // Lives as long as the process.
    static NetRuleMatcher* shared = new NetRuleMatcher;
    return *shared;
}

void readState(GVariant* state)
{
    if (!state || !g_variant_is_of_type(state, G_VARIANT_TYPE_STRING))
        return;
    gsize length = 0;
    const char* text = g_variant_get_string(state, &length);
    if (!matcher().load(std::string(text, length)))
        g_warning("Vantrel: the network rules sent to this page could not be read; none apply.");
}

bool hasPrefix(const char* text, const char* prefix)
{
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The kinds of load the request may be: WebKit's Sec-Fetch-Dest names it;
// without one, its Accept header tells documents, style sheets and images
// apart, and anything else may be any of the other kinds.
std::vector<std::string> resourceTypes(WebKitWebPage* page, WebKitURIRequest* request)
{
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* destination = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
    const char* accept = headers ? soup_message_headers_get_one(headers, "Accept") : nullptr;
    const char* pageURI = webkit_web_page_get_uri(page);
    const char* uri = webkit_uri_request_get_uri(request);
    bool document = (destination && (!std::strcmp(destination, "document") || !std::strcmp(destination, "iframe") || !std::strcmp(destination, "frame")))
        || hasPrefix(accept, "text/html");
    if (document)
        return { pageURI && uri && !std::strcmp(pageURI, uri) ? "main_frame" : "sub_frame" };
    if (destination) {
        static const std::pair<const char*, const char*> table[] = { { "script", "script" }, { "style", "stylesheet" }, { "image", "image" },
            { "font", "font" }, { "audio", "media" }, { "video", "media" }, { "track", "media" }, { "object", "object" }, { "embed", "object" },
            { "empty", "xmlhttprequest" }, { "worker", "script" }, { "sharedworker", "script" }, { "serviceworker", "script" }, { "report", "csp_report" } };
        for (const auto& [name, type] : table) {
            if (!std::strcmp(destination, name))
                return { type };
        }
    }
    if (hasPrefix(accept, "text/css"))
        return { "stylesheet" };
    if (hasPrefix(accept, "image/"))
        return { "image" };
    return { "script", "xmlhttprequest", "font", "media", "object", "ping", "csp_report", "websocket", "other" };
}

// What the module remembers of one page's recent requests: the address
// each went to last, with its id, so that a redirect keeps the id of the
// request it continues; and whether a frame inside the page has loaded a
// document since its main frame's did.
struct RecentRequest {
    std::string url;
    std::string id;
    std::string type;
};

struct PageRequests {
    std::deque<RecentRequest> recent;
    bool hasFrames { false };
};

constexpr size_t maximumRecentRequests = 64;
constexpr size_t maximumFollowedPages = 64;

std::map<uint64_t, PageRequests>& followedPages()
{
    static auto* pages = new std::map<uint64_t, PageRequests>;
    return *pages;
}

PageRequests& requestsOf(uint64_t page)
{
    auto& pages = followedPages();
    if (!pages.count(page) && pages.size() >= maximumFollowedPages)
        pages.erase(pages.begin());
    return pages[page];
}

// A new id, unique across the program's web processes: the process and a
// count of its requests.
std::string newRequestID()
{
    static const std::string process = std::to_string(getpid()) + "." + std::to_string(g_random_int());
    static uint64_t count = 0;
    return process + "." + std::to_string(++count);
}

bool reportedScheme(const char* uri)
{
    for (const char* scheme : { "http:", "https:", "ws:", "wss:" }) {
        if (g_ascii_strncasecmp(uri, scheme, std::strlen(scheme)) == 0)
            return true;
    }
    return false;
}

json headerList(SoupMessageHeaders* headers)
{
    json list = json::array();
    if (!headers)
        return list;
    SoupMessageHeadersIter iterator;
    soup_message_headers_iter_init(&iterator, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (list.size() < carrying::maximumReportedHeaders && soup_message_headers_iter_next(&iterator, &name, &value)) {
        if (!name || !value || std::strlen(name) + std::strlen(value) > carrying::maximumReportedHeaderBytes)
            continue;
        list.push_back(json::array({ name, value }));
    }
    return list;
}

std::string capped(const char* text)
{
    std::string value = text ? text : "";
    return value.size() > carrying::maximumReportedURLLength ? std::string() : value;
}

// Tells the page's view of a request as it leaves (after the rules changed
// its headers), with what the rules do to it.
void reportRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected, std::string type, int tab,
    const CarriedOutcome& outcome)
{
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri || !reportedScheme(uri) || std::strlen(uri) > carrying::maximumReportedURLLength)
        return;
    PageRequests& followed = requestsOf(webkit_web_page_get_id(page));
    std::string id;
    json report = json::object();
    if (redirected) {
        const char* from = webkit_uri_response_get_uri(redirected);
        for (auto entry = followed.recent.rbegin(); from && entry != followed.recent.rend(); ++entry) {
            if (entry->url == from) {
                // A redirect of a page's document stays its document.
                id = entry->id;
                type = entry->type;
                break;
            }
        }
        report["redirectFrom"] = {
            { "url", capped(from) },
            { "statusCode", webkit_uri_response_get_status_code(redirected) },
            { "headers", headerList(webkit_uri_response_get_http_headers(redirected)) },
        };
    }
    if (id.empty())
        id = newRequestID();
    if (type == "main_frame")
        followed.hasFrames = false;
    // Where the request comes from: the main frame's for a page without
    // frames (one that loaded none since its own document), else not known.
    int frame = -1;
    int parent = -1;
    if (type == "main_frame") {
        frame = 0;
    } else if (type == "sub_frame") {
        parent = followed.hasFrames ? -1 : 0;
        followed.hasFrames = true;
    } else if (!followed.hasFrames) {
        frame = 0;
    }
    const char* method = webkit_uri_request_get_http_method(request);
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    report["id"] = id;
    report["url"] = uri;
    report["method"] = method && std::strlen(method) < 32 ? method : "GET";
    report["type"] = type;
    report["tabId"] = tab;
    report["frameId"] = frame;
    report["parentFrameId"] = parent;
    report["pageUrl"] = capped(webkit_web_page_get_uri(page));
    report["referrer"] = capped(referrer);
    report["headers"] = headerList(headers);
    if (outcome.block)
        report["blocked"] = true;
    std::string next = uri;
    if (outcome.redirect && outcome.redirect->size() <= carrying::maximumReportedURLLength) {
        report["redirectTo"] = *outcome.redirect;
        next = *outcome.redirect;
    }
    std::string text = report.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() > carrying::maximumReportBytes) {
        report["headers"] = json::array();
        if (report.contains("redirectFrom"))
            report["redirectFrom"]["headers"] = json::array();
        text = report.dump(-1, ' ', false, json::error_handler_t::replace);
        if (text.size() > carrying::maximumReportBytes)
            return;
    }
    std::erase_if(followed.recent, [&](const RecentRequest& entry) { return entry.id == id; });
    followed.recent.push_back({ next, id, type });
    while (followed.recent.size() > maximumRecentRequests)
        followed.recent.pop_front();
    WebKitUserMessage* message = webkit_user_message_new(carrying::requestMessage, g_variant_new_string(text.c_str()));
    webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
}

gboolean sendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer)
{
    try {
        auto tab = matcher().tabOfPage(webkit_web_page_get_id(page));
        const char* uri = webkit_uri_request_get_uri(request);
        bool observe = matcher().observesRequests();
        if (!tab || !uri || (!matcher().hasRules() && !observe))
            return FALSE;
        CarriedRequest described;
        described.url = uri;
        const char* method = webkit_uri_request_get_http_method(request);
        std::string lowered = method ? method : "GET";
        for (auto& c : lowered)
            c = g_ascii_tolower(c);
        static const char* const known[] = { "connect", "delete", "get", "head", "options", "patch", "post", "put" };
        described.method = "other";
        for (const char* name : known) {
            if (lowered == name)
                described.method = name;
        }
        const char* pageURI = webkit_web_page_get_uri(page);
        described.pageURL = pageURI ? pageURI : "";
        described.types = resourceTypes(page, request);
        if (described.types.front() == "main_frame")
            described.pageURL = described.url;
        described.tabID = *tab;
        CarriedOutcome outcome = matcher().hasRules() ? matcher().decide(described) : CarriedOutcome {};
        SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
        if (headers && !outcome.block && !outcome.redirect) {
            for (const auto& change : outcome.headers) {
                if (change.operation == "set")
                    soup_message_headers_replace(headers, change.header.c_str(), change.value.c_str());
                else if (change.operation == "append") {
                    const char* current = soup_message_headers_get_list(headers, change.header.c_str());
                    std::string joined = current ? std::string(current) + ", " + change.value : change.value;
                    soup_message_headers_replace(headers, change.header.c_str(), joined.c_str());
                } else
                    soup_message_headers_remove(headers, change.header.c_str());
            }
        }
        if (observe) {
            try {
                // The first of the kinds it may be: what the request is
                // most likely.
                reportRequest(page, request, redirected, described.types.front(), *tab, outcome);
            } catch (...) {
                // A request that cannot be reported still leaves.
            }
        }
        if (outcome.block)
            return TRUE;
        if (outcome.redirect)
            webkit_uri_request_set_uri(request, outcome.redirect->c_str());
    } catch (...) {
        // A request the rules cannot decide leaves as it was.
    }
    return FALSE;
}

void pageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "send-request", G_CALLBACK(sendRequest), nullptr);
}

gboolean messageReceived(WebKitWebProcessExtension*, WebKitUserMessage* message, gpointer)
{
    const char* name = webkit_user_message_get_name(message);
    if (!name || std::strcmp(name, vantrel::NetRuleCarrying::stateMessage) != 0)
        return FALSE;
    try {
        readState(webkit_user_message_get_parameters(message));
    } catch (...) {
    }
    return TRUE;
}

}

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(WebKitWebProcessExtension* extension, const GVariant* data)
{
    try {
        readState(const_cast<GVariant*>(data));
    } catch (...) {
    }
    // The program learns that this process has its module.
    webkit_web_process_extension_send_message_to_context(extension,
        webkit_user_message_new(vantrel::NetRuleCarrying::moduleReadyMessage, nullptr), nullptr, nullptr, nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), nullptr);
    g_signal_connect(extension, "user-message-received", G_CALLBACK(messageReceived), nullptr);
}
