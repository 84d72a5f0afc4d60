// Media Pin on real web views: a WebM clip served on 127.0.0.1 plays in a
// tab, is lifted into the floating window in the tab's own network session,
// continues where the tab was, and answers keys and the wheel of that window
// only. The model's rules (speeds, hints, scripts) are checked on their own.
#include "MediaFixture.h"
#include "TestWaits.h"
#include "WebTestSupport.h"

#include "browser/BrowserTab.h"
#include "web/MediaPinController.h"
#include "web/MediaPinModel.h"
#include "web/ProfileWebsiteData.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <clocale>
#include <cstdlib>

namespace vantrel::test {
namespace {

// What the commands send, for the model's own rules.
class RecordingTarget final : public MediaPinModel::Target {
public:
    // Completes before it returns, so a test can check the model's reaction right after the
    // command. The completion may be empty, for commands that want no answer.
    void evaluate(const std::string& script, std::function<void(std::optional<std::string>)> completion) override
    {
        ++*calls;
        scripts.push_back(script);
        if (completion)
            completion(answer);
    }
    void snapshot(std::function<void(bool)> completion) override
    {
        ++*calls;
        ++snapshots;
        completion(snapshotWorks);
    }
    void close() override
    {
        ++*calls;
        ++closes;
    }

    std::vector<std::string> scripts;
    std::optional<std::string> answer;
    bool snapshotWorks { true };
    int snapshots { 0 };
    int closes { 0 };
    // Every call, counted where the target's death does not reach.
    std::shared_ptr<int> calls { std::make_shared<int>(0) };
};

// A model wired to a recording target. The target is held here because the model's link does not
// keep it alive; resetting `target` is how a test plays the closing of the window.
struct ModelWithTarget {
    std::shared_ptr<MediaPinModel> model { MediaPinModel::create() };
    std::shared_ptr<RecordingTarget> target { std::make_shared<RecordingTarget>() };
    ModelWithTarget() { model->controller = target; }
};

TEST(MediaPinModelTest, speedStepsLandOnTheListAndTiesGoToTheSlowerSpeed)
{
    struct Case {
        double from;
        double delta;
        double to;
        const char* written;
    };
    const Case cases[] = {
        { 1.0, 0.25, 1.25, "1.25" }, { 1.25, 0.25, 1.5, "1.5" }, { 1.5, 0.25, 1.75, "1.75" }, { 1.75, 0.25, 2.0, "2" },
        // 2.25 is as near 2.0 as 2.5: the slower wins, up stays at 2.0.
        { 2.0, 0.25, 2.0, "2" },
        { 3.0, -0.25, 2.5, "2.5" }, { 2.5, -0.25, 2.0, "2" }, { 0.75, -0.25, 0.5, "0.5" }, { 0.5, -0.25, 0.5, "0.5" }, { 3.0, 0.25, 3.0, "3" },
        // A step of the wheel without vertical movement counts as down.
        { 1.0, -0.25, 0.75, "0.75" },
    };
    // Each case gets a fresh model, so the steps do not add up and the script list holds that one
    // step's output. For 3.0 and -0.25 the sum 2.75 lies halfway between 2.5 and 3.0, and the
    // slower 2.5 is taken.
    for (const auto& step : cases) {
        ModelWithTarget pin;
        pin.model->speed.set(step.from);
        pin.model->stepSpeed(step.delta);
        EXPECT_EQ(pin.model->speed.get(), step.to) << step.from << " + " << step.delta;
        ASSERT_EQ(pin.target->scripts.size(), 1u);
        EXPECT_EQ(pin.target->scripts[0], std::string("window.__quilmVideo && (window.__quilmVideo.playbackRate = ") + step.written + ")");
    }
    // 1.125 is halfway between 1.0 and 1.25, and 2.75 halfway between 2.5 and 3.0. Values outside
    // the list go to its ends, 0.5 and 3.0.
    EXPECT_EQ(MediaPinModel::nearestSpeed(1.125), 1.0);
    EXPECT_EQ(MediaPinModel::nearestSpeed(2.75), 2.5);
    EXPECT_EQ(MediaPinModel::nearestSpeed(-4), 0.5);
    EXPECT_EQ(MediaPinModel::nearestSpeed(99), 3.0);
}

TEST(MediaPinModelTest, speedsAreWrittenInFrenchOnScreenAndWithAPointInScripts)
{
    EXPECT_EQ(MediaPinModel::speedText(0.75), "0,75×");
    EXPECT_EQ(MediaPinModel::speedText(1.0), "1×");
    EXPECT_EQ(MediaPinModel::speedText(1.5), "1,5×");
    EXPECT_EQ(MediaPinModel::speedText(2.0), "2×");

    ModelWithTarget pin;
    pin.model->selectSpeed(1.5);
    pin.model->seek(-10);
    EXPECT_EQ(pin.target->scripts[0], "window.__quilmVideo && (window.__quilmVideo.playbackRate = 1.5)");
    EXPECT_EQ(pin.target->scripts[1], "window.__quilmVideo && (window.__quilmVideo.currentTime += -10)");
    // The hint on screen uses the typographic minus U+2212, while the script above needs the ASCII
    // hyphen, which is the one JavaScript reads as a minus sign.
    EXPECT_EQ(pin.model->hint.get(), "\u221210 s");
    EXPECT_EQ(MediaPinController::pinScript(95.5).find("95,5"), std::string::npos);
    // The script carries its own guard: the start is compared with 1 inside the page, and the seek
    // happens only above it.
    EXPECT_NE(MediaPinController::pinScript(95.5).find("if (95.5 > 1) { try { v.currentTime = 95.5; }"), std::string::npos);
}

// Under a locale whose decimal separator is a comma (built for the test with
// localedef), the numbers put into scripts keep their point.
TEST(MediaPinModelTest, aFrenchNumericLocaleDoesNotReachTheScripts)
{
    TemporaryFolder locales;
    // The first null is the slot for the output path, filled in below once the folder is known;
    // the second one ends the list for g_spawn_sync.
    const char* argv[] = { "localedef", "-i", "fr_FR", "-f", "UTF-8", nullptr, nullptr };
    std::string target = locales.file("fr_FR.UTF-8");
    argv[5] = target.c_str();
    gint status = 0;
    if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status, nullptr) || status != 0)
        GTEST_SKIP() << "no localedef to build a French locale";
    const char* previousPath = std::getenv("LOCPATH");
    // Both the environment value and the locale name are copied into strings, because later setenv
    // and setlocale calls may overwrite or free the memory behind the returned pointers.
    std::string saved = previousPath ? previousPath : "";
    std::string previousNumeric = std::setlocale(LC_NUMERIC, nullptr);
    g_setenv("LOCPATH", locales.path().c_str(), TRUE);
    if (!std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        g_unsetenv("LOCPATH");
        GTEST_SKIP() << "the French locale did not load";
    }
    char printed[16];
    // Proves that the locale is in force. Without this the test would pass on a machine where the
    // change of locale had no effect at all.
    std::snprintf(printed, sizeof printed, "%g", 1.25);
    EXPECT_STREQ(printed, "1,25") << "the locale really writes a comma";

