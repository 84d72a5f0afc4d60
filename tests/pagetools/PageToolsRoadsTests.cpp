// The page tools as a person reaches them in the real browser window: the
// menu shortcuts of "Booster ce site…", "Mode lecture" and "Media Pin", the
// Boost sheet's controls, the Media Pin window's controls, and a file
// downloaded from a page: its ring, its flight, its row in the panel. Pages
// and files come from 127.0.0.1; every key and click is real X input.
#include "PageToolsTestSupport.h"

#include "ContrastCheck.h"

#include "browser/BrowserTab.h"
#include "library/BoostStore.h"
#include "library/DownloadStore.h"
#include "pagetools/BoostPanel.h"
#include "pagetools/DownloadFlyer.h"
#include "pagetools/DownloadRow.h"
#include "pagetools/DownloadsButton.h"
#include "pagetools/DownloadsPanel.h"
#include "pagetools/MediaPinView.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "shell/BrowserWindow.h"
#include "shell/DragWatcher.h"
#include "shell/MemoryMonitor.h"
#include "shell/QuilmCommands.h"
#include "shell/Shortcuts.h"
#include "shell/ViewInstallation.h"
#include "web/MediaPinController.h"
#include "web/ProfileWebsiteData.h"
#include "web/WebDownloads.h"

