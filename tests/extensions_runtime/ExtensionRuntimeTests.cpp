// The extension runtime with real WebKit views: a fixture extension whose
// content script marks the pages of 127.0.0.1 (served by a SoupServer),
// whose background notes the tab events it hears, with a popup and an
// options page; the extension bar driven with real pointer input.
#include "RuntimeTestFixture.h"
#include "TestWaits.h"

#include "extensions/ExtensionBar.h"
#include "extensions/ExtensionPopup.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/popover.h>
#include <gtkmm/popovermenu.h>

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

// Runs a marker extension in real WebKit views and checks what it can reach and what can reach it.
// Pages come from the local server; the content script marks them and sends messages to the
// background, which logs the events it hears, and the tests read the page and that log by
// evaluating scripts. Most waits poll a condition up to a time limit, while proof that nothing
// happens takes a fixed pause. The bar tests put the bar and a page in one window and click at
// computed coordinates, so the layout must be finished before a click.
TEST_F(ExtensionRuntimeTest, contentScriptsMarkOrdinaryTabsOnly)
{
    ASSERT_TRUE(loadExtension());
    ASSERT_TRUE(backgroundReady());
    struct Case {
        Kind kind;
        // The text "null" is what mark() gives for a page without the mark.
        const char* expected;
    } cases[] = {
        { Kind::ordinary, "marqueur" },
        { Kind::isPrivate, "null" },
        { Kind::ghost, "null" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.expected);
        auto tab = openTab(test.kind);
        ASSERT_TRUE(loadAndWait(tab, server.url("/")));
        // A mark that should come is polled for, since the script's work may end after the load
        // does. One that should not come cannot be waited for, so the other kinds get a fixed half
        // second.
        if (test.kind == Kind::ordinary) {
            ASSERT_TRUE(runUntil([&] { return mark(tab) == "marqueur"; }, pageTimeout));
            // The content script's message reached the background and its
            // answer came back into the extension's world.
            EXPECT_TRUE(runUntil([&] { return evaluate(tab, "document.documentElement.getAttribute('data-vantrel-answer')") == "vu"; }, pageTimeout));
            // Its style applies too.
            EXPECT_EQ(evaluate(tab, "getComputedStyle(document.body).outlineColor"), "rgb(255, 0, 170)");
            // The page's own world sees none of the extension's functions.
            EXPECT_EQ(evaluate(tab, "typeof chrome === 'undefined' || typeof chrome.runtime === 'undefined' || typeof chrome.runtime.sendMessage"), "true");
        } else {
            // Give a wrong mark every chance to show.
            runFor(0.5);
            EXPECT_EQ(mark(tab), test.expected);
        }
    }
    // Only the ordinary tab's message reached the background.
    int messages = 0;
    for (const auto& entry : eventLog()) {
        // Log entries are arrays with the kind of event first; the is_array test keeps anything
        // else from being indexed.
        if (entry.is_array() && entry[0] == "message")
            ++messages;
    }
    // Three tabs were loaded and one of them was ordinary, so a count of 2 or 3 would mean that a
    // private or ghost page had spoken to the background.
    EXPECT_EQ(messages, 1);
}

TEST_F(ExtensionRuntimeTest, loadingTwiceGivesOneContextAndItsIcon)
{
    ASSERT_TRUE(loadExtension());
    // The second load meets an extension already running and must leave one context, not add
    // another.
    ASSERT_TRUE(loadExtension());
    EXPECT_EQ(runtime->loadedCount(), 1u);
    EXPECT_EQ(runtime->contextIdentifier(markerID), "studio.quilm.vantrel.ext.local-marqueur");
    EXPECT_EQ(runtime->baseURL(markerID), extensionBaseURL(markerID));
    // The 32-pixel icon went to the store; no warning for this extension.
    ASSERT_TRUE(extensions->icons.get().count(markerID));
    // The bytes are compared with the file itself, so an icon of another size or one encoded anew
    // would fail.
    EXPECT_EQ(extensions->icons.get().at(markerID), readFile(fixture("marker-extension/icon32.png")).value_or(""));
    EXPECT_FALSE(extensions->lastError.get());

    runtime->unload(markerID);
    EXPECT_FALSE(runtime->isLoaded(markerID));
    // Unloading has to take the icon out of the store as well as end the context.
    EXPECT_FALSE(extensions->icons.get().count(markerID));
}

