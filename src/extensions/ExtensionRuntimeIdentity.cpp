// chrome.identity: an extension's sign-in with a site of its own choosing
// (OAuth and the like). launchWebAuthFlow opens the site's address in a
// small window over the profile's network session; once that page goes to
// the extension's redirect address ("https://<id>.chromiumapp.org/…") the
// navigation stops, the window closes and the call answers that address.
// A call that is not interactive loads the page unseen and answers only if
// it redirects without the person. Google account tokens are Chrome's own
// and answered with Chrome's errors.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionRuntimeParts.h"
#include "web/ProfileWebsiteData.h"
#include "web/WebConfigFactory.h"

#include <gtk/gtk.h>
#include <gtkmm/window.h>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;

// Answered both when the person closes the window and when closeAuthFlows ends a host's flows.
constexpr const char* notApproved = "The user did not approve access.";
constexpr const char* interactionRequired = "User interaction required.";
constexpr const char* pageNotLoaded = "Authorization page could not be loaded.";
// Counted over the flows still open: with eight running, the ninth call is answered as a page that
// could not be loaded.
constexpr size_t maximumFlowsPerExtension = 8;
// An address of 65536 bytes still passes; one byte more and it is not even parsed, which leaves
// its scheme empty and fails the call.
constexpr size_t maximumURLLength = 64 * 1024;

// A null text, as WebKit gives for a page with no address yet, matches nothing. A text shorter
// than the prefix is compared whole and so differs.
bool startsWith(const char* text, const std::string& prefix)
{
    return text && std::string_view(text).substr(0, prefix.size()) == prefix;
}

}

// One launchWebAuthFlow call still waiting for its answer. It lives in m_authFlows under its id,
// and the signal handlers look it up there, so taking it out of the map is what ends it for them.
struct ExtensionRuntime::AuthFlow {
    int id { 0 };
    std::string host;
    std::string redirect;
    bool interactive { false };
    Reply reply;
    GObjectPtr<WebKitWebView> view;
    // Null for a flow that is not interactive, and again once finishAuthFlow has taken the window
    // over.
    GtkWindow* window { nullptr };
    // Handlers connected to the view; finishAuthFlow disconnects them before it stops the load.
    std::vector<gulong> viewHandlers;
    gulong closeHandler { 0 };

    // Reaches a window only when the flow is dropped without finishAuthFlow, which otherwise
    // leaves null here.
    ~AuthFlow()
    {
        if (window)
            gtk_window_destroy(window);
    }
};

namespace {

// What a signal handler carries: the flow's id and a weak hold on the runtime, never a pointer to
// the flow. A signal that comes after either is gone then finds nothing instead of freed memory.
struct FlowBinding {
    std::weak_ptr<ExtensionRuntime*> runtime;
    int id;
};

// GObject calls this when the handler's closure goes, by disconnection or with its instance. A
// closure is kept while its callback runs, so a handler that ends its own flow can read its
// binding until it returns.
void freeBinding(gpointer data, GClosure*)
{
    delete static_cast<FlowBinding*>(data);
}

}

// Both pointers are null when the runtime or the flow is gone, so callers need to test just the
// flow. The flow pointer is borrowed from the map: after finishAuthFlow it must not be used.
std::pair<ExtensionRuntime*, ExtensionRuntime::AuthFlow*> ExtensionRuntime::boundAuthFlow(void* data)
{
    auto* binding = static_cast<FlowBinding*>(data);
    auto runtime = binding->runtime.lock();
    if (!runtime)
        return { nullptr, nullptr };
    auto found = (*runtime)->m_authFlows.find(binding->id);
    if (found == (*runtime)->m_authFlows.end())
        return { nullptr, nullptr };
    return { *runtime, found->second.get() };
}

