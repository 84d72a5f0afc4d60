#include "web/MediaPinController.h"
#include "web/WebProcessSandbox.h"

#include "platform/MainQueue.h"
#include "web/FloatingWindow.h"
#include "web/ScriptText.h"
#include "web/WebConfigFactory.h"
#include "web/WebViewHost.h"

#include <gtkmm/aspectframe.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/windowhandle.h>

namespace vantrel {

namespace {

std::shared_ptr<MediaPinController>& openController()
{
    static std::shared_ptr<MediaPinController> controller;
    return controller;
}

constexpr const char* pauseEverythingScript = "document.querySelectorAll('video,audio').forEach(m => { try { m.pause() } catch(e) {} }); true";
constexpr double fadeInDuration = 0.35;
// The window's place: 20 points from the right edge of the work area and 24
// above its bottom.
constexpr int rightMargin = 20;
constexpr int bottomMargin = 24;

struct Evaluation {
    std::function<void(std::optional<std::string>)> completion;
};

void evaluationFinished(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Evaluation> pending(static_cast<Evaluation*>(data));
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    std::optional<std::string> json;
    if (value) {
        if (!jsc_value_is_undefined(value)) {
            if (char* text = jsc_value_to_json(value, 0)) {
                json = text;
                g_free(text);
            }
        }
        g_object_unref(value);
    }
    if (pending->completion)
        pending->completion(std::move(json));
}

struct Snapshot {
    std::function<void(bool)> completion;
};

void snapshotFinished(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Snapshot> pending(static_cast<Snapshot*>(data));
    GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    bool copied = false;
    if (texture) {
        // The clipboard offers the picture as PNG (and the other image types
        // GDK knows) to whoever pastes it.
        if (GdkDisplay* display = gdk_display_get_default()) {
            gdk_clipboard_set_texture(gdk_display_get_clipboard(display), texture);
            copied = true;
        }
        g_object_unref(texture);
    }
    if (pending->completion)
        pending->completion(copied);
}

}

std::shared_ptr<MediaPinController> MediaPinController::current()
{
    return openController();
}

void MediaPinController::show(Source source)
{
    if (auto previous = openController())
        previous->close();
    auto controller = std::shared_ptr<MediaPinController>(new MediaPinController(std::move(source)));
    openController() = controller;
    controller->present();
}

MediaPinController::MediaPinController(Source source)
    : m_model(MediaPinModel::create())
    , m_startTime(source.startTime)
{
    build(source);
}

MediaPinController::~MediaPinController()
{
    tearDown();
}

std::string MediaPinController::pinScript(double startTime)
{
    std::string start = scriptNumber(startTime);
    return "(() => {"
           " const v = [...document.querySelectorAll('video')].sort((a, b) => (b.offsetWidth * b.offsetHeight) - (a.offsetWidth * a.offsetHeight))[0];"
           " if (!v) return false;"
           " if (!window.__quilmPinned) {"
           "  window.__quilmPinned = true;"
           "  document.body.appendChild(v);"
           "  const s = document.createElement('style');"
           "  s.textContent = 'html,body{overflow:hidden!important;background:#000!important}'"
           " + 'body > *:not(video){visibility:hidden!important}'"
           " + 'video{position:fixed!important;inset:0!important;width:100vw!important;height:100vh!important;object-fit:contain!important;'"
           " + 'z-index:2147483647!important;background:#000!important;visibility:visible!important;max-width:none!important;max-height:none!important;transform:none!important}';"
           "  document.documentElement.appendChild(s);"
           "  if ("
        + start + " > 1) { try { v.currentTime = " + start
        + "; } catch (e) {} }"
          " }"
          " v.play().catch(() => {});"
          " window.__quilmVideo = v;"
          " return true;"
          "})()";
}

void MediaPinController::build(const Source& source)
{
    WebViewConfiguration configuration;
    configuration.networkSession = source.session;
    configuration.settings = makeWebViewSettings();
    // The video starts by itself: the user asked for it in the tab.
    webkit_settings_set_media_playback_requires_user_gesture(configuration.settings.get(), FALSE);
    configuration.userContentManager = makeUserContentManager();
    if (source.ordinary)
        attachExtensionController(configuration);
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    WebProcessSandbox::prepare();
    auto* made = static_cast<WebKitWebView*>(g_object_new(WEBKIT_TYPE_WEB_VIEW,
        "network-session", configuration.networkSession.get(),
        "settings", configuration.settings.get(),
        "user-content-manager", configuration.userContentManager.get(),
        "website-policies", policies,
        nullptr));
    g_object_unref(policies);
    m_webView = GObjectPtr<WebKitWebView>::adopt(made);
    GtkWidget* viewWidget = rawWebViewHost(m_webView.get());
    gtk_widget_set_size_request(viewWidget, minimumWidth, minimumHeight);
    gtk_widget_set_hexpand(viewWidget, TRUE);
    gtk_widget_set_vexpand(viewWidget, TRUE);

    m_window = new Gtk::Window();
    m_window->set_title("Media Pin");
    m_window->add_css_class("vn-media-pin-window");
    m_window->set_default_size(width, height);
    m_window->set_resizable(true);
    // A hidden title bar: the window draws its own edges (and so can be
    // resized by them) but shows no title, like a panel whose title bar is
    // transparent over its content.
    auto* titlebar = Gtk::make_managed<Gtk::Box>();
    titlebar->set_visible(false);
    m_window->set_titlebar(*titlebar);
    static auto black = [] {
        auto provider = Gtk::CssProvider::create();
        provider->load_from_data("window.vn-media-pin-window { background: black; }");
        return provider;
    }();
    m_window->get_style_context()->add_provider(black, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    Gtk::Widget& webWidget = *Glib::wrap(viewWidget);
    Gtk::Widget* content = viewFactory ? viewFactory(m_model, webWidget) : nullptr;
    if (!content) {
        // The video keeps its 16:9 shape by letterboxing: GTK 4 windows have
        // no aspect lock.
        auto* frame = Gtk::make_managed<Gtk::AspectFrame>(0.5f, 0.5f, 16.0f / 9.0f, false);
        frame->set_child(webWidget);
        content = frame;
    }
    // Dragging the background (the letterbox bars, the edges) moves the
    // window; the page keeps its own clicks.
    auto* handle = Gtk::make_managed<Gtk::WindowHandle>();
    handle->set_child(*content);
    m_window->set_child(*handle);

    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect([this](guint keyval, guint, Gdk::ModifierType) { return keyPressed(keyval); }, false);
    m_window->add_controller(keys);
    auto wheel = Gtk::EventControllerScroll::create();
    wheel->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES | Gtk::EventControllerScroll::Flags::DISCRETE);
    wheel->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    wheel->signal_scroll().connect([this](double, double deltaY) { return scrolled(deltaY); }, false);
    m_window->add_controller(wheel);

    // A floating video is neither maximised (a double-click on its
    // background would) nor minimised.
    m_connections.push_back(m_window->property_maximized().signal_changed().connect([this] {
        if (m_window && m_window->is_maximized())
            m_window->unmaximize();
    }));
    m_connections.push_back(m_window->signal_close_request().connect([this] {
        close();
        return true;
    }, false));

    // The pin script runs after every finished load of the window's page.
    g_signal_connect(m_webView.get(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED)
            static_cast<MediaPinController*>(data)->pinVideo();
    }), this);

    WebKitURIRequest* request = webkit_uri_request_new(source.url.absoluteString().c_str());
    webkit_web_view_load_request(m_webView.get(), request);
    g_object_unref(request);
}

