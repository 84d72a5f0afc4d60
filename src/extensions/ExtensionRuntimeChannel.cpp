// How extensions reach the program and each other: the
// "vantrel-extension" scheme that serves their files, the channel their
// calls arrive on (with the check of who sent them), events handed to their
// pages and content scripts, and messages between their contexts.
#include "extensions/ExtensionRuntime.h"

#include "browser/BrowserStore.h"
#include "extensions/ChromeTabs.h"
#include "extensions/ExtensionPopup.h"
#include "extensions/ExtensionResources.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "extensions/JsLiteral.h"
#include "extensions/runtime/ExtensionDispatch.h"
#include "platform/FileSystem.h"
#include "platform/FileSystem.h"
#include "platform/Url.h"
#include "web/WebTabController.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace vantrel {

namespace {

using nlohmann::json;

// Returns a reference to one function-local pointer, so ensureScheme() and
// releaseExtensionScheme() can assign through it. The scheme handler is registered once for the
// process and captures nothing; it reads this pointer at each request to find the runtime that
// should answer, and null means there is none.
ExtensionRuntime*& schemeOwner()
{
    static ExtensionRuntime* owner = nullptr;
    return owner;
}

// Finishing the request with an error does not hand over the GError, so it is freed here. A
// request is finished once: callers return straight after refusing it.
void refuse(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message)
{
    GError* error = g_error_new_literal(G_IO_ERROR, code, message);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// Escapes what could end or alter a value written between double quotes: a"b&c becomes
// a&quot;b&amp;c. Single quotes pass unchanged, so the result does not suit a single-quoted
// attribute.
std::string htmlAttribute(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '"')
            escaped += "&quot;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '&')
            escaped += "&amp;";
        else
            escaped += c;
    }
    return escaped;
}

