// The page channel and the main page script in real WebKit views, on pages
// served from 127.0.0.1: forged messages, the Keep pill, zaps, captures and
// password filling.
#include "TestCertificate.h"
#include "TestWaits.h"
#include "WebTestSupport.h"

#include "browser/BrowserTab.h"
#include "library/FaviconCache.h"
#include "library/NotebookStore.h"
#include "library/PasswordStore.h"
#include "library/PrivacyStats.h"
#include "library/ZapStore.h"
#include "web/PageActions.h"
#include "web/PagePasswords.h"

#include <glib/gstdio.h>

#include <nlohmann/json.hpp>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The notebook, zap and statistics stores are shared by the whole process and outlive a test.
// Tests therefore take a count at the start and compare with it, and the constructor and
// destructor clear what could leak from one test to the next.
class PageChannelFlowTest : public WebTest {
protected:
    PageChannelFlowTest()
    {
        // Starts from empty statistics, so a test can compare the store with a default
        // PrivacyStatsData.
        PrivacyStats::shared().saver.cancel();
        PrivacyStats::shared().data.set(PrivacyStatsData {});
    }
    ~PageChannelFlowTest() override
    {
        // Tabs go first: their toast sinks hold this fixture, and the server and the list of
        // toasts still exist at this point.
        closeAllTabs();
        // PasswordFillTest installs functions that capture its own object. Both are put back here
        // so that no later test calls into a fixture that is gone.
        PasswordAccess::useKeyring();
        PasswordStore::setOwnerAuthenticator({});
        // Saves still waiting are dropped, so what a test put in the shared stores is not written
        // out later.
        PrivacyStats::shared().saver.cancel();
        NotebookStore::shared().saver.cancel();
    }

    // Opens a tab whose toasts are recorded in order. The sink captures the fixture, so the tab
    // must not raise toasts after the fixture ends; the destructor closes the tabs for that
    // reason.
    std::shared_ptr<BrowserTab> openWithToasts(Kind kind = Kind::ordinary)
    {
        auto tab = openTab(kind);
        tab->toastSink = [this](const Toast& toast) { toasts.push_back(toast); };
        return tab;
    }

    // Matches the exact title among the toasts recorded so far. The list keeps growing, so a test
    // that expects a toast twice, or its absence after an earlier one, has to clear it in between.
    bool hasToast(const std::string& title) const
    {
        return std::any_of(toasts.begin(), toasts.end(), [&](const Toast& toast) { return toast.title == title; });
    }

    // Selects the paragraph "#p" as a person does, waits for the keep pill
    // and lays "#marker" over it, a marker that lets a click through to the
    // pill; the pill's place and label, or none when it never showed.
    std::optional<nlohmann::json> selectThePassageForThePill(const std::shared_ptr<BrowserTab>& tab)
    {
        // A selection made by script sends no mouse events, so the mouseup that ends a person's
        // selection is sent by hand.
        evaluate(tab, R"JS((() => {
            const range = document.createRange();
            range.selectNodeContents(document.getElementById('p'));
            getSelection().removeAllRanges();
            getSelection().addRange(range);
            document.dispatchEvent(new MouseEvent('mouseup', {bubbles: true}));
            return true;
        })())JS");
        // Three answers are possible: no value when the script could not run, the text "null"
        // while there is no pill, and a JSON object once it shows. Polling goes on through the
        // first two.
        std::optional<std::string> position;
        if (!runUntil([&] {
                position = evaluateInProgramWorld(tab, "JSON.stringify(window.__quilm.pillPosition())");
                return position && *position != "null";
            }, 5))
            return std::nullopt;
        auto place = nlohmann::json::parse(*position);
        // The marker sits 4 px in from the pill's corner, in viewport coordinates: a pill at left
        // 100, top 220 puts it at 104 and 224. It gives clickElement an element the page can name,
        // as the pill itself is not reachable by a page selector.
        evaluate(tab, "(() => { const m = document.createElement('div'); m.id = 'marker'; m.style.cssText = 'position:fixed;pointer-events:none;width:30px;height:14px;left:"
                + std::to_string(place["left"].get<double>() + 4) + "px;top:" + std::to_string(place["top"].get<double>() + 4) + "px'; document.body.appendChild(m); return true; })()");
        return place;
    }

    TestServer server;
    std::vector<Toast> toasts;
};