void MediaPinController::present()
{
    m_model->controller = weak_from_this();
    m_window->set_opacity(0);
    FloatingWindow::keepAboveOnEveryWorkspace(*m_window);
    m_connections.push_back(m_window->signal_map().connect([this] {
        FloatingWindow::placeAtBottomRight(*m_window, width, height, rightMargin, bottomMargin);
    }));
    m_window->present();
    gint64 start = g_get_monotonic_time();
    std::weak_ptr<MediaPinController> weak = weak_from_this();
    m_fadeTick = m_window->add_tick_callback([weak, start](const Glib::RefPtr<Gdk::FrameClock>&) {
        auto self = weak.lock();
        if (!self || !self->m_window)
            return false;
        double elapsed = (g_get_monotonic_time() - start) / 1e6;
        double progress = std::min(1.0, elapsed / fadeInDuration);
        self->m_window->set_opacity(progress);
        if (progress >= 1.0) {
            self->m_fadeTick = 0;
            return false;
        }
        return true;
    });
}

void MediaPinController::pinVideo()
{
    if (m_closed)
        return;
    std::weak_ptr<MediaPinController> weak = weak_from_this();
    evaluate(pinScript(m_startTime), [weak](std::optional<std::string> json) {
        if (auto self = weak.lock())
            self->pinAnswered(std::move(json));
    });
}