TEST_F(ExtensionRuntimeTest, aBrokenManifestIsReportedAndNothingLoads)
{
    TemporaryFolder broken;
    // The text ends inside an open array, so it is not valid JSON whatever its keys say.
    writeAtomically("{\"name\": \"Cassée\", \"content_scripts\": [", joinPath(broken.path(), "manifest.json"));
    InstalledExtension bad { "local-cassee", "Cassée", true, broken.path() };
    bool done = false;
    // The callback comes on failure too, which is why the test waits for it and then asks isLoaded
    // how the load ended.
    runtime->load(bad, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }, pageTimeout));
    EXPECT_FALSE(runtime->isLoaded(bad.id));
    ASSERT_TRUE(extensions->lastError.get());
    // Only the start is compared, as the reason that follows the colon is free to vary.
    EXPECT_EQ(extensions->lastError.get()->rfind("« Cassée » ne peut pas se lancer : ", 0), 0u) << *extensions->lastError.get();

    // A content script file that is not there: also an error, not a crash.
    writeAtomically(R"({"manifest_version": 3, "name": "Trouée", "version": "1",
        "content_scripts": [{"matches": ["<all_urls>"], "js": ["../../etc/passwd"]}]})", joinPath(broken.path(), "manifest.json"));
    // Reset because the flag is still true from the first load, and the wait below would end at
    // once.
    done = false;
    runtime->load(bad, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }, pageTimeout));
    EXPECT_FALSE(runtime->isLoaded(bad.id));
    // The first error does not contain this path, so finding it shows that the second load
    // replaced the message.
    EXPECT_NE(extensions->lastError.get()->find("../../etc/passwd"), std::string::npos);
}

TEST_F(ExtensionRuntimeTest, theBackgroundHearsNavigationsButNothingOfPrivateTabs)
{
    auto first = openTab();
    // This page is loaded before the extension, so the navigation counted later is the one to
    // /two.
    ASSERT_TRUE(loadAndWait(first, server.url("/")));
    ASSERT_TRUE(loadExtension());
    ASSERT_TRUE(backgroundReady());
    runtime->syncTabs();
    // Counts the "updated" entries whose change object carries this address. value("url", "")
    // gives "" for a change without an address, so updates of other properties are passed over.
    auto countUpdates = [&](const std::string& address) {
        int count = 0;
        for (const auto& entry : eventLog()) {
            if (entry.is_array() && entry[0] == "updated" && entry[2].is_object() && entry[2].value("url", "") == address)
                ++count;
        }
        return count;
    };
    ASSERT_TRUE(loadAndWait(first, server.url("/two")));
    // The second call finds nothing changed since the first and must send nothing. The pause after
    // the first sighting leaves a repeated event time to arrive before the count is compared with
    // 1.
    runtime->syncTabs();
    runtime->syncTabs();
    ASSERT_TRUE(runUntil([&] { return countUpdates(server.url("/two")) > 0; }, pageTimeout));
    runFor(0.3);
    EXPECT_EQ(countUpdates(server.url("/two")), 1);

    auto hidden = openTab(Kind::isPrivate);
    ASSERT_TRUE(loadAndWait(hidden, server.url("/")));
    // The private tab is made the selected one of the private mode, the situation in which an
    // "activated" event would be sent if such tabs were presented.
    store().enterPrivateMode();
    store().select(hidden);
    runtime->syncTabs();
    runFor(0.3);
    auto log = eventLog();
    for (const auto& entry : log) {
        // These three kinds carry the tab's identifier in second place, which is compared with the
        // hidden tab's.
        if (entry.is_array() && (entry[0] == "created" || entry[0] == "activated" || entry[0] == "updated")) {
            EXPECT_NE(entry[1], runtime->tabSync().identifierOf(hidden->id)) << entry.dump();
        }
    }
    EXPECT_FALSE(runtime->tabSync().isPresented(*hidden));
}