    ModelWithTarget pin;
    pin.model->stepSpeed(0.25);
    std::string pinned = MediaPinController::pinScript(20.5);

    // Locale and environment belong to the whole process, so they are put back before the script
    // checks. The scripts were already built as strings under the French locale, and restoring it
    // does not alter them.
    std::setlocale(LC_NUMERIC, previousNumeric.c_str());
    if (previousPath)
        g_setenv("LOCPATH", saved.c_str(), TRUE);
    else
        g_unsetenv("LOCPATH");

    EXPECT_EQ(pin.target->scripts.at(0), "window.__quilmVideo && (window.__quilmVideo.playbackRate = 1.25)");
    EXPECT_NE(pinned.find("v.currentTime = 20.5;"), std::string::npos);
}

TEST(MediaPinModelTest, aHintClearsItselfOnceAndALaterTextStaysItsFullTime)
{
    ensureWebLayer();
    // Two different hints: the second replaces the first at once and is not
    // cleared by the first one's timer.
    {
        // The first hint is set at 0 s and the second at about 0.6 s. The check after runPast
        // comes at 1.3 s or later, when a timer that cleared whatever text it found would have
        // emptied the hint.
        ModelWithTarget pin;
        pin.model->seek(10);
        EXPECT_EQ(pin.model->hint.get(), "+10 s");
        runFor(0.6);
        pin.model->stepSpeed(0.25);
        EXPECT_EQ(pin.model->hint.get(), "1,25×");
        // 1.3 s after the first: its timer has fired, however busy the machine.
        ASSERT_TRUE(runPast(0.7));
        EXPECT_EQ(pin.model->hint.get(), "1,25×");
        // The second hint still goes away by itself, through its own timer.
        EXPECT_TRUE(runUntil([&] { return !pin.model->hint.get(); }, 2));
    }
    // The same text twice: the first timer finds it and clears it.
    {
        ModelWithTarget pin;
        pin.model->seek(10);
        runFor(0.6);
        if (!pin.model->hint.get())
            GTEST_SKIP() << "the machine was too slow to press again within the hint's time";
        pin.model->seek(10);
        EXPECT_EQ(pin.model->hint.get(), "+10 s");
        // Measured from the second press. The first timer has then already run for about 0.6 s, so
        // it ends well before a full hintDuration counted from here; the margin of 0.1 s tells the
        // two timers apart.
        auto start = g_get_monotonic_time();
        ASSERT_TRUE(runUntil([&] { return !pin.model->hint.get(); }, 2));
        double waited = (g_get_monotonic_time() - start) / 1e6;
        // The second press's timer would take the whole hint's time.
        EXPECT_LT(waited, MediaPinModel::hintDuration - 0.1) << "cleared by the first press's timer";
    }
}

