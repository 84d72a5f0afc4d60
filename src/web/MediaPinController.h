// The Media Pin window: a small floating window that replays the video of a
// tab in a web view of its own, kept above the other windows and on every
// workspace. It loads the page's address again in the network session of the
// tab it came from (the profile's, the shared private one or the ghost
// tab's own), rearranges that copy of the page so that only its largest
// video shows, and continues where the tab's video was. Keys and the scroll
// wheel drive the video while this window has them. At most one window is
// open; opening another closes the first. Main thread only.
#pragma once

#include "platform/Url.h"
#include "web/GObjectPtr.h"
#include "web/MediaPinModel.h"

#include <gtkmm/window.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantrel {

class MediaPinController final : public MediaPinModel::Target, public std::enable_shared_from_this<MediaPinController> {
public:
    static constexpr int width = 480;
    static constexpr int height = 270;
    static constexpr int minimumWidth = 260;
    static constexpr int minimumHeight = 146;
    // The pin script runs after each finished load and at most this many
    // more times, every retryInterval, until it finds a video.
    static constexpr int maximumRetries = 20;
    static constexpr double retryInterval = 0.5;
    // A start time this short is the page's own start: it is not applied.
    static constexpr double smallestStartTime = 1.0;
    // How long a closed window's page has to answer its pause before its
    // web process is ended.
    static constexpr double closedPageBound = 10.0;

    struct Source {
        Url url;
        // The playback position the video continues from, in seconds.
        double startTime { 0 };
        // The network session of the tab the video came from.
        GObjectPtr<WebKitNetworkSession> session;
        // The tab is an ordinary one of the profile (extensions attach).
        bool ordinary { true };
    };

    // The window's content around its web view; installed by the views.
    // Without one the window shows the web view alone.
    using ViewFactory = std::function<Gtk::Widget*(const std::shared_ptr<MediaPinModel>& model, Gtk::Widget& webView)>;
    static inline ViewFactory viewFactory;

    // Closes the open window, if any, then opens one for `source`.
    static void show(Source source);
    // The open window's controller, or none.
    static std::shared_ptr<MediaPinController> current();

    ~MediaPinController() override;

    // None once the window is closed.
    Gtk::Window* window() const { return m_window; }
    WebKitWebView* webView() const { return m_webView.get(); }
    const std::shared_ptr<MediaPinModel>& model() const { return m_model; }
    double startTime() const { return m_startTime; }
    int tries() const { return m_tries; }

    // The pin script with the start time written in.
    static std::string pinScript(double startTime);

    // MediaPinModel::Target
    void evaluate(const std::string& script, std::function<void(std::optional<std::string> json)> completion) override;
    void snapshot(std::function<void(bool copied)> completion) override;
    void close() override;

private:
    explicit MediaPinController(Source source);

    void build(const Source& source);
    void present();
    void pinVideo();
    void pinAnswered(std::optional<std::string> json);
    bool keyPressed(guint keyval);
    bool scrolled(double deltaY);
    void tearDown();

    std::shared_ptr<MediaPinModel> m_model;
    GObjectPtr<WebKitWebView> m_webView;
    Gtk::Window* m_window { nullptr };
    double m_startTime { 0 };
    int m_tries { 0 };
    bool m_closed { false };
    guint m_fadeTick { 0 };
    std::vector<sigc::connection> m_connections;
};

}