// The files a classic service worker loads with importScripts("a.js", ...)
// given as literal texts, found in its text and in theirs (imports first),
// as paths inside the extension (resolved against the worker's address). A page cannot run a script synchronously
// in the middle of another, so these are loaded before the worker; an
// import named any other way fails as a worker's failed import does.
bool collectImports(const std::string& folder, const std::string& base, const std::string& path, std::vector<std::string>& order, std::set<std::string>& seen, int depth)
{
    // The worker itself counts in seen, so the walk takes in at most 201 paths: the worker and 200
    // imports. The worker is at depth 0 and a chain of imports is followed down to depth 8; past
    // either bound the path is reported as not loadable.
    constexpr size_t maximumImports = 200;
    if (depth > 8 || seen.size() > maximumImports)
        return false;
    // The path is marked before its text is read, so two files that import each other end the
    // recursion here instead of following one another for ever.
    if (!seen.insert(path).second)
        return true;
    auto file = resolveExtensionResource(folder, path);
    auto text = file ? readRegularFile(*file, maximumResourceBytes) : std::nullopt;
    if (!text)
        return false;
    // This is a text search, not a parse of the script, so calls are found in the order they are
    // written, wherever they stand in the text. The inner loop then reads the arguments of one
    // call until something other than a whole literal turns up.
    for (size_t at = text->find("importScripts("); at != std::string::npos; at = text->find("importScripts(", at + 1)) {
        size_t i = at + std::string_view("importScripts(").size();
        for (;;) {
            while (i < text->size() && std::isspace(static_cast<unsigned char>((*text)[i])))
                ++i;
            if (i >= text->size() || ((*text)[i] != '\'' && (*text)[i] != '"'))
                break;
            char quote = (*text)[i++];
            // The next quote of the same kind closes the literal; escapes are not decoded, which
            // is why a name with a backslash is passed over further down. A literal without a
            // closing quote, or longer than 1024 characters, ends the reading of this call.
            size_t close = text->find(quote, i);
            if (close == std::string::npos || close - i > 1024)
                break;
            std::string name = text->substr(i, close - i);
            i = close + 1;
            while (i < text->size() && std::isspace(static_cast<unsigned char>((*text)[i])))
                ++i;
            // Only a whole literal argument ("lib/" + name is not one).
            bool whole = i < text->size() && ((*text)[i] == ',' || (*text)[i] == ')');
            if (whole && name.find("://") == std::string::npos && name.find('\\') == std::string::npos) {
                // Paths are kept without a leading slash: with base "js/", "a.js" becomes
                // "js/a.js", while "/lib/a.js" becomes "lib/a.js". The base stays the worker's
                // folder at all depths, even for imports found in a file from another folder.
                std::string resolved = name.rfind("/", 0) == 0 ? name.substr(1) : base + name;
                // A file is appended after the recursion into it returns, so what it imports comes
                // before it. If the worker imports a.js and a.js imports b.js, the order is b.js,
                // a.js. The search in order keeps a file imported twice from being loaded twice.
                if (collectImports(folder, base, resolved, order, seen, depth + 1) && std::find(order.begin(), order.end(), resolved) == order.end())
                    order.push_back(resolved);
            }
            if (whole && (*text)[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
    }
    return true;
}

// Both the generated page and the worker globals call this, and they have to agree: the page loads
// these files, and importScripts() accepts just the addresses listed from the same result. Module
// workers have no importScripts, so they get an empty list.
std::vector<std::string> workerImports(const ExtensionManifest& manifest, const std::string& folder)
{
    std::vector<std::string> order;
    if (!manifest.backgroundIsServiceWorker || manifest.backgroundIsModule || manifest.backgroundScripts.empty())
        return order;
    std::set<std::string> seen;
    // Every import resolves against the worker's own address, as in a
    // worker.
    const std::string& worker = manifest.backgroundScripts.back();
    // Keeps everything up to and including the last slash: "js/worker.js" gives "js/", and
    // "worker.js", having no slash, gives an empty base.
    std::string base = worker.substr(0, worker.rfind('/') == std::string::npos ? 0 : worker.rfind('/') + 1);
    // An import that names the worker finds it already seen and can put it into the order, so it
    // is taken out again afterwards. Otherwise the page would run the worker's script twice.
    collectImports(folder, base, worker, order, seen, 0);
    // The worker itself is not one of its imports.
    std::erase(order, manifest.backgroundScripts.back());
    return order;
}

// Classic scripts run in the order of their tags, and a service worker relies on that: the globals
// come first so that importScripts exists, then the imported files, then the worker that expects
// their definitions. A background made of plain scripts gets just its own tags, in manifest order.
std::string generatedBackgroundPage(const ExtensionManifest& manifest, const std::string& folder)
{
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">";
    if (manifest.backgroundIsServiceWorker) {
        page += "<script src=\"/_generated_worker_globals.js\"></script>";
        for (const auto& script : workerImports(manifest, folder))
            page += "<script src=\"/" + htmlAttribute(script) + "\"></script>";
    }
    for (const auto& script : manifest.backgroundScripts)
        page += std::string("<script") + (manifest.backgroundIsModule ? " type=\"module\"" : "") + " src=\"/" + htmlAttribute(script) + "\"></script>";
    return page + "</head><body></body></html>";
}

// The globals a service worker has and a page lacks: importScripts (for the
// files loaded before it), registration, clients, skipWaiting, and the
// install and activate events once the worker's script ran.
std::string workerGlobalsScript(const ExtensionManifest& manifest, const std::string& folder, const std::string& origin)
{
    json preloaded = json::array();
    for (const auto& script : workerImports(manifest, folder))
        preloaded.push_back(origin + "/" + script);
    // The last background script is taken as the worker, as in workerImports(), so both resolve
    // relative names against the same address.
    std::string worker = origin + "/" + (manifest.backgroundScripts.empty() ? std::string() : manifest.backgroundScripts.back());
    // The script's importScripts() loads nothing: it resolves the name against the worker's
    // address and throws NetworkError unless that address was preloaded. With a worker at
    // js/worker.js, "a.js" is looked up as js/a.js under the extension's origin. Install and
    // activate are sent on the page's load event, when the worker's script has had its chance to
    // add listeners for them.
    return "(() => {\n'use strict';\nconst preloaded = new Set(" + jsLiteral(preloaded) + ");\nconst workerURL = " + jsLiteral(json(worker)) + ";\n" + R"(
globalThis.importScripts = function (...urls) {
    for (const url of urls) {
        const absolute = new URL(String(url), workerURL).href;
        if (!preloaded.has(absolute))
            throw new DOMException("Failed to execute 'importScripts': the script at '" + absolute + "' failed to load.", 'NetworkError');
    }
};
const registration = Object.freeze({
    scope: location.origin + '/',
    active: Object.freeze({ scriptURL: workerURL, state: 'activated' }),
    update: () => Promise.resolve(),
    unregister: () => Promise.resolve(false),
    getNotifications: () => Promise.resolve([]),
    showNotification: () => Promise.reject(new TypeError('showNotification is not supported by this browser.')),
});
Object.defineProperty(globalThis, 'registration', { value: registration });
globalThis.skipWaiting = () => Promise.resolve();
globalThis.clients = Object.freeze({
    matchAll: () => Promise.resolve([]),
    get: () => Promise.resolve(undefined),
    claim: () => Promise.resolve(),
    openWindow: (url) => chrome.tabs.create({ url: String(url) }).then(() => null),
});
addEventListener('load', () => {
    dispatchEvent(new Event('install'));
    dispatchEvent(new Event('activate'));
});
})();
)";
}

