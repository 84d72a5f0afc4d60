// The navigation policy of a tab: may a navigation go ahead, or does it go to
// another tab, another pane, the peek, another application, a cleaned or a
// secure address; and is a response shown or downloaded. Also the HTTPS
// upgrade's fallback.
#include "web/MainFrameDecision.h"
#include "web/WebTabController.h"

#include "platform/StartupTrace.h"
#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "storage/SettingsStore.h"
#include "web/ExternalApplicationLinks.h"
#include "web/LinkCleaning.h"
#include "web/NavigationRules.h"

#include <cstring>

namespace vantrel {

MainFrameDecisionHook& mainFrameDecisionHook()
{
    static MainFrameDecisionHook hook;
    return hook;
}

namespace {

MainFrameEvidence::NavigationKind evidenceKind(WebKitNavigationType type)
{
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return MainFrameEvidence::NavigationKind::linkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return MainFrameEvidence::NavigationKind::formSubmitted;
    default:
        return MainFrameEvidence::NavigationKind::other;
    }
}

std::string schemeOf(const char* address)
{
    const char* peeked = g_uri_peek_scheme(address);
    return peeked ? peeked : "";
}

// A navigation whose method carries a body (a POST) goes through as it is:
// cancelling it to load another address would turn it into a GET and lose
// what the form sent.
bool keepsItsRequest(WebKitURIRequest* request)
{
    const char* method = webkit_uri_request_get_http_method(request);
    return method && std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0;
}

bool isAttachment(WebKitURIResponse* response)
{
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    return disposition && isAttachmentDisposition(disposition);
}

// A link opened beside its page: a new child of `parent` of the same kind
// (private, ghost) as `kind`, selected when asked.
std::shared_ptr<BrowserTab> addChildTab(BrowserStore& store, const std::shared_ptr<BrowserTab>& parent, const Url& url, const BrowserTab& kind, bool selectIt)
{
    auto child = BrowserTab::create({ .url = url, .isGhost = kind.isGhost, .isPrivate = kind.isPrivate });
    child->store = parent->store;
    child->parent = parent;
    store.perform(BrowserStore::insertionSpring, [&] { store.appendChild(parent, child); });
    if (selectIt)
        store.select(child);
    store.scheduleSessionSave();
    return child;
}

}

bool WebTabController::decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    // The first navigation decision asked for tells that the first web
    // process is up.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        StartupTrace::markOnce("first web process asks its first navigation");
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // What the view can show is shown, in any frame; the rest downloads,
        // and so does a response the server sends as an attachment, even of
        // a type the view could show (a CSV or text export, a PDF).
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_mime_type_supported(response) && !isAttachment(webkit_response_policy_decision_get_response(response)))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_download(decision);
        return true;
    }
    decideNavigation(decision, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
    return true;
}