// The one way a flow ends, whoever ends it. The entry leaves the map first, so a second end for
// the same id, such as a failed load after the redirect was seen, returns at once and the call is
// answered a single time.
void ExtensionRuntime::finishAuthFlow(int id, Expected<json> result)
{
    auto found = m_authFlows.find(id);
    if (found == m_authFlows.end())
        return;
    // Keeps the flow alive past the erase, for the rest of this function.
    std::shared_ptr<AuthFlow> flow = found->second;
    m_authFlows.erase(found);
    // Done before stop_loading, which can itself emit load-failed on the view.
    for (gulong handler : flow->viewHandlers)
        g_signal_handler_disconnect(flow->view.get(), handler);
    webkit_web_view_stop_loading(flow->view.get());
    if (flow->window) {
        if (flow->closeHandler)
            g_signal_handler_disconnect(flow->window, flow->closeHandler);
        // Hidden at once, so the person sees it close now although it is destroyed later.
        gtk_widget_set_visible(GTK_WIDGET(flow->window), false);
    }
    // The view and its window go once the signal that ended the flow is
    // over.
    GtkWindow* window = flow->window ? GTK_WINDOW(g_object_ref(std::exchange(flow->window, nullptr))) : nullptr;
    // This second reference goes into the posted job. Without it the view could be freed when
    // `flow` drops at the end of this function, while one of the view's own signals is still being
    // emitted.
    GObjectPtr<WebKitWebView> view = flow->view;
    // For an unseen flow the window is null and the job does no more than release the view.
    MainQueue::post([window, view] {
        if (window) {
            gtk_window_destroy(window);
            g_object_unref(window);
        }
    });
    // Comes last, when the flow is already out of the map and its handlers are off, so whatever
    // the reply sets going meets a finished state.
    if (flow->reply)
        std::exchange(flow->reply, {})(std::move(result));
}

// Ids are gathered first because finishAuthFlow erases from m_authFlows, which would break the
// loop's iterator. An id that ended meanwhile is ignored there.
void ExtensionRuntime::closeAuthFlows(const std::string& host)
{
    std::vector<int> ids;
    for (const auto& [id, flow] : m_authFlows) {
        if (flow->host == host)
            ids.push_back(id);
    }
    for (int id : ids)
        finishAuthFlow(id, failure(notApproved));
}