TEST_F(ExtensionRuntimeTest, aPageCannotReachOrPoseAsTheExtension)
{
    ASSERT_TRUE(loadExtension());
    ASSERT_TRUE(backgroundReady());
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    // The mark proves that the extension is at work in this page; without it, an absent channel
    // could merely mean that nothing had been set up yet.
    ASSERT_TRUE(runUntil([&] { return mark(tab) == "marqueur"; }, pageTimeout));

    // The content world's channel does not exist in the page's world.
    for (const char* name : { "vantrelExtension1", "vantrelExtension2" })
        EXPECT_EQ(postFromPage(tab, name, "'{}'"), "absent");
    // The page channel answers every forgery with the same refusal.
    std::string forgedSet = json { { "token", "0000" }, { "api", "storage.local.set" }, { "args", json::array({ { { "forged", 1 } } }) } }.dump();
    std::string noToken = json { { "api", "tabs.create" }, { "args", json::array({ { { "url", "https://example.org/" } } }) } }.dump();
    // dump() on a string yields a quoted JavaScript literal, so the first two bodies arrive as
    // JSON text, like a real message would. The others are an object, text that is not JSON, a
    // number, and 9 × 1,048,576 = 9,437,184 spaces.
    for (const std::string& body : { json(forgedSet).dump(), json(noToken).dump(), std::string("{ api: 'storage.local.get' }"),
             std::string("'not json'"), std::string("12"), json(std::string(9u << 20, ' ')).dump() }) {
        // Cut to 80 characters, or a failure would print the nine megabytes of the last body.
        SCOPED_TRACE(body.substr(0, 80));
        EXPECT_EQ(postFromPage(tab, "vantrelExtensionPage", body), "answer:{\"error\":\"Ignored\"}");
    }
    auto tabs = store().currentTabs().size();
    runFor(0.2);
    EXPECT_EQ(store().currentTabs().size(), tabs);
    // Writes still queued would be missed by the reading below. A missing file is a pass too:
    // nothing was ever stored.
    SerialQueue::disk().drain();
    auto stored = readFile(joinPath(extensionDataFolder(m_folder.path(), markerID), "storage-local.json"));
    EXPECT_TRUE(!stored || stored->find("forged") == std::string::npos);

    // Nor can it read the extension's files (none is web accessible).
    evaluate(tab, "window.__fetched = undefined; fetch(" + json(extensionResourceURL(markerID, "manifest.json")).dump()
            + ").then((r) => r.text()).then((t) => { window.__fetched = 'read'; }, () => { window.__fetched = 'refused'; }); 0");
    std::string fetched;
    // The fetch ends later, so its outcome goes through a window variable. Both endings set a
    // word, which means a timeout is neither "read" nor "refused".
    ASSERT_TRUE(runUntil([&] {
        fetched = evaluate(tab, "String(window.__fetched)").value_or("undefined");
        return fetched != "undefined";
    }, pageTimeout));
    EXPECT_EQ(fetched, "refused");

    // Nor put one of its pages in its own place through a link.
    evaluate(tab, "const a = document.createElement('a'); a.id = 'away'; a.textContent = 'Réglages'; a.href = "
            + json(extensionResourceURL(markerID, "options.html")).dump() + "; a.style.fontSize = '40px'; document.body.prepend(a); 0");
    // A click on the link makes this a navigation the page's user started, not one made by a
    // script.
    ASSERT_TRUE(clickElement(tab, "#away"));
    // The refused navigation starts no load: the page stays past a moment.
    ASSERT_TRUE(test::runPast(1.0));
    ASSERT_TRUE(runUntil([&] { return !webkit_web_view_is_loading(viewOf(tab)); }, pageTimeout));
    // The address must still be the server's: neither the options page nor an error page has taken
    // its place.
    EXPECT_EQ(addressOf(tab), server.url("/"));
}

