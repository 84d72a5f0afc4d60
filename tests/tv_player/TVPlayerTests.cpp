// The TV player on real WebKit views with pages served on 127.0.0.1: a tile
// played in a tab of its own with its self-hiding bar, the way back home
// that records the page with its thumbnail, the ambient glow sampled from
// the page, the bar's badge and logins, the page commands on videos, and
// the assistant dock's requests and auto-play.
#include "../tv/TVTestSupport.h"
#include "TestServer.h"
#include "TestWaits.h"

#include "platform/FileSystem.h"
#include "tv/TVAssistantDock.h"
#include "tv/TVGlow.h"
#include "tv/TVModel.h"
#include "tv/TVPlayer.h"
#include "tv/TVRecentTile.h"
#include "tv/TVSpeechHooks.h"
#include "web/WebViewMarks.h"
#include "web/PagePasswords.h"
#include "web/WebTabController.h"
#include "web/WebViewHost.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm/overlay.h>

#include <regex>

namespace vantrel {
namespace {

using test::pressKeys;
using test::runFor;
using test::runUntil;

// Upper limit for waits that hang on a page load, a script or a snapshot. A wait ends as soon as
// its condition holds, so a generous value costs time only when something fails.
constexpr double pageTimeout = 30;

// The title differs from the channel name and from the host, so a test can tell which of them was
// recorded.
const char* filmPage = "<html><head><title>Film du soir</title></head><body style='margin:0;background:#3050A0'>"
                       "<h1 style='color:white'>Film du soir</h1></body></html>";
// The body fills the whole viewport with #CC0000, which is 204/255 = 0.8 red and no green or blue,
// so a mean taken over the view is plain red.
const char* redPage = "<html><head><title>Rouge</title></head><body style='margin:0;background:#CC0000;height:100vh'></body></html>";

// Fixture for player tests. Each test sets the model up, calls openTV, then drives the player
// through root() or real key and pointer events. The server and the saved snapshot function last
// as long as the test.
class TVPlayerTest : public test::TVDisplayTest {
protected:
    TVPlayerTest()
    {
        // A static local runs its initialiser once per process, while this constructor runs for
        // each test. The lambda makes install() happen exactly once, before the first tab is made.
        static bool installed = [] {
            WebTabController::install();
            return true;
        }();
        (void)installed;
        server.page("/film", filmPage);
        server.page("/autre", "<html><head><title>Autre page</title></head><body>Autre</body></html>");
        server.page("/rouge", redPage);
    }

    ~TVPlayerTest() override
    {
        // The snapshot function is shared by the whole process, and some tests replace it. One
        // replacement holds a reference to a local counter, so it must not outlive its test.
        pageSnapshotFunction() = savedSnapshot;
    }

    // The pointer is dereferenced at once, so the TV must have been opened first. The same holds
    // for model(), which goes through here.
    TVRootView& root() { return *test::rootView(world.manager); }
    TVModel& model() { return root().model(); }

    // Gives null for a null tab, for a tab whose controller has been released, and for a
    // controller of another type. Callers can therefore poll it while a tab is being set up or
    // torn down.
    static WebKitWebView* viewOf(const std::shared_ptr<BrowserTab>& tab)
    {
        auto* controller = tab ? dynamic_cast<WebTabController*>(tab->controller.get()) : nullptr;
        return controller ? controller->webView().webView() : nullptr;
    }

    // Waits until the tab's page at `address` has loaded.
    [[nodiscard]] static bool waitForPage(const std::shared_ptr<BrowserTab>& tab, const std::string& address)
    {
        // Both conditions are needed. The view has its address while the page is still loading,
        // and a view that has not begun a load is not loading either. The view is looked up on
        // each poll because it may not exist at first. The address must match exactly, so pass it
        // as server.url() gives it.
        return runUntil([&] {
            auto* view = viewOf(tab);
            const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
            return uri && address == uri && !webkit_web_view_is_loading(view);
        }, pageTimeout);
    }

    // A script's value in the page, as text; none on failure.
    static std::optional<std::string> evaluate(const std::shared_ptr<BrowserTab>& tab, const std::string& script)
    {
        // Turns WebKit's asynchronous call into a plain one: start the script, then run the main
        // loop until the callback has set `done`. The page must already be loaded, or the script
        // runs in whatever document is there.
        auto* view = viewOf(tab);
        if (!view)
            return std::nullopt;
        // `done` is kept apart from `text` because a script that throws also answers, with no
        // text. Waiting on the text alone would then run to the time limit.
        struct Answer {
            bool done { false };
            std::optional<std::string> text;
        } answer;
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* answer = static_cast<Answer*>(data);
                // The result is null when the script failed, and `text` then stays empty. Both the
                // value and the string made from it belong to the caller, hence the unref and the
                // free below.
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                if (value) {
                    char* text = jsc_value_to_string(value);
                    answer->text = text ? text : "";
                    g_free(text);
                    g_object_unref(value);
                }
                answer->done = true;
            },
            &answer);
        EXPECT_TRUE(runUntil([&] { return answer.done; }, pageTimeout)) << "the script never answered";
        return answer.text;
    }

    // Plays a page of the test server without a channel, so the page's own title or host is all a
    // record can use. The returned pointer keeps the tab alive after the player closes, which lets
    // tests check that its controller has gone.
    std::shared_ptr<BrowserTab> playAndWait(const std::string& path)
    {
        root().play(std::nullopt, *Url::parse(server.url(path)));
        auto tab = model().player.get();
        EXPECT_TRUE(waitForPage(tab, server.url(path))) << path;
        return tab;
    }