TEST(MediaPinModelTest, playPauseFollowsThePageAndCommandsStopWithTheWindow)
{
    ensureWebLayer();
    ModelWithTarget pin;
    EXPECT_TRUE(pin.model->playing.get());
    // The target's answer stands for what the page reports after the toggle. Only the JSON boolean
    // false means paused: no answer, or the quoted string "false", leaves the model in the playing
    // state.
    for (auto [answer, playing] : { std::pair<std::optional<std::string>, bool> { "false", false }, { "true", true }, { "false", false },
             { std::nullopt, true }, { "\"false\"", true } }) {
        pin.target->answer = answer;
        pin.model->togglePlay();
        EXPECT_EQ(pin.model->playing.get(), playing) << answer.value_or("(none)");
    }

    // Choosing the current speed from the menu sets the rate and the hint
    // again.
    pin.model->speed.set(1.5);
    // Empties the scripts left by the toggles above, so that the count below is that of
    // selectSpeed() alone.
    pin.target->scripts.clear();
    pin.model->selectSpeed(1.5);
    EXPECT_EQ(pin.model->speed.get(), 1.5);
    EXPECT_EQ(pin.target->scripts.size(), 1u);
    EXPECT_EQ(pin.model->hint.get(), "1,5×");

    // A snapshot flashes for 0.15 s and says so; a failed one does nothing.
    pin.model->snapshot();
    // The recording target completes the snapshot at once, so the flash is already on here without
    // turning the main loop.
    EXPECT_TRUE(pin.model->flash.get());
    EXPECT_EQ(pin.model->hint.get(), "Image copiée");
    EXPECT_TRUE(runUntil([&] { return !pin.model->flash.get(); }, 1));
    pin.target->snapshotWorks = false;
    // Removes the hint of the successful snapshot; otherwise the last check could not tell an old
    // text from one set by the failure.
    pin.model->hint.set(std::nullopt);
    pin.model->snapshot();
    EXPECT_FALSE(pin.model->flash.get());
    EXPECT_FALSE(pin.model->hint.get());

    // Once the window's controller is gone, no script runs.
    std::shared_ptr<int> calls = pin.target->calls;
    int callsBefore = *calls;
    // Watches the target without owning it. A strong copy here would keep it alive and make the
    // checks below meaningless.
    std::weak_ptr<RecordingTarget> gone = pin.target;
    pin.target.reset();
    ASSERT_TRUE(gone.expired()) << "the model does not keep the window's controller alive";
    // The speed goes from 1.5 to 1.75 in the model although nobody receives the script. The shared
    // counter outlives the target, so it can show that none of the five commands reached it.
    pin.model->stepSpeed(0.25);
    pin.model->seek(10);
    pin.model->togglePlay();
    pin.model->snapshot();
    pin.model->close();
    EXPECT_EQ(pin.model->speed.get(), 1.75) << "the stale model still changes";
    EXPECT_EQ(*calls, callsBefore);
}

// Serves the clip, a page playing it, a page that sets a cookie and a page without video. The
// pinned window is reached through the static MediaPinController::current(), so it is shared by
// the whole process, and the destructor closes a pin that is still open before the next test
// starts.
class MediaPinTest : public WebTest {
protected:
    MediaPinTest()
    {
        // Without a clip the route is left out; the tests that need the video check webmClip()
        // themselves and skip.
        if (webmClip())
            server.handle("/clip.webm", rangedFile(*webmClip(), "video/webm"));
        server.page("/video", videoPage("/clip.webm"));
        server.handle("/login", [](const TestServer::Request&) {
            TestServer::Response response;
            response.body = "<title>Connexion</title><p>Bienvenue</p>";
            response.headers.push_back({ "Set-Cookie", "profil=oui; Path=/; Max-Age=3600" });
            return response;
        });
        server.page("/texte", "<title>Texte</title><p>Pas de vidéo ici.</p>");
    }
    // Runs while `server` still exists, since members are destroyed after this body. The short
    // turn of the main loop lets work started by the closing proceed before the server goes away.
    ~MediaPinTest() override
    {
        if (auto open = MediaPinController::current())
            open->close();
        runFor(0.2);
    }

    // A tab showing the video page with its video playing from `position`.
    std::shared_ptr<BrowserTab> playingTab(Kind kind, double position)
    {
        auto tab = openTab(kind);
        EXPECT_TRUE(loadAndWait(tab, server.url("/video")));
        // The position is cut to whole seconds, so 20.0 is written as 20. The script ends in
        // `true` so that a plain value comes back and not the promise returned by play(). The clip
        // lasts 30 s, so a position must leave room for what the test plays afterwards.
        evaluate(tab, "(() => { const v = document.getElementById('v'); v.currentTime = " + std::to_string(static_cast<int>(position)) + "; v.play(); return true; })()");
        EXPECT_TRUE(runUntil([&] { return videoTime(viewOf(tab)) >= position && !videoPaused(viewOf(tab)); }, pageTimeout))
            << "the clip plays in the tab";
        return tab;
    }

