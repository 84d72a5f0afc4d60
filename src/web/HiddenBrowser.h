// The agents' invisible research browser: a web view that is never shown in
// any window, with a website data store of its own that keeps nothing on
// disk. It loads one public web address at a time and reports when the page
// is ready (finished, failed, or after the load time-out, plus a short
// settle delay); scripts then run in the program's script world of that
// page. The view exists only while it is used: it is made on the first load
// and dropped, with its cookies and storage, when no load or script has run
// for the idle delay. Main thread only.
//
// Only public web addresses are ever loaded: navigations and redirects of
// the page to this computer or the local network are refused, and a page
// opens no window.
#pragma once

#include "platform/MainQueue.h"
#include "platform/Url.h"
#include "web/GObjectPtr.h"

#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class HiddenBrowser {
public:
    struct Options {
        double loadTimeout { 15.0 };
        double settleDelay { 0.4 };
        double idleTeardown { 45.0 };
        // Called with the network session of every new view (tests route
        // it through a proxy on 127.0.0.1).
        std::function<void(WebKitNetworkSession*)> prepareSession {};
    };

    HiddenBrowser();
    explicit HiddenBrowser(Options options);
    ~HiddenBrowser();
    HiddenBrowser(const HiddenBrowser&) = delete;
    HiddenBrowser& operator=(const HiddenBrowser&) = delete;

    // Loads `url` when it is a public web address and calls `done` once the
    // page is ready; an earlier load still waiting is released first. Any
    // other address loads nothing: `done` comes on the next turn of the
    // main loop.
    void load(const Url& url, std::function<void()> done);
    // Runs a script in the program's script world of the page (making a
    // blank view when there is none); its value as JSON text, or none.
    void evaluate(const std::string& script, std::function<void(std::optional<std::string> json)> completion);

    // The view, made when there is none.
    WebKitWebView* ensureWebView();
    // The view, or none while it is torn down.
    WebKitWebView* webView() const { return m_view.get(); }
    // Increased at the start of every load.
    uint64_t loadID() const { return m_loadID; }

    // Whether `url` may be loaded: http or https on a host that is neither
    // this computer nor the local network.
    static bool isLoadable(const Url& url);

private:
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self);
    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingURI, GError* error, gpointer self);

    void finishLoad();
    void scheduleIdleTeardown();
    void tearDown();

    Options m_options;
    GObjectPtr<WebKitWebContext> m_context;
    GObjectPtr<WebKitWebView> m_view;
    // Resumes the load that waits, once.
    std::function<void()> m_waiter;
    uint64_t m_loadID { 0 };
    std::optional<MainQueueWork> m_idle;
    // Loads (until they have settled) and scripts under way: the view is
    // never dropped under them.
    int m_busy { 0 };
    // Navigations superseded by a newer load: their cancellation (a failure,
    // then a finish) does not end the newer load's wait.
    int m_supersededFailures { 0 };
    int m_supersededFinishes { 0 };
    // Delayed work holds the browser through this and expires with it.
    std::shared_ptr<HiddenBrowser*> m_alive;
};

}