    // With VANTREL_PICTURES set, the whole screen is saved there.
    static void savePicture(const std::string& name)
    {
        const char* folder = std::getenv("VANTREL_PICTURES");
        if (!folder)
            return;
        // Lets the main loop run so that pending drawing and animation reach the screen before the
        // capture.
        runFor(0.8);
        test::xdotool({ "sleep", "0" });
        std::string path = joinPath(folder, name);
        std::string command = "import -window root " + path;
        // The synchronous spawn blocks until the capture command has ended, so the test cannot
        // change the screen halfway through the picture.
        g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, nullptr, nullptr);
    }

    // Closing returns before the page is recorded, since the record waits for its snapshot.
    // `count` is the total expected in the list, not the increase: pass 2 when one page is there
    // already. A count equal to the present size would succeed at once and prove nothing.
    [[nodiscard]] bool closeAndWaitForRecent(size_t count)
    {
        root().closePlayer();
        return runUntil([&] { return world.tv.recents.get().size() == count; }, pageTimeout);
    }

    test::TestServer server;
    // Read while the fixture is built, before a test body can replace the function, so it holds
    // the one to put back and the one a counting wrapper can forward to.
    PageSnapshotFunction savedSnapshot { pageSnapshotFunction() };
};

TEST_F(TVPlayerTest, returnOnATilePlaysThePageWithItsBarAndEscapeRecordsItWithAThumbnail)
{
    // Also decides a name checked below: with the ambient light off the bar's button is called
    // "Plein écran", with it on "Lumière d'ambiance".
    world.settings.tvAmbient.set(false);
    auto channels = world.tv.channels.get();
    // Placed first, and before the TV opens, so that this channel has the focus on opening and
    // Return alone plays it.
    channels.insert(channels.begin(), TVChannel { "maison", "Ma chaîne", *Url::parse(server.url("/film")), "#336699", "#000000", true });
    world.tv.channels.set(channels);
    auto& window = openTV();
    EXPECT_TRUE(test::hasAccessibleName(*window.get_focus(), "Ma chaîne"));

    ASSERT_TRUE(pressKeys("Return"));
    ASSERT_EQ(model().screen.get().kind, TVModel::Screen::Kind::player);
    auto tab = model().player.get();
    TVPlayer* player = nullptr;
    // The model changes as soon as the key is handled, but the player widget may come later, so it
    // is polled for while the screen kind above is checked directly.
    ASSERT_TRUE(runUntil([&] { return (player = root().player()) != nullptr; }, 5));
    // The bar shows as the player opens (read before the page's load, which
    // may outlast the bar's few seconds on a busy machine), hides by itself,
    // and comes back when the mouse moves.
    EXPECT_TRUE(player->chromeShown());
    ASSERT_TRUE(waitForPage(tab, server.url("/film")));
    EXPECT_EQ(player->titleText(), "Ma chaîne");
    for (const char* name : { "Accueil", "Plein écran", "Recharger" })
        EXPECT_TRUE(test::widgetNamed(*player, name)) << name;
    EXPECT_TRUE(runUntil([&] { return !player->chromeShown(); }, 8));
    // Two different positions, so at least one of them is a real movement even if the pointer was
    // already resting on the other.
    ASSERT_TRUE(test::movePointer(window, 300, 300));
    ASSERT_TRUE(test::movePointer(window, 340, 320));
    EXPECT_TRUE(runUntil([&] { return player->chromeShown(); }, 3));

    ASSERT_TRUE(pressKeys("Escape"));
    // Home shows at once, without waiting for the snapshot. The record arrives afterwards, which
    // is why the next check has to wait.
    EXPECT_EQ(model().screen.get(), TVModel::Screen::home());
    ASSERT_TRUE(runUntil([&] { return !world.tv.recents.get().empty(); }, pageTimeout));
    const auto recent = world.tv.recents.get().front();
    EXPECT_EQ(recent.url.absoluteString(), server.url("/film"));
    // The record takes the page's title although the bar showed the channel's. The channel is kept
    // beside it by its identifier.
    EXPECT_EQ(recent.title, "Film du soir");
    EXPECT_EQ(recent.channelID.value_or(""), "maison");
    ASSERT_TRUE(recent.thumb);
    // The file name is worked out from the address alone, so the same page gives the same name
    // each time.
    EXPECT_EQ(*recent.thumb, TVStore::thumbnailName(server.url("/film")));
    // A real JPEG, 640 pixels across.
    const auto path = joinPath(world.tv.mediaFolderPath(), *recent.thumb);
    int width = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), &width, nullptr);
    ASSERT_TRUE(format) << path;
    EXPECT_STREQ(gdk_pixbuf_format_get_name(format), "jpeg");
    EXPECT_EQ(width, 640);
    // Files are written on the disk queue. Draining it makes sure the list has been stored before
    // it is read back.
    SerialQueue::disk().drain();
    const auto stored = readFile(world.tv.recentsFilePath()).value_or("");
    // The stored date must be text to the second with a final Z, so neither a bare number nor
    // fractions of a second would match.
    EXPECT_TRUE(std::regex_search(stored, std::regex("\"date\":\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\""))) << stored;
    // The tab went with its snapshot.
    EXPECT_FALSE(tab->controller);
    // The home's "Reprendre" shelf shows it with its picture.
    auto* recentTile = dynamic_cast<TVRecentTile*>(test::findWidget(window, [](Gtk::Widget& widget) { return dynamic_cast<TVRecentTile*>(&widget) != nullptr; }));
    ASSERT_TRUE(recentTile);
    EXPECT_TRUE(recentTile->showsThumbnail());
    savePicture("tv-home-recent.png");
}