    // Answers -1 when the element is missing, the script gives no answer within 5 s or the JSON is
    // not a number. Parsing is told not to throw, and -1 lies below any real position, so the
    // waiting conditions simply stay false.
    static double videoTime(WebKitWebView* view, const std::string& element = "document.getElementById('v')")
    {
        auto json = evaluateJSON(view, "(() => { const v = " + element + "; return v ? v.currentTime : -1; })()", 5);
        auto value = json ? nlohmann::json::parse(*json, nullptr, false) : nlohmann::json();
        return value.is_number() ? value.get<double>() : -1;
    }
    // A missing element counts as paused. No answer within 5 s differs from "true" and so reads as
    // not paused, which is why playingTab() looks at the time as well.
    static bool videoPaused(WebKitWebView* view, const std::string& element = "document.getElementById('v')")
    {
        return evaluateJSON(view, "(() => { const v = " + element + "; return v ? v.paused : true; })()", 5) == "true";
    }

    // Asks for the current pin at each turn, since the window may appear or be replaced during the
    // wait. After a timeout the result may be null or a pin that is not ready, so callers check it
    // before use.
    std::shared_ptr<MediaPinController> waitForPin()
    {
        std::shared_ptr<MediaPinController> pin;
        EXPECT_TRUE(runUntil([&] {
            pin = MediaPinController::current();
            return pin && pin->model()->ready.get();
        }, pageTimeout)) << "the pinned video never got ready";
        return pin;
    }

    // The window's X11 id in decimal, as xdotool takes it. Empty when there is no X11 surface,
    // which includes a window that has not been realized yet.
    static std::string xid(Gtk::Window& window)
    {
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
        return GDK_IS_X11_SURFACE(surface) ? std::to_string(gdk_x11_surface_get_xid(surface)) : std::string();
    }

    TestServer server;
};

TEST_F(MediaPinTest, theWindowContinuesTheTabsVideoNearItsPositionAndTheTabPauses)
{
    if (!webmClip())
        GTEST_SKIP() << "GStreamer could not make the clip";
    auto tab = playingTab(Kind::ordinary, 20);
    controllerOf(tab)->pinMedia();
    auto pin = waitForPin();
    ASSERT_TRUE(pin);
    // Zero tries: the video was found by the first attempt, with no retry.
    EXPECT_EQ(pin->tries(), 0);
    EXPECT_GE(pin->startTime(), 20);
    // The window starts where the tab's video stood when it was pinned,
    // which is where the tab paused it: on a busy machine the tab may have
    // played some way past 20 s by then.
    EXPECT_TRUE(runUntil([&] { return videoPaused(viewOf(tab)); }, 5)) << "the tab's video pauses";
    double pausedAt = videoTime(viewOf(tab));
    // Together the two checks bracket the start. With the tab paused at 21.6 s, a start of 21.4 s
    // passes, while 19 s or 22 s fails.
    EXPECT_LE(pin->startTime(), pausedAt);
    EXPECT_GT(pin->startTime(), pausedAt - 2);
    // The first time read past the start is the one checked: a later read
    // on a busy machine may come seconds on.
    double resumed = -1;
    // `window.__quilmVideo` is where the pin's script keeps the video it chose, so it is read here
    // in place of the element's id. Going 0.3 s past the start shows that the video is playing and
    // not merely placed there.
    ASSERT_TRUE(runUntil([&] { return (resumed = videoTime(pin->webView(), "window.__quilmVideo")) > pin->startTime() + 0.3; }, pageTimeout));
    EXPECT_LT(resumed, pin->startTime() + 6) << "near 20 s, not from the start";
    EXPECT_FALSE(videoPaused(pin->webView(), "window.__quilmVideo"));

    // The window's copy of the page shows the video alone, filling it.
    EXPECT_EQ(evaluateJSON(pin->webView(), "getComputedStyle(window.__quilmVideo).position"), "\"fixed\"");
    EXPECT_EQ(evaluateJSON(pin->webView(), "getComputedStyle(document.querySelector('h1')).visibility"), "\"hidden\"");
    ASSERT_TRUE(pin->window());
    EXPECT_EQ(pin->window()->get_title(), "Media Pin");
    int width = 0, height = 0;
    pin->window()->get_default_size(width, height);
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 270);
}

