// The program's own WebKit web process module: applies the extensions'
// network rules that WebKit's content rules cannot carry (redirects,
// request header changes, rules bound to a method or a tab) to every
// request of an ordinary page just before it leaves ("send-request"). The
// program sends the rules and the table of its ordinary pages when the
// process starts and again as they change; a page missing from the table (a
// private or ghost tab, an extension's own view) is left alone. Built
// without sanitizers: the web process has no sanitizer runtime.
#include "extensions/NetRuleMatcher.h"

#include <webkit/webkit-web-process-extension.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using vantrel::CarriedOutcome;
using vantrel::CarriedRequest;
using vantrel::NetRuleMatcher;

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

gboolean sendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer)
{
    try {
        auto tab = matcher().tabOfPage(webkit_web_page_get_id(page));
        const char* uri = webkit_uri_request_get_uri(request);
        if (!tab || !uri || !matcher().ruleCount())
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
        CarriedOutcome outcome = matcher().decide(described);
        if (outcome.block)
            return TRUE;
        if (outcome.redirect) {
            webkit_uri_request_set_uri(request, outcome.redirect->c_str());
            return FALSE;
        }
        SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
        if (!headers)
            return FALSE;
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
    g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), nullptr);
    g_signal_connect(extension, "user-message-received", G_CALLBACK(messageReceived), nullptr);
}