// The page's scripts and the program's run in separate worlds of the same document: they share the
// DOM but not their global objects. The test looks for the channel from the page's side, then
// tries to forge a keep through both the handlers and the DOM.
TEST_F(PageChannelFlowTest, thePageWorldCannotReachTheChannelNorThePageObject)
{
    server.page("/", "<title>Hostile</title><p id=p>Un passage à garder</p>");
    auto tab = openWithToasts();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    size_t keeps = NotebookStore::shared().keeps.get().size();

    // The chained checks give "undefined" as soon as one link is missing, where a direct access
    // would throw.
    EXPECT_EQ(evaluate(tab, "typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quilm)"), "undefined");
    EXPECT_EQ(evaluate(tab, "typeof window.__quilm"), "undefined");
    // The counterpart of the line above: the object exists in the program's world, so its absence
    // from the page's comes from the separation and not from a script that did not load.
    EXPECT_EQ(evaluateInProgramWorld(tab, "typeof window.__quilm.zap"), "function");
    // The page fakes what it can: a keep through any handler it finds, a
    // synthetic click on the pill's host, a flood of its own events.
    evaluate(tab, R"JS((() => {
        try { window.webkit.messageHandlers.quilm.postMessage({type: 'keep', text: 'forgé', frame: {main: true}}); } catch (e) {}
        for (const name of Object.keys((window.webkit && window.webkit.messageHandlers) || {}))
            try { window.webkit.messageHandlers[name].postMessage({type: 'keep', text: 'forgé', frame: {main: true}}); } catch (e) {}
        const range = document.createRange();
        range.selectNodeContents(document.getElementById('p'));
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        document.dispatchEvent(new MouseEvent('mouseup', {bubbles: true}));
        return true;
    })())JS");
    // The clicks below test something only once the pill is up to receive them.
    ASSERT_TRUE(runUntil([&] { return evaluateInProgramWorld(tab, "JSON.stringify(window.__quilm.pillPosition())") != "null"; }, 5));
    // The pill's host is among the root's children. A composed event crosses shadow boundaries,
    // but one sent by script has isTrusted false, which a real press does not.
    evaluate(tab, R"JS((() => {
        for (const element of document.documentElement.children)
            element.dispatchEvent(new MouseEvent('click', {bubbles: true, composed: true}));
        return true;
    })())JS");
    // A forged keep would arrive through the event loop, so absence is checked after a pause.
    ASSERT_TRUE(runPast(0.5));
    EXPECT_EQ(NotebookStore::shared().keeps.get().size(), keeps);
    EXPECT_FALSE(hasToast("Gardé dans le Notebook"));
}

TEST_F(PageChannelFlowTest, theKeepPillKeepsTheSelectionWithTheTabsAddress)
{
    server.page("/", "<title>Article</title><p id=p style='margin-top:200px;font-size:30px'>Un passage à garder pour plus tard</p>");
    auto tab = openWithToasts();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    size_t keeps = NotebookStore::shared().keeps.get().size();
    auto place = selectThePassageForThePill(tab);
    ASSERT_TRUE(place) << "the pill never showed";
    // A click through the view, unlike the synthetic ones of the previous test, so the pill
    // answers it.
    ASSERT_TRUE(clickElement(tab, "#marker"));
    ASSERT_TRUE(runUntil([&] { return NotebookStore::shared().keeps.get().size() == keeps + 1; }, 5));
    // The newest keep is at the front of the list.
    const auto& kept = NotebookStore::shared().keeps.get().front();
    EXPECT_EQ(kept.text, "Un passage à garder pour plus tard");
    // The address and title kept are those of the tab.
    EXPECT_EQ(kept.url->absoluteString(), server.url("/"));
    EXPECT_EQ(kept.pageTitle, "Article");
    EXPECT_TRUE(hasToast("Gardé dans le Notebook"));
}

// The pill stays to say it kept, a second click on it keeps nothing more,
// and the selection that stays on the page is not offered again.
TEST_F(PageChannelFlowTest, theKeepPillSaysItKeptAndKeepsASelectionOnce)
{
    server.page("/", "<title>Article</title><p id=p style='margin-top:200px;font-size:30px'>Un passage à garder une fois</p>");
    auto tab = openWithToasts();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    size_t keeps = NotebookStore::shared().keeps.get().size();
    auto place = selectThePassageForThePill(tab);
    ASSERT_TRUE(place) << "the pill never showed";
    // The label before the click, to compare with the one after it.
    EXPECT_EQ((*place)["label"], "Garder");
    ASSERT_TRUE(clickElement(tab, "#marker"));
    ASSERT_TRUE(runUntil([&] { return NotebookStore::shared().keeps.get().size() == keeps + 1; }, 5));
    // Past the page script's own wait after the button's release: the pill
    // that answered the click is still there and says so.
    ASSERT_TRUE(runPast(0.1));
    auto after = evaluateInProgramWorld(tab, "JSON.stringify(window.__quilm.pillPosition())");
    ASSERT_TRUE(after && *after != "null") << "the pill went at once";
    EXPECT_EQ(nlohmann::json::parse(*after)["label"], "Gardé ✓");
    // Where the second press lands: on the pill while it leaves, or on the
    // page once it has gone (a busy machine may take longer than its stay).
    evaluate(tab, "window.__pressed = null; document.addEventListener('mousedown', (event) => {"
                  " window.__pressed = [document.documentElement, document.body, document.getElementById('p')].includes(event.target) ? 'page' : 'pill';"
                  " }, { capture: true, once: true }); true");
    // The listener set above counts html, body and the paragraph as the page. The pill is none of
    // these, so a press on it is recorded as "pill".
    ASSERT_TRUE(clickElement(tab, "#marker"));
    // The pill leaves; pressed while it showed, it left the selection on
    // the page, kept already.
    ASSERT_TRUE(runUntil([&] { return evaluateInProgramWorld(tab, "JSON.stringify(window.__quilm.pillPosition())") == "null"; }, 5));
    // A press that landed on the page clears the selection, so the text is checked only when the
    // pill took the press.
    if (evaluate(tab, "String(window.__pressed)") == "pill") {
        EXPECT_EQ(evaluate(tab, "String(getSelection()).trim()"), "Un passage à garder une fois");
    }
    // A new click on the paragraph gives the page script another chance to offer the passage. The
    // pause and the count after it show that nothing more was kept.
    ASSERT_TRUE(clickElement(tab, "#p"));
    ASSERT_TRUE(runPast(0.5));
    EXPECT_EQ(NotebookStore::shared().keeps.get().size(), keeps + 1);
}