TEST_F(TVPlayerTest, onlyTheLastWebPageIsRecordedAndAFailedSnapshotLeavesNoThumbnail)
{
    openTV();
    // A second page replaces the first without recording it.
    auto first = playAndWait("/film");
    playAndWait("/autre");
    EXPECT_FALSE(first->controller);
    // A total of one, with "/autre" in front, shows that being replaced left no record of "/film".
    ASSERT_TRUE(closeAndWaitForRecent(1));
    EXPECT_EQ(world.tv.recents.get().front().url.absoluteString(), server.url("/autre"));

    // Pages that are not on the web record nothing.
    test::TemporaryFolder files;
    ASSERT_TRUE(writeAtomically("<html><body>fichier</body></html>", files.file("page.html")));
    // One address without a host and one local file, two ways of not being on the web.
    for (const auto& address : { std::string("about:blank"), Url::fromFilePath(files.file("page.html"))->absoluteString() }) {
        root().play(std::nullopt, *Url::parse(address));
        auto tab = model().player.get();
        EXPECT_TRUE(runUntil([&] { return viewOf(tab) && !webkit_web_view_is_loading(viewOf(tab)); }, pageTimeout)) << address;
        root().closePlayer();
        // Checked straight after closing: with nothing to record there is no snapshot to wait for,
        // so the tab lets go of its controller at once.
        EXPECT_FALSE(tab->controller) << address;
        // Such a page is never recorded, even a moment later.
        ASSERT_TRUE(test::runPast(0.3));
        EXPECT_EQ(world.tv.recents.get().size(), 1u) << address;
    }

    // A snapshot that fails still records the page.
    pageSnapshotFunction() = [](WebKitWebView*, std::function<void(GdkTexture*)> done) { done(nullptr); };
    // This replacement answers before it returns, and with no picture. It covers both a failed
    // snapshot and a callback that runs inside the call itself.
    playAndWait("/film");
    // Two in all, because "/autre" is still in the list. The newest page comes first.
    ASSERT_TRUE(closeAndWaitForRecent(2));
    EXPECT_EQ(world.tv.recents.get().front().url.absoluteString(), server.url("/film"));
    EXPECT_FALSE(world.tv.recents.get().front().thumb);
}

TEST_F(TVPlayerTest, closingTheWindowWhilePlayingRecordsNothing)
{
    openTV();
    auto tab = playAndWait("/film");
    world.manager.finishClose(*world.manager.window());
    // Something that must not happen cannot be polled for, so the test lets a fixed time go by in
    // which a late record would have shown up.
    ASSERT_TRUE(test::runPast(0.5));
    EXPECT_TRUE(world.tv.recents.get().empty());
    EXPECT_FALSE(tab->controller);
}

TEST_F(TVPlayerTest, thePillAndTheBarsButtonsAnswerThePointer)
{
    auto& window = openTV();
    auto* dock = root().dock();
    ASSERT_TRUE(dock);
    EXPECT_TRUE(dock->pillShown());
    auto* pill = test::widgetNamed(*dock, "Demander à Ivra");
    ASSERT_TRUE(pill);
    ASSERT_TRUE(test::clickWidget(window, *pill));
    // The model's flag and the keyboard focus are separate effects of the click, and the second
    // may follow later, so both are awaited together.
    EXPECT_TRUE(runUntil([&] { return model().assistant.get() && dock->fieldHasFocus(); }, 5));
    EXPECT_FALSE(dock->pillShown());
    auto* close = test::widgetNamed(*dock, "Fermer (B ou Échap)");
    ASSERT_TRUE(close);
    ASSERT_TRUE(test::clickWidget(window, *close));
    EXPECT_TRUE(runUntil([&] { return !model().assistant.get(); }, 5));

    // Over the player the pill dims; the bar's "Accueil" goes home and its
    // reload loads the page again.
    auto tab = playAndWait("/film");
    EXPECT_TRUE(dock->pillShown());
    EXPECT_NEAR(pill->get_opacity(), 0.85, 0.01);
    auto* player = root().player();
    ASSERT_TRUE(player);
    // The first load is already in the server's list. Only a count higher than this one proves
    // that the button made a new request.
    const auto before = server.requestsFor("/film").size();
    // The bar hides by itself after a few seconds and loading may have taken longer. Waking it
    // before each click makes sure the button is there to be hit.
    player->wakeChrome();
    ASSERT_TRUE(test::clickWidget(window, *test::widgetNamed(*player, "Recharger")));
    EXPECT_TRUE(runUntil([&] { return server.requestsFor("/film").size() > before; }, pageTimeout));
    player->wakeChrome();
    ASSERT_TRUE(test::clickWidget(window, *test::widgetNamed(*player, "Accueil")));
    EXPECT_EQ(model().screen.get(), TVModel::Screen::home());
    EXPECT_TRUE(runUntil([&] { return world.tv.recents.get().size() == 1; }, pageTimeout));
}

