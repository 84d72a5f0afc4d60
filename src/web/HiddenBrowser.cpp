#include "web/HiddenBrowser.h"

#include "platform/LocalNetwork.h"
#include "web/PageScripts.h"
#include "web/WebConfigFactory.h"

#include <utility>

namespace vantrel {

HiddenBrowser::HiddenBrowser()
    : HiddenBrowser(Options {})
{
}

HiddenBrowser::HiddenBrowser(Options options)
    : m_options(std::move(options))
    , m_alive(std::make_shared<HiddenBrowser*>(this))
{
}

HiddenBrowser::~HiddenBrowser()
{
    m_alive.reset();
    if (m_idle)
        m_idle->cancel();
    if (m_view) {
        g_signal_handlers_disconnect_by_data(m_view.get(), this);
        webkit_web_view_stop_loading(m_view.get());
    }
    // A caller still waiting goes on with the page as it is.
    if (auto waiter = std::exchange(m_waiter, nullptr))
        waiter();
}

bool HiddenBrowser::isLoadable(const Url& url)
{
    if (url.scheme() != "http" && url.scheme() != "https")
        return false;
    const auto& host = url.host();
    return !isLocalNetworkHost(host ? std::optional<std::string_view>(*host) : std::nullopt);
}

WebKitWebView* HiddenBrowser::ensureWebView()
{
    if (m_view)
        return m_view.get();
    // A ghost's configuration: a fresh ephemeral session, the page scripts,
    // no extensions.
    auto configuration = makeWebViewConfiguration(true, true);
    webkit_settings_set_media_playback_requires_user_gesture(configuration->settings.get(), TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(configuration->settings.get(), FALSE);
    if (m_options.prepareSession)
        m_options.prepareSession(configuration->networkSession.get());
    // A process pool of its own, without the cache of spare web processes
    // that a browser keeps: when the view goes, its web processes go too.
    m_context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
    webkit_web_context_set_cache_model(m_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    GObject* made = static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW,
        "web-context", m_context.get(),
        "network-session", configuration->networkSession.get(),
        "settings", configuration->settings.get(),
        "user-content-manager", configuration->userContentManager.get(),
        nullptr));
    m_view = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(made));
    // Pages lay out as in a desktop window of this size, though the view
    // is in no window.
    gtk_widget_set_size_request(GTK_WIDGET(m_view.get()), 1200, 900);
    GtkAllocation frame { 0, 0, 1200, 900 };
    gtk_widget_size_allocate(GTK_WIDGET(m_view.get()), &frame, -1);
    g_signal_connect(m_view.get(), "decide-policy", G_CALLBACK(decidePolicy), this);
    g_signal_connect(m_view.get(), "load-changed", G_CALLBACK(loadChanged), this);
    g_signal_connect(m_view.get(), "load-failed", G_CALLBACK(loadFailed), this);
    m_supersededFailures = 0;
    m_supersededFinishes = 0;
    return m_view.get();
}

void HiddenBrowser::load(const Url& url, std::function<void()> done)
{
    if (!isLoadable(url)) {
        MainQueue::post(std::move(done));
        return;
    }
    WebKitWebView* view = ensureWebView();
    finishLoad();
    if (webkit_web_view_is_loading(view))
        ++m_supersededFailures;
    uint64_t id = ++m_loadID;
    ++m_busy;
    std::weak_ptr<HiddenBrowser*> alive = m_alive;
    double settle = m_options.settleDelay;
    m_waiter = [alive, settle, done = std::move(done)]() mutable {
        MainQueue::postAfter(settle, [alive, done = std::move(done)] {
            if (auto held = alive.lock()) {
                HiddenBrowser& browser = **held;
                --browser.m_busy;
                browser.scheduleIdleTeardown();
            }
            if (done)
                done();
        });
    };
    webkit_web_view_load_uri(view, url.absoluteString().c_str());
    MainQueue::postAfter(m_options.loadTimeout, [alive, id] {
        auto held = alive.lock();
        if (held && (*held)->m_loadID == id)
            (*held)->finishLoad();
    });
}

void HiddenBrowser::evaluate(const std::string& script, std::function<void(std::optional<std::string>)> completion)
{
    struct Pending {
        std::weak_ptr<HiddenBrowser*> alive;
        std::function<void(std::optional<std::string>)> completion;
    };
    WebKitWebView* view = ensureWebView();
    ++m_busy;
    auto* pending = new Pending { m_alive, std::move(completion) };
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), programScriptWorld, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            std::optional<std::string> json;
            if (value) {
                if (!jsc_value_is_undefined(value)) {
                    if (char* converted = jsc_value_to_json(value, 0)) {
                        json = converted;
                        g_free(converted);
                    }
                }
                g_object_unref(value);
            }
            if (auto held = pending->alive.lock()) {
                HiddenBrowser& browser = **held;
                --browser.m_busy;
                browser.scheduleIdleTeardown();
            }
            if (pending->completion)
                pending->completion(std::move(json));
        },
        pending);
}

void HiddenBrowser::finishLoad()
{
    if (auto waiter = std::exchange(m_waiter, nullptr))
        waiter();
}

void HiddenBrowser::scheduleIdleTeardown()
{
    if (m_idle)
        m_idle->cancel();
    std::weak_ptr<HiddenBrowser*> alive = m_alive;
    m_idle = MainQueue::postAfter(m_options.idleTeardown, [alive] {
        auto held = alive.lock();
        if (!held)
            return;
        HiddenBrowser& browser = **held;
        // A load or a script still under way keeps the view; their end
        // arms the teardown again.
        if (browser.m_busy > 0)
            return;
        browser.tearDown();
    });
}

void HiddenBrowser::tearDown()
{
    if (!m_view)
        return;
    g_signal_handlers_disconnect_by_data(m_view.get(), this);
    webkit_web_view_stop_loading(m_view.get());
    // The view's own ephemeral session goes with it: cookies, storage and
    // cache are gone.
    m_view = {};
    m_context = {};
}

gboolean HiddenBrowser::decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    // Navigations and redirects, of any frame: a public page may not lead
    // the agents' browser to this computer or the local network.
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
    auto url = address ? Url::parse(address) : std::nullopt;
    bool blank = address && std::string_view(address) == "about:blank";
    if (blank || (url && isLoadable(*url)))
        return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void HiddenBrowser::loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self)
{
    auto& browser = *static_cast<HiddenBrowser*>(self);
    if (event == WEBKIT_LOAD_REDIRECTED) {
        // The policy sees redirects too; this is the last word should a
        // redirect reach a local address anyway.
        const char* address = webkit_web_view_get_uri(view);
        auto url = address ? Url::parse(address) : std::nullopt;
        if (!url || !isLoadable(*url))
            webkit_web_view_stop_loading(view);
        return;
    }
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    if (browser.m_supersededFinishes > 0) {
        --browser.m_supersededFinishes;
        return;
    }
    browser.finishLoad();
}

gboolean HiddenBrowser::loadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self)
{
    auto& browser = *static_cast<HiddenBrowser*>(self);
    bool cancelled = error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
    if (cancelled && browser.m_supersededFailures > 0) {
        // An earlier navigation that the current load replaced: WebKit
        // reports its end (a failure, then a finish) after the new load
        // began.
        --browser.m_supersededFailures;
        ++browser.m_supersededFinishes;
        return TRUE;
    }
    browser.finishLoad();
    // No error page: it would be one more navigation to wait for. The
    // finish that follows finds no waiter.
    return TRUE;
}

}
