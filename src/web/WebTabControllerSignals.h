// The WebKit signal handlers of a WebTabController: C callbacks that hand
// each event to the controller they were connected for. Every handler is
// disconnected at teardown, so none outlives its controller.
#pragma once

#include <webkit/webkit.h>

#include <string>

namespace vantrel {

class WebTabController;

enum class ObservedProperty { title, url, progress, loading, history };

struct WebTabControllerSignals {
    static void connectWebView(WebTabController& controller, WebKitWebView* view);
    static void disconnectWebView(WebTabController& controller, WebKitWebView* view);
    static void connectObservations(WebTabController& controller, WebKitWebView* view);
    static void disconnectObservations(WebTabController& controller, WebKitWebView* view);
    static void connectScriptChannels(WebTabController& controller, WebKitUserContentManager* manager);
    static void disconnectScriptChannels(WebTabController& controller, WebKitUserContentManager* manager);

    static void observedPropertyChanged(WebTabController& controller, ObservedProperty property);
    static void titleArrived(WebTabController& controller, const std::string& title);
    static void addressChanged(WebTabController& controller);
};

}