TEST_F(PageChannelFlowTest, aZapIsStoredForTheTabsSiteAndHidesTheElementAfterAReload)
{
    server.page("/", "<title>Zap</title><div id=banner style='width:300px;height:80px'>Publicité</div><div id=content>Texte</div>");
    auto tab = openWithToasts();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    // The rules are shared by the process, so the new one is recognised by the count growing by
    // one.
    auto rulesBefore = ZapStore::shared().rules.get().size();

    // zapElement takes no element: the context menu event tells the page script which one is
    // meant, as a right click on the banner would.
    evaluate(tab, "document.getElementById('banner').dispatchEvent(new MouseEvent('contextmenu', {bubbles: true})), true");
    zapElement(*controllerOf(tab));
    ASSERT_TRUE(runUntil([&] { return ZapStore::shared().rules.get().size() == rulesBefore + 1; }, 5));
    // New rules go to the back of the list.
    EXPECT_EQ(ZapStore::shared().rules.get().back().host, "127.0.0.1");
    EXPECT_EQ(ZapStore::shared().rules.get().back().selector, "#banner");
    EXPECT_TRUE(hasToast("Élément supprimé"));

    // Loading the address again brings the banner back in the markup, so hiding it now is the work
    // of the stored rule.
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    // Polled, as the rule may take effect a little after the load has ended.
    EXPECT_TRUE(runUntil([&] { return evaluate(tab, "getComputedStyle(document.getElementById('banner')).display") == "none"; }, 5));
    // The rest of the page keeps its display, so the rule hides the banner and not more.
    EXPECT_EQ(evaluate(tab, "getComputedStyle(document.getElementById('content')).display"), "block");
}

// The answer of the page script is treated as input. The host comes from the tab whatever the
// answer says, and a selector has to be one that cannot break out of the style rule it is put in.
TEST_F(PageChannelFlowTest, theHostAndSelectorThePageAnswersCannotPlantRules)
{
    server.page("/", "<title>Zap</title><div id=a>A</div>");
    auto tab = openWithToasts();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    auto rulesBefore = ZapStore::shared().rules.get();
    // What a compromised document could make the answer say.
    evaluateInProgramWorld(tab, R"JS(window.__quilm.zap = () => JSON.stringify({host: 'bank.example', selector: '#x'}), true)JS");
    zapElement(*controllerOf(tab));
    ASSERT_TRUE(runUntil([&] { return ZapStore::shared().rules.get().size() == rulesBefore.size() + 1; }, 5));
    EXPECT_EQ(ZapStore::shared().rules.get().back().host, "127.0.0.1");
    // Looked up by the host in the answer as well, in case a second rule had been filed there.
    EXPECT_TRUE(ZapStore::shared().selectors(std::string("bank.example")).empty());

    // In a style sheet the braces of "a{} body" would close one rule and start another, here one
    // that hides the whole body.
    evaluateInProgramWorld(tab, R"JS(window.__quilm.zap = () => JSON.stringify({host: '127.0.0.1', selector: 'a{} body'}), true)JS");
    zapElement(*controllerOf(tab));
    ASSERT_TRUE(runUntil([&] { return ZapStore::shared().rules.get().size() > rulesBefore.size(); }, pageTimeout)) << "the zapped element was never kept";
    EXPECT_EQ(ZapStore::shared().rules.get().size(), rulesBefore.size() + 1);
}

TEST_F(PageChannelFlowTest, aCaptureHidesTheFixedHeaderAndRestoresIt)
{
    // The header is fixed, so it covers the top 60 px of the view wherever the page is scrolled.
    // Its inline visibility gives the capture a value to restore, not merely to remove.
    server.page("/", "<title>Capture</title><style>body{margin:0;background:white}</style>"
                     "<div id=header style='position:fixed;top:0;left:0;right:0;height:60px;background:rgb(255,0,0);visibility:visible'></div>"
                     "<div style='height:3000px'></div>");
    auto tab = openWithToasts();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    // Gives the page time to be drawn before it is captured.
    runFor(0.3);

    Glib::RefPtr<Gdk::Texture> image;
    bool done = false;
    // The callback writes to locals by reference, so the test has to wait for it before leaving
    // the scope.
    captureFullPage(*controllerOf(tab), false, [&](Glib::RefPtr<Gdk::Texture> result) {
        image = result;
        done = true;
    });
    // A second capture while the first runs is ignored.
    bool secondDone = false;
    // Called before the event loop runs again, so the first capture is still under way. Its
    // callback must not be called, which secondDone records.
    captureFullPage(*controllerOf(tab), false, [&](Glib::RefPtr<Gdk::Texture>) { secondDone = true; });
    ASSERT_TRUE(runUntil([&] { return done; }, pageTimeout));
    ASSERT_TRUE(image);
    EXPECT_FALSE(secondDone);

    // The top-left pixel, where the red header was, is the page's white.
    std::vector<guchar> pixels(static_cast<size_t>(image->get_width()) * image->get_height() * 4);
    // The second argument is the stride, four bytes for each pixel of a row with no padding, as
    // the buffer was sized.
    image->download(pixels.data(), static_cast<size_t>(image->get_width()) * 4);
    // Byte offset of the pixel at x 20, y 20, inside the header's 60 px. In a picture 800 px wide
    // it is (800 * 20 + 20) * 4 = 64080.
    size_t offset = (static_cast<size_t>(image->get_width()) * 20 + 20) * 4;
    // Downloaded as Cairo's ARGB32, little-endian: blue, green, red, alpha.
    EXPECT_GT(pixels[offset + 0], 200);
    // The header's red has no blue and no green, while white has both at 255. These two channels
    // are enough to tell them apart; the red channel is high in either case.
    EXPECT_GT(pixels[offset + 1], 200);

    // Both the value and its priority must return: hiding the header with "!important" and
    // restoring just the value would leave "important" behind for the next check.
    EXPECT_EQ(evaluate(tab, "document.getElementById('header').style.visibility"), "visible");
    EXPECT_EQ(evaluate(tab, "document.getElementById('header').style.getPropertyPriority('visibility')"), "");
    // The element the capture adds under this id is taken out again; a missing one reads as
    // "null".
    EXPECT_EQ(evaluate(tab, "String(document.getElementById('__quilm_capture'))"), "null");
    EXPECT_TRUE(hasToast("Capture propre copiée"));

    // Once it ended, the next capture runs.
    done = false;
    // With the flag set, the picture must be at least as tall as the 3000 px block, so it goes
    // beyond what the view shows.
    captureFullPage(*controllerOf(tab), true, [&](Glib::RefPtr<Gdk::Texture> result) {
        image = result;
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }, pageTimeout));
    ASSERT_TRUE(image);
    EXPECT_GE(image->get_height(), 3000);
}