// Answers the account calls at once, as for a browser where nobody is signed in. launchWebAuthFlow
// is checked here, then leaves its reply in an AuthFlow, and the view's or window's signals answer
// it later through finishAuthFlow.
void ExtensionRuntime::callIdentity(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("identity"))
        return reply(failure("The \"identity\" permission is required."));
    if (api == "identity.getAuthToken")
        return reply(failure("The user is not signed in."));
    if (api == "identity.getProfileUserInfo")
        return reply(json { { "email", "" }, { "id", "" } });
    // Succeeds with nothing to do, as getAuthToken never hands out a token.
    if (api == "identity.removeCachedAuthToken" || api == "identity.clearAllCachedAuthTokens")
        return reply(json());
    if (api == "identity.getAccounts")
        return reply(json::array());
    if (api != "identity.launchWebAuthFlow")
        return reply(failure("chrome." + api + " is not supported by this browser."));

    const json& details = argument(arguments, 0);
    if (!details.is_object())
        return reply(failure("Error in invocation of identity.launchWebAuthFlow: 'details' must be an object."));
    auto url = extensionCall::stringField(details, "url", api);
    if (!url)
        return reply(url.error());
    // Two layers: the test above passes on an error in the field, this one catches a field that
    // was not given.
    if (!*url)
        return reply(failure("Error in invocation of identity.launchWebAuthFlow: 'url' is required."));
    auto interactive = extensionCall::booleanField(details, "interactive", api);
    if (!interactive)
        return reply(interactive.error());
    std::string address = **url;
    // A null result stands for both an overlong and an unparsable address; both end as an empty
    // scheme, refused below.
    GUri* parsed = address.size() <= maximumURLLength ? g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr) : nullptr;
    std::string scheme = parsed ? g_uri_get_scheme(parsed) : "";
    if (parsed)
        g_uri_unref(parsed);
    if (scheme != "http" && scheme != "https")
        return reply(failure(pageNotLoaded));
    size_t open = std::count_if(m_authFlows.begin(), m_authFlows.end(), [&](const auto& entry) { return entry.second->host == loaded.host; });
    if (open >= maximumFlowsPerExtension)
        return reply(failure(pageNotLoaded));

    auto flow = std::make_shared<AuthFlow>();
    flow->id = m_nextAuthFlow++;
    flow->host = loaded.host;
    flow->redirect = "https://" + loaded.host + ".chromiumapp.org/";
    flow->interactive = interactive->value_or(false);
    // From here on `reply` is empty; the answer must go through finishAuthFlow.
    flow->reply = std::move(reply);
    WebKitNetworkSession* session = m_dependencies.networkSession ? m_dependencies.networkSession() : profileNetworkSession();
    auto settings = makeWebViewSettings();
    // The network session can be given to a web view only at its construction, hence g_object_new
    // with properties.
    flow->view = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
        "network-session", session,
        "settings", settings.get(),
        nullptr)));
    // Stored before the handlers are connected and the load starts, since boundAuthFlow finds the
    // flow by this entry.
    m_authFlows[flow->id] = flow;

    // Makes a new FlowBinding for each handler, since freeBinding deletes it with that handler
    // alone.
    auto connect = [&](gpointer instance, const char* signal, GCallback callback) {
        return g_signal_connect_data(instance, signal, callback, new FlowBinding { m_alive, flow->id }, freeBinding, GConnectFlags(0));
    };
    // Every way the page may reach the redirect address: a link or script,
    // a server's redirection, or a load that fails there (the address has
    // no server of its own).
    flow->viewHandlers.push_back(connect(flow->view.get(), "decide-policy",
        G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) -> gboolean {
            gboolean handled = FALSE;
            guarded("a sign-in page's navigation", [&] {
                // The third kind of decision, on a response, is no navigation decision, and the
                // cast below would be wrong for it.
                if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
                    return;
                auto [runtime, flow] = boundAuthFlow(data);
                if (!flow)
                    return;
                auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                if (!startsWith(uri, flow->redirect))
                    return;
                // Ignoring the decision keeps the redirect address from being requested; returning
                // TRUE then tells WebKit that the decision has been taken.
                webkit_policy_decision_ignore(decision);
                handled = TRUE;
                runtime->finishAuthFlow(flow->id, json(std::string(uri)));
            });
            return handled;
        })));
    flow->viewHandlers.push_back(connect(flow->view.get(), "load-changed",
        G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
            guarded("a sign-in page's load", [&] {
                auto [runtime, flow] = boundAuthFlow(data);
                if (!flow)
                    return;
                const char* uri = webkit_web_view_get_uri(view);
                // Tested at each load event and before the finished case, so a redirect is
                // answered with its address even in an unseen flow.
                if (startsWith(uri, flow->redirect))
                    return runtime->finishAuthFlow(flow->id, json(std::string(uri)));
                // Unseen, a page that stays is one that wants the person.
                if (event == WEBKIT_LOAD_FINISHED && !flow->interactive)
                    runtime->finishAuthFlow(flow->id, failure(interactionRequired));
            });
        })));
    flow->viewHandlers.push_back(connect(flow->view.get(), "load-failed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, const char* failing, GError*, gpointer data) -> gboolean {
            gboolean handled = FALSE;
            guarded("a sign-in page's failure", [&] {
                auto [runtime, flow] = boundAuthFlow(data);
                if (!flow)
                    return;
                if (startsWith(failing, flow->redirect)) {
                    handled = TRUE;
                    return runtime->finishAuthFlow(flow->id, json(std::string(failing)));
                }
                // An interactive flow stays open on a failed load: FALSE lets WebKit show its
                // error page, and the person may go on or close the window.
                if (!flow->interactive) {
                    handled = TRUE;
                    runtime->finishAuthFlow(flow->id, failure(pageNotLoaded));
                }
            });
            return handled;
        })));

    // An unseen flow makes no window; its view is loaded without ever being placed in one.
    if (flow->interactive) {
        GtkWindow* window = GTK_WINDOW(gtk_window_new());
        flow->window = window;
        gtk_window_set_title(window, ("Connexion pour « " + loaded.record.name + " »").c_str());
        gtk_window_set_default_size(window, 520, 640);
        if (auto* parent = keyWindow())
            gtk_window_set_transient_for(window, parent->gobj());
        gtk_accessible_update_property(GTK_ACCESSIBLE(flow->view.get()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Page de connexion", -1);
        gtk_window_set_child(window, GTK_WIDGET(flow->view.get()));
        // TRUE keeps GTK from destroying the window itself; finishAuthFlow hides it and posts its
        // destruction. The id goes there unchecked, as an ended flow is ignored.
        flow->closeHandler = connect(window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
            guarded("a sign-in window's close", [&] {
                auto* binding = static_cast<FlowBinding*>(data);
                if (auto runtime = binding->runtime.lock())
                    (*runtime)->finishAuthFlow(binding->id, failure(notApproved));
            });
            return TRUE;
        }));
        gtk_window_present(window);
    }
    // Started last, with the handlers in place, so that no event of the load is missed.
    webkit_web_view_load_uri(flow->view.get(), address.c_str());
}

}