TEST_F(MediaPinTest, aStartOfOneSecondOrLessIsNotApplied)
{
    if (!webmClip())
        GTEST_SKIP() << "GStreamer could not make the clip";
    struct Case {
        double start;
        double atLeast;
        double below;
    };
    // For the two short starts the upper bound lies below the start itself: had 0.8 been applied,
    // the time would read at least 0.8 and fail the limit of 0.7. At 6.0 the lower bound shows
    // that the seek did happen.
    for (auto item : { Case { 0.8, 0, 0.7 }, Case { 1.0, 0, 0.9 }, Case { 6.0, 6.0, 9.0 } }) {
        SCOPED_TRACE(item.start);
        auto session = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        // Calls show() directly, without a tab, so the start time is exactly the case's value and
        // not wherever a playing video had got to.
        MediaPinController::show({ .url = *Url::parse(server.url("/video")), .startTime = item.start, .session = session, .ordinary = false });
        auto pin = waitForPin();
        ASSERT_TRUE(pin);
        // Read as soon as the pinned video has its first frame.
        ASSERT_TRUE(runUntil([&] {
            // A readyState of 2 or more means that a frame for the current position is available.
            return evaluateJSON(pin->webView(), "window.__quilmVideo ? window.__quilmVideo.readyState >= 2 : false", 5) == "true";
        }, pageTimeout));
        double time = videoTime(pin->webView(), "window.__quilmVideo");
        EXPECT_GE(time, item.atLeast);
        EXPECT_LT(time, item.below);
        pin->close();
    }
}

TEST_F(MediaPinTest, aSecondPinClosesTheFirstWhoseMediaPause)
{
    if (!webmClip())
        GTEST_SKIP() << "GStreamer could not make the clip";
    auto tab = playingTab(Kind::ordinary, 3);
    controllerOf(tab)->pinMedia();
    auto first = waitForPin();
    ASSERT_TRUE(first);
    // Moves the first window off the normal speed, so that the 1.0 found in the second one proves
    // a fresh model.
    first->model()->stepSpeed(0.25);
    EXPECT_EQ(first->model()->speed.get(), 1.25);
    // Keeps the web view alive after its window closes; its video's paused state is read
    // afterwards.
    GObjectPtr<WebKitWebView> firstView = GObjectPtr<WebKitWebView>::retain(first->webView());

    // The first pin paused the tab's video, so it is started again before the second pin.
    evaluate(tab, "document.getElementById('v').play()");
    controllerOf(tab)->pinMedia();
    // `first` is still held here, so its address cannot be reused and a different pointer really
    // is a different pin.
    ASSERT_TRUE(runUntil([&] { return MediaPinController::current() && MediaPinController::current() != first; }, pageTimeout));
    EXPECT_FALSE(first->window()) << "the first window closed";
    EXPECT_TRUE(runUntil([&] { return videoPaused(firstView.get(), "window.__quilmVideo"); }, 5));
    auto second = waitForPin();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->model()->speed.get(), 1.0) << "nothing survives the first window";
    // A command of the closed window's model runs no script any more.
    first->model()->stepSpeed(0.25);
    EXPECT_NE(MediaPinController::current(), first);
}

TEST_F(MediaPinTest, aClosedWindowWhosePageNoLongerAnswersHasItsWebProcessEnded)
{
    if (!webmClip())
        GTEST_SKIP() << "GStreamer could not make the clip";
    auto tab = playingTab(Kind::ordinary, 2);
    controllerOf(tab)->pinMedia();
    auto pin = waitForPin();
    ASSERT_TRUE(pin);
    // The view must outlive the window, because the signal awaited below comes after the pin has
    // closed.
    GObjectPtr<WebKitWebView> view = GObjectPtr<WebKitWebView>::retain(pin->webView());
    // Shared with the handler, which may outlive a test that failed early.
    auto ended = std::make_shared<std::optional<WebKitWebProcessTerminationReason>>();
    auto* held = new std::shared_ptr<std::optional<WebKitWebProcessTerminationReason>>(ended);
    // The closure owns the heap copy: its destroy notify deletes it when the handler is
    // disconnected or the view is finalized, whichever comes first.
    gulong handler = g_signal_connect_data(view.get(), "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
            **static_cast<std::shared_ptr<std::optional<WebKitWebProcessTerminationReason>>*>(data) = reason;
        }),
        held, [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<std::optional<WebKitWebProcessTerminationReason>>*>(data); },
        GConnectFlags(0));

    // The page's main thread is held, as when a video's pause locks up.
    webkit_web_view_evaluate_javascript(view.get(), "for (;;) {}", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Closed after the endless loop was sent, so whatever the closing asks of the page meets a
    // main thread that cannot answer.
    pin->close();
    // The bound is the controller's own limit for a page that does not answer; the extra 20 s are
    // slack for a slow machine.
    EXPECT_TRUE(runUntil([&] { return ended->has_value(); }, MediaPinController::closedPageBound + 20))
        << "the closed window's web process is ended";
    if (ended->has_value()) {
        // This reason tells a deliberate end through WebKit's API from a crash or a memory limit,
        // which would also raise the signal.
        EXPECT_EQ(**ended, WEBKIT_WEB_PROCESS_TERMINATED_BY_API);
    }
    g_signal_handler_disconnect(view.get(), handler);
}

