#include "WebTestSupport.h"

#include "TestWaits.h"

#include "browser/BrowserTab.h"
#include "library/HistoryStore.h"
#include "platform/SerialQueue.h"
#include "web/WebViewHost.h"

#include <gdk/x11/gdkx.h>
#include <gtkmm/init.h>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vantrel::test {

namespace {

// Every web view's started and ended loads are counted from its making on,
// so that a wait for a page knows whether a load has ended since the one an
// earlier wait saw: a load that ended before the wait began counts, one not
// started yet is waited for. Each end also keeps the number of the start it
// closes, so that a wait for a load it asked for takes no late end of a
// load started before the ask.
constexpr const char* startedLoadsKey = "vantrel-test-started-loads";
constexpr const char* endedLoadsKey = "vantrel-test-ended-loads";
constexpr const char* startOfLastEndKey = "vantrel-test-start-of-last-end";
constexpr const char* seenLoadsKey = "vantrel-test-seen-loads";

void bump(GObject* view, const char* key)
{
    unsigned counted = GPOINTER_TO_UINT(g_object_get_data(view, key));
    g_object_set_data(view, key, GUINT_TO_POINTER(counted + 1));
}

gboolean countLoads(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    if (count < 2)
        return TRUE;
    GObject* view = G_OBJECT(g_value_get_object(&values[0]));
    switch (g_value_get_enum(&values[1])) {
    case WEBKIT_LOAD_STARTED:
        bump(view, startedLoadsKey);
        break;
    case WEBKIT_LOAD_FINISHED:
        bump(view, endedLoadsKey);
        g_object_set_data(view, startOfLastEndKey, g_object_get_data(view, startedLoadsKey));
        break;
    default:
        break;
    }
    return TRUE;
}

unsigned loadsCounted(WebKitWebView* view, const char* key)
{
    return view ? GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(view), key)) : 0;
}

}

void ensureWebLayer()
{
    static bool ready = [] {
        gtk_init();
        Gtk::init_gtkmm_internals();
        WebTabController::install();
        gpointer viewClass = g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
        g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0, countLoads, nullptr, nullptr);
        g_type_class_unref(viewClass);
        return true;
    }();
    (void)ready;
}

WebTest::WebTest()
    : m_defaults(m_folder.file("preferences.json"))
{
    ensureWebLayer();
    m_store = std::make_unique<BrowserStore>(BrowserStore::Dependencies { m_folder.path(), m_settings, now, &m_defaults });
    m_window = new Gtk::Window();
    // No decorations: the page starts at the window's corner, where the
    // real clicks aim.
    m_window->set_decorated(false);
    m_window->set_default_size(1000, 700);
    m_window->present();
    auto& history = HistoryStore::shared();
    history.clear();
    history.saver.cancel();
}

void WebTest::closeAllTabs()
{
    // Each web view is watched until it is gone: a view freed has stopped
    // its loads and given its page up in the web process.
    std::vector<std::shared_ptr<GWeakRef>> views;
    auto watch = [&](const std::shared_ptr<BrowserTab>& tab) {
        if (auto* controller = controllerOf(tab)) {
            auto view = std::shared_ptr<GWeakRef>(new GWeakRef, [](GWeakRef* ref) {
                g_weak_ref_clear(ref);
                delete ref;
            });
            g_weak_ref_init(view.get(), controller->webView().webView());
            views.push_back(view);
        }
    };
    auto tabs = m_store->allTabs();
    auto peek = m_store->peek.get();
    for (const auto& tab : tabs)
        watch(tab);
    if (peek)
        watch(peek);
    for (const auto& tab : tabs)
        tab->tearDown();
    if (peek)
        peek->tearDown();
    bool ended = runUntil([&] {
        return std::all_of(views.begin(), views.end(), [](const auto& view) {
            gpointer alive = g_weak_ref_get(view.get());
            if (alive)
                g_object_unref(alive);
            return alive == nullptr;
        });
    }, 20);
    EXPECT_TRUE(ended) << "a web view outlived its tab";
    // Then what their going queued before now.
    EXPECT_TRUE(runPast(0));
}

WebTest::~WebTest()
{
    closeAllTabs();
    m_store.reset();
    delete m_window;
    HistoryStore::shared().saver.cancel();
    SerialQueue::disk().drain();
}

std::shared_ptr<BrowserTab> WebTest::openTab(Kind kind)
{
    auto tab = BrowserTab::create({ .isGhost = kind == Kind::ghost, .isPrivate = kind == Kind::isPrivate });
    tab->internalPage.set(std::nullopt);
    tab->store = m_store->weakHandle();
    if (tab->isPrivate)
        m_store->privateTabs.modify([&](BrowserStore::Tabs& tabs) { tabs.push_back(tab); });
    else
        m_store->insertTab(nullptr, tab);
    tab->ensureController();
    show(tab);
    return tab;
}

void WebTest::show(const std::shared_ptr<BrowserTab>& tab)
{
    m_window->set_child(*WebViewHost::create(tab));
}

WebTabController* WebTest::controllerOf(const std::shared_ptr<BrowserTab>& tab)
{
    return dynamic_cast<WebTabController*>(tab->controller.get());
}