TEST_F(ExtensionRuntimeTest, moreAccessComesOnlyFromAYesToAQuestionNamingTheExtension)
{
    ASSERT_TRUE(loadExtension());
    ASSERT_TRUE(backgroundReady());
    auto* background = runtime->backgroundView(markerID);
    // Returns the outcome as text: "true", "false" or "error: " and the message. The variable is
    // cleared at each request, otherwise the answer to the previous one would be taken for this
    // one's.
    auto request = [&](const std::string& what) {
        evaluateIn(background, "globalThis.__granted = undefined; chrome.permissions.request(" + what
                + ").then((g) => { globalThis.__granted = String(g); }, (e) => { globalThis.__granted = 'error: ' + e.message; }); 0");
        std::string answer;
        EXPECT_TRUE(runUntil([&] {
            answer = evaluateIn(background, "String(globalThis.__granted)").value_or("undefined");
            return answer != "undefined";
        }, pageTimeout)) << "the request never settled";
        return answer;
    };
    const std::string site = "{ origins: ['https://a.example.org/*'] }";
    const std::string refusedText = "error: Only permissions specified in the manifest may be requested.";
    struct Case {
        std::string request;
        bool accept;
        std::string answer;
        // A running total over the whole table, not a count for one case: it stays at 2 from the
        // second row on because none of the later requests asks. The rows therefore depend on
        // their order.
        size_t questions;
    } cases[] = {
        { site, false, "false", 1 },
        { site, true, "true", 2 },
        // Granted now: no second question.
        { site, true, "true", 2 },
        // Required at install: nothing to ask.
        { "{ permissions: ['storage'] }", true, "true", 2 },
        // Outside the manifest: refused without a question.
        { "{ permissions: ['bookmarks'] }", true, refusedText, 2 },
        { "{ origins: ['https://other.test/*'] }", true, refusedText, 2 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.request);
        // Set before the request, since the question is answered while it is in progress. Rows
        // that must not ask have true here, so a question put by mistake would be granted and
        // counted.
        acceptAccess = test.accept;
        EXPECT_EQ(request(test.request), test.answer);
        EXPECT_EQ(accessQuestions.size(), test.questions);
    }
    ASSERT_FALSE(accessQuestions.empty());
    EXPECT_EQ(accessQuestions.front().name, "Marqueur");
    // The question lists just the origin requested, not everything the manifest makes optional.
    EXPECT_EQ(accessQuestions.front().access.hostPatterns, std::vector<std::string>({ "https://a.example.org/*" }));
}

TEST_F(ExtensionRuntimeTest, storageSurvivesARestart)
{
    ASSERT_TRUE(loadExtension());
    ASSERT_TRUE(backgroundReady());
    evaluateIn(runtime->backgroundView(markerID), "globalThis.__saved = false; chrome.storage.local.set({ kept: 42, word: 'été' }).then(() => { globalThis.__saved = true; }); 0");
    // The promise must have resolved before the stores are opened again, or the test would measure
    // an interrupted save.
    ASSERT_TRUE(runUntil([&] { return evaluateIn(runtime->backgroundView(markerID), "String(globalThis.__saved)") == "true"; }, pageTimeout));

    openStores();
    // Work left in the disk queue is finished before the extension is loaded and reads its
    // storage.
    SerialQueue::disk().drain();
    ASSERT_TRUE(loadExtension());
    ASSERT_TRUE(backgroundReady());
    // The background view is asked for again, as a pointer kept from before openStores would
    // belong to the former runtime.
    evaluateIn(runtime->backgroundView(markerID), "chrome.storage.local.get(['kept', 'word']).then((items) => { globalThis.__read = JSON.stringify(items); }); 0");
    std::string read;
    ASSERT_TRUE(runUntil([&] {
        read = evaluateIn(runtime->backgroundView(markerID), "String(globalThis.__read)").value_or("");
        return read != "undefined" && !read.empty();
    }, pageTimeout));
    // Parsed values are compared, so the order of the keys does not matter; "été" checks that
    // accented text comes back whole.
    EXPECT_EQ(json::parse(read), json({ { "kept", 42 }, { "word", "été" } }));
    // It lives outside the installed copy, which a reinstall replaces.
    EXPECT_TRUE(fileExists(joinPath(extensionDataFolder(m_folder.path(), markerID), "storage-local.json")));
}