// One answer to a script message, sent at most once.
class ScriptReply {
public:
    // Takes its own references to the context and the reply, because an answer may come long after
    // the message handler has returned.
    ScriptReply(JSCValue* message, WebKitScriptMessageReply* reply)
        : m_context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))))
        , m_reply(webkit_script_message_reply_ref(reply))
    {
    }
    // If the last holder lets go without answering, the page's promise is rejected with "No
    // answer" instead of staying open. So an API call may drop its callback and the caller still
    // hears something.
    ~ScriptReply()
    {
        if (m_reply) {
            webkit_script_message_reply_return_error_message(m_reply, "No answer");
            webkit_script_message_reply_unref(m_reply);
        }
        g_object_unref(m_context);
    }
    // A copy would hold the same two references without having taken them, and both destructors
    // would release them. Sharing goes through shared_ptr, as receive() does.
    ScriptReply(const ScriptReply&) = delete;
    ScriptReply& operator=(const ScriptReply&) = delete;

    // A null m_reply marks the answer as sent, so later calls do nothing and the first answer
    // stands. The answer travels as a string of JSON text. Invalid UTF-8 inside it is replaced,
    // since dump() would otherwise throw and the answer would be lost.
    void send(const json& answer)
    {
        if (!m_reply)
            return;
        std::string text = answer.dump(-1, ' ', false, json::error_handler_t::replace);
        JSCValue* value = jsc_value_new_string(m_context, text.c_str());
        webkit_script_message_reply_return_value(m_reply, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(m_reply);
        m_reply = nullptr;
    }

private:
    JSCContext* m_context;
    WebKitScriptMessageReply* m_reply;
};

}

// The comparison matters when a newer runtime has already called ensureScheme(): the older one, on
// leaving, must not take the scheme away from it.
void releaseExtensionScheme(ExtensionRuntime* runtime)
{
    // Requests that arrive after the runtime has gone are refused.
    if (schemeOwner() == runtime)
        schemeOwner() = nullptr;
}

void ExtensionRuntime::ensureScheme()
{
    schemeOwner() = this;
    connectWebProcessModule();
    watchWebRequests();
    // The static initialiser runs once in the process, as the default context keeps a scheme once
    // it is registered. A later runtime replaces the owner above and is served through the same
    // handler.
    static bool registered = [] {
        WebKitWebContext* context = webkit_web_context_get_default();
        webkit_web_context_register_uri_scheme(context, extensionScheme,
            [](WebKitURISchemeRequest* request, gpointer) {
                if (ExtensionRuntime* owner = schemeOwner())
                    guarded("a resource request", [&] { owner->serve(request); });
                else
                    refuse(request, G_IO_ERROR_NOT_FOUND, "No extension runtime");
            },
            nullptr, nullptr);
        // Registering the scheme as secure lets extension pages count as secure contexts and be
        // loaded from https pages without being treated as mixed content. Enabling CORS lets web
        // pages request its files across origins, which the header added in serve() then permits
        // for accessible ones.
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        webkit_security_manager_register_uri_scheme_as_secure(security, extensionScheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, extensionScheme);
        return true;
    }();
    (void)registered;
}

// The host in the address picks the extension, then the asking view decides whether the request is
// allowed, and then the body is generated or read from the extension's folder. Each path ends by
// finishing the request or by handing it to serveFavicon().
void ExtensionRuntime::serve(WebKitURISchemeRequest* request)
{
    auto address = Url::parse(webkit_uri_scheme_request_get_uri(request));
    Loaded* loaded = address && address->host() ? findByHost(*address->host()) : nullptr;
    if (!loaded)
        return refuse(request, G_IO_ERROR_NOT_FOUND, "No such extension");
    std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "/";

    // Who asks: the extension's own views, an ordinary tab showing one of
    // its pages, or a page loading what the extension opens to pages.
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    // This is the address of the view's main page. A request from a frame inside it is therefore
    // judged by the page around the frame.
    const char* viewAddress = view ? webkit_web_view_get_uri(view) : nullptr;
    auto pageURL = viewAddress ? Url::parse(viewAddress) : std::nullopt;
    // The background and offscreen views belong to one extension, so comparing pointers is enough.
    // The popup and the side panel are single views that different extensions take turns in, so
    // the extension they now show must match as well.
    bool ownView = view && ((loaded->background && loaded->background.get() == view) || (m_popup && m_popup->webView() == view && m_popup->extensionID() == loaded->record.id));
    ownView = ownView || (view && loaded->offscreen && loaded->offscreen.get() == view);
    ownView = ownView || (view && m_sidePanelView.get() == view && m_sidePanelViewID == loaded->record.id);
    WebKitUserContentManager* manager = view ? webkit_web_view_get_user_content_manager(view) : nullptr;
    auto entry = manager ? m_managers.find(manager) : m_managers.end();
    bool runsExtensions = entry != m_managers.end();
    bool ownPage = pageURL && pageURL->scheme() == extensionScheme && pageURL->host() == loaded->host;
    bool accessible = isWebAccessible(loaded->manifest, path, pageURL);
    // One of the extension's own views may load any path. Another view must have its content
    // manager in m_managers and, besides, either show a page of this extension or ask for a path
    // the manifest opens to that page. For example, a website in a tab is refused a file that is
    // not web accessible.
    if (!ownView && !(runsExtensions && (ownPage || accessible)))
        return refuse(request, G_IO_ERROR_PERMISSION_DENIED, "Not available to this page");

    // Chrome's site icons for an extension with "favicon".
    if (path == "/_favicon/" || path == "/_favicon") {
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        const char* question = uri ? std::strchr(uri, '?') : nullptr;
        return serveFavicon(request, *loaded, question ? std::string(question + 1) : std::string());
    }

    std::string body;
    std::string type;
    // The two generated names are tried before the folder, so they win over files of the same
    // name. When the manifest brings its own background page, or has no service worker, the name
    // is looked up as an ordinary file.
    if (path == "/_generated_background_page.html" && !loaded->manifest.backgroundPage) {
        body = generatedBackgroundPage(loaded->manifest, loaded->record.folder);
        type = "text/html";
    } else if (path == "/_generated_worker_globals.js" && loaded->manifest.backgroundIsServiceWorker) {
        body = workerGlobalsScript(loaded->manifest, loaded->record.folder, std::string(extensionScheme) + "://" + loaded->host);
        type = "text/javascript";
    } else {
        auto file = resolveExtensionResource(loaded->record.folder, path);
        auto contents = file ? readRegularFile(*file, maximumResourceBytes) : std::nullopt;
        if (!contents)
            return refuse(request, G_IO_ERROR_NOT_FOUND, "No such file in the extension");
        body = std::move(*contents);
        type = extensionResourceType(path);
    }
    gsize size = body.size();
    // The stream may be read after this method has returned and body is gone, so it gets its own
    // copy, which g_free releases along with the stream.
    GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(body.data(), size), static_cast<gssize>(size), g_free);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The extension's pages run no code from elsewhere.
    if (type == "text/html")
        soup_message_headers_append(headers, "Content-Security-Policy", loaded->manifest.contentSecurityPolicy.c_str());
    // Without this header a script on a website could not read an accessible file it fetched, as
    // the file is of another origin. The extension's own pages share the origin and need none.
    if (accessible && !ownPage)
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    // The response takes over the headers, so they are not released here. The response and the
    // stream are still held by this method, which drops its references once the request has its
    // own.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// Finds the live view behind a content manager by comparing pointers, first among the extensions'