#include <gtkmm/application.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/settings.h>
#include <gtkmm/switch.h>

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace vantrel::test {
namespace {

// A file whose answer sends its headers and a first piece, then waits until
// the test lets it finish: the download runs meanwhile.
class HeldFile {
public:
    // Port 0 has the system pick a free port, which is then read back from the server's own list
    // of addresses. That list and each address in it belong to the caller and are freed here. The
    // handler receives `this`, so the object must stay at the same place while the server runs.
    HeldFile()
    {
        m_server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(m_server, "/fichier.bin", serve, this, nullptr);
        soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
        GSList* uris = soup_server_get_uris(m_server);
        if (uris)
            m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    // A message still held is finished first, which also drops the reference taken in serve(), and
    // only then is the server disconnected.
    ~HeldFile()
    {
        release();
        soup_server_disconnect(m_server);
        g_object_unref(m_server);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/fichier.bin"; }
    bool started() const { return m_message != nullptr; }
    // Sends the rest of the file and ends the answer. Without a held message it does nothing, so
    // the destructor can call it again after a test already has.
    void release()
    {
        if (!m_message)
            return;
        SoupMessageBody* body = soup_server_message_get_response_body(m_message);
        // These 60,000 bytes and the 40,000 sent by serve() make up the 100,000 announced in
        // Content-Length; the three numbers must change together. The data is copied into the
        // body, so the local string may go away.
        std::string rest(60'000, 'y');
        soup_message_body_append(body, SOUP_MEMORY_COPY, rest.data(), rest.size());
        // The body is marked as ended before the message resumes, so the server finds both the
        // remaining data and the end of the answer when it writes again.
        soup_message_body_complete(body);
        soup_server_message_unpause(m_message);
        g_object_unref(m_message);
        m_message = nullptr;
    }

private:
    // Answers with headers and 40,000 bytes but never marks the body as complete; that is left to
    // release().
    static void serve(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data)
    {
        auto* self = static_cast<HeldFile*>(data);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        // Giving the full length at the start lets the receiver work out its progress: with 40,000
        // of 100,000 bytes sent, it stands at 0.4 or less until release().
        soup_message_headers_set_content_length(headers, 100'000);
        soup_message_headers_replace(headers, "Content-Type", "application/octet-stream");
        // "attachment" makes a click on the link a download instead of a page to display, and
        // gives the name the row is checked for.
        soup_message_headers_replace(headers, "Content-Disposition", "attachment; filename=\"fichier.bin\"");
        soup_server_message_set_status(message, 200, nullptr);
        SoupMessageBody* body = soup_server_message_get_response_body(message);
        std::string piece(40'000, 'x');
        soup_message_body_append(body, SOUP_MEMORY_COPY, piece.data(), piece.size());
        // The extra reference keeps the message alive after the handler returns. release() gives
        // it back.
        self->m_message = SOUP_SERVER_MESSAGE(g_object_ref(message));
    }

    SoupServer* m_server { nullptr };
    int m_port { 0 };
    SoupServerMessage* m_message { nullptr };
};

// Builds the application, its commands and, on the first showPage(), a real browser window. The
// boost store is shared by the whole process, so it is emptied both before and after each test.
class PageToolsRoads : public PageToolsTest {
protected:
    PageToolsRoads()
        : shortcuts(m_defaults)
    {
        // The static variable makes the installation run once per process, however many tests
        // build this fixture.
        static bool installed = [] {
            installSubsystemViews();
            return true;
        }();
        (void)installed;
        m_settings.hasOnboarded.set(true);
        m_settings.termsAccepted.set(true);
        static int runs = 0;
        // The counter gives each test an id of its own, ending in PageTools1, PageTools2 and so
        // on, and NON_UNIQUE keeps the program from handing over to another running instance.
        application = Gtk::Application::create("studio.quilm.VantrelTests.PageTools" + std::to_string(++runs), Gio::Application::Flags::NON_UNIQUE);
        // Registration emits the startup signal, which GTK requires before windows are added to
        // the application, as showPage() does.
        application->register_application();
        commands = std::make_unique<QuilmCommands>(application, store(), m_settings, shortcuts);
        BoostStore::shared().boosts.set({});
    }
    // Takes things down from the outside in: the floating window, the tabs, then the browser
    // window, with a short run of the main loop so that the close is handled before the delete.
    // The drain at the end waits for queued disk work, so none of it spills into the next test.
    ~PageToolsRoads() override
    {
        if (auto pin = MediaPinController::current())
            pin->close();
        closeAllTabs();
        if (window) {
            window->close();
            runFor(0.2);
            delete window;
        }
        BoostStore::shared().boosts.set({});
        SerialQueue::disk().drain();
    }

    // A web tab of the current space, selected, in the browser window.
    std::shared_ptr<BrowserTab> showPage(const std::string& address)
    {
        auto tab = BrowserTab::create({ .url = Url::parse(address) });
        tab->internalPage.set(std::nullopt);
        tab->store = store().weakHandle();
        store().insertTab(nullptr, tab);
        store().select(tab);
        // The first call makes the window; later calls reuse it and only add and select another
        // tab. The tab is inserted and selected beforehand, so the new window opens on it.
        if (!window) {
            BrowserWindowView::Stores stores { store(), m_settings, memory, dragWatcher };
            window = new BrowserWindow(stores, commands->primaryMenu());
            window->set_default_size(1200, 800);
            application->add_window(*window);
            window->present();
        }
        // Waits for the web view to be mapped as well as created, since the tests send real input
        // to it. A failure here is recorded but does not stop the caller, which still receives the
        // tab.
        EXPECT_TRUE(runUntil([&] { return tab->controller && viewOf(tab) && gtk_widget_get_mapped(GTK_WIDGET(viewOf(tab))); }, pageTimeout));
        EXPECT_TRUE(waitForPage(tab));
        return tab;
    }

    std::string windowXID() { return surfaceID(*window); }

    // With --window, xdotool addresses the keys to this window directly, so the keyboard focus
    // need not be there.
    bool pressInWindow(const std::string& keys)
    {
        return xdotool({ "key", "--window", windowXID(), keys });
    }

    // Real key presses for whichever window holds `widget`.
    bool pressIn(Gtk::Widget& widget, std::vector<std::string> keys)
    {
        // The widget may sit in another X window than the browser's, so the focus goes to the
        // surface that holds it. The keys are then sent with no target window and land where the
        // focus is.
        if (!xdotool({ "windowfocus", surfaceID(widget) }))
            return false;
        runFor(0.2);
        // The vector is a copy, so it can be extended in place: { "Right" } becomes key --delay 40
        // Right.
        keys.insert(keys.begin(), { "key", "--delay", "40" });
        return xdotool(keys);
    }

    // Returns "(aucun)" when the page has no boost style, which keeps that case apart from an
    // empty style and from a script that gave no answer.
    std::optional<std::string> styleText(const std::shared_ptr<BrowserTab>& tab)
    {
        return evaluate(tab, "(() => { const s = document.getElementById('zelth-boost'); return s ? s.textContent : '(aucun)'; })()");
    }

    Shortcuts shortcuts;
    MemoryMonitor memory;
    DragWatcher dragWatcher;
    Glib::RefPtr<Gtk::Application> application;
    // Declared after the shortcuts and the application it is built from, so it is destroyed before
    // them.
    std::unique_ptr<QuilmCommands> commands;
    // Made with new in showPage() and deleted in the destructor; null until a test shows its first
    // page.
    BrowserWindow* window { nullptr };
    TestServer server;
};

TEST_F(PageToolsRoads, boostingASiteRestylesItAtOnceAndOnEveryVisitUntilItIsReset)
{
    server.page("/", "<title>Journal</title><p>Bonjour à tous.</p><a href='/suite'>suite</a>");
    server.page("/suite", "<title>Suite</title><p>La suite.</p>");
    auto tab = showPage(server.url("/"));

    ASSERT_TRUE(pressInWindow("ctrl+shift+b"));
    BoostPanel* panel = nullptr;
    // Searches again at each poll, as the panel appears some time after the key press. A width
    // above 0 means the switch has been laid out, so a click can be aimed at it.
    ASSERT_TRUE(runUntil([&] {
        panel = dynamic_cast<BoostPanel*>(findInToplevels([](Gtk::Widget& widget) { return dynamic_cast<BoostPanel*>(&widget) != nullptr; }));
        return panel && panel->get_mapped() && panel->darkSwitch().get_width() > 0;
    }, 10));
    // The boost belongs to the host alone: the test server's port is not part of the key.
    EXPECT_EQ(panel->host(), "127.0.0.1");
    runFor(0.3);

    ASSERT_TRUE(clickWidget(panel->darkSwitch()));
    ASSERT_TRUE(runUntil([&] { return panel->boost().dark; }, 5));
    panel->zoomSlider().grab_focus();
    ASSERT_TRUE(pressIn(*panel, { "Right", "Right", "Right", "Right" }));
    // The comparison is exact, so four steps must give the double 1.2 itself, not a sum that is
    // off in its last bits.
    ASSERT_TRUE(runUntil([&] { return panel->boost().zoom == 1.2; }, 5));
    // The expected text comes from boostCSS itself: the test checks that the style reaches the
    // page, not how it is written.
    std::string dark = boostCSS(true, false, false, "");
    EXPECT_TRUE(runUntil([&] { return styleText(tab) == dark; }, pageTimeout)) << "restyled at once";
    // The zoom is read from the web view, apart from the style text.
    EXPECT_EQ(webkit_web_view_get_zoom_level(viewOf(tab)), 1.2);

    // A reload and another page of the site keep it: the panel is closed
    // first, as a person closes it, so that the window has the keyboard.
    ASSERT_TRUE(pressIn(*panel, { "Escape" }));
    ASSERT_TRUE(runUntil([&] { return !panel->get_mapped(); }, 10)) << "Escape left the panel open";
    ASSERT_TRUE(xdotool({ "windowfocus", windowXID() }));
    runFor(0.2);
    ASSERT_TRUE(xdotool({ "key", "ctrl+r" }));
    ASSERT_TRUE(waitForPage(tab)) << "Ctrl+R reloaded nothing";
    EXPECT_TRUE(runUntil([&] { return styleText(tab) == dark; }, pageTimeout));
    // A second tab on another path of the same host, opened after the change, must pick up the
    // boost by itself.
    auto other = showPage(server.url("/suite"));
    EXPECT_TRUE(runUntil([&] { return styleText(other) == dark; }, pageTimeout));
    EXPECT_EQ(webkit_web_view_get_zoom_level(viewOf(other)), 1.2);
    // The file is written on the disk queue, so the queue is emptied before the file is read.
    SerialQueue::disk().drain();
    // A missing or unreadable file becomes an empty map, which the contains() check then reports;
    // at() would throw on it.
    auto saved = decodeBoosts(readFile(BoostStore::shared().filePath()).value_or("")).value_or(std::map<std::string, Boost>());
    ASSERT_TRUE(saved.contains("127.0.0.1"));
    // Compares the whole Boost, so the fields not named here must still have their default values.
    EXPECT_EQ(saved.at("127.0.0.1"), (Boost { .dark = true, .zoom = 1.2 }));

    // "Réinitialiser", in the panel opened again, removes the site.
    ASSERT_TRUE(pressInWindow("ctrl+shift+b"));
    // The panel is looked up afresh, since the pointer from the first opening may no longer refer
    // to a live widget.
    ASSERT_TRUE(runUntil([&] {
        panel = dynamic_cast<BoostPanel*>(findInToplevels([](Gtk::Widget& widget) { return dynamic_cast<BoostPanel*>(&widget) != nullptr; }));
        return panel && panel->get_mapped() && panel->resetButton().get_width() > 0;
    }, 10)) << "the panel did not open again";
    ASSERT_TRUE(clickWidget(panel->resetButton()));
    ASSERT_TRUE(runUntil([&] { return BoostStore::shared().boosts.get().empty(); }, 5));
    SerialQueue::disk().drain();
    // An empty object shows that the site's entry is gone, not kept with default values.
    EXPECT_EQ(readFile(BoostStore::shared().filePath()), "{}");
}

// In both schemes: the page's scheme follows the program's, and the quiet
// lines of the reader (its reading time, its exit) read at 4.5:1 on its
// paper, measured on the drawn view.
TEST_F(PageToolsRoads, theReaderShortcutShowsTheArticleWithItsReadingTime)
{
    // Twelve paragraphs of 40 words make 480 words, 483 with the title, which the reader must
    // announce as 2 min. Changing the length can change the text expected below.
    std::string article = "<article><h1>Un long article</h1>";
    for (int index = 0; index < 12; ++index) {
        article += "<p>";
        for (int word = 0; word < 40; ++word)
            article += word ? " mot" : "Phrase";
        article += ".</p>";
    }
    article += "</article>";
    server.page("/article", "<!doctype html><meta charset='utf-8'><title>Article</title><body>" + article + "</body>");
    auto settings = Gtk::Settings::get_default();
    ASSERT_TRUE(settings);
    // The preference belongs to the whole process. The destructor puts it back even when an ASSERT
    // leaves the test early. `settings` must stay declared before `dark`, whose initial value is
    // read through it.
    struct Restore {
        Glib::RefPtr<Gtk::Settings> settings;
        bool dark { settings->property_gtk_application_prefer_dark_theme().get_value() };
        ~Restore() { settings->property_gtk_application_prefer_dark_theme() = dark; }
    } restore { settings };
    for (bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        settings->property_gtk_application_prefer_dark_theme() = dark;
        auto tab = showPage(server.url("/article"));
        // The page learns of the new scheme some time after the setting changes, so the reader is
        // opened only once the page itself reports it.
        ASSERT_TRUE(runUntil([&] { return evaluate(tab, "String(matchMedia('(prefers-color-scheme: dark)').matches)") == (dark ? "true" : "false"); }, pageTimeout));
        ASSERT_TRUE(pressInWindow("ctrl+shift+r"));
        ASSERT_TRUE(runUntil([&] { return evaluate(tab, "String(!!document.getElementById('zelth-reader'))") == "true"; }, pageTimeout));
        EXPECT_EQ(evaluate(tab, "document.querySelector('#zelth-reader .m').textContent"), "127.0.0.1 · 2 min de lecture");
        EXPECT_EQ(evaluate(tab, "document.querySelector('#zelth-reader .x').textContent"), "Quitter la lecture · Ctrl+Maj+R");

        // Past the overlay's first frames, so that the page's own text
        // under it cannot pass for the line measured.
        runFor(0.5);
        auto* view = Glib::wrap(GTK_WIDGET(viewOf(tab)));
        for (const std::string line : { ".x", ".m" }) {
            SCOPED_TRACE(line);
            // The text's own box and a little of the paper around it.
            auto box = evaluate(tab, "(() => { const r = document.createRange(); r.selectNodeContents(document.querySelector('#zelth-reader " + line
                    + "')); const b = r.getBoundingClientRect(); return [b.left - 2, b.top - 2, b.width + 4, b.height + 4].map(Math.round).join(' '); })()");
            ASSERT_TRUE(box);
            test::InkArea area;
            // The script returns four rounded numbers separated by spaces: left, top, width and
            // height.
            std::istringstream(*box) >> area.x >> area.y >> area.width >> area.height;
            // A missing or collapsed text would give a box about 4 wide, from the margin alone,
            // and there would be nothing to measure.
            ASSERT_GT(area.width, 20) << *box;
            // Keeps the last measurement. The wait ends above 1.5, which only shows that something
            // is drawn; the limit of 4.5 is checked afterwards.
            std::optional<double> ratio;
            // The overlay's first frame may still be on its way to the view.
            ASSERT_TRUE(runUntil([&] { return (ratio = test::inkContrast(*view, area)) && *ratio > 1.5; }, 10)) << "nothing drawn at " << *box;
            EXPECT_GE(*ratio, 4.5) << *box;
        }

        // The same shortcut closes the reader, so each pass must end with the overlay gone.
        ASSERT_TRUE(pressInWindow("ctrl+shift+r"));
        EXPECT_TRUE(runUntil([&] { return evaluate(tab, "String(!!document.getElementById('zelth-reader'))") == "false"; }, pageTimeout));
    }
}

TEST_F(PageToolsRoads, aVideoPinnedAt20sGoesOnInItsFloatingWindowWhileTheTabPauses)
{
    if (!webmClip())
        GTEST_SKIP() << "GStreamer could not make the clip";
    // The clip is served with byte ranges, which the player can use to jump to 20 s without
    // reading everything before it.
    server.handle("/clip.webm", rangedFile(*webmClip(), "video/webm"));
    server.page("/video", videoPage("/clip.webm"));
    auto tab = showPage(server.url("/video"));
    // Reads currentTime from the element that the given script expression yields. A missing video,
    // a failed script or unreadable JSON all give -1, which no wait below accepts, so polling
    // simply goes on.
    auto time = [](WebKitWebView* view, const char* element) {
        auto json = evaluateJSON(view, std::string("(() => { const v = ") + element + "; return v ? v.currentTime : -1; })()", 5);
        auto value = json ? nlohmann::json::parse(*json, nullptr, false) : nlohmann::json();
        return value.is_number() ? value.get<double>() : -1.0;
    };
    // The script returns 1 because play() returns a promise, which is not a plain value to hand
    // back.
    evaluate(tab, "(() => { const v = document.getElementById('v'); v.currentTime = 20; v.play(); return 1; })()");
    ASSERT_TRUE(runUntil([&] { return time(viewOf(tab), "document.getElementById('v')") >= 20; }, pageTimeout));

    ASSERT_TRUE(pressInWindow("ctrl+shift+p"));
    std::shared_ptr<MediaPinController> pin;
    ASSERT_TRUE(runUntil([&] {
        // There may be no controller yet, or one whose video is not ready, so both are tested at
        // each poll.
        pin = MediaPinController::current();
        return pin && pin->model()->ready.get();
    }, pageTimeout));
    // The first time read past the start is the one checked: a later read
    // on a busy machine may come seconds on.
    double resumed = -1;
    ASSERT_TRUE(runUntil([&] { return (resumed = time(pin->webView(), "window.__quilmVideo")) > 20.2; }, pageTimeout));
    EXPECT_LT(resumed, 25) << "near 20 s";
    EXPECT_EQ(evaluateJSON(viewOf(tab), "document.getElementById('v').paused"), "true") << "the tab pauses";

    auto* view = findWidget<MediaPinView>(*pin->window());
    ASSERT_TRUE(view);
    ASSERT_TRUE(pointAt(*view));
    ASSERT_TRUE(runUntil([&] { return view->isHovered(); }, 5));
    // The video holds still, so the time read before the click is the time
    // the click moves back from, however long the click takes to arrive.
    evaluateJSON(pin->webView(), "(() => { window.__quilmVideo.pause(); return 1; })()", 5);
    // The position must be above 10 s, or going back would stop at the start of the clip. For
    // example, 21.3 must become 11.3, within 0.1 s.
    double before = -1;
    ASSERT_TRUE(runUntil([&] {
        auto paused = evaluateJSON(pin->webView(), "window.__quilmVideo.paused", 5);
        return paused == "true" && (before = time(pin->webView(), "window.__quilmVideo")) > 10;
    }, 5));
    // Back 10 s (the 30 s clip has no room ahead).
    ASSERT_TRUE(clickWidget(view->backButton()));
    ASSERT_TRUE(runUntil([&] { return pin->model()->hint.get() == "\u221210 s"; }, 5));
    EXPECT_TRUE(runUntil([&] { return std::abs(time(pin->webView(), "window.__quilmVideo") - (before - 10)) < 0.1; }, 5)) << before;
    ASSERT_TRUE(clickWidget(view->closeButton()));
    EXPECT_TRUE(runUntil([&] { return !MediaPinController::current(); }, 5));
}

TEST_F(PageToolsRoads, aDownloadedFileShowsItsRingItsFlightAndItsRow)
{
    std::string folder = m_folder.file("Téléchargements");
    ensureDirectory(folder);
    // The folder is captured by value, so the function does not depend on the local string.
    WebDownloads downloads(DownloadStore::shared(), [folder] { return folder; });
    downloads.watch(profileNetworkSession());
    // The store is shared by the process. Emptying it makes the first item, read further down, the
    // file downloaded here.
    DownloadStore::shared().clear();
    DownloadStore::shared().save();

    // Declared after `downloads`, so it is destroyed first, and a download still held is let go
    // while its watcher exists.
    HeldFile file;
    server.page("/", "<title>Fichiers</title><p><a id='lien' href='" + file.url() + "' style='font-size:40px'>Le fichier</a></p>");
    auto tab = showPage(server.url("/"));
    DownloadsButton* button = nullptr;
    ASSERT_TRUE(runUntil([&] {
        button = findWidget<DownloadsButton>(*window);
        return button && button->get_mapped();
    }, 10)) << "the sidebar's status row holds the button";
    auto* flyer = findWidget<DownloadFlyer>(*window);
    ASSERT_TRUE(flyer);
    EXPECT_FALSE(flyer->get_can_target());
    EXPECT_FALSE(button->showsRing());

    // A real click on the link.
    auto box = evaluate(tab, "(() => { const r = document.getElementById('lien').getBoundingClientRect(); return JSON.stringify([r.left + r.width / 2, r.top + r.height / 2]); })()");
    ASSERT_TRUE(box);
    auto point = nlohmann::json::parse(*box);
    graphene_point_t origin = GRAPHENE_POINT_INIT(point[0].get<float>(), point[1].get<float>()), placed;
    // The point goes from the web view to the window widget. The surface offset is added next,
    // because the X window can be larger than the widget by the margin of its shadow, and xdotool
    // counts from the corner of the X window.
    ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(viewOf(tab)), GTK_WIDGET(window->gobj()), &origin, &placed));
    double shadowX = 0, shadowY = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window->gobj()), &shadowX, &shadowY);
    ASSERT_TRUE(xdotool({ "mousemove", "--window", windowXID(), std::to_string(static_cast<int>(placed.x + shadowX)), std::to_string(static_cast<int>(placed.y + shadowY)), "click", "1" }));

    ASSERT_TRUE(runUntil([&] { return !flyer->runs().empty(); }, pageTimeout)) << "the icon flies";
    ASSERT_TRUE(runUntil([&] { return button->showsRing() && button->ringProgress() > 0; }, pageTimeout)) << "the ring shows the running download";
    // The server still holds back 60,000 bytes, so the ring cannot be full yet.
    EXPECT_LT(button->ringProgress(), 1.0);
    EXPECT_TRUE(button->arrowIsAccent());
    ASSERT_TRUE(runUntil([&] { return button->isBumped(); }, 3)) << "the button bumps as the icon lands";

    // Comes only after the checks on the running download, which could otherwise be over before
    // they are made.
    file.release();
    ASSERT_TRUE(runUntil([&] { return !DownloadStore::shared().items.get().empty() && DownloadStore::shared().items.get()[0].state == DownloadItem::State::Done; }, pageTimeout));
    EXPECT_TRUE(runUntil([&] { return !button->showsRing(); }, 5));

    ASSERT_TRUE(clickWidget(*button));
    // The conditions go from left to right: the panel must exist and have rows before the first
    // row is read.
    ASSERT_TRUE(runUntil([&] { return button->panel() && !button->panel()->rows().empty() && button->panel()->rows()[0]->get_width() > 0; }, 5));
    auto* row = button->panel()->rows()[0];
    EXPECT_EQ(row->nameLabel().get_text(), "fichier.bin");
    std::string status = row->statusLabel().get_text();
    // 100,000 bytes read as 100,0 ko, in thousands, with a decimal comma and a no-break space.
    // What follows the host is left unchecked.
    EXPECT_TRUE(status.starts_with("100,0\u00a0ko · 127.0.0.1 · ")) << status;
    EXPECT_EQ(readFile(joinPath(folder, "fichier.bin")).value_or("").size(), 100'000u);

    ASSERT_TRUE(clickWidget(button->panel()->clearButton()));
    ASSERT_TRUE(runUntil([&] { return DownloadStore::shared().items.get().empty(); }, 5));
    SerialQueue::disk().drain();
    // Clearing the panel must also empty the saved list, read once the disk queue is done.
    EXPECT_EQ(readFile(DownloadStore::shared().filePath()), "[]");
    downloads.unwatch(profileNetworkSession());
}

}
}