TEST_F(TVPlayerTest, recentTitlesFollowThePageThenTheChannelThenTheHost)
{
    const TVChannel channel { "arte", "Arte", *Url::parse("https://www.arte.tv/"), "#000000", "#000000", true };
    const auto address = *Url::parse("https://www.arte.tv/fr/direct");
    struct Case {
        const char* title;
        bool withChannel;
        const char* expected;
    };
    for (const auto& entry : { Case { "Le direct", true, "Le direct" }, Case { "www.arte.tv", true, "Arte" }, Case { "", true, "Arte" },
             Case { "", false, "www.arte.tv" }, Case { "www.arte.tv", false, "www.arte.tv" } }) {
        EXPECT_EQ(TVRootView::recentTitle(entry.title, address, entry.withChannel ? std::optional(channel) : std::nullopt), entry.expected)
            << entry.title;
    }
}

TEST_F(TVPlayerTest, theGlowFollowsThePageOnlyWhileTheAmbientLightIsOn)
{
    struct Case {
        GlowRGB mean;
        GlowHSV glow;
    };
    // Black still glows, at a value of 0.35, and greys gain no colour. For (0.4, 0.2, 0.2) the
    // plain saturation is 0.2 / 0.4 = 0.5, raised to 0.675, and the value rises from 0.4 to 0.5.
    // For (0.1, 0.9, 0.1) the saturation is about 0.89 and the value 0.9, and both stop at 1.
    for (const auto& entry : { Case { { 0, 0, 0 }, { 0, 0, 0.35 } }, Case { { 1, 1, 1 }, { 0, 0, 1 } },
             Case { { 0.4, 0.2, 0.2 }, { 0, 0.675, 0.5 } }, Case { { 0.1, 0.9, 0.1 }, { 1.0 / 3, 1, 1 } } }) {
        auto glow = ambientGlowHSV(entry.mean);
        EXPECT_NEAR(glow.hue, entry.glow.hue, 1e-3);
        EXPECT_NEAR(glow.saturation, entry.glow.saturation, 1e-3);
        EXPECT_NEAR(glow.value, entry.glow.value, 1e-3);
    }

    int snapshots = 0;
    // Counts each request and passes it to the real function, so the glow still gets true pictures
    // of the page. `savedSnapshot` is copied into the lambda.
    pageSnapshotFunction() = [&snapshots, real = savedSnapshot](WebKitWebView* view, std::function<void(GdkTexture*)> done) {
        ++snapshots;
        real(view, std::move(done));
    };
    // Set before the TV opens, so that no picture is taken before the count is checked.
    world.settings.tvAmbient.set(false);
    openTV();
    playAndWait("/rouge");
    auto* player = root().player();
    ASSERT_TRUE(player);
    EXPECT_TRUE(test::widgetNamed(*player, "Plein écran"));
    // Past the time the glow would have taken its first pictures.
    ASSERT_TRUE(test::runPast(4.5));
    EXPECT_EQ(snapshots, 0);

    // The ambient button turns it on: a red page gives a red glow.
    auto* button = test::widgetNamed(*player, "Plein écran");
    ASSERT_TRUE(button);
    player->wakeChrome();
    ASSERT_TRUE(test::clickWidget(*world.manager.window(), *button));
    EXPECT_TRUE(world.settings.tvAmbient.get());
    EXPECT_TRUE(test::widgetNamed(*player, "Lumière d'ambiance"));
    // The glow needs a snapshot first, so the colour is polled for. The margins are wide because
    // only the hue of the page matters here, not the exact shade.
    EXPECT_TRUE(runUntil([&] {
        auto glow = player->glow();
        return glow.red > 0.8 && glow.green < 0.2 && glow.blue < 0.2;
    }, 6)) << player->glow().red << " " << player->glow().green << " " << player->glow().blue;
    EXPECT_GT(snapshots, 0);
    player->wakeChrome();
    savePicture("tv-player-glow.png");
    model().assistant.set(true);
    savePicture("tv-assistant-dock.png");
}

TEST_F(TVPlayerTest, theBarCountsBlockedItemsAndOffersTheSitesLogins)
{
    openTV();
    std::vector<std::string> asked;
    auto& access = PasswordAccess::current();
    // The lookup belongs to an object shared by the process, and the replacement refers to this
    // test's locals. It is put back at the end of the test.
    auto savedLookup = access.credentialsForHost;
    access.credentialsForHost = [&](const std::optional<std::string>& host) {
        asked.push_back(host.value_or("(none)"));
        std::vector<SavedCredential> found;
        // The login carries the server's own port as well as its host, since the page is not
        // served on a default port.
        if (host == "127.0.0.1")
            found.push_back(SavedCredential { "127.0.0.1", "ana", false, server.port() });
        return found;
    };
    auto tab = playAndWait("/film");
    auto* player = root().player();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->badgeText(), "");
    tab->trackersBlocked.set(3);
    tab->adsBlocked.set(2);
    // Trackers and ads are added into one figure, 3 + 2 = 5. The badge follows the tab's counts
    // directly, without a wait.
    EXPECT_EQ(player->badgeText(), "5 bloqués");
    EXPECT_TRUE(player->showsPasswords());
    EXPECT_EQ(player->passwordEntries(), std::vector<std::string> { "Se connecter : ana" });

    // One leading "www." goes, and only one.
    asked.clear();
    for (const char* address : { "https://www.example.com/a", "https://www.www.example.com/", "https://wwwexample.com/" })
        TVPlayer::credentialsFor(Url::parse(address));
    EXPECT_EQ(asked, (std::vector<std::string> { "example.com", "www.example.com", "wwwexample.com" }));
    EXPECT_TRUE(TVPlayer::credentialsFor(Url::parse("about:blank")).empty());
    access.credentialsForHost = savedLookup;
}