// Adds an extension bar to the runtime fixture and clicks on it with the pointer. showBar must
// come first in a test, as it sets the bar that buttonCentre and clickButton use, and it may be
// called again to put a tab back in the window.
class ExtensionBarTest : public ExtensionRuntimeTest {
protected:
    // The window shows the bar above the tab's page.
    void showBar(const std::shared_ptr<BrowserTab>& tab)
    {
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        // The bar is managed by the column that holds it, so this pointer lasts only as long as
        // the window keeps that column; the next showBar gives a new one.
        bar = Gtk::make_managed<ExtensionBar>(*extensions);
        column->append(*bar);
        auto* host = WebViewHost::create(tab);
        host->set_vexpand(true);
        column->append(*host);
        m_window->set_child(*column);
        // A button has no usable position before layout. A hidden bar never gets a width, so being
        // invisible ends the wait as well.
        EXPECT_TRUE(runUntil([&] { return bar->get_width() > 0 || !bar->get_visible(); }, pageTimeout)) << "the bar was never laid out";
    }

    // The centre of the extension's button, in the window.
    std::pair<int, int> buttonCentre(const std::string& id)
    {
        Gtk::Button* button = bar->button(id);
        double x = 0, y = 0;
        button->translate_coordinates(*m_window, button->get_width() / 2.0, button->get_height() / 2.0, x, y);
        // The cast drops the fraction: a centre at 45.5 becomes 45, within the two pixels the
        // popup's test allows.
        return { static_cast<int>(x), static_cast<int>(y) };
    }

    bool clickButton(const std::string& id, int mouseButton)
    {
        auto [x, y] = buttonCentre(id);
        // xdotool sends the event through the X server, so the click passes through GTK's own hit
        // testing. Mouse button 1 is the left one and 3 the right one.
        return xdotool({ "mousemove", "--window", windowID(), std::to_string(x), std::to_string(y), "click", std::to_string(mouseButton) });
    }
};

