/*
 * Runs an extension's web sign-in from the first load to the one answer its call gets, and answers
 * the account and token calls with fixed replies. launchWebAuthFlow checks the call, files a flow
 * by number in m_authFlows and connects the view's and window's signals to it. Those signals carry
 * the number, not the flow, and look it up again each time. Redirect, failure, closed window and
 * unloaded extension all end in finishAuthFlow, which takes the flow out of the map before
 * anything else, so a later signal finds nothing to finish.
 */
#include "extensions/runtime/IdentityHandler.h"
#include "web/WebProcessSandbox.h"

#include "extensions/runtime/HandlerTerms.h"
#include "web/ProfileWebsiteData.h"
#include "web/WebConfigFactory.h"

#include <gtk/gtk.h>
#include <gtkmm/window.h>

namespace vantrel {

namespace {

using namespace handlerTerms;

constexpr const char* notApproved = "The user did not approve access.";
constexpr const char* interactionRequired = "User interaction required.";
constexpr const char* pageNotLoaded = "Authorization page could not be loaded.";
constexpr size_t maximumFlowsPerExtension = 8;
constexpr size_t maximumURLLength = 64 * 1024;

// A null text matches nothing. The redirect prefix ends in a slash, so a longer host name that
// merely begins the same way does not match.
bool startsWith(const char* text, const std::string& prefix)
{
    return text && std::string_view(text).substr(0, prefix.size()) == prefix;
}

}

// One sign-in under way, from its launch until finishAuthFlow. An unseen flow has no window and no
// close handler.
struct IdentityHandler::AuthFlow {
    int id { 0 };
    std::string host;
    std::string redirect;
    bool interactive { false };
    Reply reply;
    GObjectPtr<WebKitWebView> view;
    GtkWindow* window { nullptr };
    std::vector<gulong> viewHandlers;
    gulong closeHandler { 0 };

    // Covers flows still open when the handler itself goes. finishAuthFlow empties the window
    // field first, so a finished flow does not destroy its window twice.
    ~AuthFlow()
    {
        if (window)
            gtk_window_destroy(window);
    }
};

namespace {

// What each signal connection carries. The handler pointer may be followed only after alive is
// found unexpired, and the number may name a flow that has already ended.
struct FlowBinding {
    std::weak_ptr<char> alive;
    IdentityHandler* handler;
    int id;
};

// GLib calls this when the closure is finalized, not merely disconnected, so the binding stays
// valid while a callback that disconnects itself is still running.
void freeBinding(gpointer data, GClosure*)
{
    delete static_cast<FlowBinding*>(data);
}

}

// The flow comes back as a plain pointer owned by the map. Callers must not touch it after
// finishAuthFlow, which may release it.
std::pair<IdentityHandler*, IdentityHandler::AuthFlow*> IdentityHandler::boundAuthFlow(void* data)
{
    auto* binding = static_cast<FlowBinding*>(data);
    if (binding->alive.expired())
        return { nullptr, nullptr };
    IdentityHandler* handler = binding->handler;
    auto found = handler->m_authFlows.find(binding->id);
    if (found == handler->m_authFlows.end())
        return { nullptr, nullptr };
    return { handler, found->second.get() };
}

void IdentityHandler::finishAuthFlow(int id, Expected<json> result)
{
    auto found = m_authFlows.find(id);
    if (found == m_authFlows.end())
        return;
    // This copy keeps the flow alive through the rest of the method once the map has let go of it.
    std::shared_ptr<AuthFlow> flow = found->second;
    m_authFlows.erase(found);
    // Handlers go before the load is stopped, so signals caused by the stop no longer reach them.
    for (gulong handler : flow->viewHandlers)
        g_signal_handler_disconnect(flow->view.get(), handler);
    webkit_web_view_stop_loading(flow->view.get());
    if (flow->window) {
        if (flow->closeHandler)
            g_signal_handler_disconnect(flow->window, flow->closeHandler);
        // The person sees the window vanish at once, though its destruction waits for the main
        // queue.
        gtk_widget_set_visible(GTK_WIDGET(flow->window), false);
    }
    // The view and its window go once the signal that ended the flow is
    // over.
    GtkWindow* window = flow->window ? GTK_WINDOW(g_object_ref(std::exchange(flow->window, nullptr))) : nullptr;
    // The posted task holds this reference. Without it an unseen view could lose its last one
    // inside its own signal.
    GObjectPtr<WebKitWebView> view = flow->view;
    MainQueue::post([window, view] {
        if (window) {
            gtk_window_destroy(window);
            g_object_unref(window);
        }
    });
    // The answer goes last, with the flow out of the map and its handlers gone, so whatever the
    // reply sets off meets no half-closed flow.
    if (flow->reply)
        std::exchange(flow->reply, {})(std::move(result));
}

void IdentityHandler::extensionUnloaded(Loaded& loaded)
{
    // Numbers are collected first because finishAuthFlow erases from the map, which would break a
    // loop running over it.
    std::vector<int> ids;
    for (const auto& [id, flow] : m_authFlows) {
        if (flow->host == loaded.host)
            ids.push_back(id);
    }
    for (int id : ids)
        finishAuthFlow(id, failure(notApproved));
}

IdentityHandler::IdentityHandler(ExtensionCore& core)
    : NamespaceHandler(core)
{
}

IdentityHandler::~IdentityHandler() = default;

std::vector<NamespaceHandler::Row> IdentityHandler::functions()
{
    return {
        row("identity.getAuthToken", this, &IdentityHandler::getAuthToken),
        row("identity.getProfileUserInfo", this, &IdentityHandler::getProfileUserInfo),
        row("identity.removeCachedAuthToken", this, &IdentityHandler::removeCachedAuthToken),
        row("identity.clearAllCachedAuthTokens", this, &IdentityHandler::removeCachedAuthToken),
        row("identity.getAccounts", this, &IdentityHandler::getAccounts),
        row("identity.launchWebAuthFlow", this, &IdentityHandler::launchWebAuthFlow),
    };
}

std::optional<Error> IdentityHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("identity"))
        return failure("The \"identity\" permission is required.");
    return std::nullopt;
}