TEST_F(TVPlayerTest, arrowsSeekTheFirstVideoAndReturnTogglesTheWidest)
{
    // The videos have no source, so the script replaces the properties and methods a player would
    // use and logs each call with the video's id. `paused` follows play() and pause(), without
    // which a second Return could not be told from the first. The first video is the narrower one,
    // 200 against 400 pixels, so the two rules pick different videos.
    server.page("/videos", R"(<html><body>
<video id="a" style="width:200px;height:100px;display:block"></video>
<video id="b" style="width:400px;height:100px;display:block"></video>
<script>
window.log = [];
for (const v of document.querySelectorAll('video')) {
  let time = 30;
  Object.defineProperty(v, 'currentTime', { get() { return time; }, set(t) { time = t; window.log.push(v.id + ':' + t); } });
  let paused = true;
  Object.defineProperty(v, 'paused', { get() { return paused; } });
  v.play = () => { paused = false; window.log.push(v.id + ':play'); };
  v.pause = () => { paused = true; window.log.push(v.id + ':pause'); };
}
</script></body></html>)");
    openTV();
    auto tab = playAndWait("/videos");
    ASSERT_TRUE(pressKeys("Left Right Right Return Return"));
    EXPECT_TRUE(runUntil([&] { return evaluate(tab, "window.log.length").value_or("") == "5"; }, 5));
    // From 30 seconds, Left gives 20, then the two Rights give 30 and 40, all on "a", the first in
    // the page. Return plays "b", the widest, and the second Return finds it playing and pauses
    // it.
    EXPECT_EQ(evaluate(tab, "window.log.join(',')").value_or(""), "a:20,a:30,a:40,b:play,b:pause");
}

TEST_F(TVPlayerTest, returnAndEscapeGoToAFieldOfThePageWhileItHasTheKeyboard)
{
    // The field covers the whole page, so a click on the middle of the view lands in it. Sending
    // the form only changes the title, and `return false` keeps the page from navigating away.
    // Escape presses that reach the field are counted.
    server.page("/recherche", "<html><head><title>Recherche</title></head><body style='margin:0'>"
                              "<form onsubmit=\"document.title='Envoyé : '+document.getElementById('q').value;return false\">"
                              "<input id=q style='position:fixed;left:0;top:0;width:100%;height:100%;font-size:40px;border:0'></form>"
                              "<script>window.escapes=0;document.getElementById('q').addEventListener('keydown',"
                              "e=>{if(e.key==='Escape')window.escapes++;});</script></body></html>");
    auto& window = openTV();
    auto tab = playAndWait("/recherche");
    auto* view = Glib::wrap(GTK_WIDGET(viewOf(tab)));
    ASSERT_TRUE(view);

    // Into the field with the real pointer, then typing and Return: the
    // form is sent and the player stays.
    ASSERT_TRUE(runUntil([&] { return view->get_mapped() && view->get_width() > 0; }, 10));
    ASSERT_TRUE(test::clickWidget(window, *view));
    ASSERT_TRUE(runUntil([&] { return evaluate(tab, "document.activeElement.id") == "q"; }, pageTimeout));
    // The page knows its active element before the program may have heard of it. Keys are routed
    // by what the program knows, so typing has to wait for this second condition too.
    ASSERT_TRUE(runUntil([&] { return pageIsEditing(viewOf(tab)); }, pageTimeout));
    ASSERT_TRUE(pressKeys("l y o n Return"));
    EXPECT_TRUE(runUntil([&] { return tab->title.get() == "Envoyé : lyon"; }, pageTimeout)) << tab->title.get();
    EXPECT_EQ(model().screen.get().kind, TVModel::Screen::Kind::player);

    // Escape stays in the page while the field has the keyboard.
    ASSERT_TRUE(pressKeys("Escape"));
    EXPECT_TRUE(runUntil([&] { return evaluate(tab, "String(window.escapes)") == "1"; }, pageTimeout));
    EXPECT_EQ(model().screen.get().kind, TVModel::Screen::Kind::player);

    // Out of the field, Escape leaves the player again.
    evaluate(tab, "document.getElementById('q').blur(), 'ok'");
    ASSERT_TRUE(runUntil([&] { return !pageIsEditing(viewOf(tab)); }, pageTimeout));
    ASSERT_TRUE(pressKeys("Escape"));
    EXPECT_TRUE(runUntil([&] { return model().screen.get() == TVModel::Screen::home(); }, pageTimeout));
}