void MediaPinController::pinAnswered(std::optional<std::string> json)
{
    if (json == "true") {
        m_model->ready.set(true);
        return;
    }
    if (m_tries < maximumRetries) {
        ++m_tries;
        // The retry keeps the controller for its half second.
        MainQueue::postAfter(retryInterval, [self = shared_from_this()] {
            if (!self->m_closed)
                self->pinVideo();
        });
        return;
    }
    m_model->ready.set(true);
}

bool MediaPinController::keyPressed(guint keyval)
{
    switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_c:
        m_model->snapshot();
        return true;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
        m_model->togglePlay();
        return true;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        m_model->seek(-10);
        return true;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        m_model->seek(10);
        return true;
    default:
        return false;
    }
}

bool MediaPinController::scrolled(double deltaY)
{
    // Each step of the wheel is one speed step: up is faster. A step
    // without vertical movement counts as down.
    m_model->stepSpeed(deltaY < 0 ? 0.25 : -0.25);
    return true;
}

void MediaPinController::evaluate(const std::string& script, std::function<void(std::optional<std::string>)> completion)
{
    if (!m_webView)
        return;
    webkit_web_view_evaluate_javascript(m_webView.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        evaluationFinished, new Evaluation { std::move(completion) });
}

void MediaPinController::snapshot(std::function<void(bool)> completion)
{
    if (!m_webView || m_closed)
        return;
    webkit_web_view_get_snapshot(m_webView.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, snapshotFinished,
        new Snapshot { std::move(completion) });
}

void MediaPinController::close()
{
    tearDown();
}

void MediaPinController::tearDown()
{
    if (m_closed)
        return;
    m_closed = true;
    for (auto& connection : m_connections)
        connection.disconnect();
    m_connections.clear();
    if (m_webView) {
        g_signal_handlers_disconnect_by_data(m_webView.get(), this);
        // A web process can lock up for good while a video pauses (WebKit's
        // main thread waits on the video sink, whose thread waits on the
        // main thread). Its pending pause would then keep the view, and the
        // process would hold every later website-data removal of the
        // session: a closed window's page that does not answer in time has
        // its process ended.
        auto answered = std::make_shared<bool>(false);
        evaluate(pauseEverythingScript, [answered](std::optional<std::string>) { *answered = true; });
        auto view = std::shared_ptr<GWeakRef>(new GWeakRef, [](GWeakRef* ref) {
            g_weak_ref_clear(ref);
            delete ref;
        });
        g_weak_ref_init(view.get(), m_webView.get());
        MainQueue::postAfter(closedPageBound, [answered, view] {
            if (*answered)
                return;
            if (gpointer alive = g_weak_ref_get(view.get())) {
                g_warning("A closed Media Pin window's page did not answer its pause: its web process is ended.");
                webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(alive));
                g_object_unref(alive);
            }
        });
        webkit_web_view_stop_loading(m_webView.get());
    }
    if (m_window) {
        auto* window = m_window;
        m_window = nullptr;
        if (m_fadeTick)
            window->remove_tick_callback(m_fadeTick);
        m_fadeTick = 0;
        window->set_visible(false);
        // Not from inside one of the window's own signals.
        Glib::signal_idle().connect_once([window] { delete window; });
    }
    auto& open = openController();
    if (open.get() == this) {
        // The last reference may be this one: the controller goes when the
        // caller's frame no longer needs it.
        auto self = std::move(open);
        MainQueue::post([self] { });
    }
}

}