// own views and then among tabs. Null means no such view is left, and identify() then turns the
// message down. The peek is added by hand so that content scripts in it can call too.
WebKitWebView* ExtensionRuntime::viewOf(WebKitUserContentManager* manager) const
{
    for (const auto& [id, loaded] : m_loaded) {
        if (loaded->background && webkit_web_view_get_user_content_manager(loaded->background.get()) == manager)
            return loaded->background.get();
        if (loaded->offscreen && webkit_web_view_get_user_content_manager(loaded->offscreen.get()) == manager)
            return loaded->offscreen.get();
    }
    if (m_popup && m_popup->webView() && webkit_web_view_get_user_content_manager(m_popup->webView()) == manager)
        return m_popup->webView();
    if (m_sidePanelView && webkit_web_view_get_user_content_manager(m_sidePanelView.get()) == manager)
        return m_sidePanelView.get();
    BrowserStore& store = browser();
    auto tabs = store.allTabs();
    if (auto peek = store.peek.get())
        tabs.push_back(peek);
    for (const auto& tab : tabs) {
        auto* controller = dynamic_cast<WebTabController*>(tab->controller.get());
        if (controller && webkit_web_view_get_user_content_manager(controller->webView().webView()) == manager)
            return controller->webView().webView();
    }
    return nullptr;
}

std::shared_ptr<BrowserTab> ExtensionRuntime::tabOf(WebKitWebView* view) const
{
    for (const auto& tab : browser().allTabs()) {
        auto* controller = dynamic_cast<WebTabController*>(tab->controller.get());
        if (controller && controller->webView().webView() == view)
            return tab;
    }
    return nullptr;
}

// Settles who sent a message from the view it came through, not from what the message claims. With
// content set, the handler it arrived on already names the extension and the token is not looked
// at. Without it, the token and the address of the view must both lead to the same extension: a
// token of one extension sent from a page of another gives nullopt.
std::optional<ExtensionRuntime::Caller> ExtensionRuntime::identify(WebKitUserContentManager* manager, const std::string& token, Loaded* content)
{
    auto entry = m_managers.find(manager);
    if (entry == m_managers.end())
        return std::nullopt;
    WebKitWebView* view = viewOf(manager);
    if (!view)
        return std::nullopt;
    Caller caller;
    // The caller may be stored in a queue while the background starts, so it holds a reference
    // that keeps the view alive until then.
    caller.view = GObjectPtr<WebKitWebView>::retain(view);
    const char* address = webkit_web_view_get_uri(view);
    caller.address = address ? address : "";
    if (content) {
        // The extension's own world: only its scripts can post there.
        if (!entry->second->ordinary)
            return std::nullopt;
        caller.extension = content;
        caller.kind = Caller::Kind::content;
        caller.tab = tabOf(view);
        return caller;
    }
    // The page channel: the key names the extension, and the view must
    // show that extension's page.
    Loaded* loaded = findByToken(token);
    auto url = Url::parse(caller.address);
    if (!loaded || !url || url->scheme() != extensionScheme || url->host() != loaded->host)
        return std::nullopt;
    caller.extension = loaded;
    // The special views are tried first; what remains is an extension page open elsewhere,
    // normally in a tab, so that kind alone looks up its tab. The lookup may find none, and users
    // of the caller have to allow for a null tab.
    if (loaded->background.get() == view)
        caller.kind = Caller::Kind::background;
    else if (loaded->offscreen && loaded->offscreen.get() == view)
        caller.kind = Caller::Kind::offscreen;
    else if (m_popup && m_popup->webView() == view)
        caller.kind = Caller::Kind::popup;
    else if (m_sidePanelView.get() == view && m_sidePanelViewID == loaded->record.id)
        caller.kind = Caller::Kind::sidePanel;
    else {
        caller.kind = Caller::Kind::page;
        caller.tab = tabOf(view);
    }
    return caller;
}