TEST_F(MediaPinTest, theWindowReplaysThePageInTheTabsOwnSession)
{
    if (!webmClip())
        GTEST_SKIP() << "GStreamer could not make the clip";
    // The cookie leaves the profile with the test: other tests share it.
    struct ForgetCookies {
        // Placed in a destructor so that it also runs when an ASSERT leaves the test early.
        ~ForgetCookies()
        {
            bool done = false;
            WebKitWebsiteDataManager* data = webkit_network_session_get_website_data_manager(profileNetworkSession());
            // A timespan of 0 clears cookies of any age.
            webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_COOKIES, 0, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer done) {
                    webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
                    *static_cast<bool*>(done) = true;
                },
                &done);
            EXPECT_TRUE(runUntil([&] { return done; }, 10)) << "the cookies were never cleared";
        }
    } forgetCookies;
    // The profile has a cookie for the site.
    auto ordinary = openTab();
    ASSERT_TRUE(loadAndWait(ordinary, server.url("/login")));

    // Pins a video from a tab of the given kind and returns the request the window made for the
    // page. Requests are told apart by count: from 0, the tab's load makes 1, and the one that
    // raises it to 2 is the window's.
    auto pinnedRequest = [&](Kind kind) -> std::optional<TestServer::Request> {
        size_t before = server.requestsFor("/video").size();
        auto tab = playingTab(kind, 2);
        size_t loaded = server.requestsFor("/video").size();
        // Exactly one load by the tab is expected; a second one could be mistaken for the window's
        // request.
        EXPECT_EQ(loaded, before + 1);
        controllerOf(tab)->pinMedia();
        auto pin = waitForPin();
        if (!pin)
            return std::nullopt;
        if (!runUntil([&] { return server.requestsFor("/video").size() > loaded; }, 5))
            return std::nullopt;
        auto requests = server.requestsFor("/video");
        if (requests.size() <= loaded)
            return std::nullopt;
        // Closed before the next kind is tried, so that waitForPin() cannot return this pin again.
        pin->close();
        return requests.back();
    };

    auto fromProfile = pinnedRequest(Kind::ordinary);
    ASSERT_TRUE(fromProfile);
    EXPECT_NE(fromProfile->header("cookie").find("profil=oui"), std::string::npos) << "an ordinary tab's window keeps the profile's cookies";

    // The profile still holds the cookie at this point, as the check above has just shown. Its
    // absence here therefore comes from the session and not from a login that failed.
    for (auto kind : { Kind::isPrivate, Kind::ghost }) {
        auto request = pinnedRequest(kind);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->header("cookie").find("profil=oui"), std::string::npos) << "a private or ghost video never reaches the profile's cookies";
    }
}

TEST_F(MediaPinTest, aPageWithoutVideoSaysSoAndOpensNoWindow)
{
    auto tab = openTab();
    store().select(tab);
    ASSERT_TRUE(loadAndWait(tab, server.url("/texte")));
    controllerOf(tab)->pinMedia();
    ASSERT_TRUE(runUntil([&] { return !store().notices.get().empty(); }, pageTimeout));
    const auto& toast = store().notices.get().back().toast;
    EXPECT_EQ(toast.title, "Aucune vidéo sur cette page");
    EXPECT_EQ(toast.subtitle, "Lancez une vidéo, puis réessayez Media Pin.");
    EXPECT_EQ(toast.icon, "pip.enter");
    // A pin, even one still loading, would be found here.
    EXPECT_FALSE(MediaPinController::current());
}

TEST_F(MediaPinTest, aLateVideoIsPinnedOnARetryAndAPageWithoutOneShowsAfterTheLast)
{
    if (!webmClip())
        GTEST_SKIP() << "GStreamer could not make the clip";
    // The video joins the page 1.6 s after the script runs, so the first attempts find nothing and
    // the pin depends on its retries. The expected range of 2 to 8 tries leaves room for slow
    // loading.
    server.page("/tardive", "<title>Tardive</title><p>La vidéo arrive.</p><script>setTimeout(() => { const v = document.createElement('video');"
                            " v.src = '/clip.webm'; v.muted = true; v.style.width = '320px'; v.style.height = '180px'; document.body.appendChild(v); }, 1600)</script>");
    auto session = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    MediaPinController::show({ .url = *Url::parse(server.url("/tardive")), .startTime = 0, .session = session, .ordinary = false });
    auto pin = waitForPin();
    ASSERT_TRUE(pin);
    EXPECT_GE(pin->tries(), 2);
    EXPECT_LE(pin->tries(), 8);
    // The flag is set in the page by the pin's script; comparing with `true` turns a missing flag
    // into false and not into an undefined value.
    EXPECT_EQ(evaluateJSON(pin->webView(), "window.__quilmPinned === true"), "true");

    MediaPinController::show({ .url = *Url::parse(server.url("/texte")), .startTime = 0, .session = session, .ordinary = false });
    // show() replaces the current pin before it returns, so the new one can be read without
    // waiting. The ASSERT_NE matters because the earlier pin is already ready and would spoil the
    // checks that follow.
    auto empty = MediaPinController::current();
    ASSERT_TRUE(empty);
    ASSERT_NE(empty, pin);
    ASSERT_TRUE(runPast(3));
    EXPECT_FALSE(empty->model()->ready.get()) << "the spinner stays while retries remain";
    // Once the retries are used up, the model becomes ready without a video, and the page is shown
    // as it is.
    ASSERT_TRUE(runUntil([&] { return empty->model()->ready.get(); }, 20));
    EXPECT_EQ(empty->tries(), MediaPinController::maximumRetries);
}