TEST_F(TVPlayerTest, aPageThatFailedIsNoViewingToResume)
{
    world.settings.tvAmbient.set(false);
    openTV();
    auto film = playAndWait("/film");
    // The title may reach the tab after the load has ended, and the record made on Escape is later
    // checked for it.
    ASSERT_TRUE(runUntil([&] { return film->title.get() == "Film du soir"; }, pageTimeout));
    ASSERT_TRUE(pressKeys("Escape"));
    ASSERT_TRUE(runUntil([&] { return world.tv.recents.get().size() == 1; }, pageTimeout));

    // Nothing listens there: the error page shows, and Escape leaves it
    // without recording it.
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
    g_socket_bind(socket, any, TRUE, nullptr);
    GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
    int port = bound ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)) : 0;
    g_clear_object(&bound);
    g_object_unref(any);
    g_object_unref(loopback);
    g_socket_close(socket, nullptr);
    g_object_unref(socket);
    root().play(std::nullopt, *Url::parse("http://127.0.0.1:" + std::to_string(port) + "/perdu"));
    auto tab = model().player.get();
    ASSERT_TRUE(runUntil([&] { return showsErrorPage(viewOf(tab)) && !webkit_web_view_is_loading(viewOf(tab)); }, pageTimeout));
    ASSERT_TRUE(pressKeys("Escape"));
    ASSERT_TRUE(runUntil([&] { return model().screen.get() == TVModel::Screen::home(); }, pageTimeout));
    // Leaving the player and releasing its web view are separate steps, so home alone does not
    // show that the tab is finished with.
    ASSERT_TRUE(runUntil([&] { return !tab->controller; }, 5)) << "the player's tab kept its web view";
    SerialQueue::disk().drain();
    ASSERT_EQ(world.tv.recents.get().size(), 1u);
    EXPECT_EQ(world.tv.recents.get().front().url.absoluteString(), server.url("/film"));
    EXPECT_EQ(world.tv.recents.get().front().title, "Film du soir");
}

TEST_F(TVPlayerTest, aSitesErrorAnswerIsNoViewingToResume)
{
    world.settings.tvAmbient.set(false);
    openTV();
    playAndWait("/film");
    ASSERT_TRUE(closeAndWaitForRecent(1));

    // The site answers with an error status and a page of its own: it
    // loads and shows, but Escape records nothing.
    const std::pair<const char*, int> answers[] = { { "/introuvable", 404 }, { "/interdit", 403 }, { "/en-panne", 503 } };
    for (const auto& [path, status] : answers) {
        // `status` is captured by value because the handler runs later, when the server is asked
        // for the page.
        server.handle(path, [status](const test::TestServer::Request&) {
            test::TestServer::Response response;
            response.status = status;
            response.body = "<html><head><title>Error response</title></head><body><h1>Error response</h1><p>Error code: "
                + std::to_string(status) + "</p></body></html>";
            return response;
        });
        auto tab = playAndWait(path);
        ASSERT_TRUE(runUntil([&] { return tab->title.get() == "Error response"; }, pageTimeout)) << path;
        // The site's own page is showing, not the program's error page. What keeps it out of the
        // list has to be the answer's status.
        EXPECT_FALSE(showsErrorPage(viewOf(tab))) << path;
        ASSERT_TRUE(pressKeys("Escape"));
        ASSERT_TRUE(runUntil([&] { return model().screen.get() == TVModel::Screen::home() && !tab->controller; }, pageTimeout)) << path;
    }
    SerialQueue::disk().drain();
    ASSERT_EQ(world.tv.recents.get().size(), 1u);
    EXPECT_EQ(world.tv.recents.get().front().url.absoluteString(), server.url("/film"));
    const auto stored = readFile(world.tv.recentsFilePath()).value_or("");
    // The file is searched as well as the list in memory, so an entry written and then dropped
    // would still be noticed.
    EXPECT_EQ(stored.find("Error response"), std::string::npos) << stored;
}

// The dock in a window of its own, with its own model: what it opens is a
// page of the test server shown beside it.
class TVDockTest : public TVPlayerTest {
protected:
    // Builds the dock on its own model and window, already open with the keyboard in its field.
    // The tests type right away, so the constructor ends only once the window is active and the
    // field has the focus.
    TVDockTest()
    {
        // Counts each querySelector call, which is how tests see whether the auto-play script
        // looked for a result. The original is bound to `document` because it fails when called
        // without it.
        server.page("/resultats", "<html><body><script>window.calls = 0; const q = document.querySelector.bind(document);"
                                  "document.querySelector = (s) => { window.calls++; return q(s); };</script>Rien</body></html>");
        // The link appears two seconds after the script runs, so a single early look would miss
        // it. Its click changes the title instead of navigating, which gives the test something to
        // see.
        server.page("/tard", "<html><body><script>setTimeout(() => { const a = document.createElement('a');"
                             "a.href = '/videos/1'; a.textContent = 'Vidéo'; a.onclick = (e) => { e.preventDefault(); document.title = 'cliqué'; };"
                             "document.body.appendChild(a); }, 2000);</script></body></html>");
        // Two matching targets, with the later-ranked one first in the document. The title left by
        // the click tells whether the order of selectors or the order in the page decided.
        server.page("/deux", "<html><body><div data-testid='play-button' onclick=\"document.title='cinq'\">Lire</div>"
                             "<ytd-video-renderer><a id='thumbnail' href='/watch?v=1' onclick=\"event.preventDefault(); document.title='un'\">un</a>"
                             "</ytd-video-renderer></body></html>");
        window.set_default_size(1100, 700);
        window.set_child(overlay);
        overlay.set_child(pageBox);
        // Stands in for the real player. It notes the address the dock asked for, then loads
        // `pagePath` from the test server, so no outside site is contacted. The dock's texts are
        // copied at this moment because they can change later.
        dock = Gtk::make_managed<TVAssistantDock>(dockModel, world.tv, world.settings, notifications,
            [this](const std::optional<TVChannel>&, const Url& address) {
                opened.push_back(address.absoluteString());
                shownWhenOpened = dock->titleText();
                fieldWhenOpened = dock->field().get_text();
                auto tab = BrowserTab::create({});
                tab->load(*Url::parse(server.url(pagePath)));
                // A second request would otherwise leave the earlier page beside the new one.
                while (auto* child = pageBox.get_first_child())
                    pageBox.remove(*child);
                auto* host = WebViewHost::create(tab);
                host->set_hexpand(true);
                host->set_vexpand(true);
                pageBox.append(*host);
                // Comes last, when the view is already in the window: this is the tab in which the
                // dock then looks for something to play.
                dockModel.player.set(tab);
            });
        overlay.add_overlay(*dock);
        dockModel.screen.set(TVModel::Screen::home());
        dockModel.assistant.set(true);
        // Leaves this window alone to take the keyboard, since real key events go to whichever
        // window has the focus.
        browserWindow->set_visible(false);
        window.present();
        EXPECT_TRUE(runUntil([&] { return window.get_mapped(); }, 10)) << "the window was never mapped";
        test::xdotool({ "windowfocus", test::xid(window) });
        EXPECT_TRUE(runUntil([&] { return window.is_active() && dock->fieldHasFocus(); }, 10)) << "the dock's field never took the keyboard";
    }