// Returns TRUE on all paths, telling WebKit that the reply is dealt with here. Messages turned
// down before the call get the same "Ignored", so the sender does not learn which check failed.
bool ExtensionRuntime::receive(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply, Loaded* content)
{
    auto answer = std::make_shared<ScriptReply>(message, reply);
    auto ignore = [&] {
        answer->send(json { { "error", "Ignored" } });
        return TRUE;
    };
    if (!jsc_value_is_string(message))
        return ignore();
    char* raw = jsc_value_to_string(message);
    std::string text = raw ? raw : "";
    g_free(raw);
    // The size is checked before parsing, so an oversized text costs no parse. Parsing is set not
    // to throw: malformed text gives a discarded value, which is not an object and is ignored
    // below.
    if (text.size() > maximumExtensionMessageBytes)
        return ignore();
    json body = json::parse(text, nullptr, false);
    if (!body.is_object() || !body.contains("api") || !body["api"].is_string())
        return ignore();
    std::string token = body.contains("token") && body["token"].is_string() ? body["token"].get<std::string>() : std::string();
    auto caller = identify(manager, token, content);
    if (!caller)
        return ignore();
    if (const json& gesture = extensionCall::member(body, "gesture"); gesture.is_string() && gesture.get_ref<const std::string&>().size() <= 64)
        caller->gesture = gesture.get<std::string>();
    // Missing or wrongly typed arguments become an empty array, so call() can count on getting an
    // array.
    json arguments = body.contains("args") && body["args"].is_array() ? body["args"] : json::array();
    std::string api = body["api"].get<std::string>();
    // Cleared just after call() returns, so it stays true when an exception cuts the call short.
    // The callback holds its own share of the answer, which lets an API reply later, after this
    // method has ended.
    bool failed = true;
    guarded("a call", [&] {
        call(*caller, api, arguments, [answer](Expected<json> result) {
            if (result)
                answer->send(json { { "ok", result.value() } });
            else
                answer->send(json { { "error", result.error().message } });
        });
        failed = false;
    });
    // The caller hears of it (an answer already sent stays the answer).
    if (failed)
        answer->send(json { { "error", "chrome." + api + " failed on its arguments." } });
    return TRUE;
}

// Lists the views that hear the extension's events and messages: its own views, then tabs showing
// one of its pages. Content scripts are not among them; dispatchToContent() and sendToTab() reach
// those.
std::vector<WebKitWebView*> ExtensionRuntime::extensionPages(const Loaded& loaded) const
{
    std::vector<WebKitWebView*> views;
    if (loaded.background)
        views.push_back(loaded.background.get());
    if (m_popup && m_popup->webView() && m_popup->extensionID() == loaded.record.id)
        views.push_back(m_popup->webView());
    if (loaded.offscreen)
        views.push_back(loaded.offscreen.get());
    if (m_sidePanelView && m_sidePanelViewID == loaded.record.id)
        views.push_back(m_sidePanelView.get());
    // The closing slash is part of the comparison: without it, the host "abc" would also match a
    // page of the host "abcd".
    std::string origin = std::string(extensionScheme) + "://" + loaded.host + "/";
    for (const auto& tab : browser().allTabs()) {
        if (tab->isPrivate || tab->isGhost)
            continue;
        auto* controller = dynamic_cast<WebTabController*>(tab->controller.get());
        const char* address = controller ? webkit_web_view_get_uri(controller->webView().webView()) : nullptr;
        if (address && std::string(address).rfind(origin, 0) == 0)
            views.push_back(controller->webView().webView());
    }
    return views;
}

