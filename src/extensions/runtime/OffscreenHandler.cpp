/*
 * Opens one extra page per extension and answers the create call once that page has loaded. The
 * view, its address and the waiting reply are kept on Loaded, so the other calls only look at the
 * view there. createDocument() checks its arguments, prepares the view and starts the load; the
 * load-changed signal then leads to documentFinished(), which answers. close() serves both
 * closeDocument() and unloading, and fails a creation still waiting. Both places take the reply
 * out with std::exchange, so it is answered only once.
 */
#include "extensions/runtime/OffscreenHandler.h"

#include "extensions/ExtensionResources.h"
#include "extensions/runtime/HandlerTerms.h"
#include "platform/Url.h"

#include <algorithm>

namespace vantrel {

using namespace handlerTerms;

namespace {

// Reasons are compared exactly, so "testing" in lower case is refused.
const std::vector<std::string>& offscreenReasons()
{
    static const std::vector<std::string> reasons { "TESTING", "AUDIO_PLAYBACK", "IFRAME_SCRIPTING", "DOM_SCRAPING", "BLOBS", "DOM_PARSER",
        "USER_MEDIA", "DISPLAY_MEDIA", "WEB_RTC", "CLIPBOARD", "LOCAL_STORAGE", "WORKERS", "BATTERY_STATUS", "MATCH_MEDIA", "GEOLOCATION" };
    return reasons;
}

// `text` resolved against the extension's root, as Chrome resolves the
// offscreen address; none when it cannot be read as an address.
std::optional<std::string> resolveAgainst(const std::string& base, const std::string& text)
{
    // "page.html" against the root becomes a page under that root, while an absolute address keeps
    // its own scheme and host; createDocument() therefore checks the origin of the result.
    GError* error = nullptr;
    char* resolved = g_uri_resolve_relative(base.c_str(), text.c_str(), G_URI_FLAGS_NONE, &error);
    g_clear_error(&error);
    if (!resolved)
        return std::nullopt;
    // GLib allocated the result, so it is copied and then released with g_free.
    std::string address = resolved;
    g_free(resolved);
    return address;
}

}

std::vector<NamespaceHandler::Row> OffscreenHandler::functions()
{
    return {
        row("offscreen.hasDocument", this, &OffscreenHandler::hasDocument),
        row("offscreen.closeDocument", this, &OffscreenHandler::closeDocument),
        row("offscreen.createDocument", this, &OffscreenHandler::createDocument),
    };
}

std::optional<Error> OffscreenHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("offscreen"))
        return failure("The \"offscreen\" permission is required.");
    return std::nullopt;
}

// Also fails a creation still waiting for its page; without a document it does nothing.
void OffscreenHandler::extensionUnloaded(Loaded& loaded)
{
    close(loaded);
}

void OffscreenHandler::hasDocument(const ExtensionCall& call, Reply reply)
{
    // True from the moment the view exists, even while its page is still loading.
    reply(json(static_cast<bool>(call.extension.offscreen)));
}

void OffscreenHandler::closeDocument(const ExtensionCall& call, Reply reply)
{
    Loaded& loaded = call.extension;
    // Having no document is an error for the caller, whereas close() passes over it silently.
    if (!loaded.offscreen)
        return reply(failure("No current offscreen document."));
    close(loaded);
    reply(json());
}