    TVNotifications notifications;
    // Declared after `notifications`, which it is given on construction. Members are built in
    // order and destroyed in reverse, so the model does not outlive them.
    TVModel dockModel { TVModel::Hooks {}, notifications };
    Gtk::Window window;
    Gtk::Overlay overlay;
    Gtk::Box pageBox;
    TVAssistantDock* dock { nullptr };
    std::vector<std::string> opened;
    std::string shownWhenOpened;
    std::string fieldWhenOpened;
    // Which test page is shown for whatever the dock opens. Change it before submitting, since it
    // is read when the opening happens.
    std::string pagePath { "/resultats" };
};

TEST_F(TVDockTest, typedRequestsOpenTheSearchAndOnlyAPlayRequestClicks)
{
    EXPECT_TRUE(dock->fieldHasFocus());
    EXPECT_EQ(dock->titleText(), "Qu'est-ce qu'on regarde ?");
    // Spaces alone do nothing and stay.
    ASSERT_TRUE(test::xdotool({ "type", "--delay", "30", "   " }));
    ASSERT_TRUE(pressKeys("Return"));
    EXPECT_EQ(dock->field().get_text(), "   ");
    // The player opens a moment after a request is accepted, so an empty list means something only
    // once that moment has passed.
    ASSERT_TRUE(test::runPast(0.8));
    EXPECT_TRUE(opened.empty());

    dock->field().set_text("");
    ASSERT_TRUE(test::xdotool({ "type", "--delay", "20", "Trouve un documentaire sur Arte" }));
    ASSERT_TRUE(pressKeys("Return"));
    // The answer shows first, with the field emptied; the player a moment
    // later.
    ASSERT_TRUE(runUntil([&] { return !opened.empty(); }, 3));
    EXPECT_EQ(shownWhenOpened, "Je cherche « documentaire » sur Arte.");
    EXPECT_EQ(fieldWhenOpened, "");
    EXPECT_EQ(opened.front(), "https://www.arte.tv/fr/search/?q=documentaire");
    EXPECT_FALSE(dockModel.assistant.get());
    auto tab = dockModel.player.get();
    ASSERT_TRUE(waitForPage(tab, server.url("/resultats")));
    // Leaves time for auto-play attempts to show up in the page's counter, were any being made.
    ASSERT_TRUE(test::runPast(2.0));
    // No request to play: the page was never searched for a result.
    EXPECT_EQ(evaluate(tab, "String(window.calls)").value_or(""), "0");
}

TEST_F(TVDockTest, aChipStartsTheFirstResultEvenWhenItComesLate)
{
    pagePath = "/tard";
    auto* chip = test::widgetNamed(*dock, "Mets du lo-fi sur Spotify");
    ASSERT_TRUE(chip);
    ASSERT_TRUE(test::clickWidget(window, *chip));
    EXPECT_EQ(dock->titleText(), "Je lance « lo-fi » sur Spotify.");
    ASSERT_TRUE(runUntil([&] { return !opened.empty(); }, 3));
    EXPECT_EQ(opened.front(), "https://open.spotify.com/search/lo-fi");
    auto tab = dockModel.player.get();
    // The time limit is well above the link's two-second delay, so the click must come from a
    // later attempt of the same run.
    EXPECT_TRUE(runUntil([&] { return tab->title.get() == "cliqué"; }, 15)) << tab->title.get();
}

