// What the tab controller does when the page's life moves on: a navigation
// commits, a page finishes, the web process dies, the page opens a window
// or closes its own.
#include "web/WebTabController.h"
#include "web/WebViewMarks.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "library/HistoryStore.h"
#include "platform/MainQueue.h"
#include "storage/SettingsStore.h"
#include "browser/SiteZoom.h"
#include "web/WebConfigFactory.h"

#include <cmath>

namespace vantrel {

namespace {

// How far back among the newest visits a late title looks for its page.
constexpr size_t lateTitleReach = 32;

}

void WebTabController::pageDidCommit()
{
    // The upgrade of this navigation is settled.
    m_upgradedFrom.reset();
    m_upgradedAddress.clear();
    m_upgradeInterrupted = false;
    m_unchangedAddresses.clear();
    m_historyAwaitingTitle.reset();
    m_failedSinceCommit = false;
    m_secureConnectionFailure.reset();
    // The new document has no field in focus yet.
    setPageEditing(m_webView->webView(), false);
    // The error page commits with the address that failed.
    const char* committed = webkit_web_view_get_uri(m_webView->webView());
    m_committedAddress = committed ? committed : "";
    m_showingErrorPage = m_errorPageFor && committed && *m_errorPageFor == committed;
    setShowsErrorPage(m_webView->webView(), m_showingErrorPage);
    m_errorPageFor.reset();
    // An empty page where another address was asked for is the engine
    // refusing that address without a word (a port kept for other uses):
    // the tab says so, and keeps the address.
    std::optional<std::string> refused;
    if (committed && std::string_view(committed) == "about:blank" && m_requestedAddress && *m_requestedAddress != committed)
        refused = m_requestedAddress;
    m_requestedAddress.reset();
    // A strong password taken on the previous page waits for that page's
    // login message only.
    m_pageChannelState.pendingGenerated.reset();
    m_pageChannelState.shieldCounts = {};
    auto tab = this->tab();
    if (!tab)
        return;
    tab->mediaTitle.set(std::nullopt);
    tab->isPlayingMedia.set(false);
    if (const auto& applyZaps = pageHooks().applyZaps)
        applyZaps(*this);
    // The site's Boost goes in as soon as the new document exists, so the
    // page does not show unstyled until it finishes (where it is applied
    // again, over what the page built meanwhile).
    if (const auto& applyBoost = pageHooks().applyBoost; applyBoost && committed && !m_showingErrorPage) {
        if (auto url = Url::parse(committed); url && url->host())
            applyBoost(*this, siteZoomKey(*url->host()));
    }
    if (tab->isAudioFocus.get()) {
        if (const auto& audioFocusScript = pageHooks().audioFocusScript)
            evaluateScript(audioFocusScript());
    }
    tab->hasPasswordField.set(false);
    tab->trackersBlocked.set(0);
    tab->adsBlocked.set(0);
    tab->blockedHosts.set({});
    tab->toastShownForPage = false;
    if (refused) {
        m_failedSinceCommit = true;
        showErrorPage(*refused, LoadErrorKind::blocked);
        return;
    }
    // The tab's address is the one the page came from: the tab may have
    // been given the secure form of an address that then loaded over http,
    // and the engine tells no change when its own address stays the same.
    if (auto url = committed ? Url::parse(committed) : std::nullopt)
        tab->url.set(*url);
}

void WebTabController::pageDidFinish()
{
    auto tab = this->tab();
    if (!tab)
        return;
    if (const auto& applyZaps = pageHooks().applyZaps)
        applyZaps(*this);

    std::optional<std::string> hostKey;
    if (tab->url.get() && tab->url.get()->host())
        hostKey = siteZoomKey(*tab->url.get()->host());

    WebKitWebView* view = m_webView->webView();
    bool boosted = hostKey && pageHooks().applyBoost && pageHooks().applyBoost(*this, *hostKey);
    if (!boosted) {
        double pageZoom = webkit_web_view_get_zoom_level(view);
        auto remembered = readSiteZoom(hostKey);
        if (remembered && std::abs(pageZoom - *remembered) > 0.01) {
            tab->zoom.set(*remembered);
            webkit_web_view_set_zoom_level(view, *remembered);
        } else if (!remembered && settings().simpleMode.get() && std::abs(pageZoom - 1.0) < 0.01) {
            tab->zoom.set(1.2);
            webkit_web_view_set_zoom_level(view, 1.2);
        }
    }

    // Private and ghost browsing leaves no history; the store keeps only web
    // addresses. A load that failed, and the error page that tells so, are
    // no visits: WebKit reports the end of a failed load as a finish too.
    const char* address = webkit_web_view_get_uri(view);
    auto url = address ? Url::parse(address) : std::nullopt;
    bool visited = !m_failedSinceCommit && !m_showingErrorPage;
    if (url && visited && !tab->isPrivate && !tab->isGhost) {
        const char* title = webkit_web_view_get_title(view);
        std::string recorded = title ? title : url->host().value_or("");
        HistoryStore::shared().recordVisit(*url, recorded);
        // WebKitGTK may tell the page's title only after the finish: the
        // visit then takes it when it comes.
        if (!title || !*title)
            m_historyAwaitingTitle = url->absoluteString();
    }

    if (auto owner = store())
        owner->scheduleSessionSave();
}

void WebTabController::pageTitleArrived(const std::string& title)
{
    // Until the next commit a title is the finished page's.
    if (!m_historyAwaitingTitle || title.empty())
        return;
    auto url = Url::parse(*m_historyAwaitingTitle);
    m_historyAwaitingTitle.reset();
    // Other tabs may have recorded visits since: the title goes to this
    // page's visit among the newest ones.
    if (url)
        HistoryStore::shared().giveTitle(*url, title, lateTitleReach);
}

bool WebTabController::pageDidFail(WebKitLoadEvent event, const std::string& failingAddress, const GError* error)
{
    m_failedSinceCommit = true;
    m_requestedAddress.reset();
    if (!error)
        return false;
    std::string domain = g_quark_to_string(error->domain);
    // Only a failure before the commit can fall back to http.
    if (event == WEBKIT_LOAD_STARTED && fallBackToHTTP(failingAddress, classifyLoadFailure(domain, error->code)))
        return true;
    bool secure = m_secureConnectionFailure && *m_secureConnectionFailure == failingAddress;
    m_secureConnectionFailure.reset();
    // A stopped load, or one handed over to a download, leaves the page as
    // it is (and so does the engine with such a failure).
    if (failingAddress.empty() || !showsLoadErrorPage(domain, error->code))
        return false;
    showErrorPage(failingAddress, secure ? LoadErrorKind::secureConnection : classifyLoadError(domain, error->code));
    return true;
}

void WebTabController::showErrorPage(const std::string& failingAddress, LoadErrorKind kind)
{
    auto url = Url::parse(failingAddress);
    std::string host = url && url->host() ? *url->host() : std::string();
    std::string page = loadErrorPage(kind, failingAddress, host);
    m_errorPageFor = failingAddress;
    // The page stands at the failed address: a reload from anywhere (its
    // button, the menu, the toolbar) tries that address again. Without a
    // base it would be "about:blank", and a reload would lose the address.
    webkit_web_view_load_alternate_html(m_webView->webView(), page.c_str(), failingAddress.c_str(), failingAddress.c_str());
}

void WebTabController::reportNavigation(PageHooks::NavigationStep step, const std::string& failingAddress, const GError* error)
{
    if (m_tornDown)
        return;
    const char* current = webkit_web_view_get_uri(m_webView->webView());
    std::string address = current ? current : "";
    if (step == PageHooks::NavigationStep::started)
        m_loadingErrorPage = m_errorPageFor && *m_errorPageFor == address;
    if (m_loadingErrorPage)
        return;
    const auto& navigation = pageHooks().navigation;
    if (!navigation)
        return;
    navigation(*this, step, step == PageHooks::NavigationStep::failed && !failingAddress.empty() ? failingAddress : address, error);
}

void WebTabController::webProcessDidTerminate()
{
    // Once WebKit has finished with the dead process; the commit of the
    // reload resets the page's state.
    MainQueue::post([weak = weakRef()] {
        if (auto* self = weak.get(); self && !self->m_tornDown)
            self->reload();
    });
}

GtkWidget* WebTabController::createChildWebView(WebKitNavigationAction* action)
{
    auto tab = this->tab();
    auto owner = store();
    if (!tab || !owner)
        return nullptr;

    if (tab->isTV.get()) {
        // A TV tab never grows children: the window's page replaces its own.
        WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
        if (const char* address = request ? webkit_uri_request_get_uri(request) : nullptr; address && *address)
            loadOwnRequest(address);
        return nullptr;
    }

    // The child shares this view's web process and network session, so a
    // private or ghost page opens a private or ghost child in its session;
    // its own content manager carries its own scripts and channels.
    auto configuration = std::make_shared<WebViewConfiguration>();
    configuration->relatedView = GObjectPtr<WebKitWebView>::retain(m_webView->webView());
    configuration->networkSession = GObjectPtr<WebKitNetworkSession>::retain(webkit_web_view_get_network_session(m_webView->webView()));
    configuration->settings = makeWebViewSettings();
    configuration->userContentManager = makeUserContentManager();

    auto child = BrowserTab::create({ .isGhost = tab->isGhost, .isPrivate = tab->isPrivate });
    // Shown as a web page from the start: WebKit loads the window's request
    // into it.
    child->internalPage.set(std::nullopt);
    child->store = tab->store;
    child->parent = tab;
    auto* made = dynamic_cast<WebTabController*>(child->ensureController(configuration));
    if (!made)
        return nullptr;
    owner->perform(BrowserStore::insertionSpring, [&] { owner->appendChild(tab, child); });
    owner->select(child);
    owner->scheduleSessionSave();
    if (const auto& opened = pageHooks().openedTab) {
        WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
        const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
        opened(*this, child, address ? address : "");
    }
    return made->webView().gtkWidget();
}

void WebTabController::pageDidClose()
{
    // Removing the tab tears this controller down: not from inside the
    // view's own signal.
    MainQueue::post([weak = weakRef()] {
        auto* self = weak.get();
        if (!self)
            return;
        auto tab = self->tab();
        auto owner = tab ? tab->store.lock() : nullptr;
        if (tab && owner)
            owner->removeTab(tab);
    });
}

}
