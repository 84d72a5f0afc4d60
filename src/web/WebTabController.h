// The owner of one tab's web page: it makes the tab's web view from the
// configuration of the tab's kind, answers every navigation and page event
// of that view, and copies the page's title, address, progress, loading
// state and history buttons into the tab's observable fields on the main
// thread. The tab owns the controller; everything that points back at the
// controller (the view, the script channels, observations, completions) does
// so weakly and does nothing once it is gone. Main thread only.
#pragma once

#include "browser/TabController.h"
#include "web/HttpsUpgrade.h"
#include "web/LoadErrorPage.h"
#include "web/MainFrameEvidence.h"
#include "web/PageChannelState.h"
#include "web/QuilmWebView.h"
#include "web/WeakRef.h"
#include "web/WebViewConfiguration.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace vantrel {

class BrowserStore;
class BrowserTab;
class SettingsStore;

class WebTabController final : public TabController {
public:
    // Made by BrowserTab::ensureController through the installed factory.
    // With a configuration (a window a page opened) the view loads nothing
    // by itself: WebKit loads the window's request into it.
    WebTabController(const std::shared_ptr<BrowserTab>& tab, std::shared_ptr<WebViewConfiguration> configuration);
    ~WebTabController() override;

    // Installs the factory that makes these controllers for tabs, and the
    // browser state's hooks the web layer answers (link cleaning, the
    // private-session wipe).
    static void install();

    // TabController
    void loadRequest(const Url& url) override;
    void loadFileURL(const Url& url, const Url& readAccessFolder) override;
    void goBack() override;
    void goForward() override;
    void reload() override;
    void stop() override;
    void setPageZoom(double zoom) override;
    void evaluateScript(const std::string& script) override;
    void evaluateJSONInProgramWorld(const std::string& script, std::function<void(std::optional<std::string> json)> completion) override;
    void applyContentRules() override;
    void tearDown() override;
    bool isOpeningFirstPage() const override { return m_loadAsked && !m_pageFinished; }
    bool showsErrorPage() const override { return m_showingErrorPage; }

    QuilmWebView& webView() const { return *m_webView; }
    std::shared_ptr<BrowserTab> tab() const { return m_tab.lock(); }
    WeakRef<WebTabController> weakRef() const { return m_anchor.ref(); }
    bool isTornDown() const { return m_tornDown; }
    // What the page channel remembers about this tab between messages.
    PageChannelState& pageChannelState() { return m_pageChannelState; }

    // Runs a script in the program's own script world (where the page
    // scripts such as window.__quilmAgent live) and hands back its result as
    // JSON text (a string result as it is), or none when it failed.
    void evaluateInProgramWorld(const std::string& script, std::function<void(std::optional<std::string>)> completion);

    // Lifts the page's video into the Media Pin window: the window replays
    // the page's address in this tab's network session from the position the
    // tab's video reached, and the tab's media pause. A page without a video
    // gets the toast "Aucune vidéo sur cette page".
    void pinMedia();

    // The HTTPS upgrade of the navigation under way: the http address it
    // replaced, and the hosts on which the upgrade failed in this tab.
    const std::optional<Url>& upgradedFrom() const { return m_upgradedFrom; }
    const std::set<std::string>& httpsExceptions() const { return m_httpsExceptions; }

    // What started the main-frame navigation under way, as the navigation
    // policy saw it: a link, the person's typed address or search, a
    // reload, a form, the history, a load the program started otherwise,
    // or the page's own script; whether the person's gesture was behind it
    // and whether the server redirected it.
    enum class NavigationCause { link, typed, search, reload, formSubmit, backForward, program, script };
    struct NavigationOrigin {
        NavigationCause cause { NavigationCause::program };
        bool userGesture { false };
        bool redirected { false };
    };
    const NavigationOrigin& navigationOrigin() const { return m_navigationOrigin; }

    // What later features plug into the page's life. Each is optional; a
    // missing one does nothing.
    struct PageHooks {
        // Hides the host's zapped elements (after commit and at finish).
        std::function<void(WebTabController&)> applyZaps;
        // Applies the host's Boost; answers whether an active one applied.
        std::function<bool(WebTabController&, const std::string& hostKey)> applyBoost;
        // The audio-focus script evaluated after each commit of a tab with
        // audio focus.
        std::function<std::string()> audioFocusScript;
        // Receives the page scripts' messages on the "quilm" channel.
        std::function<void(WebTabController&, JSCValue*)> scriptMessage;
        // Follows the main frame's navigations: one starts, commits,
        // finishes or fails (with the engine's error). The program's own
        // error page, shown for a failure, is no navigation of its own and
        // is not reported.
        enum class NavigationStep { started, committed, finished, failed };
        std::function<void(WebTabController&, NavigationStep, const std::string& address, const GError* error)> navigation;
        // A link or a page's window opened a new tab beside this one.
        std::function<void(WebTabController& source, const std::shared_ptr<BrowserTab>& opened, const std::string& address)> openedTab;
        // The tab lets its view go (closed, suspended or ended with its
        // window): whatever keeps the view for its page lets it go too, or a
        // suspended tab's view would live on, emptied, until the tab closes.
        std::function<void(WebKitWebView*)> viewLetGo;
    };
    static PageHooks& pageHooks();

private:
    friend struct WebTabControllerSignals;
    friend struct WebTabControllerEvents;