TEST_F(TVDockTest, autoPlayTriesSixteenTimesAndPrefersTheFirstSelector)
{
    pagePath = "/resultats";
    dock->field().set_text("Lance YouTube");
    dock->submit();
    ASSERT_TRUE(runUntil([&] { return !opened.empty(); }, 3));
    auto tab = dockModel.player.get();
    ASSERT_TRUE(waitForPage(tab, server.url("/resultats")));
    // The dock's own run ends after sixteen misses of nine selectors each.
    EXPECT_TRUE(runUntil([&] { return evaluate(tab, "String(window.calls)").value_or("") == "144"; }, 20));
    // And it does not start again.
    ASSERT_TRUE(test::runPast(1.6));
    EXPECT_EQ(evaluate(tab, "String(window.calls)").value_or(""), "144");

    std::optional<std::pair<bool, int>> result;
    TVAssistantDock::autoPlay(tab, TVAssistantDock::autoPlayScript(), [&](bool clicked, int attempts) { result = { clicked, attempts }; });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }, 20));
    EXPECT_EQ(*result, std::make_pair(false, 16));

    // Selector 1 before selector 5; a page value that is no Boolean is a miss.
    tab->load(*Url::parse(server.url("/deux")));
    ASSERT_TRUE(waitForPage(tab, server.url("/deux")));
    // Without this the wait below would end at once on the previous run's result.
    result.reset();
    TVAssistantDock::autoPlay(tab, TVAssistantDock::autoPlayScript(), [&](bool clicked, int attempts) { result = { clicked, attempts }; });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }, 5));
    // Success is reported on the first attempt and ends the run, so the count is 1.
    EXPECT_EQ(*result, std::make_pair(true, 1));
    EXPECT_EQ(evaluate(tab, "document.title").value_or(""), "un");
    result.reset();
    // The script's value is the text 'true', not the Boolean. Each of the sixteen attempts is a
    // miss, and nothing is clicked.
    TVAssistantDock::autoPlay(tab, "'true'", [&](bool clicked, int attempts) { result = { clicked, attempts }; });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }, 20));
    EXPECT_EQ(*result, std::make_pair(false, 16));
}

// A stand-in recogniser behind the speech hooks: what the dock does with
// dictation, whatever recogniser the program installs.
struct StandInRecognizer {
    // The hooks keep `this`, so the object must stay in place while they are installed. The
    // destructor clears the shared hooks before the members they use are gone.
    StandInRecognizer()
    {
        auto& hooks = TVSpeechHooks::shared();
        hooks.recognizerAvailable = [this] { return available; };
        hooks.startListening = [this](TVSpeechHooks::FinalText onText) {
            listening = true;
            final = std::move(onText);
            ++starts;
        };
        // Only notes whether the text was to be delivered. It does not call `final`, so a test
        // decides for itself when the last text arrives.
        hooks.stopListening = [this](bool deliver) {
            listening = false;
            stops.push_back(deliver);
        };
        hooks.isListening = [this] { return listening; };
        hooks.watchTranscript = [this](std::function<void(const std::string&)> changed) { return transcript.connect(changed); };
    }
    ~StandInRecognizer() { TVSpeechHooks::shared() = {}; }

    bool available { true };
    bool listening { false };
    int starts { 0 };
    std::vector<bool> stops;
    TVSpeechHooks::FinalText final;
    sigc::signal<void(const std::string&)> transcript;
};

TEST_F(TVDockTest, dictationFollowsTheSettingAndItsFinalTextIsSubmitted)
{
    StandInRecognizer recognizer;
    // The fixture opened the panel before these hooks existed. Closing it first makes the next
    // line a real change for the dock to react to.
    dockModel.assistant.set(false);
    // Off by default: opening the panel does not listen.
    dockModel.assistant.set(true);
    EXPECT_EQ(recognizer.starts, 0);
    dockModel.assistant.set(false);

    world.settings.tvVoiceAuto.set(true);
    // The setting alone is not enough: with no recogniser available, opening the panel must not
    // try to listen.
    recognizer.available = false;
    dockModel.assistant.set(true);
    EXPECT_EQ(recognizer.starts, 0);
    dockModel.assistant.set(false);

    recognizer.available = true;
    dockModel.assistant.set(true);
    ASSERT_EQ(recognizer.starts, 1);
    EXPECT_EQ(dock->titleText(), "Je vous écoute…");
    // Typed text gives way to the transcript, which replaces the field's content instead of being
    // added to it.
    dock->field().set_text("tapé");
    recognizer.transcript.emit("Mets du");
    EXPECT_EQ(dock->field().get_text(), "Mets du");
    // Plays a recogniser that has finished by itself: it is no longer listening when the final
    // text comes.
    recognizer.listening = false;
    recognizer.final("Mets du lo-fi sur Spotify");
    EXPECT_EQ(dock->titleText(), "Je lance « lo-fi » sur Spotify.");
    ASSERT_TRUE(runUntil([&] { return !opened.empty(); }, 3));
    EXPECT_EQ(opened.front(), "https://open.spotify.com/search/lo-fi");
    // The panel closed: dictation stopped without delivering.
    EXPECT_EQ(recognizer.stops.back(), false);

    // A request from outside stops dictation and is submitted instead.
    dockModel.assistant.set(true);
    recognizer.transcript.emit("autre chose");
    // The half-heard "autre chose" is dropped: the title answers the request from outside, not the
    // transcript.
    notifications.ask.emit("Trouve un documentaire sur Arte");
    EXPECT_EQ(recognizer.stops.back(), false);
    EXPECT_EQ(dock->titleText(), "Je cherche « documentaire » sur Arte.");
}

TEST_F(TVDockTest, nothingPlaysWhenTheWindowClosedDuringTheHandOver)
{
    dock->field().set_text("Mets du lo-fi sur Spotify");
    dock->submit();
    // Falls between the answer and the opening of the player. Hiding the window must cancel the
    // opening still pending, and the wait is longer than that pause.
    window.set_visible(false);
    ASSERT_TRUE(test::runPast(1.2));
    EXPECT_TRUE(opened.empty());
}

}
}
