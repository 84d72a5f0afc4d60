/*
 * Binds one BrowserTab to one WebKitGTK web view, carrying commands down to the view and the
 * view's state back up to the tab. loadRequest and loadFileURL note where the load came from and
 * both end in loadOwnRequest, which records the expected address before WebKit gets the request.
 * Changes in the view return through observedPropertyChanged, which posts to the main queue and
 * copies the current value into the tab. The upgrade fields are shared by the loads, goBack,
 * goForward, reload and stop, so that anything cutting into an https attempt marks it interrupted.
 * tearDown ends the exchange in a fixed order and does its work once.
 */
#include "web/WebTabController.h"

#include "web/FirstLoadGate.h"

#include "browser/BrowserHooks.h"
#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "platform/MainQueue.h"
#include "platform/StartupTrace.h"
#include "storage/SettingsStore.h"
#include "web/BoostApplication.h"
#include "web/FirstLoadGate.h"
#include "web/LinkCleaning.h"
#include "web/PageActions.h"
#include "web/PageScripts.h"
#include "web/ProfileWebsiteData.h"
#include "web/WebConfigFactory.h"
#include "web/WebTabControllerSignals.h"

#include <algorithm>

namespace vantrel {

// One set of hooks serves all controllers: it is built on the first call and lives as long as the
// program, and tearDown reads it.
WebTabController::PageHooks& WebTabController::pageHooks()
{
    static PageHooks hooks;
    return hooks;
}

void WebTabController::install()
{
    // The configuration may be null here; it is passed on as it is, and the constructor then makes
    // one from the tab's flags.
    setTabControllerFactory([](const std::shared_ptr<BrowserTab>& tab, const std::shared_ptr<WebViewConfiguration>& configuration) -> std::unique_ptr<TabController> {
        return std::make_unique<WebTabController>(tab, configuration);
    });
    setLinkCleaner(cleanTrackingParameters);
    setPrivateSessionWiper(resetSharedPrivateSession);
    setURLCacheEmptier(emptyProfileURLCache);
    installPageChannel();
    installBoostApplication();
}

// The tab must not be null. A configuration handed in is used unchanged; the tab's ghost and
// private flags count only when one has to be made. The configuration must exist before the view,
// which is built from it, and the view before anything is connected to it.
WebTabController::WebTabController(const std::shared_ptr<BrowserTab>& tab, std::shared_ptr<WebViewConfiguration> configuration)
    : m_tab(tab)
    , m_configuration(configuration ? std::move(configuration) : makeWebViewConfiguration(tab->isGhost, tab->isPrivate))
{
    StartupTrace::markOnce("first web view: configuration made");
    m_webView = std::make_unique<QuilmWebView>(*m_configuration);
    StartupTrace::markOnce("first web view created");
    registerScriptChannels();
    m_webView->controller = weakRef();
    connectSignals();
    // A new view knows nothing of the zoom the tab has kept, so it is given here.
    webkit_web_view_set_zoom_level(m_webView->webView(), tab->zoom.get());
    observeWebView();
}

WebTabController::~WebTabController()
{
    // A controller dropped without tearDown (a tree freed at once) still
    // leaves nothing connected to it.
    if (!m_tornDown)
        tearDown();
}

SettingsStore& WebTabController::settings() const
{
    // Without a living tab or store the shared settings answer, so callers need no null check,
    // even late in a teardown.
    if (auto owner = store())
        return owner->settings();
    return SettingsStore::shared();
}

// Null when the tab is gone or when the tab's own weak link to its store has lapsed; callers must
// check.
std::shared_ptr<BrowserStore> WebTabController::store() const
{
    auto served = tab();
    return served ? served->store.lock() : nullptr;
}

// Asks the view itself rather than the tab, whose copy is updated only when the posted block runs.
// None while the view has no address, or when the address does not parse.
std::optional<Url> WebTabController::pageURL() const
{
    const char* address = webkit_web_view_get_uri(m_webView->webView());
    return address ? Url::parse(address) : std::nullopt;
}

void WebTabController::registerScriptChannels()
{
    WebKitUserContentManager* manager = m_configuration->userContentManager.get();
    // A manager handed over for a new window may already know the names.
    for (const char* channel : { scriptMessageChannel, navigationIntentChannel }) {
        // WebKit refuses a second registration of the same name in the same world, hence the
        // removal first.
        webkit_user_content_manager_unregister_script_message_handler(manager, channel, programScriptWorld);
        webkit_user_content_manager_register_script_message_handler(manager, channel, programScriptWorld);
    }
    WebTabControllerSignals::connectScriptChannels(*this, manager);
}

void WebTabController::connectSignals()
{
    WebTabControllerSignals::connectWebView(*this, m_webView->webView());
}

void WebTabController::observeWebView()
{
    // Posted blocks check this flag, so it is raised before the first observation can fire;
    // tearDown lowers it to silence blocks still queued.
    m_observing = true;
    WebTabControllerSignals::connectObservations(*this, m_webView->webView());
}

// The observations only schedule work: the block reads the view's value when
// it runs, and does nothing once the controller or its tab is gone.
void WebTabControllerSignals::observedPropertyChanged(WebTabController& controller, ObservedProperty property)
{
    MainQueue::post([weak = controller.weakRef(), property] {
        auto* self = weak.get();
        if (!self || !self->m_observing)
            return;
        auto tab = self->tab();
        if (!tab)
            return;
        WebKitWebView* view = self->m_webView->webView();
        switch (property) {
        case ObservedProperty::title:
            // The error page's title ("Site introuvable") is no title of
            // the page: the tab keeps its own, and so does the saved session.
            if (self->m_showingErrorPage)
                break;
            // A missing or empty title leaves the tab's title as it was, so the tab does not go
            // blank while a page has yet to name itself.
            if (const char* title = webkit_web_view_get_title(view); title && *title)
                tab->title.set(title);
            break;
        case ObservedProperty::url:
            if (const char* address = webkit_web_view_get_uri(view)) {
                if (auto url = Url::parse(address))
                    tab->url.set(*url);
            }
            break;
        case ObservedProperty::progress:
            tab->progress.set(webkit_web_view_get_estimated_load_progress(view));
            break;
        case ObservedProperty::loading:
            tab->isLoading.set(webkit_web_view_is_loading(view));
            break;
        case ObservedProperty::history:
            tab->canGoBack.set(webkit_web_view_can_go_back(view));
            tab->canGoForward.set(webkit_web_view_can_go_forward(view));
            break;
        }
    });
}

std::string WebTabController::loadOwnRequest(const std::string& address)
{
    // The request says the address the way WebKit will report it in the
    // decision.
    WebKitURIRequest* request = webkit_uri_request_new(address.c_str());
    // Copied into a string because WebKit's pointer belongs to the request, which is released
    // below.
    std::string normalized = webkit_uri_request_get_uri(request);
    // A load of any other address cuts off an https attempt in progress. loadUpgraded stores its
    // address in the same normalized form beforehand, so its own load compares equal and does not
    // count.
    if (m_upgradedFrom && normalized != m_upgradedAddress)
        m_upgradeInterrupted = true;
    m_errorPageFor.reset();
    m_requestedAddress = normalized;
    m_mainFrameEvidence.expectOwnNavigation(normalized);
    // The origin was noted by the caller; its address is added here, where the normalized form is
    // first known.
    if (m_ownOrigin)
        m_ownOriginAddress = normalized;
    m_loadAsked = true;
    if (FirstLoadGate::isOpen()) {
        webkit_web_view_load_request(m_webView->webView(), request);
        g_object_unref(request);
        return normalized;
    }
    // At start the load waits (briefly) for the rule lists every view must
    // carry; the view may be gone by then.
    auto* view = g_new0(GWeakRef, 1);
    // The weak reference lives on the heap because GLib registers its address, which must not move
    // when the block is copied or moved. The block also takes over the request's only reference
    // and releases both.
    g_weak_ref_init(view, m_webView->webView());
    FirstLoadGate::whenOpen([view, request] {
        // g_weak_ref_get gives a strong reference, which keeps the view alive during the call and
        // must be given back afterwards.
        if (auto* alive = static_cast<WebKitWebView*>(g_weak_ref_get(view))) {
            webkit_web_view_load_request(alive, request);
            g_object_unref(alive);
        }
        g_weak_ref_clear(view);
        g_free(view);
        g_object_unref(request);
    });
    return normalized;
}

// The tab's typedLoad and completedAddress are marks for one load: both are used up here, matching
// or not, so that neither colours a later load.
void WebTabController::loadRequest(const Url& url)
{
    NavigationOrigin origin;
    if (auto served = tab(); served && served->typedLoad) {
        // The cause is set only when the typed address is the one being loaded; otherwise it keeps
        // its default.
        if (served->typedLoad->url == url)
            origin.cause = served->typedLoad->search ? NavigationCause::search : NavigationCause::typed;
        origin.userGesture = true;
        served->typedLoad.reset();
    }
    // Replaced on each request, so a load without a typed mark does not inherit the origin of the
    // one before.
    m_ownOrigin = origin;
    if (auto served = tab(); served && served->completedAddress) {
        // Compared before the reset, which destroys the value.
        bool completed = *served->completedAddress == url;
        served->completedAddress.reset();
        if (completed)
            return loadCompletedAddress(url);
    }
    loadOwnRequest(url.absoluteString());
}

// Tries an address whose https was filled in, keeping its http form at hand. An address that is
// not https, or has no host, is loaded as it stands.
void WebTabController::loadCompletedAddress(const Url& secure)
{
    const std::string& text = secure.absoluteString();
    auto plain = text.starts_with("https:") ? Url::parse("http" + text.substr(5)) : std::nullopt;
    if (!plain || !plain->host()) {
        loadOwnRequest(text);
        return;
    }
    // A host whose secure form already failed in this tab goes over http.
    if (m_httpsExceptions.contains(*plain->host())) {
        loadOwnRequest(plain->absoluteString());
        return;
    }
    loadUpgraded(*plain, secure);
}

void WebTabController::loadFileURL(const Url& url, const Url&)
{
    // WebKitGTK lets a file page read the files beside it without a grant.
    NavigationOrigin origin;
    if (auto served = tab(); served && served->typedLoad) {
        if (served->typedLoad->url == url)
            origin.cause = NavigationCause::typed;
        served->typedLoad.reset();
    }
    m_ownOrigin = origin;
    loadOwnRequest(url.absoluteString());
}

// The upgrade fields must be set before loadOwnRequest, which compares the new address with them;
// set afterwards, the attempt could mark itself interrupted.
void WebTabController::loadUpgraded(const Url& plain, const Url& secure)
{
    m_upgradedFrom = plain;
    // The request is made only to get WebKit's spelling of the address. It lives to the end of
    // this statement, long enough for the text to be copied.
    m_upgradedAddress = webkit_uri_request_get_uri(GObjectPtr<WebKitURIRequest>::adopt(webkit_uri_request_new(secure.absoluteString().c_str())).get());
    m_upgradeInterrupted = false;
    loadOwnRequest(secure.absoluteString());
}

void WebTabController::goBack()
{
    // True only if an upgrade was in progress; with none, the assignment also clears a flag left
    // from before.
    m_upgradeInterrupted = m_upgradedFrom.has_value();
    m_errorPageFor.reset();
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(m_webView->webView());
    // The expectation is recorded before the move so that it is in place when the navigation is
    // decided. With no earlier entry nothing is expected.
    if (WebKitBackForwardListItem* item = webkit_back_forward_list_get_back_item(list))
        m_mainFrameEvidence.expectOwnNavigation(webkit_back_forward_list_item_get_uri(item));
    webkit_web_view_go_back(m_webView->webView());
}

void WebTabController::goForward()
{
    m_upgradeInterrupted = m_upgradedFrom.has_value();
    m_errorPageFor.reset();
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(m_webView->webView());
    // As in goBack, the expected address comes from the list entry, since the view still reports
    // the current page.
    if (WebKitBackForwardListItem* item = webkit_back_forward_list_get_forward_item(list))
        m_mainFrameEvidence.expectOwnNavigation(webkit_back_forward_list_item_get_uri(item));
    webkit_web_view_go_forward(m_webView->webView());
}

void WebTabController::reload()
{
    m_upgradeInterrupted = m_upgradedFrom.has_value();
    m_errorPageFor.reset();
    // A view that has loaded nothing has no address, and then no navigation is expected.
    if (const char* address = webkit_web_view_get_uri(m_webView->webView()))
        m_mainFrameEvidence.expectOwnNavigation(address);
    webkit_web_view_reload(m_webView->webView());
}

// Unlike the navigations above, it expects no address and keeps m_errorPageFor, as no new page is
// asked for.
void WebTabController::stop()
{
    m_upgradeInterrupted = m_upgradedFrom.has_value();
    webkit_web_view_stop_loading(m_webView->webView());
}

// Changes the view alone, not the tab's stored zoom. 1.0 is the natural size, so 1.5 shows the
// page at 150%.
void WebTabController::setPageZoom(double zoom)
{
    webkit_web_view_set_zoom_level(m_webView->webView(), zoom);
}

// Nothing waits for the outcome: with no callback given, the script's result and its errors are
// both dropped.
void WebTabController::evaluateScript(const std::string& script)
{
    // The page's own world: the store's scripts (mute, audio focus) act on
    // the page's media elements and its animation frames.
    webkit_web_view_evaluate_javascript(m_webView->webView(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Gives a string result as its bare text and other values as JSON, so the string "true" and the
// boolean true both arrive as "true". Where that difference matters, use
// evaluateJSONInProgramWorld.
void WebTabController::evaluateInProgramWorld(const std::string& script, std::function<void(std::optional<std::string>)> completion)
{
    struct Pending {
        std::function<void(std::optional<std::string>)> completion;
    };
    // The completion crosses the C callback as a raw pointer; the callback's unique_ptr takes it
    // back and frees it. Nothing of the controller is captured, so the completion must itself
    // guard against the controller being gone.
    auto* pending = new Pending { std::move(completion) };
    webkit_web_view_evaluate_javascript(m_webView->webView(), script.c_str(), static_cast<gssize>(script.size()), programScriptWorld, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            // Null when the script throws or cannot run. The error is not asked for, and the
            // completion is still called, with none.
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            std::optional<std::string> text;
            if (value) {
                char* converted = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
                if (converted)
                    text = converted;
                g_free(converted);
                g_object_unref(value);
            }
            if (pending->completion)
                pending->completion(std::move(text));
        },
        pending);
}

// Gives the result as JSON throughout: the string "5" arrives with its quotes and the number 5
// without. Undefined, like a failed script, gives none.
void WebTabController::evaluateJSONInProgramWorld(const std::string& script, std::function<void(std::optional<std::string>)> completion)
{
    struct Pending {
        std::function<void(std::optional<std::string>)> completion;
    };
    auto* pending = new Pending { std::move(completion) };
    webkit_web_view_evaluate_javascript(m_webView->webView(), script.c_str(), static_cast<gssize>(script.size()), programScriptWorld, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            std::optional<std::string> json;
            if (value) {
                // A string comes back quoted, so that it never reads as the
                // boolean or number it may spell.
                if (!jsc_value_is_undefined(value)) {
                    if (char* converted = jsc_value_to_json(value, 0)) {
                        json = converted;
                        g_free(converted);
                    }
                }
                g_object_unref(value);
            }
            if (pending->completion)
                pending->completion(std::move(json));
        },
        pending);
}

// Takes the host from the tab's address. With no tab, address or host, the shield lists are
// installed as for an ordinary site.
void WebTabController::applyContentRules()
{
    auto served = tab();
    std::optional<std::string> host;
    if (served && served->url.get())
        host = served->url.get()->host();
    applyContentRules(host);
}

void WebTabController::applyContentRules(const std::optional<std::string>& host)
{
    WebKitUserContentManager* manager = m_configuration->userContentManager.get();
    // Starting from no filters lets this be called again for each new host without lists piling up
    // or a former site's choice lingering.
    webkit_user_content_manager_remove_all_filters(manager);
    if (host) {
        std::string key = *host;
        for (size_t found = key.find("www."); found != std::string::npos; found = key.find("www."))
            key.erase(found, 4);
        const auto& offHosts = settings().shieldOffHosts.get();
        if (std::find(offHosts.begin(), offHosts.end(), key) != offHosts.end()) {
            // Turning the shield off for a site drops only the shield's lists; the extensions'
            // rules still apply.
            installExtensionRuleLists(manager);
            return;
        }
    }
    installShieldRuleLists(manager);
    installExtensionRuleLists(manager);
}

void WebTabController::tearDown()
{
    if (m_tornDown)
        return;
    // Set before any other step, so that a hook or signal leading back here returns at once.
    m_tornDown = true;
    m_observing = false;
    WebKitWebView* view = m_webView->webView();
    // The hook runs first, while the view is still connected and holds its page.
    if (pageHooks().viewLetGo)
        pageHooks().viewLetGo(view);
    // Comes before the stop and the empty page below, whose changes of address, title and loading
    // state would otherwise be copied into the tab.
    WebTabControllerSignals::disconnectObservations(*this, view);
    webkit_web_view_stop_loading(view);
    WebKitUserContentManager* manager = m_configuration->userContentManager.get();
    WebTabControllerSignals::disconnectScriptChannels(*this, manager);
    for (const char* channel : { scriptMessageChannel, navigationIntentChannel })
        webkit_user_content_manager_unregister_script_message_handler(manager, channel, programScriptWorld);
    // The page signals must be gone before the empty page loads, or the controller would handle it
    // as a navigation of the tab.
    WebTabControllerSignals::disconnectWebView(*this, view);
    // Removed before the empty page is loaded, so that the program's scripts do not run in it.
    webkit_user_content_manager_remove_all_scripts(manager);
    // An empty page stops the old one's media and frees its memory in the
    // web process.
    webkit_web_view_load_html(view, "", nullptr);
    QuilmWebView::detachFromParent(m_webView->gtkWidget());
    // Clears the view's way back to this controller, as the view object itself stays until the
    // controller is destroyed.
    m_webView->controller = {};
}

}