void IdentityHandler::getAuthToken(const ExtensionCall&, Reply reply)
{
    reply(failure("The user is not signed in."));
}

void IdentityHandler::getProfileUserInfo(const ExtensionCall&, Reply reply)
{
    reply(json { { "email", "" }, { "id", "" } });
}

// identity.removeCachedAuthToken and identity.clearAllCachedAuthTokens.
void IdentityHandler::removeCachedAuthToken(const ExtensionCall&, Reply reply)
{
    // No tokens are kept here, so there is nothing to remove and the call simply succeeds with a
    // null value.
    reply(json());
}

void IdentityHandler::getAccounts(const ExtensionCall&, Reply reply)
{
    reply(json::array());
}

// Every check comes before the flow exists and answers directly. Once the reply has moved into the
// flow, only finishAuthFlow answers.
void IdentityHandler::launchWebAuthFlow(const ExtensionCall& call, Reply reply)
{
    Loaded& loaded = call.extension;
    const std::string& api = call.api;
    const json& details = call.argument(0);
    if (!details.is_object())
        return reply(failure("Error in invocation of identity.launchWebAuthFlow: 'details' must be an object."));
    auto url = extensionCall::stringField(details, "url", api);
    if (!url)
        return reply(url.error());
    // The field is read in two layers: the check above catches a value that could not be read,
    // this one a field that is absent.
    if (!*url)
        return reply(failure("Error in invocation of identity.launchWebAuthFlow: 'url' is required."));
    auto interactive = extensionCall::booleanField(details, "interactive", api);
    if (!interactive)
        return reply(interactive.error());
    std::string address = **url;
    // An address over 65536 bytes is not parsed at all. Like one that fails to parse, it leaves
    // the scheme empty and is refused below. The scheme is copied out because it belongs to the
    // parsed URI, and GLib gives it in lower case, so "HTTPS" passes too.
    GUri* parsed = address.size() <= maximumURLLength ? g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr) : nullptr;
    std::string scheme = parsed ? g_uri_get_scheme(parsed) : "";
    if (parsed)
        g_uri_unref(parsed);
    if (scheme != "http" && scheme != "https")
        return reply(failure(pageNotLoaded));
    // Unseen flows count as well as windows. With eight open for this extension, a ninth is
    // refused, while other extensions' flows do not matter.
    size_t open = std::count_if(m_authFlows.begin(), m_authFlows.end(), [&](const auto& entry) { return entry.second->host == loaded.host; });
    if (open >= maximumFlowsPerExtension)
        return reply(failure(pageNotLoaded));

    auto flow = std::make_shared<AuthFlow>();
    flow->id = m_nextAuthFlow++;
    flow->host = loaded.host;
    flow->redirect = "https://" + loaded.host + ".chromiumapp.org/";
    flow->interactive = interactive->value_or(false);
    flow->reply = std::move(reply);
    const auto& networkSession = core().dependencies().networkSession;
    WebKitNetworkSession* session = networkSession ? networkSession() : profileNetworkSession();
    auto settings = makeWebViewSettings();
    WebProcessSandbox::prepare();
    // The network session can be set only while the view is being constructed, so it has to be
    // passed here.
    flow->view = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
        "network-session", session,
        "settings", settings.get(),
        nullptr)));
    // Filed before any signal is connected or load started, since the callbacks find the flow only
    // through the map.
    m_authFlows[flow->id] = flow;

    // Each connection gets a binding of its own, because freeBinding deletes one per closure.
    auto connect = [&](gpointer instance, const char* signal, GCallback callback) {
        return g_signal_connect_data(instance, signal, callback, new FlowBinding { alive(), this, flow->id }, freeBinding, GConnectFlags(0));
    };
    // Every way the page may reach the redirect address: a link or script,
    // a server's redirection, or a load that fails there (the address has
    // no server of its own).
    flow->viewHandlers.push_back(connect(flow->view.get(), "decide-policy",
        G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) -> gboolean {
            gboolean handled = FALSE;
            guarded("a sign-in page's navigation", [&] {
                // Response decisions also arrive here, and the cast to a navigation decision below
                // is valid only for these two types.
                if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
                    return;
                auto [handler, flow] = boundAuthFlow(data);
                if (!flow)
                    return;
                auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                if (!startsWith(uri, flow->redirect))
                    return;
                // Ignoring the decision keeps the redirect address from being requested. Returning
                // TRUE then tells WebKit the decision has been made.
                webkit_policy_decision_ignore(decision);
                handled = TRUE;
                handler->finishAuthFlow(flow->id, json(std::string(uri)));
            });
            return handled;
        })));
    flow->viewHandlers.push_back(connect(flow->view.get(), "load-changed",
        G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
            guarded("a sign-in page's load", [&] {
                auto [handler, flow] = boundAuthFlow(data);
                if (!flow)
                    return;
                // The address is compared at every load stage, so a server's redirection can end
                // the flow before the page finishes.
                const char* uri = webkit_web_view_get_uri(view);
                if (startsWith(uri, flow->redirect))
                    return handler->finishAuthFlow(flow->id, json(std::string(uri)));
                // Unseen, a page that stays is one that wants the person.
                if (event == WEBKIT_LOAD_FINISHED && !flow->interactive)
                    handler->finishAuthFlow(flow->id, failure(interactionRequired));
            });
        })));
    flow->viewHandlers.push_back(connect(flow->view.get(), "load-failed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, const char* failing, GError*, gpointer data) -> gboolean {
            gboolean handled = FALSE;
            guarded("a sign-in page's failure", [&] {
                auto [handler, flow] = boundAuthFlow(data);
                if (!flow)
                    return;
                // TRUE keeps WebKit from showing its own error page.
                if (startsWith(failing, flow->redirect)) {
                    handled = TRUE;
                    return handler->finishAuthFlow(flow->id, json(std::string(failing)));
                }
                // WebKit reports the load as finished after a failure too. Ending the flow here
                // makes the answer the load error rather than the one for needed interaction. An
                // interactive flow stays open with WebKit's error page until the person closes it.
                if (!flow->interactive) {
                    handled = TRUE;
                    handler->finishAuthFlow(flow->id, failure(pageNotLoaded));
                }
            });
            return handled;
        })));

    if (flow->interactive) {
        GtkWindow* window = GTK_WINDOW(gtk_window_new());
        flow->window = window;
        gtk_window_set_title(window, ("Connexion pour « " + loaded.record.name + " »").c_str());
        gtk_window_set_default_size(window, 520, 640);
        if (auto* parent = core().keyWindow())
            gtk_window_set_transient_for(window, parent->gobj());
        gtk_accessible_update_property(GTK_ACCESSIBLE(flow->view.get()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Page de connexion", -1);
        gtk_window_set_child(window, GTK_WIDGET(flow->view.get()));
        // Kept apart from the view's handlers because it must be disconnected from the window. The
        // callback needs no flow lookup, as finishAuthFlow ignores a number it no longer knows.
        flow->closeHandler = connect(window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
            guarded("a sign-in window's close", [&] {
                auto* binding = static_cast<FlowBinding*>(data);
                if (!binding->alive.expired())
                    binding->handler->finishAuthFlow(binding->id, failure(notApproved));
            });
            // TRUE stops GTK from destroying the window itself, leaving that to the task
            // finishAuthFlow posts.
            return TRUE;
        }));
        gtk_window_present(window);
    }
    // Loading starts last, with all handlers connected, so even an immediate redirect is caught.
    webkit_web_view_load_uri(flow->view.get(), address.c_str());
}

}