void WebTabController::decideNavigation(WebKitPolicyDecision* decision, bool newWindow)
{
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* address = webkit_uri_request_get_uri(request);
    auto allow = [&] { webkit_policy_decision_use(decision); };
    auto cancel = [&] { webkit_policy_decision_ignore(decision); };

    if (!address || !*address)
        return allow();

    WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
    // A window opened from the page has no frame of its own yet; it becomes
    // a main frame.
    bool mainFrame = newWindow || m_mainFrameEvidence.isMainFrameNavigation(evidenceKind(type), address);
    if (mainFrame && !newWindow) {
        // What started it; a request the policy makes in its place below
        // (a cleaned or secure address) carries the same origin.
        NavigationOrigin origin;
        origin.userGesture = webkit_navigation_action_is_user_gesture(action);
        switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            origin.cause = NavigationCause::link;
            break;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            origin.cause = NavigationCause::formSubmit;
            break;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            origin.cause = NavigationCause::backForward;
            break;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            origin.cause = NavigationCause::reload;
            break;
        default:
            origin.cause = NavigationCause::script;
            if (m_ownOrigin && m_ownOriginAddress == address)
                origin = *m_ownOrigin;
            break;
        }
        m_navigationOrigin = origin;
        m_ownOrigin = origin;
        if (const auto& decision = mainFrameDecisionHook())
            decision(*this, address);
    }
    bool link = type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    guint modifiers = webkit_navigation_action_get_modifiers(action);
    // A middle-click on a link means what Ctrl-click means: open it beside
    // the page, never in its place.
    bool command = (modifiers & GDK_CONTROL_MASK) || webkit_navigation_action_get_mouse_button(action) == GDK_BUTTON_MIDDLE;
    bool shift = modifiers & GDK_SHIFT_MASK;
    std::optional<Url> target = Url::parse(address);
    std::string scheme = target ? target->scheme() : schemeOf(address);
    auto page = pageURL();
    bool pageIsWeb = page && isWebScheme(page->scheme());
    bool rewritable = !keepsItsRequest(request);
    if (!rewritable)
        m_unchangedAddresses.insert(address);

    auto tab = this->tab();
    auto store = tab ? tab->store.lock() : nullptr;
    if (!tab || !store)
        return allow();

    if (!isAllowedNavigationScheme(scheme)) {
        cancel();
        if (link && !tab->isTV.get() && target)
            openExternalApplicationLink(*target);
        return;
    }

    // A web page may not reach local files, nor replace itself with a data
    // document.
    bool dataInSubframe = false;
    if (pageIsWeb) {
        if (scheme == "file")
            return cancel();
        // Nor put an extension's page in its place (what a page may load
        // of an extension, the extension's scheme decides).
        if (scheme == "vantrel-extension" && mainFrame)
            return cancel();
        if (scheme == "data") {
            if (mainFrame)
                return cancel();
            dataInSubframe = true;
        }
    }

    SettingsStore& preferences = settings();
    if (mainFrame && !dataInSubframe && rewritable && target && isWebScheme(scheme) && preferences.cleanLinks.get()) {
        if (auto cleaned = cleanTrackingParameters(*target)) {
            cancel();
            loadOwnRequest(cleaned->absoluteString());
            return;
        }
    }

    if (link && command && target) {
        auto opened = addChildTab(*store, tab, *target, *tab, shift);
        cancel();
        if (const auto& reported = pageHooks().openedTab)
            reported(*this, opened, target->absoluteString());
        return;
    }

    if (link && mainFrame && !tab->isTV.get() && shift && !command && isWebScheme(scheme) && target) {
        store->openPeek(*target);
        return cancel();
    }

    if (link && mainFrame && target && !tab->isTV.get() && preferences.threadMode.get()) {
        auto thread = tab->parent.lock();
        bool underThread = thread && thread->internalPage.get() == InternalPage::thread;
        bool onResults = page && page->host() && isThreadSearchHost(*page->host());
        if (underThread && onResults && (!target->host() || *target->host() != *page->host())) {
            addChildTab(*store, thread, *target, *thread, true);
            return cancel();
        }
    }

    if (!mainFrame)
        return allow();

    if (link && target && store->routeLinksToSecondary.get() && store->selectedID.get() == tab->id && store->tabWithID(store->secondaryID.get())) {
        // Links within the same document (another fragment or query) stay.
        bool samePage = page && page->host() == target->host() && page->path() == target->path();
        if (!samePage) {
            store->openInSecondaryPane(*target, tab);
            return cancel();
        }
    }

    if (rewritable && target && scheme == "http" && preferences.httpsUpgrade.get()) {
        if (auto secure = httpsUpgradeOf(*target, m_httpsExceptions)) {
            cancel();
            loadUpgraded(*target, *secure);
            return;
        }
    }
    // Another main-frame navigation replaces an upgraded load still pending.
    if (m_upgradedFrom && address != m_upgradedAddress)
        m_upgradeInterrupted = true;

    applyContentRules(target ? target->host() : std::nullopt);
    m_requestedAddress = address;
    allow();
}