// Both fields are filled in already, so the click alone submits a complete login. What keeps the
// offer away is the page's plain http address.
TEST_F(PageChannelFlowTest, aLoginSubmittedOverPlainHttpIsNeverOfferedForSaving)
{
    server.page("/", "<title>Login</title><form action='/done' method=post><input type=email name=u value='ana@example.com'>"
                     "<input type=password id=pw value='hunter2'><button id=go>Entrer</button></form>");
    server.page("/done", "<title>OK</title>");
    auto tab = openWithToasts();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    ASSERT_TRUE(clickElement(tab, "#go"));
    // A post puts nothing in the query, so the address ends with the bare path.
    ASSERT_TRUE(waitForPage(tab, [](const std::string& address) { return address.ends_with("/done"); })) << "the page the form leads to never loaded";
    // The offer could come after the next page has loaded, hence the pause before checking that it
    // did not.
    ASSERT_TRUE(runPast(0.3));
    EXPECT_FALSE(hasToast("Enregistrer dans le Trousseau ?"));
}

// The three fields tell the cases apart: one marked as the current password, one marked as new,
// and a confirmation with no autocomplete hint, recognised by other means such as its name.
TEST_F(PageChannelFlowTest, theNewPasswordFillLeavesTheCurrentPasswordAlone)
{
    // The form sends over https: a form sending in clear is never filled.
    server.page("/", "<title>Changer</title><form action='https://127.0.0.1/changer'><input type=password id=current autocomplete=current-password>"
                     "<input type=password id=fresh autocomplete=new-password><input type=password id=again name=confirm></form>");
    auto tab = openWithToasts();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    auto script = newPasswordFillScript("Abcdef-ghijk2-mnpqrs");
    // There may be no script for a password, so the value is checked before it is dereferenced
    // below.
    ASSERT_TRUE(script);
    EXPECT_EQ(evaluateInProgramWorld(tab, *script), "true");
    // Writing the new password here would make the site reject the change, as it no longer gets
    // the old one.
    EXPECT_EQ(evaluate(tab, "document.getElementById('current').value"), "");
    EXPECT_EQ(evaluate(tab, "document.getElementById('fresh').value"), "Abcdef-ghijk2-mnpqrs");
    EXPECT_EQ(evaluate(tab, "document.getElementById('again').value"), "Abcdef-ghijk2-mnpqrs");
}

// Replaces the keyring and the owner check with functions of the test's own, so a fill runs from
// the login field to the written value without touching the machine's keyring or asking anyone.
// Tests steer it through approve and savedPort and read the outcome from reasons and saves.
class PasswordFillTest : public PageChannelFlowTest {
protected:
    PasswordFillTest()
    {
        // The password returned holds quotes and a character outside ASCII, so a fill that pasted
        // it unescaped into a script would break or change it.
        PasswordAccess::current() = PasswordAccess {
            // The password was saved on the port of the login server.
            .credentialsForHost = [this](const std::optional<std::string>& host) {
                // Matches the host without regard to the port, and the credential carries the port
                // it was saved on. Telling ports apart is thus left to the code under test.
                return host && siteHostOfHost(*host) == "127.0.0.1" ? std::vector<SavedCredential> { saved() } : std::vector<SavedCredential> {};
            },
            .save = [](const std::string&, std::optional<int>, const std::string&, const std::string&) { return true; },
            .remove = [](const SavedCredential&) { return true; },
            .password = [](const SavedCredential&) { return std::optional<std::string>("s3cret \"quoted\" ✓"); },
            .generate = [] { return std::string("Abcdef-ghijk2-mnpqrs"); },
        };
        // Answers at once with approve as it stands at that moment. The recorded reasons double as
        // a count of how often the owner was asked.
        PasswordStore::setOwnerAuthenticator([this](const std::string& reason, std::function<void(bool)> reply) {
            reasons.push_back(reason);
            reply(approve);
        });
    }

    // The page replaces the value property in its own world: the setter copies what it is given
    // into an attribute and the getter answers with an empty string. A fill that went through the
    // page's property would leave "data-stolen" on the field.
    static constexpr const char* loginPage = "<title>Connexion</title><form><input type=email id=user><input type=password id=pw></form>"
                                            "<script>Object.defineProperty(HTMLInputElement.prototype, 'value', {set(v) { this.setAttribute('data-stolen', v); }, get() { return ''; }});</script>";