TEST_F(MediaPinTest, keysAndTheWheelActOnlyInTheWindow)
{
    if (!webmClip())
        GTEST_SKIP() << "GStreamer could not make the clip";
    auto tab = playingTab(Kind::ordinary, 5);
    controllerOf(tab)->pinMedia();
    auto pin = waitForPin();
    ASSERT_TRUE(pin && pin->window());
    // xdotool needs a mapped window to focus, and a time above 5 shows that the pinned video runs
    // from the tab's position.
    ASSERT_TRUE(runUntil([&] { return pin->window()->get_mapped() && videoTime(pin->webView(), "window.__quilmVideo") > 5; }, pageTimeout));
    auto& model = *pin->model();
    std::string pinWindow = xid(*pin->window());
    ASSERT_FALSE(pinWindow.empty());

    // Keys of the main window leave the pin alone.
    ASSERT_TRUE(xdotool({ "windowfocus", windowID() }));
    runFor(0.3);
    // These are keys the pin reacts to: seek, play or pause, and copy. An empty hint and an
    // unchanged `playing` show that none of them got through.
    ASSERT_TRUE(xdotool({ "key", "Right", "space", "c" }));
    ASSERT_TRUE(runPast(0.5));
    EXPECT_FALSE(model.hint.get());
    EXPECT_TRUE(model.playing.get());

    ASSERT_TRUE(xdotool({ "windowfocus", pinWindow }));
    runFor(0.3);
    // Read after the focus change, right before the key, so that ordinary playback adds little to
    // the measured jump.
    double before = videoTime(pin->webView(), "window.__quilmVideo");
    ASSERT_TRUE(xdotool({ "key", "Right" }));
    ASSERT_TRUE(runUntil([&] { return model.hint.get() == "+10 s"; }, 5));
    // From 6 s the video must reach 15.5 s: the jump is 10 s, and half a second is left for
    // seeking that lands a little early.
    EXPECT_TRUE(runUntil([&] { return videoTime(pin->webView(), "window.__quilmVideo") >= before + 9.5; }, 5));

    ASSERT_TRUE(xdotool({ "key", "Left" }));
    ASSERT_TRUE(runUntil([&] { return model.hint.get() == "\u221210 s"; }, 5));

    ASSERT_TRUE(xdotool({ "key", "space" }));
    // The model follows the page's answer, so once it says paused the video can be checked without
    // another wait.
    ASSERT_TRUE(runUntil([&] { return !model.playing.get(); }, 5));
    EXPECT_TRUE(videoPaused(pin->webView(), "window.__quilmVideo"));
    ASSERT_TRUE(xdotool({ "key", "space" }));
    ASSERT_TRUE(runUntil([&] { return model.playing.get(); }, 5));

    // The wheel over the window: up is faster, down slower, one step a notch.
    ASSERT_TRUE(xdotool({ "mousemove", "--window", pinWindow, "240", "135", "click", "4" }));
    ASSERT_TRUE(runUntil([&] { return model.speed.get() == 1.25; }, 5));
    // The pointer stays where the first notch put it, at the middle of the 480 × 270 window, so
    // these clicks need no move. X11 reports the wheel as button 4 for up and 5 for down.
    ASSERT_TRUE(xdotool({ "click", "4" }));
    ASSERT_TRUE(runUntil([&] { return model.speed.get() == 1.5; }, 5));
    ASSERT_TRUE(xdotool({ "click", "5" }));
    ASSERT_TRUE(runUntil([&] { return model.speed.get() == 1.25; }, 5));
    // The hint shows for a moment only: read before the page is asked.
    EXPECT_EQ(model.hint.get(), "1,25×");
    EXPECT_EQ(evaluateJSON(pin->webView(), "window.__quilmVideo.playbackRate"), "1.25");

    // C, also with Ctrl held, copies a picture of the page.
    ASSERT_TRUE(xdotool({ "key", "ctrl+c" }));
    ASSERT_TRUE(runUntil([&] { return model.hint.get() == "Image copiée"; }, 10));
    GdkContentFormats* formats = gdk_clipboard_get_formats(gdk_display_get_clipboard(gdk_display_get_default()));
    // A picture set by this process may be offered as a texture object, or as PNG data; either one
    // counts.
    EXPECT_TRUE(gdk_content_formats_contain_gtype(formats, GDK_TYPE_TEXTURE) || gdk_content_formats_contain_mime_type(formats, "image/png"));

    // The wheel over the main window does not reach the pin.
    double speed = model.speed.get();
    ASSERT_TRUE(xdotool({ "mousemove", "--window", windowID(), "300", "300", "click", "4" }));
    // Gives a notch that went to the wrong window time to arrive; checking at once would pass too
    // easily.
    ASSERT_TRUE(runPast(0.4));
    EXPECT_EQ(model.speed.get(), speed);

    // The window keeps its 16:9 shape by letterboxing, never below 260 × 146.
    int minimumWidth = 0, minimumHeight = 0, natural = 0, baseline = 0;
    // The child is measured with -1, that is with no limit in the other direction, so the result
    // is its own minimum size.
    pin->window()->get_child()->measure(Gtk::Orientation::HORIZONTAL, -1, minimumWidth, natural, baseline, baseline);
    pin->window()->get_child()->measure(Gtk::Orientation::VERTICAL, -1, minimumHeight, natural, baseline, baseline);
    EXPECT_GE(minimumWidth, 260);
    EXPECT_GE(minimumHeight, 146);
}