// Runs the script and reports its value later, from the main loop. A null world means the page's
// own world, a name the extension's isolated one. The callback gets nullopt if the script failed,
// JSON null if it returned undefined, and otherwise the value as JSON. As the runtime may be gone
// by then, callbacks that use it check m_alive first.
void ExtensionRuntime::evaluate(WebKitWebView* view, const std::string& script, const char* world, std::function<void(std::optional<json>)> done)
{
    struct Evaluation {
        std::function<void(std::optional<json>)> done;
    };
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), world, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back the object allocated for the call below, so it is freed on each way out,
            // whether or not a callback was given.
            std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            std::optional<json> answer;
            if (value) {
                if (!jsc_value_is_undefined(value)) {
                    char* text = jsc_value_to_json(value, 0);
                    if (text)
                        answer = json::parse(text, nullptr, false);
                    g_free(text);
                } else {
                    answer = json();
                }
                g_object_unref(value);
            }
            g_clear_error(&error);
            if (evaluation->done)
                guarded("a script's result", [&] { evaluation->done(std::move(answer)); });
        },
        new Evaluation { std::move(done) });
}

std::vector<ExtensionRuntime::Loaded*> ExtensionRuntime::holdersOf(const std::string& permission) const
{
    std::vector<Loaded*> holders;
    for (const auto& [id, loaded] : m_loaded) {
        if (loaded->grants->hasPermission(permission))
            holders.push_back(loaded.get());
    }
    return holders;
}

// Goes extension by extension, not event by event: for events e1 and e2, one holder is given both
// in order before the next holder gets e1.
void ExtensionRuntime::dispatchToHolders(const std::string& permission, const std::vector<std::pair<std::string, json>>& events)
{
    if (events.empty())
        return;
    for (auto* loaded : holdersOf(permission)) {
        for (const auto& [name, arguments] : events)
            dispatchToPages(*loaded, name, arguments);
    }
}

void ExtensionRuntime::dispatchToHolders(const std::string& permission, const std::string& event, const json& arguments)
{
    for (auto* loaded : holdersOf(permission))
        dispatchToPages(*loaded, event, arguments);
}

void ExtensionRuntime::dispatchToPages(const Loaded& loaded, const std::string& event, const json& arguments)
{
    if (loaded.background && !loaded.backgroundReady) {
        // The background's listeners are not there yet: the event waits
        // for them (the newest beyond the bound are dropped, as when no
        // listener hears them).
        auto& waiting = const_cast<Loaded&>(loaded).eventsWaitingForBackground;
        if (waiting.size() < maximumEventsWaitingForBackground)
            waiting.emplace_back(event, arguments);
        // While the background starts, the extension's other pages do not get the event either. It
        // goes to all of them together from deliverWaitingMessages(), so no page hears it twice.
        return;
    }
    // A page without the bridge does nothing. The closing undefined keeps whatever dispatch()
    // returns from being turned into JSON and sent back for no one.
    std::string script = "globalThis.__vantrelExtensionBridge && globalThis.__vantrelExtensionBridge.dispatch(" + jsLiteral(event) + ", " + jsLiteral(arguments) + "); undefined";
    for (auto* view : extensionPages(loaded))
        evaluate(view, script, nullptr, {});
}

void ExtensionRuntime::dispatchToContent(const Loaded& loaded, const std::string& event, const json& arguments)
{
    std::string script = "globalThis.__vantrelExtensionBridge && globalThis.__vantrelExtensionBridge.dispatch(" + jsLiteral(event) + ", " + jsLiteral(arguments) + "); undefined";
    // contentViews holds plain pointers, and a tab may have closed since one was noted. Each is
    // looked up among the views of the present tabs before use, and those not found are erased
    // without being touched.
    std::set<WebKitWebView*> alive;
    for (const auto& tab : browser().allTabs()) {
        if (auto* controller = dynamic_cast<WebTabController*>(tab->controller.get()))
            alive.insert(controller->webView().webView());
    }
    auto& views = const_cast<Loaded&>(loaded).contentViews;
    for (auto view = views.begin(); view != views.end();) {
        if (!alive.count(*view)) {
            view = views.erase(view);
            continue;
        }
        evaluate(*view, script, loaded.world.c_str(), {});
        ++view;
    }
}

// Builds the sender object that the receiving listener sees. The origin carries a port when the
// address has one: host h with port 8080 ends in "h:8080". The tab is left out for private and
// ghost tabs and for those not presented to extensions, so a listener must not count on it.
json ExtensionRuntime::senderOf(const Caller& caller)
{
    json sender = { { "id", caller.extension->host }, { "url", caller.address }, { "frameId", 0 } };
    if (auto url = Url::parse(caller.address)) {
        std::string origin = url->scheme() + "://" + url->host().value_or("");
        if (url->port())
            origin += ":" + std::to_string(*url->port());
        sender["origin"] = origin;
    }
    if (caller.tab && !caller.tab->isPrivate && !caller.tab->isGhost && tabSync().isPresented(*caller.tab))
        sender["tab"] = tabFor(*caller.extension, tabSync().extTab(caller.tab));
    return sender;
}