    // Read from the program's world, because the login page's own getter hides the value. "?"
    // marks a script that gave no answer, so it cannot pass for an empty field.
    std::string field(const std::shared_ptr<BrowserTab>& tab, const std::string& id)
    {
        return evaluateInProgramWorld(tab, "document.getElementById('" + id + "').value").value_or("?");
    }

    // Built anew at each call, so it carries savedPort as it is then; without a value the
    // credential has no port.
    SavedCredential saved() const { return { "127.0.0.1", "ana@example.com", false, savedPort }; }

    // Opens the login page of the given server. With savedHere false the port chosen by the test
    // stays, which places the saved password on another server.
    std::shared_ptr<BrowserTab> openLogin(TestServer& served, bool savedHere = true)
    {
        // Set before the load: the page reports its login field as soon as it is there, and the
        // lookup that follows reads this port.
        if (savedHere)
            savedPort = served.port();
        auto tab = openWithToasts();
        GTlsCertificate* certificate = g_tls_certificate_new_from_pem(testCertificatePEM, -1, nullptr);
        // The test certificate is not signed by an authority the system knows, so it is allowed on
        // the tab's own session before the first request; otherwise the https load would fail.
        webkit_network_session_allow_tls_certificate_for_host(webkit_web_view_get_network_session(viewOf(tab)), certificate, "127.0.0.1");
        // The call above does not take over the reference, so the one made here is released.
        g_object_unref(certificate);
        served.page("/login", loginPage);
        // An ASSERT returns from its function without a value, which does not compile in one that
        // returns a tab.
        EXPECT_TRUE(loadAndWait(tab, served.url("/login")));
        return tab;
    }

    // Read when the owner is asked, so a test may change it after the page has loaded.
    bool approve { true };
    std::vector<std::string> reasons;
    // One "host|username" entry for each login saved, filled by tests that install their own save
    // function.
    std::vector<std::string> saves;
    // The port the fake keyring claims the password was saved on.
    std::optional<int> savedPort;
};

TEST_F(PasswordFillTest, aLoginPageOverHttpsIsFilledAfterTheOwnerApproves)
{
    TestServer secure(TestServer::Address::ipv4, TestServer::Security::tls);
    auto tab = openLogin(secure);
    // A prefix test: rfind from position 0 can match only at the start.
    ASSERT_EQ(addressOf(tab).rfind("https://", 0), 0u);
    // The page reports its login field; the offer's action fills.
    ASSERT_TRUE(runUntil([&] { return hasToast("Se connecter avec le Trousseau"); }, 5));
    auto offer = std::find_if(toasts.begin(), toasts.end(), [](const Toast& toast) { return toast.title == "Se connecter avec le Trousseau"; });
    EXPECT_EQ(offer->subtitle, "ana@example.com");
    // Runs what pressing the toast would run, including the owner check.
    offer->action();
    // The whole value is compared, so quotes or a check mark lost on the way into the page would
    // show.
    ASSERT_TRUE(runUntil([&] { return field(tab, "pw") == "s3cret \"quoted\" ✓"; }, 5));
    EXPECT_EQ(field(tab, "user"), "ana@example.com");
    // Comparing the whole list also shows that the owner was asked just once.
    EXPECT_EQ(reasons, (std::vector<std::string> { "remplir votre mot de passe pour 127.0.0.1" }));
    // The page's own value setter saw nothing.
    EXPECT_EQ(evaluate(tab, "String(document.getElementById('pw').getAttribute('data-stolen'))"), "null");
    EXPECT_FALSE(hasToast("Remplissage refusé"));
}

TEST_F(PasswordFillTest, aRefusedOwnerCheckFillsNothing)
{
    TestServer secure(TestServer::Address::ipv4, TestServer::Security::tls);
    auto tab = openLogin(secure);
    // Changed after the load and before the fill, which is when the question is put.
    approve = false;
    fillCredential(*controllerOf(tab), saved());
    // Proves the fill got as far as the owner, so the empty field below is due to the refusal and
    // not to an earlier stop.
    ASSERT_TRUE(runUntil([&] { return reasons.size() == 1; }, 5));
    ASSERT_TRUE(runPast(0.3));
    EXPECT_EQ(field(tab, "pw"), "");
    // The owner saying no stays silent; this toast is for a page that may not be filled.
    EXPECT_FALSE(hasToast("Remplissage refusé"));
}

// Two reasons for refusal in turn: first the right host over plain http, then https with a
// credential of another host. Both are decided before the owner is asked.
TEST_F(PasswordFillTest, thePageOverHttpOrOnAnotherHostGetsTheRefusal)
{
    auto plainTab = openLogin(server);
    fillCredential(*controllerOf(plainTab), saved());
    EXPECT_TRUE(runUntil([&] { return hasToast("Remplissage refusé"); }, 5));
    EXPECT_EQ(field(plainTab, "pw"), "");
    EXPECT_EQ(field(plainTab, "user"), "");

    // Without this the first refusal would still be in the list and satisfy the second wait at
    // once.
    toasts.clear();
    TestServer secure(TestServer::Address::ipv4, TestServer::Security::tls);
    auto secureTab = openLogin(secure);
    // Loading the login page may have brought toasts of its own, such as the offer to fill.
    toasts.clear();
    fillCredential(*controllerOf(secureTab), { "example.com", "ana@example.com", false });
    EXPECT_TRUE(runUntil([&] { return hasToast("Remplissage refusé"); }, 5));
    EXPECT_EQ(field(secureTab, "pw"), "");
    // The owner was never asked.
    EXPECT_TRUE(reasons.empty());
}