void OffscreenHandler::createDocument(const ExtensionCall& call, Reply reply)
{
    Loaded& loaded = call.extension;
    const std::string& api = call.api;
    const json& details = call.argument(0);
    if (!details.is_object())
        return reply(failure("Error in invocation of " + api + ": the parameters must be an object."));
    auto url = stringField(details, "url", api);
    // Two steps: an error from stringField is passed on as it is, and an empty value inside it
    // means the field was not given.
    if (!url)
        return reply(url.error());
    if (!*url)
        return reply(failure("Error in invocation of " + api + ": 'url' is required."));
    auto justification = stringField(details, "justification", api);
    if (!justification)
        return reply(justification.error());
    if (!*justification)
        return reply(failure("Error in invocation of " + api + ": 'justification' is required."));
    const json& reasons = member(details, "reasons");
    if (!reasons.is_array())
        return reply(wrongType(api, "reasons", "an array of offscreen.Reason"));
    for (const auto& reason : reasons) {
        if (!reason.is_string() || std::find(offscreenReasons().begin(), offscreenReasons().end(), reason.get<std::string>()) == offscreenReasons().end())
            return reply(wrongType(api, "reasons", "an array of offscreen.Reason"));
    }
    // An empty array passes the loop above untouched, so it needs its own check.
    if (reasons.empty())
        return reply(failure("A `reason` must be provided."));
    // Only a page of the extension itself.
    std::string origin = std::string(extensionScheme) + "://" + loaded.host;
    auto address = resolveAgainst(origin + "/", **url);
    auto parsed = address ? Url::parse(*address) : std::nullopt;
    // An https address, for instance, comes through the resolving unchanged and is refused here by
    // its scheme.
    if (!parsed || parsed->scheme() != extensionScheme || parsed->host() != loaded.host || parsed->port())
        return reply(failure("Invalid URL."));
    // Checked after the arguments, so a malformed call hears about its arguments even while a
    // document is open.
    if (loaded.offscreen)
        return reply(failure("Only a single offscreen document may be created."));

    loaded.offscreen = GObjectPtr<WebKitWebView>::adopt(core().makeExtensionView(loaded));
    // Its page gets the bridge of an offscreen document, not the one of
    // the extension's other pages.
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(loaded.offscreen.get());
    webkit_user_content_manager_remove_script(manager, loaded.pageScript->script);
    // The script is kept on Loaded and used again when a later document is opened.
    if (!loaded.offscreenScript) {
        loaded.offscreenScript = std::make_unique<UserScriptHolder>(webkit_user_script_new(loaded.offscreenBridge.c_str(),
            WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    }
    webkit_user_content_manager_add_script(manager, loaded.offscreenScript->script);
    loaded.offscreenAddress = *address;
    // From here the reply belongs to documentFinished() or close(), whichever comes first.
    loaded.offscreenCreation = std::move(reply);

    // The view's signal may fire after the handler or the extension is gone, so this holds a weak
    // token and the host, which is looked up at each event, instead of a pointer to Loaded. The
    // closure's destroy function frees it.
    struct Binding {
        std::weak_ptr<char> alive;
        OffscreenHandler* handler;
        std::string host;
    };
    g_signal_connect_data(loaded.offscreen.get(), "load-changed",
        G_CALLBACK((+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
            if (event != WEBKIT_LOAD_FINISHED)
                return;
            auto* binding = static_cast<Binding*>(data);
            if (binding->alive.expired())
                return;
            OffscreenHandler& handler = *binding->handler;
            auto* loaded = handler.core().findByHost(binding->host);
            // A late event from a closed view must not answer the creation of a newer document.
            if (loaded && loaded->offscreen.get() == view)
                guarded("an offscreen document's load", [&] { handler.documentFinished(*loaded); });
        })),
        new Binding { alive(), this, loaded.host }, +[](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags(0));
    // Started last, so the document-start script, the waiting reply and the signal are in place
    // before the page loads.
    webkit_web_view_load_uri(loaded.offscreen.get(), address->c_str());
}

void OffscreenHandler::documentFinished(Loaded& loaded)
{
    // The creation is answered once its page has loaded (an address with
    // no file behind it loads an error, and the document stays open).
    if (auto creation = std::exchange(loaded.offscreenCreation, {}))
        creation(json());
}

void OffscreenHandler::close(Loaded& loaded)
{
    if (!loaded.offscreen)
        return;
    // Moved to a local first: Loaded already shows no document when the replies below run, and the
    // view stays alive until the end of this method. A load event from it no longer matches
    // loaded.offscreen and is ignored.
    GObjectPtr<WebKitWebView> view = std::exchange(loaded.offscreen, {});
    loaded.offscreenAddress.clear();
    if (auto creation = std::exchange(loaded.offscreenCreation, {}))
        creation(failure("Offscreen document closed before fully loading."));
    webkit_web_view_stop_loading(view.get());
    // Its ports close and the messages it was asked answer nothing more.
    core().viewGone(view.get());
}

}