void WebTabController::reviewProvisionalAddress()
{
    auto provisional = pageURL();
    // The error page stands for the address that failed: nothing to review.
    if (!provisional || m_reviewing || m_errorPageFor)
        return;
    // A provisional load that fails gives the view back the address of the
    // page it still shows, before the failure is reported: no navigation
    // goes there, and the failing load is not replaced (its secure attempt
    // may still fall back to http).
    if (const char* current = webkit_web_view_get_uri(m_webView->webView()); current && !m_committedAddress.empty() && m_committedAddress == current)
        return;
    if (m_unchangedAddresses.contains(provisional->absoluteString()))
        return;
    m_reviewing = true;
    bool rewritten = rewriteMainFrameNavigation(*provisional);
    m_reviewing = false;
    if (!rewritten)
        applyContentRules(provisional->host());
}

bool WebTabController::rewriteMainFrameNavigation(const Url& target)
{
    auto tab = this->tab();
    if (!tab || !tab->store.lock())
        return false;
    SettingsStore& preferences = settings();
    if (isWebScheme(target.scheme()) && preferences.cleanLinks.get()) {
        if (auto cleaned = cleanTrackingParameters(target)) {
            loadOwnRequest(cleaned->absoluteString());
            return true;
        }
    }
    if (target.scheme() == "http" && preferences.httpsUpgrade.get()) {
        if (auto secure = httpsUpgradeOf(target, m_httpsExceptions)) {
            loadUpgraded(target, *secure);
            return true;
        }
    }
    if (m_upgradedFrom && target.absoluteString() != m_upgradedAddress)
        m_upgradeInterrupted = true;
    return false;
}

bool WebTabController::fallBackToHTTP(const std::string& failingAddress, LoadFailureKind failure)
{
    if (!m_upgradedFrom || failingAddress != m_upgradedAddress)
        return false;
    if (m_upgradeInterrupted)
        failure = LoadFailureKind::cancelled;
    if (!shouldFallBackToHttp(failingAddress, m_upgradedAddress, failure)) {
        // The secure attempt was stopped, not refused: nothing to retry.
        m_upgradedFrom.reset();
        m_upgradedAddress.clear();
        return false;
    }
    const auto& host = m_upgradedFrom->host();
    if (!host)
        return false;
    m_httpsExceptions.insert(*host);
    Url plain = *m_upgradedFrom;
    m_upgradedFrom.reset();
    m_upgradedAddress.clear();
    loadOwnRequest(plain.absoluteString());
    return true;
}

void WebTabController::receiveNavigationIntent(JSCValue* message)
{
    if (m_tornDown || !jsc_value_is_object(message))
        return;
    auto property = [&](const char* name) { return GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, name)); };
    auto kind = property("kind");
    auto main = property("main");
    if (!jsc_value_is_string(kind.get()) || !jsc_value_is_boolean(main.get()))
        return;
    char* kindText = jsc_value_to_string(kind.get());
    std::string kindName = kindText ? kindText : "";
    g_free(kindText);
    bool reachesMain = jsc_value_to_boolean(main.get());
    if (kindName == "form") {
        m_mainFrameEvidence.noteFormSubmission(reachesMain);
        return;
    }
    auto url = property("url");
    if (kindName != "link" || !jsc_value_is_string(url.get()))
        return;
    char* address = jsc_value_to_string(url.get());
    if (address && std::strlen(address) <= 64 * 1024)
        m_mainFrameEvidence.noteLinkActivation(address, reachesMain);
    g_free(address);
}

void WebTabController::openExternalApplicationLink(const Url& url)
{
    auto page = pageURL();
    std::optional<std::string> pageHost = page ? page->host() : std::nullopt;
    GtkRoot* root = gtk_widget_get_root(m_webView->gtkWidget());
    promptExternalApplication(url, pageHost, root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr);
}

}