    SettingsStore& settings() const;
    std::shared_ptr<BrowserStore> store() const;
    std::optional<Url> pageURL() const;

    // A load the program starts in the main frame: the policy knows it for
    // the main frame's when its decision comes. Answers the address as
    // WebKit writes it.
    std::string loadOwnRequest(const std::string& address);
    // Starts the secure form of `plain`.
    void loadUpgraded(const Url& plain, const Url& secure);

    void registerScriptChannels();
    void connectSignals();
    void observeWebView();
    void receiveNavigationIntent(JSCValue* message);

    // Navigation policy.
    bool decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    void decideNavigation(WebKitPolicyDecision* decision, bool newWindow);
    void applyContentRules(const std::optional<std::string>& host);
    // The main frame started or was redirected to an address the policy did
    // not get to rewrite (a page script's navigation, a server redirect).
    void reviewProvisionalAddress();
    bool rewriteMainFrameNavigation(const Url& target);
    // The fallback of a failed upgraded load; answers whether it ran.
    bool fallBackToHTTP(const std::string& failingAddress, LoadFailureKind failure);
    // An address the program completed with "https://" from typed text is
    // loaded as an upgrade of its "http://" form, with the same fallback.
    void loadCompletedAddress(const Url& secure);

    // Page events.
    void pageDidCommit();
    void pageDidFinish();
    void pageTitleArrived(const std::string& title);
    // The main frame's load failed (before or after its commit). Answers
    // whether the failure was handled here (a fallback, the program's error
    // page), which keeps the engine's own error page away.
    bool pageDidFail(WebKitLoadEvent event, const std::string& failingAddress, const GError* error);
    // Shows the program's error page in place of the page that failed; the
    // view keeps the failed address, so the tab keeps it too.
    void showErrorPage(const std::string& failingAddress, LoadErrorKind kind);
    GtkWidget* createChildWebView(WebKitNavigationAction* action);
    void pageDidClose();
    void webProcessDidTerminate();
    // Tells the navigation hook, leaving out the loads of the error page.
    void reportNavigation(PageHooks::NavigationStep step, const std::string& failingAddress = {}, const GError* error = nullptr);

    void openExternalApplicationLink(const Url& url);

    std::weak_ptr<BrowserTab> m_tab;
    std::shared_ptr<WebViewConfiguration> m_configuration;
    std::unique_ptr<QuilmWebView> m_webView;
    bool m_observing { false };
    bool m_tornDown { false };

    std::optional<Url> m_upgradedFrom;
    std::string m_upgradedAddress;
    // The upgraded load was stopped or replaced by another navigation: its
    // failure is a cancellation, whatever error the network reports.
    bool m_upgradeInterrupted { false };
    std::set<std::string> m_httpsExceptions;
    MainFrameEvidence m_mainFrameEvidence;
    // Navigations let through unchanged because of their method (a POST):
    // the review of the provisional address leaves them alone too.
    std::set<std::string> m_unchangedAddresses;
    bool m_reviewing { false };
    // Between the start of a main-frame load and its commit or failure.
    bool m_provisional { false };
    // The address the view reported when its page last committed: a
    // provisional load that fails puts the view's address back to it.
    std::string m_committedAddress;
    // A load was asked for, and no page has finished loading yet.
    bool m_loadAsked { false };
    bool m_pageFinished { false };
    // The visit recorded at finish before the page's title was known.
    std::optional<std::string> m_historyAwaitingTitle;
    // A load failed since the last commit: its finish is no visit.
    bool m_failedSinceCommit { false };
    // The error page asked for this address and not committed yet; then
    // whether the committed page is the error page.
    std::optional<std::string> m_errorPageFor;
    bool m_showingErrorPage { false };
    // The load under way is the error page's.
    bool m_loadingErrorPage { false };
    // The address whose secure connection the engine refused, until the
    // load's failure is reported.
    std::optional<std::string> m_secureConnectionFailure;
    // The main frame's address last asked for (by the program or a link),
    // until the next commit or failure: the engine puts up an empty page in
    // place of an address it refuses without reporting a failure.
    std::optional<std::string> m_requestedAddress;
    PageChannelState m_pageChannelState;
    // The origin of the main-frame navigation under way, and the one the
    // program's own next request (its address once asked) carries.
    NavigationOrigin m_navigationOrigin;
    std::optional<NavigationOrigin> m_ownOrigin;
    std::string m_ownOriginAddress;
    // Last, so that weak references read null before anything else goes.
    WeakAnchor<WebTabController> m_anchor { this };
};

}