WebKitWebView* WebTest::viewOf(const std::shared_ptr<BrowserTab>& tab)
{
    auto* controller = controllerOf(tab);
    return controller ? controller->webView().webView() : nullptr;
}

std::string WebTest::addressOf(const std::shared_ptr<BrowserTab>& tab)
{
    WebKitWebView* view = viewOf(tab);
    const char* address = view ? webkit_web_view_get_uri(view) : nullptr;
    return address ? address : "";
}

bool WebTest::loadAndWait(const std::shared_ptr<BrowserTab>& tab, const std::string& address)
{
    auto url = Url::parse(address);
    if (!url)
        return false;
    // The load asked for is the first to start after the ask; the end of
    // one started before it (the new tab's first page, a load it cancels)
    // is not that page's.
    unsigned startedBefore = loadsCounted(viewOf(tab), startedLoadsKey);
    tab->load(*url);
    return waitForLoadEnded(tab, [startedBefore](WebKitWebView* view, const std::string&) { return loadsCounted(view, startOfLastEndKey) > startedBefore; });
}

bool WebTest::waitForPage(const std::shared_ptr<BrowserTab>& tab, const std::function<bool(const std::string&)>& accept)
{
    // An address to accept says itself which page is awaited; without one,
    // the page is the first whose load ends after what the last wait saw.
    unsigned endedBefore = loadsCounted(viewOf(tab), seenLoadsKey);
    return waitForLoadEnded(tab, [&](WebKitWebView* view, const std::string& address) {
        return accept ? accept(address) : loadsCounted(view, endedLoadsKey) > endedBefore;
    });
}

bool WebTest::waitForLoadEnded(const std::shared_ptr<BrowserTab>& tab, const std::function<bool(WebKitWebView*, const std::string&)>& ended)
{
    bool loaded = runUntil([&] {
        WebKitWebView* view = viewOf(tab);
        if (!view || webkit_web_view_is_loading(view))
            return false;
        std::string address = addressOf(tab);
        return !address.empty() && ended(view, address);
    }, pageTimeout);
    if (WebKitWebView* view = viewOf(tab); loaded && view)
        g_object_set_data(G_OBJECT(view), seenLoadsKey, GUINT_TO_POINTER(loadsCounted(view, endedLoadsKey)));
    return loaded;
}

namespace {

std::optional<std::string> runScript(WebKitWebView* view, const std::string& script, const char* world)
{
    if (!view)
        return std::nullopt;
    struct Result {
        bool done { false };
        std::optional<std::string> text;
    } result;
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, world, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            auto* result = static_cast<Result*>(data);
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
            if (value) {
                char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
                result->text = text ? text : "undefined";
                g_free(text);
                g_object_unref(value);
            }
            result->done = true;
        },
        &result);
    EXPECT_TRUE(runUntil([&] { return result.done; }, pageTimeout)) << "the script never answered";
    return result.text;
}

}

std::optional<std::string> WebTest::evaluate(const std::shared_ptr<BrowserTab>& tab, const std::string& script)
{
    return runScript(viewOf(tab), script, nullptr);
}

std::optional<std::string> WebTest::evaluateInProgramWorld(const std::shared_ptr<BrowserTab>& tab, const std::string& script)
{
    return runScript(viewOf(tab), script, "quilm");
}

bool WebTest::xdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    std::vector<char*> argv;
    for (auto& part : arguments)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    gint status = 0;
    // Run to completion, as an argument vector.
    bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status, &error);
    g_clear_error(&error);
    return ran && status == 0;
}

std::string WebTest::windowID() const
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(m_window->gobj()));
    if (!GDK_IS_X11_SURFACE(surface))
        return {};
    return std::to_string(gdk_x11_surface_get_xid(surface));
}

bool WebTest::clickElement(const std::shared_ptr<BrowserTab>& tab, const std::string& selector, const std::string& modifiers, int button)
{
    auto box = evaluate(tab, "(() => { const r = document.querySelector(" + nlohmann::json(selector).dump()
            + ").getBoundingClientRect(); return JSON.stringify([Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]); })()");
    if (!box)
        return false;
    auto point = nlohmann::json::parse(*box, nullptr, false);
    if (!point.is_array() || point.size() != 2)
        return false;
    // The view's place in the window.
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t placed;
    if (!gtk_widget_compute_point(GTK_WIDGET(viewOf(tab)), GTK_WIDGET(m_window->gobj()), &origin, &placed))
        return false;
    std::string window = windowID();
    if (window.empty())
        return false;
    std::string x = std::to_string(static_cast<int>(placed.x) + point[0].get<int>());
    std::string y = std::to_string(static_cast<int>(placed.y) + point[1].get<int>());
    std::vector<std::string> command;
    auto keys = [&](const char* action) {
        if (modifiers.empty())
            return;
        command.push_back(action);
        command.push_back(modifiers);
    };
    keys("keydown");
    command.insert(command.end(), { "mousemove", "--window", window, x, y, "click", std::to_string(button) });
    keys("keyup");
    return xdotool(std::move(command));
}

}
