/*
 * Wires WebKit's signals on a web view, its back-forward list and its user content manager to one
 * WebTabController, passed as the raw user data of each connection. Page events arrive through
 * WebTabControllerEvents, which can reach the controller's private state; property changes arrive
 * through the free functions above it. The load handlers and the address review share
 * m_provisional, which is true from a load's start until it commits or finishes. Handlers are
 * removed by matching the same controller pointer, so connect and disconnect calls must be given
 * the same pair of objects.
 */
#include "web/WebTabControllerSignals.h"

#include "platform/StartupTrace.h"
#include "web/ScriptDialogs.h"
#include "web/WebContextMenu.h"
#include "web/WebTabController.h"

namespace vantrel {

namespace {

// The cast is unchecked: data must be the WebTabController pointer given at connection, and the
// controller must still be alive when the signal fires.
WebTabController& controllerOf(gpointer data)
{
    return *static_cast<WebTabController*>(data);
}

// The callback's signature has no room for the property, so it is compiled in: each instantiation
// is its own function, which also lets disconnectObservations remove it by address.
template<ObservedProperty property>
void onPropertyNotify(GObject*, GParamSpec*, gpointer data)
{
    WebTabControllerSignals::observedPropertyChanged(controllerOf(data), property);
}

void onAddressNotify(GObject* view, GParamSpec* property, gpointer data)
{
    // WebKit tells a page-initiated navigation's address only after the
    // load started: the policy reviews it here.
    WebTabControllerSignals::addressChanged(controllerOf(data));
    // Observers hear of the new address only after the review above has run.
    onPropertyNotify<ObservedProperty::url>(view, property, data);
}

void onTitleNotify(GObject* view, GParamSpec* property, gpointer data)
{
    // The visit waiting for its title takes it now, before another page
    // can commit.
    const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
    // WebKit gives null for a page without a title, and a std::string cannot be built from null,
    // so an empty title is passed instead.
    WebTabControllerSignals::titleArrived(controllerOf(data), title ? title : "");
    onPropertyNotify<ObservedProperty::title>(view, property, data);
}

// The list's signal has its own signature, with the item added and the items removed, so the
// notify template cannot serve it.
void onHistoryChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer data)
{
    WebTabControllerSignals::observedPropertyChanged(controllerOf(data), ObservedProperty::history);
}

}

// Private entry points of the controller, reached through this friend.
struct WebTabControllerEvents {
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
    {
        return controllerOf(data).decidePolicy(decision, type);
    }

    // A load that succeeds passes through started, any redirects, committed and finished. One that
    // fails before its commit goes to finished without committed, which is why both of those cases
    // clear m_provisional.
    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        auto& controller = controllerOf(data);
        switch (event) {
        case WEBKIT_LOAD_STARTED:
        case WEBKIT_LOAD_REDIRECTED:
            controller.m_provisional = true;
            // Written on both events: a redirect sets the flag, and the next load's start clears
            // what an earlier redirect left.
            controller.m_navigationOrigin.redirected = event == WEBKIT_LOAD_REDIRECTED;
            // A redirect continues a load already reported, so a load with two redirects still
            // reports started once.
            if (event == WEBKIT_LOAD_STARTED)
                controller.reportNavigation(WebTabController::PageHooks::NavigationStep::started);
            controller.reviewProvisionalAddress();
            break;
        case WEBKIT_LOAD_COMMITTED:
            StartupTrace::markOnce("first page committed");
            // Cleared before the controller handles the commit, so an address change from here on
            // is not reviewed as provisional.
            controller.m_provisional = false;
            controller.pageDidCommit();
            controller.reportNavigation(WebTabController::PageHooks::NavigationStep::committed);
            // Dropped last, so that pageDidCommit and the navigation report run while it is still
            // there.
            controller.m_ownOrigin.reset();
            break;
        case WEBKIT_LOAD_FINISHED:
            StartupTrace::markOnce("first page loaded");
            controller.m_provisional = false;
            // Finished also after a failure: the page (or its error page) is there.
            controller.m_pageFinished = true;
            controller.pageDidFinish();
            controller.reportNavigation(WebTabController::PageHooks::NavigationStep::finished);
            break;
        }
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent event, char* failingAddress, GError* error, gpointer data)
    {
        auto& controller = controllerOf(data);
        // A null address becomes an empty one, for the report and for pageDidFail alike.
        std::string address = failingAddress ? failingAddress : "";
        // Reported before the error page (which the failure may start) loads.
        controller.reportNavigation(WebTabController::PageHooks::NavigationStep::failed, address, error);
        return controller.pageDidFail(event, address, error);
    }

    static gboolean loadFailedWithTLSErrors(WebKitWebView*, char* failingAddress, GTlsCertificate*, GTlsCertificateFlags, gpointer data)
    {
        auto& controller = controllerOf(data);
        // Without an address there is nothing to retry, so the failure goes back to WebKit before
        // any state changes.
        if (!failingAddress)
            return FALSE;
        controller.m_failedSinceCommit = true;
        // TRUE ends WebKit's handling of this failure, so load-failed does not follow and
        // m_secureConnectionFailure keeps its earlier value.
        if (controller.fallBackToHTTP(failingAddress, LoadFailureKind::tls))
            return TRUE;
        // The engine reports the load's failure next: its page says why.
        controller.m_secureConnectionFailure = failingAddress;
        return FALSE;
    }

    static GtkWidget* create(WebKitWebView*, WebKitNavigationAction* action, gpointer data)
    {
        return controllerOf(data).createChildWebView(action);
    }

    static void close(WebKitWebView*, gpointer data)
    {
        controllerOf(data).pageDidClose();
    }

    static void webProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data)
    {
        controllerOf(data).webProcessDidTerminate();
    }

    static gboolean scriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer)
    {
        return showScriptDialog(view, dialog);
    }

    static gboolean runFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer)
    {
        showOpenPanel(view, request);
        // Claims the request, so WebKit does not open its own chooser as well.
        return TRUE;
    }

    static void navigationIntent(WebKitUserContentManager*, JSCValue* message, gpointer data)
    {
        controllerOf(data).receiveNavigationIntent(message);
    }

    static void scriptMessage(WebKitUserContentManager*, JSCValue* message, gpointer data)
    {
        auto& controller = controllerOf(data);
        if (controller.isTornDown())
            return;
        // The hook is optional: with none set, the message is dropped.
        if (const auto& receive = WebTabController::pageHooks().scriptMessage)
            receive(controller, message);
    }
};