// Sends one message to the extension's pages and settles reply once: with the first response, with
// null if listeners heard it but none will answer, or with an error if nobody listens. The open
// call lives in m_calls, where receiverDone() and respond() close it.
void ExtensionRuntime::sendToPages(const Caller& caller, const json& message, Reply reply)
{
    Loaded& loaded = *caller.extension;
    // The background's own messages are not held back: it is the one being waited for. A copy of
    // the caller is stored, since the original belongs to a receive() that will have returned.
    // When the queue is full, the sender gets the usual "no receiver" error at once.
    if (loaded.background && !loaded.backgroundReady && caller.view.get() != loaded.background.get()) {
        // The background is starting: the message waits for it (a bounded
        // number of them).
        if (loaded.waitingForBackground.size() >= maximumMessagesWaitingForBackground)
            return reply(Error::make(41, "Could not establish connection. Receiving end does not exist."));
        loaded.waitingForBackground.push_back({ std::make_shared<Caller>(caller), message, std::move(reply) });
        return;
    }
    int callID = m_nextCall++;
    auto pending = std::make_unique<PendingCall>();
    pending->extensionHost = caller.extension->host;
    pending->reply = std::move(reply);
    auto& waiting = *pending;
    m_calls[callID] = std::move(pending);

    std::string script = "globalThis.__vantrelExtensionBridge ? globalThis.__vantrelExtensionBridge.deliver(" + std::to_string(callID) + ", "
        + jsLiteral(message) + ", " + jsLiteral(senderOf(caller)) + ") : 'absent'";
    std::vector<WebKitWebView*> targets;
    for (auto* view : extensionPages(*caller.extension)) {
        // Every page of the extension but the one that sent it.
        if (caller.kind != Caller::Kind::content && view == caller.view.get())
            continue;
        targets.push_back(view);
    }
    // The set must be complete before a receiver reports back. If it held just the first view,
    // that view's "not listening" would empty it and end the call while the others were still to
    // be asked.
    for (auto* view : targets)
        waiting.receivers.insert(receiverKey(view, false));
    // With no targets the set is empty, so an empty receiver name takes receiverDone() straight to
    // the "no receiver" error.
    if (targets.empty()) {
        receiverDone(callID, "", false);
        return;
    }
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    for (auto* view : targets) {
        std::string key = receiverKey(view, false);
        evaluate(view, script, nullptr, [alive, callID, key](std::optional<json> state) {
            auto runtime = alive.lock();
            if (!runtime)
                return;
            // Any string but "absent" means a listener heard the message; "pending" and
            // "responded" mean an answer is due or given. If the popup says "absent" and the
            // background says "pending", the popup is struck off and the call waits for the
            // background. A failed script gives no state and counts as not listening.
            bool listening = state && state->is_string() && *state != "absent";
            bool willRespond = listening && (*state == "pending" || *state == "responded");
            // A quick respond() may have closed the call before this state arrives. The check is
            // needed because indexing a missing ID would insert an empty entry and then follow its
            // null pointer.
            if (listening && (*runtime)->m_calls.count(callID))
                (*runtime)->m_calls[callID]->anyReceiver = true;
            (*runtime)->receiverDone(callID, key, willRespond);
        });
    }
}

// The counterpart of sendToPages() for content scripts: one view, and the script runs in the
// extension's isolated world, where its listeners are. The true in the receiver key keeps these
// contexts apart from a page in the same view, and respond() builds its key the same way.
void ExtensionRuntime::sendToTab(const Caller& caller, const std::shared_ptr<BrowserTab>& tab, const json& message, Reply reply)
{
    auto* controller = dynamic_cast<WebTabController*>(tab->controller.get());
    if (!controller) {
        reply(Error::make(41, "Could not establish connection. Receiving end does not exist."));
        return;
    }
    int callID = m_nextCall++;
    auto pending = std::make_unique<PendingCall>();
    pending->extensionHost = caller.extension->host;
    pending->reply = std::move(reply);
    WebKitWebView* view = controller->webView().webView();
    std::string key = receiverKey(view, true);
    pending->receivers.insert(key);
    m_calls[callID] = std::move(pending);
    std::string script = "globalThis.__vantrelExtensionBridge ? globalThis.__vantrelExtensionBridge.deliver(" + std::to_string(callID) + ", "
        + jsLiteral(message) + ", " + jsLiteral(senderOf(caller)) + ") : 'absent'";
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    evaluate(view, script, caller.extension->world.c_str(), [alive, callID, key](std::optional<json> state) {
        auto runtime = alive.lock();
        if (!runtime)
            return;
        bool willRespond = state && state->is_string() && (*state == "pending" || *state == "responded");
        if (state && state->is_string() && *state != "absent" && (*runtime)->m_calls.count(callID))
            (*runtime)->m_calls[callID]->anyReceiver = true;
        (*runtime)->receiverDone(callID, key, willRespond);
    });
}