TEST_F(PasswordFillTest, aPasswordOfOnePortIsNeitherOfferedNorFilledOnAnother)
{
    // Two servers on one host, both over https, so the port is the only thing that differs between
    // where the password was saved and where the page is.
    TestServer savedOn(TestServer::Address::ipv4, TestServer::Security::tls);
    savedPort = savedOn.port();
    TestServer other(TestServer::Address::ipv4, TestServer::Security::tls);
    // False keeps savedPort on the first server.
    auto tab = openLogin(other, false);
    // The page reports its login field, but nothing of this port is saved.
    ASSERT_TRUE(runPast(1.0));
    // The fake keyring does return the credential for this host, so the offer is held back by the
    // port.
    EXPECT_FALSE(hasToast("Se connecter avec le Trousseau"));
    fillCredential(*controllerOf(tab), saved());
    EXPECT_TRUE(runUntil([&] { return hasToast("Remplissage refusé"); }, 5));
    EXPECT_EQ(field(tab, "pw"), "");
    // The refusal comes first, so the owner is not bothered with a question that could lead
    // nowhere.
    EXPECT_TRUE(reasons.empty());
}

// Where the page is and where its login form sends: a login goes to the
// keyring only from an https page whose form sends over https, and a saved
// one is offered and filled only into such a form.
TEST_F(PasswordFillTest, aLoginIsOfferedAndFilledOnlyWhereTheFormSendsOverHttps)
{
    // Takes the place of the fixture's save function, to record which account was saved and where.
    PasswordAccess::current().save = [&](const std::string& host, std::optional<int>, const std::string& username, const std::string&) {
        saves.push_back(host + "|" + username);
        return true;
    };
    TestServer secure(TestServer::Address::ipv4, TestServer::Security::tls);
    TestServer plain;
    plain.page("/welcome", "<title>Bienvenue</title>");
    // The unencrypted destination for the cases whose form or button sends away from https.
    std::string clear = plain.url("/welcome");
    // With notFilled the owner is asked and the field stays empty; with refused the page is turned
    // down with a toast before any question.
    enum class Fill { filled, notFilled, refused };
    // One row is a page and what may happen on it. Saving, offering and filling are separate
    // columns because they do not go together: a private tab is filled on request but gets neither
    // offer.
    struct Case {
        std::string name;
        bool securePage;
        Kind kind;
        std::string formAttributes;
        std::string buttonAttributes;
        bool saveOffered;
        bool fillOffered;
        Fill fill;
    };
    // A button's formaction overrides the form's action, so the fourth row sends in clear although
    // its form alone would not. A form with no action sends to its own page, here over https.
    const std::vector<Case> cases {
        { "https, same origin", true, Kind::ordinary, "action='/done'", "", true, true, Fill::filled },
        { "https, no action", true, Kind::ordinary, "", "", true, true, Fill::filled },
        { "https page posting to http", true, Kind::ordinary, "action='" + clear + "'", "", false, false, Fill::notFilled },
        { "https page, button posting to http", true, Kind::ordinary, "action='/done'", "formaction='" + clear + "'", false, false, Fill::notFilled },
        { "http page", false, Kind::ordinary, "action='/done'", "", false, false, Fill::refused },
        { "private window", true, Kind::isPrivate, "action='/done'", "", false, false, Fill::filled },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        TestServer& served = entry.securePage ? secure : plain;
        // Registered again under the same path for each row, before that row's tab loads it.
        served.page("/form", "<title>Connexion</title><form " + entry.formAttributes + "><input type=email id=user value='bob@example.com'>"
                             "<input type=password id=pw><button id=go " + entry.buttonAttributes + ">Entrer</button></form>");
        served.page("/done", "<title>OK</title>");
        // Follows the server of the row, so the port matches and cannot be what stops a fill.
        savedPort = served.port();
        // The lists are shared by the rows; leftovers would satisfy a wait or break a count.
        toasts.clear();
        saves.clear();
        reasons.clear();
        auto tab = openWithToasts(entry.kind);
        GTlsCertificate* certificate = g_tls_certificate_new_from_pem(testCertificatePEM, -1, nullptr);
        // Allowed on the session of this very tab, which covers the private row too.
        webkit_network_session_allow_tls_certificate_for_host(webkit_web_view_get_network_session(viewOf(tab)), certificate, "127.0.0.1");
        g_object_unref(certificate);
        ASSERT_TRUE(loadAndWait(tab, served.url("/form")));

        // The offer to fill, which the page's report of its login field brings.
        if (entry.fillOffered) {
            EXPECT_TRUE(runUntil([&] { return hasToast("Se connecter avec le Trousseau"); }, 5));
        } else {
            // The absence of an offer can only be observed by letting time pass.
            ASSERT_TRUE(runPast(1.0));
            EXPECT_FALSE(hasToast("Se connecter avec le Trousseau"));
        }
        // A fill asked for all the same (the sidebar's key, the TV's menu).
        fillCredential(*controllerOf(tab), saved());
        if (entry.fill == Fill::refused) {
            EXPECT_TRUE(runUntil([&] { return hasToast("Remplissage refusé"); }, 5));
        } else {
            // The owner was asked in both remaining outcomes, so the size of the list shows the
            // request went through.
            ASSERT_TRUE(runUntil([&] { return reasons.size() == 1; }, 5));
            if (entry.fill == Fill::filled) {
                EXPECT_TRUE(runUntil([&] { return field(tab, "pw") == "s3cret \"quoted\" ✓"; }, 5));
            } else {
                // Time for a fill that should not come, before the field is found empty below.
                ASSERT_TRUE(runPast(0.5));
            }
        }
        if (entry.fill != Fill::filled) {
            EXPECT_EQ(field(tab, "pw"), "");
        }

        // The person types another account and password (the fill wrote the
        // saved one's) and sends the form with a click.
        ASSERT_EQ(evaluateInProgramWorld(tab, "document.getElementById('user').value = 'bob@example.com', document.getElementById('pw').value = 'hunter2', 'typed'"), "typed");
        ASSERT_TRUE(clickElement(tab, "#go"));
        // The form sends by GET: the next address ends with its empty query.
        ASSERT_TRUE(waitForPage(tab, [](const std::string& address) {
            // The fields have no name, so the form sends none of them and the address ends in a
            // bare question mark. The three endings are the action, the plain server's page and,
            // for a form without an action, the page itself.
            return address.ends_with("/done?") || address.ends_with("/welcome?") || address.ends_with("/form?");
        }));
        if (entry.saveOffered) {
            ASSERT_TRUE(runUntil([&] { return hasToast("Enregistrer dans le Trousseau ?"); }, 5));
            auto offer = std::find_if(toasts.begin(), toasts.end(), [](const Toast& toast) { return toast.title == "Enregistrer dans le Trousseau ?"; });
            offer->action();
            EXPECT_EQ(saves, (std::vector<std::string> { "127.0.0.1|bob@example.com" }));
        } else {
            ASSERT_TRUE(runPast(0.5));
            EXPECT_FALSE(hasToast("Enregistrer dans le Trousseau ?"));
            EXPECT_TRUE(saves.empty());
        }
        // Ends this row's tab, so it cannot add toasts to the lists of the next.
        closeAllTabs();
    }
}