TEST_F(ExtensionBarTest, aClickOpensThePopupAtThePointer)
{
    ASSERT_TRUE(loadExtension());
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    showBar(tab);
    ASSERT_EQ(bar->buttonIDs(), std::vector<std::string>({ markerID }));
    EXPECT_TRUE(bar->showsIcon(markerID));
    EXPECT_EQ(bar->button(markerID)->get_tooltip_text(), "Marqueur");

    ASSERT_TRUE(clickButton(markerID, 1));
    ASSERT_TRUE(runUntil([&] { return runtime->popup() && runtime->popup()->popover().get_visible(); }, pageTimeout));
    ExtensionPopup* popup = runtime->popup();
    EXPECT_EQ(popup->extensionID(), markerID);
    // An 8 × 8 rectangle centred on the pointer, in the coordinates of the
    // widget the popover belongs to (the button that was clicked).
    auto [x, y] = buttonCentre(markerID);
    EXPECT_EQ(popup->popover().get_parent(), bar->button(markerID));
    double px = 0, py = 0;
    // The pointer's place is known in the window but the anchor is relative to the popover's
    // parent, so one is converted before they are compared.
    ASSERT_TRUE(m_window->translate_coordinates(*popup->popover().get_parent(), x, y, px, py));
    Gdk::Rectangle anchor = popup->anchor();
    EXPECT_EQ(anchor.get_width(), 8);
    EXPECT_EQ(anchor.get_height(), 8);
    // Half of 8 is 4, so the corner plus 4 is the centre: for a pointer at 100 the rectangle
    // starts at 96 and 96 + 4 gives 100 again.
    EXPECT_NEAR(anchor.get_x() + 4, px, 2);
    EXPECT_NEAR(anchor.get_y() + 4, py, 2);
    // Its page runs with the extension's functions and grows to its size.
    ASSERT_TRUE(runUntil([&] { return evaluateIn(popup->webView(), "String(document.documentElement.getAttribute('data-ready'))") == "oui"; },
        pageTimeout));
    // The width is polled because the view is resized after its content is known; the upper limit
    // is then checked on the settled popup.
    ASSERT_TRUE(runUntil([&] { return gtk_widget_get_width(GTK_WIDGET(popup->webView())) >= 260; }, pageTimeout));
    EXPECT_LE(gtk_widget_get_width(GTK_WIDGET(popup->webView())), ExtensionPopup::maximumWidth);

    // Takes a picture of the whole screen only when the variable names a file; the half second
    // lets the popup finish drawing.
    if (const char* shot = std::getenv("VANTREL_EXTENSION_SCREENSHOT")) {
        runFor(0.5);
        std::string command = std::string("import -window root ") + shot;
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    // Escape closes it; the popup and its view go.
    ASSERT_TRUE(xdotool({ "key", "--window", windowID(), "Escape" }));
    // From here on the local popup pointer must not be used, since the runtime has let its object
    // go.
    EXPECT_TRUE(runUntil([&] { return runtime->popup() == nullptr; }, pageTimeout));
}

TEST_F(ExtensionBarTest, thePopupClosesWhenTheTabItOpensTakesTheFocus)
{
    ASSERT_TRUE(loadExtension());
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    showBar(tab);
    ASSERT_TRUE(clickButton(markerID, 1));
    ASSERT_TRUE(runUntil([&] { return runtime->popup() && runtime->popup()->popover().get_visible(); }, pageTimeout));
    ExtensionPopup* popup = runtime->popup();
    ASSERT_TRUE(runUntil([&] { return evaluateIn(popup->webView(), "String(document.documentElement.getAttribute('data-ready'))") == "oui"; },
        pageTimeout));
    // Read before the popup opens its tab, to be compared with the selection once the popup has
    // gone.
    auto before = store().selectedID.get();
    // The page is served by the test's own server, so opening it needs no network. The popup may
    // close while its script is still ending, so no result is read from it.
    evaluateIn(popup->webView(), "chrome.tabs.create({ url: " + json(server.url("/two")).dump() + " }); 0");
    // The new tab is selected and the popup, which lost the focus, goes.
    EXPECT_TRUE(runUntil([&] { return runtime->popup() == nullptr; }, pageTimeout));
    EXPECT_NE(store().selectedID.get(), before);
}

TEST_F(ExtensionBarTest, theMenuOpensTheOptionsPageFirstAndDisablesTheExtension)
{
    ASSERT_TRUE(loadExtension());
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    ASSERT_TRUE(runUntil([&] { return mark(tab) == "marqueur"; }, pageTimeout));
    showBar(tab);

    ASSERT_TRUE(clickButton(markerID, 3));
    ASSERT_TRUE(runUntil([&] { return bar->menu() && bar->menu()->get_visible(); }, pageTimeout));
    // The menu is closed and the action activated by name, so the test does not depend on where
    // the item is drawn.
    bar->menu()->popdown();
    ASSERT_TRUE(bar->activate_action("extension.options"));
    // The options tab is expected at the head of the list: waiting for a different first tab
    // covers both its creation and its place.
    ASSERT_TRUE(runUntil([&] { return !store().currentTabs().empty() && store().currentTabs().front() != tab; }, pageTimeout));
    auto options = store().currentTabs().front();
    EXPECT_EQ(store().activeTab(), options);
    ASSERT_TRUE(options->url.get());
    EXPECT_EQ(options->url.get()->absoluteString(), extensionResourceURL(markerID, "options.html"));
    options->ensureController();
    show(options);
    ASSERT_TRUE(waitForPage(options));
    EXPECT_TRUE(runUntil([&] { return evaluate(options, "document.title") == "Réglages du marqueur"; }, pageTimeout));
    // Showing the options tab took the window's content, so the bar and the first tab are put back
    // before the next click.
    showBar(tab);

    ASSERT_TRUE(clickButton(markerID, 3));
    ASSERT_TRUE(runUntil([&] { return bar->menu() && bar->menu()->get_visible(); }, pageTimeout));
    bar->menu()->popdown();
    ASSERT_TRUE(bar->activate_action("extension.disable"));
    // The button and the context are removed separately, so the wait covers both.
    ASSERT_TRUE(runUntil([&] { return bar->buttonIDs().empty() && !runtime->isLoaded(markerID); }, pageTimeout));
    EXPECT_FALSE(bar->get_visible());
    // Disabling keeps the extension in the list of installed ones and changes only its flag.
    EXPECT_FALSE(extensions->items.get().front().enabled);
    // The mark is gone once the page reloads.
    ASSERT_TRUE(loadAndWait(tab, server.url("/two")));
    // The mark would come shortly after the load, so a pause precedes the check that it is absent.
    runFor(0.3);
    EXPECT_EQ(mark(tab), "null");
}

}
}