// Strikes off a receiver that will not answer and, when none is left, closes the call. One that
// will answer stays in the set, which is what later entitles it to respond. Unknown calls and
// receivers already struck off are ignored, so a late or repeated report changes nothing.
void ExtensionRuntime::receiverDone(int callID, const std::string& receiver, bool willRespond)
{
    auto found = m_calls.find(callID);
    if (found == m_calls.end() || willRespond)
        return;
    auto& pending = *found->second;
    if (!receiver.empty() && !pending.receivers.erase(receiver))
        return;
    if (!pending.receivers.empty())
        return;
    // What is still needed is taken out before the erase destroys the pending call. The reply runs
    // last, as it may start new calls, and by then this one is no longer in the map.
    auto reply = std::move(pending.reply);
    bool anyReceiver = pending.anyReceiver;
    m_calls.erase(found);
    if (!anyReceiver)
        reply(Error::make(41, "Could not establish connection. Receiving end does not exist."));
    else
        reply(json());
}

// The first accepted answer wins: it erases the call, so later ones find nothing. A response from
// a context that was not asked leaves the call open for those that were.
void ExtensionRuntime::respond(const Caller& caller, int callID, const json& response)
{
    auto found = m_calls.find(callID);
    if (found == m_calls.end())
        return;
    auto& pending = *found->second;
    // Only a context the message went to may answer it.
    std::string key = receiverKey(caller.view.get(), caller.kind == Caller::Kind::content);
    if (pending.extensionHost != caller.extension->host || !pending.receivers.count(key))
        return;
    auto reply = std::move(pending.reply);
    m_calls.erase(found);
    reply(response);
}

void ExtensionRuntime::viewGone(WebKitWebView* view)
{
    // The handlers are gone first as the runtime ends.
    if (m_dispatch)
        m_dispatch->viewGone(view);
    // A context that goes away answers nothing more.
    std::vector<int> calls;
    // The IDs are copied first because receiverDone() can erase calls, and the replies it runs can
    // add some, while this method is still going through them. An ID that has vanished meanwhile
    // is simply ignored.
    for (const auto& [id, pending] : m_calls)
        calls.push_back(id);
    for (int id : calls) {
        // A view can be a receiver as an extension page and through its content scripts, under
        // different keys, so both are struck off. A call that never went to this view finds
        // neither key and stays as it was.
        receiverDone(id, receiverKey(view, false), false);
        receiverDone(id, receiverKey(view, true), false);
    }
}

void ExtensionRuntime::dropGoneViews()
{
    std::set<WebKitWebView*> alive;
    for (const auto& [id, loaded] : m_loaded) {
        for (auto* view : extensionPages(*loaded))
            alive.insert(view);
    }
    // extensionPages() passes over private and ghost tabs and tabs showing websites, so tab views
    // are added here without those conditions; otherwise they would be missing from the set of
    // living views. Open calls in m_calls are not touched; viewGone() settles those.
    for (const auto& tab : browser().allTabs()) {
        if (auto* controller = dynamic_cast<WebTabController*>(tab->controller.get()))
            alive.insert(controller->webView().webView());
    }
    if (m_dispatch)
        m_dispatch->viewsLeft(alive);
}

// Call this once backgroundReady is set. Before that, dispatchToPages() and sendToPages() would
// put the same entries back into the queues they were just taken from.
void ExtensionRuntime::deliverWaitingMessages(Loaded& loaded)
{
    // The events first, in the order they came: they happened before any
    // message its other contexts sent meanwhile was answered.
    auto events = std::move(loaded.eventsWaitingForBackground);
    loaded.eventsWaitingForBackground.clear();
    for (const auto& [event, arguments] : events)
        dispatchToPages(loaded, event, arguments);
    // The queue is moved out and emptied before sending, so that anything queued during the loop
    // lands in a fresh list and not in the one being walked.
    auto waiting = std::move(loaded.waitingForBackground);
    loaded.waitingForBackground.clear();
    for (auto& entry : waiting)
        sendToPages(*entry.caller, entry.message, std::move(entry.reply));
}

// Ends what the extension still has open: queued events are dropped, as nobody waits for them,
// while queued messages and calls already sent get error 40. Results that pages report afterwards
// find no call and are ignored by receiverDone().
void ExtensionRuntime::failPendingCalls(Loaded& loaded)
{
    loaded.eventsWaitingForBackground.clear();
    auto waiting = std::move(loaded.waitingForBackground);
    loaded.waitingForBackground.clear();
    for (auto& entry : waiting) {
        if (entry.reply)
            entry.reply(Error::make(40, "Extension context invalidated."));
    }
    for (auto call = m_calls.begin(); call != m_calls.end();) {
        if (call->second->extensionHost != loaded.host) {
            ++call;
            continue;
        }
        // The reply is moved out because the erase destroys the pending call that holds it. The
        // erase also yields the next position, which the loop goes on from.
        auto reply = std::move(call->second->reply);
        call = m_calls.erase(call);
        if (reply)
            reply(Error::make(40, "Extension context invalidated."));
    }
}

}