TEST_F(MediaPinTest, theWindowAsksToStayAboveOnEveryWorkspace)
{
    if (!webmClip())
        GTEST_SKIP() << "GStreamer could not make the clip";
    // Listen as a window manager does: the requests go to the root window.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    // A separate X connection keeps this event mask and its queue away from GTK's. Window managers
    // are addressed by client messages sent to the root window, and this mask receives them.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    // The selection must reach the server before the window is shown, or its first requests would
    // be missed.
    XFlush(display);
    Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    Atom sticky = XInternAtom(display, "_NET_WM_STATE_STICKY", False);
    Atom desktop = XInternAtom(display, "_NET_WM_DESKTOP", False);

    auto session = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    MediaPinController::show({ .url = *Url::parse(server.url("/video")), .startTime = 0, .session = session, .ordinary = false });
    auto pin = MediaPinController::current();
    ASSERT_TRUE(pin && pin->window());
    // An X11 id exists once the window is realized, so the wait comes before xid(); std::stoul
    // would throw on the empty string.
    ASSERT_TRUE(runUntil([&] { return pin->window()->get_mapped(); }, 10));
    unsigned long window = std::stoul(xid(*pin->window()));

    // The flags add up over all turns, because the requests may come in separate messages and in
    // any order.
    bool askedAbove = false, askedSticky = false, askedDesktop = false;
    EXPECT_TRUE(runUntil([&] {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != ClientMessage || event.xclient.window != window)
                continue;
            // In a _NET_WM_STATE message the first value is the action, 1 meaning add, and the
            // next two can each name a state. Above and sticky may thus share one message or come
            // in two.
            if (event.xclient.message_type == state && event.xclient.data.l[0] == 1) {
                for (int index : { 1, 2 }) {
                    askedAbove = askedAbove || static_cast<Atom>(event.xclient.data.l[index]) == above;
                    askedSticky = askedSticky || static_cast<Atom>(event.xclient.data.l[index]) == sticky;
                }
            }
            // 0xFFFFFFFF means all desktops. The values are C longs, 64 bits wide on common Linux
            // systems, so the mask treats a sign-extended -1 like the plain 32-bit value.
            if (event.xclient.message_type == desktop && (static_cast<unsigned long>(event.xclient.data.l[0]) & 0xFFFFFFFFul) == 0xFFFFFFFFul)
                askedDesktop = true;
        }
        return askedAbove && askedSticky && askedDesktop;
    }, 5)) << "the window manager was not asked for every state";
    XCloseDisplay(display);
    EXPECT_TRUE(askedAbove);
    EXPECT_TRUE(askedSticky);
    EXPECT_TRUE(askedDesktop);

    // Placed 20 points from the right and 24 above the bottom of the screen
    // (1440 × 900 under the test server).
    int x = 0, y = 0;
    // The listening connection is closed by now, so the position is asked through GTK's own.
    Display* own = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    ::Window child;
    // Translates the window's top left corner into root coordinates.
    XTranslateCoordinates(own, window, DefaultRootWindow(own), 0, 0, &x, &y, &child);
    // 500 is the window's width of 480 plus the margin of 20, which gives x = 940. Below, 900 less
    // 24 and the height of 270 gives y = 606.
    EXPECT_EQ(x, 1440 - 500);
    EXPECT_EQ(y, 900 - 24 - 270);
}

}
}