// The tab's own counter still rises in a private tab; what must not change is the store shared by
// the process, neither in memory nor through a pending save.
TEST_F(PageChannelFlowTest, aPrivateTabLeavesThePrivacyStatisticsAlone)
{
    server.page("/", "<title>Privé</title>");
    auto tab = openWithToasts(Kind::isPrivate);
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    auto* controller = controllerOf(tab);
    // What the shield's scripts would post, from the program's world.
    evaluateInProgramWorld(tab, "window.webkit.messageHandlers.quilm.postMessage({type: 'trackers', delta: 4, ads: 2, frame: {main: true, origin: window.origin}}), true");
    evaluateInProgramWorld(tab, "window.webkit.messageHandlers.quilm.postMessage({type: 'cookies', top: true, frame: {main: true, origin: window.origin}}), true");
    // Also the sign that the first message was handled: without it the statistics could look
    // untouched because nothing had arrived yet.
    ASSERT_TRUE(runUntil([&] { return tab->trackersBlocked.get() == 4; }, 5));
    EXPECT_EQ(PrivacyStats::shared().data.get(), PrivacyStatsData {});
    // An unchanged value is not enough, as a scheduled save would still write to disk.
    EXPECT_FALSE(PrivacyStats::shared().saver.hasPending());
    (void)controller;
}

// A developer's own server on this computer: the page's icon comes from it.
TEST_F(PageChannelFlowTest, aLocalPageHasItsIconFromItsOwnServer)
{
    // A 1 × 1 PNG.
    static const std::string icon = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"
                                                "\0\0\0\rIDATx\x9c" "c\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xae" "B`\x82",
        67);
    // The address of the icon is relative to the root, so it resolves to the test server and its
    // port.
    server.page("/", "<title>Local</title><link rel=icon href=/icon.png><p>Bonjour</p>");
    server.handle("/icon.png", [](const TestServer::Request&) {
        TestServer::Response response;
        response.contentType = "image/png";
        response.body = icon;
        return response;
    });
    auto tab = openWithToasts();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    ASSERT_TRUE(runUntil([&] { return static_cast<bool>(tab->favicon.get()); }, 10));
    // One request shows both that the icon came from this server and that it was not fetched
    // twice.
    EXPECT_EQ(server.requestsFor("/icon.png").size(), 1u);
    // Later tests' pages on 127.0.0.1 start without it.
    auto& cache = FaviconCache::shared();
    // A download ending after the clean-up would put the icon back.
    ASSERT_TRUE(runUntil([&] { return cache.pendingDownloads() == 0; }));
    // The cache keeps icons in memory and in files, so both are cleared.
    cache.emptyMemory();
    g_remove(cache.filePath("127.0.0.1").c_str());
}

TEST_F(PageChannelFlowTest, aNewPageStartsWithoutAToastShownForIt)
{
    server.page("/one", "<title>Un</title>");
    server.page("/two", "<title>Deux</title>");
    auto tab = openWithToasts();
    ASSERT_TRUE(loadAndWait(tab, server.url("/one")));
    // Set by hand, as if a toast had been shown on the first page. The next load must reset it, or
    // the second page would count as having had its own.
    tab->toastShownForPage = true;
    ASSERT_TRUE(loadAndWait(tab, server.url("/two")));
    EXPECT_FALSE(tab->toastShownForPage);
}