void WebTabControllerSignals::titleArrived(WebTabController& controller, const std::string& title)
{
    controller.pageTitleArrived(title);
}

void WebTabControllerSignals::addressChanged(WebTabController& controller)
{
    // After the commit an address can still change, as when a page's script rewrites its history
    // entry; that change skips this review.
    if (controller.m_provisional)
        controller.reviewProvisionalAddress();
}

void WebTabControllerSignals::connectWebView(WebTabController& controller, WebKitWebView* view)
{
    g_signal_connect(view, "decide-policy", G_CALLBACK(WebTabControllerEvents::decidePolicy), &controller);
    g_signal_connect(view, "load-changed", G_CALLBACK(WebTabControllerEvents::loadChanged), &controller);
    g_signal_connect(view, "load-failed", G_CALLBACK(WebTabControllerEvents::loadFailed), &controller);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(WebTabControllerEvents::loadFailedWithTLSErrors), &controller);
    g_signal_connect(view, "create", G_CALLBACK(WebTabControllerEvents::create), &controller);
    g_signal_connect(view, "close", G_CALLBACK(WebTabControllerEvents::close), &controller);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(WebTabControllerEvents::webProcessTerminated), &controller);
    g_signal_connect(view, "script-dialog", G_CALLBACK(WebTabControllerEvents::scriptDialog), &controller);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(WebTabControllerEvents::runFileChooser), &controller);
    connectContextMenu(controller, view);
}

void WebTabControllerSignals::disconnectWebView(WebTabController& controller, WebKitWebView* view)
{
    // Matches on the controller pointer alone, so it also removes the notify handlers of
    // connectObservations from the view. The back-forward list is a separate object and keeps its
    // handler until disconnectObservations runs.
    g_signal_handlers_disconnect_by_data(view, &controller);
}

void WebTabControllerSignals::connectObservations(WebTabController& controller, WebKitWebView* view)
{
    g_signal_connect(view, "notify::title", G_CALLBACK(onTitleNotify), &controller);
    g_signal_connect(view, "notify::uri", G_CALLBACK(onAddressNotify), &controller);
    g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(onPropertyNotify<ObservedProperty::progress>), &controller);
    g_signal_connect(view, "notify::is-loading", G_CALLBACK(onPropertyNotify<ObservedProperty::loading>), &controller);
    // The list belongs to the view, so disconnectObservations finds the same object again through
    // it.
    g_signal_connect(webkit_web_view_get_back_forward_list(view), "changed", G_CALLBACK(onHistoryChanged), &controller);
}

void WebTabControllerSignals::disconnectObservations(WebTabController& controller, WebKitWebView* view)
{
    // Matched by function as well as by data, because the handlers of connectWebView carry the
    // same controller on the same view and must stay. A property added to connectObservations
    // needs its own line here.
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(onTitleNotify), &controller);
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(onAddressNotify), &controller);
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(onPropertyNotify<ObservedProperty::progress>), &controller);
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(onPropertyNotify<ObservedProperty::loading>), &controller);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view), &controller);
}

void WebTabControllerSignals::connectScriptChannels(WebTabController& controller, WebKitUserContentManager* manager)
{
    // The part after the double colon selects one channel, so a message posted to one of these two
    // names does not reach the other's handler.
    g_signal_connect(manager, "script-message-received::quilm", G_CALLBACK(WebTabControllerEvents::scriptMessage), &controller);
    g_signal_connect(manager, "script-message-received::quilmNavigation", G_CALLBACK(WebTabControllerEvents::navigationIntent), &controller);
}

void WebTabControllerSignals::disconnectScriptChannels(WebTabController& controller, WebKitUserContentManager* manager)
{
    g_signal_handlers_disconnect_by_data(manager, &controller);
}

}