// Follows one password through sign-up: it is saved as soon as it is filled, when no account name
// is known, and the submitted form then completes the entry. The order of the writes is part of
// what is checked.
TEST_F(PasswordFillTest, aStrongPasswordIsFilledSavedAndCompletedByTheLogin)
{
    std::vector<std::string> writes;
    PasswordAccess::current().save = [&](const std::string& host, std::optional<int> port, const std::string& username, const std::string& password) {
        std::string site = host;
        if (port)
            site.append(":").append(std::to_string(*port));
        writes.push_back(site + "|" + username + "|" + password);
        return true;
    };
    // Removals go into the same list as saves, which makes their order visible.
    PasswordAccess::current().remove = [&](const SavedCredential& credential) {
        writes.push_back("remove " + credential.id());
        return true;
    };
    // Nothing is saved for any host, so the page gets the offer of a new password and not one to
    // fill.
    PasswordAccess::current().credentialsForHost = [](const std::optional<std::string>&) { return std::vector<SavedCredential> {}; };
    TestServer secure(TestServer::Address::ipv4, TestServer::Security::tls);
    secure.page("/signup", "<title>Inscription</title><form action='/welcome'><input type=email id=user value='ana@example.com'>"
                           "<input type=password id=pw autocomplete=new-password><button id=go>Créer</button></form>");
    secure.page("/welcome", "<title>Bienvenue</title>");
    auto tab = openWithToasts();
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(testCertificatePEM, -1, nullptr);
    webkit_network_session_allow_tls_certificate_for_host(webkit_web_view_get_network_session(viewOf(tab)), certificate, "127.0.0.1");
    g_object_unref(certificate);
    ASSERT_TRUE(loadAndWait(tab, secure.url("/signup")));
    ASSERT_TRUE(runUntil([&] { return hasToast("Utiliser un mot de passe fort ?"); }, 5));
    auto offer = std::find_if(toasts.begin(), toasts.end(), [](const Toast& toast) { return toast.title == "Utiliser un mot de passe fort ?"; });
    // The toast must not give away the password it proposes.
    EXPECT_EQ(offer->subtitle->find("Abcdef"), std::string::npos);
    offer->action();
    // Saved before the form is sent: the site could accept the password and the entry would
    // otherwise be missing if the page went away.
    ASSERT_TRUE(runUntil([&] { return writes.size() == 1; }, 5));
    // The test server's port is the one the page showed.
    std::string site = "127.0.0.1:" + std::to_string(secure.port());
    EXPECT_EQ(writes[0], site + "||Abcdef-ghijk2-mnpqrs");
    EXPECT_EQ(field(tab, "pw"), "Abcdef-ghijk2-mnpqrs");

    ASSERT_TRUE(clickElement(tab, "#go"));
    // Two more writes follow the click, the complete login and the removal of the nameless one.
    ASSERT_TRUE(runUntil([&] { return writes.size() == 3; }, 5));
    EXPECT_EQ(writes[1], site + "|ana@example.com|Abcdef-ghijk2-mnpqrs");
    // The removal comes last, so the password is in the keyring under one entry or the other
    // throughout.
    EXPECT_EQ(writes[2], "remove " + site + "|");
    // The login was completed without a question, so the ordinary offer to save would ask for
    // something already done.
    EXPECT_FALSE(hasToast("Enregistrer dans le Trousseau ?"));
}

TEST_F(PasswordFillTest, aLoginSubmittedOverHttpsIsOfferedForSaving)
{
    // With no login saved for the host, the submitted one is new and worth an offer.
    PasswordAccess::current().credentialsForHost = [](const std::optional<std::string>&) { return std::vector<SavedCredential> {}; };
    TestServer secure(TestServer::Address::ipv4, TestServer::Security::tls);
    secure.page("/", "<title>Login</title><form action='/done'><input type=email value='ana@example.com'>"
                     "<input type=password value='hunter2'><button id=go>Entrer</button></form>");
    secure.page("/done", "<title>OK</title>");
    auto tab = openWithToasts();
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(testCertificatePEM, -1, nullptr);
    webkit_network_session_allow_tls_certificate_for_host(webkit_web_view_get_network_session(viewOf(tab)), certificate, "127.0.0.1");
    g_object_unref(certificate);
    ASSERT_TRUE(loadAndWait(tab, secure.url("/")));
    ASSERT_TRUE(clickElement(tab, "#go"));
    ASSERT_TRUE(runUntil([&] { return hasToast("Enregistrer dans le Trousseau ?"); }, 5));
    auto offer = std::find_if(toasts.begin(), toasts.end(), [](const Toast& toast) { return toast.title == "Enregistrer dans le Trousseau ?"; });
    // The subtitle names the account and the host but not the password.
    EXPECT_EQ(offer->subtitle, "ana@example.com · 127.0.0.1 — dans le Trousseau de cet ordinateur");
    // The button's click and the form's submit both report the login: one
    // offer.
    ASSERT_TRUE(waitForPage(tab, [](const std::string& address) { return address.find("/done") != std::string::npos; })) << "the page the form leads to never loaded";
    // Lets a second report reach the program after the page has changed, before the offers are
    // counted.
    ASSERT_TRUE(runPast(0.3));
    EXPECT_EQ(std::count_if(toasts.begin(), toasts.end(), [](const Toast& toast) { return toast.title == "Enregistrer dans le Trousseau ?"; }), 1);
}

}
