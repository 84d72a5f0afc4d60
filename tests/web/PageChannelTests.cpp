// The page channel's checks and handlers, fed messages directly (what the
// channel gives a handler once WebKit has converted the page's object), with
// real stores in the test's fresh data folder.
#include "TestSupport.h"
#include "TestWaits.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "library/NotebookStore.h"
#include "library/PrivacyStats.h"
#include "platform/Defaults.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"
#include "web/PageActions.h"
#include "web/PageChannelHandlers.h"
#include "web/PageChannelState.h"
#include "web/PagePasswords.h"
#include "web/ScriptMessageChannel.h"

#include <gtest/gtest.h>

#include <glib.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Fixture that gives each test its own channel, throttle state and clock, and swaps the password
// keyring for in-memory fakes. PrivacyStats, PasswordAccess and NotebookStore are process-wide:
// the constructor resets the first and replaces the second, while tests compare keeps with a count
// taken at their start.
class PageChannelTest : public ::testing::Test {
protected:
    PageChannelTest()
    {
        installPageChannelHandlers(channel);
        // The pending save is cancelled before the reset, so that counts left by an earlier test
        // are neither carried into this one nor written out in the middle of it.
        PrivacyStats::shared().saver.cancel();
        PrivacyStats::shared().data.set(PrivacyStatsData {});
        // These callbacks capture the fixture and are stored in a process-wide object, so the
        // destructor has to replace them before the fixture goes. Lookups read the saved list and
        // saves append to writes, which means that saving through the fake does not make a
        // credential findable afterwards.
        PasswordAccess::current() = PasswordAccess {
            .credentialsForHost = [this](const std::optional<std::string>& host) {
                std::vector<SavedCredential> found;
                for (const auto& credential : saved) {
                    if (host && credential.host == siteHostOfHost(*host))
                        found.push_back(credential);
                }
                return found;
            },
            .save = [this](const std::string& host, std::optional<int> port, const std::string& username, const std::string& password) {
                // The port becomes part of the recorded place when there is one: example.com with
                // port 8443 is written as example.com:8443, and without a port as plain
                // example.com.
                std::string site = host;
                if (port)
                    site.append(":").append(std::to_string(*port));
                writes.push_back(site + "|" + username + "|" + password);
                return true;
            },
            .remove = [this](const SavedCredential& credential) {
                writes.push_back("remove " + credential.id());
                return true;
            },
            .password = [](const SavedCredential&) { return std::optional<std::string>("secret"); },
            .generate = [] { return std::string("Abcdef-ghijk2-mnpqrs"); },
        };
    }
    // Puts the real keyring access back, as the callbacks installed by the constructor point into
    // this fixture, and cancels any save the test's own reports have scheduled.
    ~PageChannelTest() override
    {
        PasswordAccess::useKeyring();
        PrivacyStats::shared().saver.cancel();
    }

    // Builds a tab on the given address with a fixed title. Its toasts land in the fixture's list
    // instead of a window, and because the sink captures the fixture, the tab must not outlive it.
    // A test that wants toasts to reach a real store clears the sink.
    std::shared_ptr<BrowserTab> makeTab(bool isPrivate = false, const std::string& address = "https://www.example.com/page")
    {
        auto tab = BrowserTab::create({ .isPrivate = isPrivate });
        tab->internalPage.set(std::nullopt);
        tab->url.set(Url::parse(address));
        tab->title.set("Exemple");
        tab->toastSink = [this](const Toast& toast) { toasts.push_back(toast); };
        return tab;
    }

    // Delivers a body as the channel would: parsed, with the page host of
    // the tab and the given frame facts.
    void send(const std::shared_ptr<BrowserTab>& tab, nlohmann::json body, bool main = true, const std::string& origin = "https://www.example.com")
    {
        // Overwrites any frame the body already had. The body must be an object or null, since
        // indexing another JSON kind by name throws; other shapes and odd frames go through
        // sendText. It is taken by value, so the caller's JSON stays unchanged.
        body["frame"] = { { "main", main }, { "origin", origin } };
        sendText(tab, body.dump());
    }
    // Takes raw text so that malformed input can be tested too. A body the parser refuses ends
    // here without a trace, which is why the tests look at stores, counters and toasts for the
    // outcome.
    void sendText(const std::shared_ptr<BrowserTab>& tab, const std::string& text)
    {
        auto message = ScriptMessage::parse(text);
        if (!message)
            return;
        // The page's host and port come from the tab's address and not from the message. Handlers
        // can then compare them with the origin the frame reports, and a test can make the two
        // disagree.
        if (tab->url.get() && tab->url.get()->host()) {
            message->pageHost = *tab->url.get()->host();
            message->pagePort = tab->url.get()->port();
        }
        PageMessageContext context { tab, nullptr, state };
        channel.deliver(*message, context);
    }

    Date clockNow { Date {} + std::chrono::hours(1000) };
    // The state asks for the time through this callback, so a test moves time by changing
    // clockNow; between changes every message arrives at the same instant.
    PageChannelState state { [this] { return clockNow; } };
    ScriptMessageChannel channel;
    std::vector<Toast> toasts;
    std::vector<SavedCredential> saved;
    // One entry per write, in order: place, username and password joined by bars for a save, or
    // the word remove and the credential's id.
    std::vector<std::string> writes;
};

TEST_F(PageChannelTest, hostileBodiesAreDroppedWithoutEffect)
{
    auto tab = makeTab();
    // The notebook store is shared with the other tests and may already hold keeps, so only the
    // difference counts.
    size_t keeps = NotebookStore::shared().keeps.get().size();
    // The text alone fills the maximum body size, so the JSON around it pushes the whole message
    // past the limit.
    const std::string huge(ScriptMessage::maximumBodyBytes, 'x');
    // The bodies fail at different depths: not JSON, not an object, no usable type, a field of the
    // wrong kind, an empty or oversized text, an unknown type, or an icon address that is a data
    // URL or on the local network. The icon bodies and the huge one claim the main frame, so that
    // the frame is not the reason they fail.
    const std::vector<std::string> bodies {
        "\"keep\"",
        "[{\"type\":\"keep\",\"text\":\"abc\"}]",
        "{}",
        "{\"type\":5,\"text\":\"abc\"}",
        "{\"type\":\"keep\",\"text\":42}",
        "{\"type\":\"keep\",\"text\":\"\"}",
        "{\"type\":\"keep\",\"text\":\"" + huge + "\",\"frame\":{\"main\":true}}",
        "{\"type\":\"unknown\",\"text\":\"abc\"}",
        "{\"type\":\"trackers\",\"delta\":\"9\",\"ads\":[1],\"hosts\":\"x\"}",
        "{\"type\":\"favicon\",\"href\":\"data:image/png;base64,AAAA\",\"frame\":{\"main\":true}}",
        "{\"type\":\"favicon\",\"href\":\"http://192.168.1.1/icon.png\",\"frame\":{\"main\":true}}",
        "not json at all",
    };
    for (const auto& body : bodies)
        sendText(tab, body);
    EXPECT_EQ(NotebookStore::shared().keeps.get().size(), keeps);
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(tab->trackersBlocked.get(), 0);
    EXPECT_EQ(tab->adsBlocked.get(), 0);
    EXPECT_TRUE(tab->blockedHosts.get().empty());
}

// Every field of every message type given a value of each wrong kind: no
// handler throws (the channel would log the message as dropped), nothing is
// stored, and the tab keeps its counts.
TEST_F(PageChannelTest, everyFieldOfTheWrongKindIsReadAsAbsent)
{
    // Holds the log lines about dropped messages. The log handler is a plain function pointer and
    // cannot capture, so it reaches this object through its data argument.
    struct Capture {
        std::vector<std::string> dropped;
    } capture;
    GLogFunc previous = g_log_set_default_handler(
        [](const gchar* domain, GLogLevelFlags level, const gchar* text, gpointer data) {
            // Keeps the lines that report a dropped message and hands the rest to GLib's default
            // handler, so unrelated warnings still show in the test output.
            if (text && std::string(text).find("was dropped") != std::string::npos)
                static_cast<Capture*>(data)->dropped.push_back(text);
            else
                g_log_default_handler(domain, level, text, nullptr);
        },
        &capture);

    auto tab = makeTab();
    size_t keeps = NotebookStore::shared().keeps.get().size();
    const char* types[] = { "keep", "trackers", "cookies", "favicon", "media", "pwfield", "newpwfield", "context", "password" };
    const char* textFields[] = { "text", "url", "title", "host", "href", "artist", "art", "link", "username", "password" };
    const char* numberFields[] = { "delta", "ads", "blocked" };
    const char* flagFields[] = { "top", "playing", "has", "video" };
    // Kinds wrong for every field, then each field given another field's kind.
    std::vector<nlohmann::json> bodies;
    // Null, arrays and objects fit none of the text, number or flag fields, so a single body can
    // carry the same wrong value in all of them.
    for (const auto& wrong : { nlohmann::json(nullptr), nlohmann::json::array({ 1, "a", nullptr }), nlohmann::json::object(),
             nlohmann::json { { "a", 1 } }, nlohmann::json::array({ nlohmann::json::array() }) }) {
        nlohmann::json body;
        for (const char* field : textFields)
            body[field] = wrong;
        for (const char* field : numberFields)
            body[field] = wrong;
        for (const char* field : flagFields)
            body[field] = wrong;
        body["hosts"] = wrong;
        bodies.push_back(body);
    }
    // Here the kinds are crossed: text fields get a number or a boolean, number fields get the
    // string "9", and flags get the number. In the boolean round the flags get a string instead,
    // as true would be a valid flag.
    for (const auto& number : { nlohmann::json(5), nlohmann::json(1e300), nlohmann::json(-1e300), nlohmann::json(18446744073709551615ull), nlohmann::json(true) }) {
        nlohmann::json body;
        for (const char* field : textFields)
            body[field] = number;
        for (const char* field : numberFields)
            body[field] = "9";
        for (const char* field : flagFields)
            body[field] = number.is_boolean() ? nlohmann::json("oui") : number;
        body["hosts"] = "x";
        bodies.push_back(body);
    }
    // Ten bodies for nine types, each sent once with proper frame facts and twice with broken
    // ones, make 270 messages. The body is copied on each pass because its type and frame are
    // overwritten.
    for (const char* type : types) {
        for (auto body : bodies) {
            body["type"] = type;
            send(tab, body);
            // The frame facts themselves of the wrong kind.
            for (const auto& frame : { nlohmann::json("main"), nlohmann::json { { "main", "yes" }, { "origin", 5 } } }) {
                body["frame"] = frame;
                sendText(tab, body.dump());
            }
        }
    }
    // Restored before the checks: the handler holds a pointer to the local capture, which would
    // dangle once the test returns.
    g_log_set_default_handler(previous, nullptr);

    // The message after the check is evaluated only when it fails, so front is never called on an
    // empty list. Toasts are left unchecked, as a newpwfield message needs no other field to make
    // a valid offer.
    EXPECT_TRUE(capture.dropped.empty()) << capture.dropped.front();
    EXPECT_EQ(NotebookStore::shared().keeps.get().size(), keeps);
    EXPECT_EQ(tab->trackersBlocked.get(), 0);
    EXPECT_EQ(tab->adsBlocked.get(), 0);
    EXPECT_TRUE(writes.empty());
}

TEST_F(PageChannelTest, messagesWithoutFrameFactsCountAsSubframesWithoutOrigin)
{
    // The string "yes" is not the boolean true, so the frame does not count as the main one. An
    // origin of "null" is how browsers write an opaque origin, and it yields no protocol.
    auto message = ScriptMessage::parse(R"({"type":"password","password":"x","frame":{"main":"yes","origin":"null"}})");
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->isMainFrame);
    EXPECT_FALSE(message->originProtocol);
    auto keep = ScriptMessage::parse(R"({"type":"keep","text":"Un passage"})");
    ASSERT_TRUE(keep);
    EXPECT_FALSE(keep->isMainFrame);
}

// The second text comes 500 ms after the first and is refused; the third comes 900 ms after the
// first and is kept. The third is only 400 ms after the refused one, so a refused message does not
// restart the wait.
TEST_F(PageChannelTest, keepIsThrottledAndStoredCut)
{
    auto tab = makeTab();
    size_t before = NotebookStore::shared().keeps.get().size();
    std::string longText(9000, 'a');
    send(tab, { { "type", "keep" }, { "text", longText }, { "url", "https://evil.example/" }, { "title", "Faux" } });
    clockNow += std::chrono::milliseconds(500);
    send(tab, { { "type", "keep" }, { "text", "deuxième" } });
    clockNow += std::chrono::milliseconds(400);
    send(tab, { { "type", "keep" }, { "text", "troisième" } });
    send(tab, { { "type", "keep" }, { "text", "d'un sous-cadre" } }, false);

    const auto& keeps = NotebookStore::shared().keeps.get();
    ASSERT_EQ(keeps.size(), before + 2);
    // The newest keep comes first, so the long text sent at the start is at index 1.
    EXPECT_EQ(keeps[0].text, "troisième");
    // The text is made of one-byte letters, so its size in bytes equals the limit in characters.
    EXPECT_EQ(keeps[1].text.size(), maximumKeptCharacters);
    // The address and title sent in the message were false ones; what is stored is the tab's own,
    // so a page cannot attribute a passage to another site.
    EXPECT_EQ(keeps[1].url->absoluteString(), "https://www.example.com/page");
    EXPECT_EQ(keeps[1].pageTitle, "Exemple");
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[0].title, "Gardé dans le Notebook");
    EXPECT_EQ(toasts[0].subtitle, std::string(60, 'a'));
    EXPECT_EQ(toasts[0].actionLabel, "Ouvrir");
}

TEST_F(PageChannelTest, trackerCountsAreClampedAndPrivateTabsLeaveTheStatisticsAlone)
{
    auto tab = makeTab();
    send(tab, { { "type", "trackers" }, { "delta", -5 }, { "ads", 9999 }, { "host", "example.com" } });
    // A negative delta counts as zero and 9999 ads are cut to 500. The report still counts once in
    // the pages figure.
    EXPECT_EQ(tab->trackersBlocked.get(), 0);
    EXPECT_EQ(tab->adsBlocked.get(), 500);
    EXPECT_EQ(PrivacyStats::shared().data.get().ads, 500);
    EXPECT_EQ(PrivacyStats::shared().data.get().pages, 1);

    auto hidden = makeTab(true);
    send(hidden, { { "type", "trackers" }, { "delta", 3 }, { "ads", 1 } });
    send(hidden, { { "type", "cookies" }, { "top", true } });
    // The private tab shows its own count while the shared statistics keep their earlier values:
    // trackers is still 0 because the first report's delta was negative.
    EXPECT_EQ(hidden->trackersBlocked.get(), 3);
    EXPECT_EQ(PrivacyStats::shared().data.get().trackers, 0);
    EXPECT_EQ(PrivacyStats::shared().data.get().cookies, 0);
    EXPECT_EQ(PrivacyStats::shared().data.get().pages, 1);
}

// With 100 trackers a report, the tracker budget is spent after 5 reports. With 30 ads a report,
// 16 reports give 480 and the 17th adds the last 20, so 17 reports are counted out of 40.
TEST_F(PageChannelTest, onePageAddsAtMostItsCapHoweverManyReportsItSends)
{
    auto tab = makeTab();
    for (int report = 0; report < 40; ++report)
        send(tab, { { "type", "trackers" }, { "delta", 100 }, { "ads", 30 }, { "host", "example.com" } });
    EXPECT_EQ(tab->trackersBlocked.get(), 500);
    EXPECT_EQ(tab->adsBlocked.get(), 500);
    auto data = PrivacyStats::shared().data.get();
    EXPECT_EQ(data.trackers, 500);
    EXPECT_EQ(data.ads, 500);
    // Reports after both budgets are spent are not even counted as reports.
    EXPECT_EQ(data.pages, 17);

    // The next page starts with a budget of its own.
    state.shieldCounts = {};
    send(tab, { { "type", "trackers" }, { "delta", 2 }, { "host", "example.com" } });
    EXPECT_EQ(PrivacyStats::shared().data.get().trackers, 502);
}

TEST_F(PageChannelTest, blockedHostsAreCappedSortedAndUnique)
{
    auto tab = makeTab();
    // Batches start 50 apart but hold 60 names, so neighbours share 10. Together they give 410
    // distinct names, h1000 to h1409, of which 300 may stay. The numbers all have four digits,
    // which makes text order agree with numeric order.
    for (int batch = 0; batch < 8; ++batch) {
        nlohmann::json hosts = nlohmann::json::array();
        for (int index = 0; index < 60; ++index)
            hosts.push_back(std::to_string(1000 + batch * 50 + index).insert(0, 1, 'h').append(".example"));
        send(tab, { { "type", "trackers" }, { "delta", 1 }, { "hosts", hosts } });
    }
    const auto& hosts = tab->blockedHosts.get();
    ASSERT_EQ(hosts.size(), 300u);
    EXPECT_EQ(hosts.front(), "h1000.example");
    EXPECT_EQ(hosts.back(), "h1299.example");
    EXPECT_TRUE(std::is_sorted(hosts.begin(), hosts.end()));
    // The name enters a list already at its cap and sorts to the front, a coming before h. It is
    // cut from 500 to 120 characters, and the message needs no delta for its hosts to be read.
    send(tab, { { "type", "trackers" }, { "hosts", { std::string(500, 'a') } } });
    EXPECT_EQ(tab->blockedHosts.get().front().size(), 120u);
}

TEST_F(PageChannelTest, cookieToastsFollowFrameAndCount)
{
    struct Case {
        nlohmann::json body;
        bool main;
        std::optional<std::string> title;
    };
    // The third row is a main frame report with top false, which shows nothing. The last one comes
    // from a subframe and gives no count, which reads as one cookie.
    const std::vector<Case> cases {
        { { { "type", "cookies" }, { "top", true }, { "blocked", 1 } }, true, "1 cookie refusé" },
        { { { "type", "cookies" }, { "top", true }, { "blocked", 3 } }, true, "3 cookies refusés" },
        { { { "type", "cookies" }, { "top", false } }, true, std::nullopt },
        { { { "type", "cookies" } }, false, "1 cookie refusé" },
    };
    auto tab = makeTab();
    for (const auto& entry : cases) {
        toasts.clear();
        send(tab, entry.body, entry.main);
        if (entry.title) {
            ASSERT_EQ(toasts.size(), 1u) << entry.body.dump();
            EXPECT_EQ(toasts[0].title, *entry.title);
            EXPECT_EQ(toasts[0].subtitle, "example.com");
        } else {
            EXPECT_TRUE(toasts.empty()) << entry.body.dump();
        }
    }
    EXPECT_EQ(PrivacyStats::shared().data.get().cookies, 4);
}

TEST_F(PageChannelTest, mediaAndContextFields)
{
    auto tab = makeTab();
    // A title of blanks falls back to the tab's title, an empty artist is stored as none, and an
    // http artwork address is not kept. The flags are stored as sent.
    send(tab, { { "type", "media" }, { "playing", true }, { "has", true }, { "title", " \t " }, { "artist", "" }, { "art", "http://example.com/a.png" }, { "video", true } });
    EXPECT_TRUE(tab->isPlayingMedia.get());
    EXPECT_EQ(tab->mediaTitle.get(), "Exemple");
    EXPECT_EQ(tab->mediaArtist.get(), std::nullopt);
    EXPECT_EQ(tab->mediaArtwork.get(), std::nullopt);
    EXPECT_TRUE(tab->mediaIsVideo.get());
    // When the page reports that it has no media left, the title is cleared as well, instead of
    // keeping the one from before.
    send(tab, { { "type", "media" }, { "playing", false }, { "has", false } });
    EXPECT_FALSE(tab->isPlayingMedia.get());
    EXPECT_EQ(tab->mediaTitle.get(), std::nullopt);

    send(tab, { { "type", "context" }, { "link", "https://example.com/next" } });
    EXPECT_EQ(tab->lastContextLink->absoluteString(), "https://example.com/next");
    // A null link clears the remembered one. Without that, a context menu opened away from a link
    // could still act on the previous link.
    send(tab, { { "type", "context" }, { "link", nullptr } });
    EXPECT_EQ(tab->lastContextLink, std::nullopt);
}

TEST_F(PageChannelTest, aFloodLosesTheMessagesBeyondTheBudget)
{
    int admitted = 0;
    // The clock stands still during the loop, so the 500 calls fall within one second; each
    // admitted call adds one to the sum. One second later the budget is open again.
    for (int index = 0; index < 500; ++index)
        admitted += state.admitMessage(ScriptMessageChannel::maximumMessagesPerSecond);
    EXPECT_EQ(admitted, ScriptMessageChannel::maximumMessagesPerSecond);
    clockNow += std::chrono::seconds(1);
    EXPECT_TRUE(state.admitMessage(ScriptMessageChannel::maximumMessagesPerSecond));
}

TEST_F(PageChannelTest, aLoginIsOfferedForSavingOnlyOverHttpsFromTheMainFrameOfThePageHost)
{
    // The form's target as the page script reports it: none for a report
    // without one (the form sends to its page).
    struct Case {
        std::string origin;
        bool main;
        bool isPrivate;
        std::optional<std::string> action;
        bool offered;
    };
    // An https target on another host is accepted, as sign-in forms often post to a separate
    // server, and so is a script target. An http target is refused whatever its letter case, and
    // so is a target that is empty or not an address: an empty target is not the same as none.
    const std::vector<Case> cases {
        { "https://www.example.com", true, false, std::nullopt, true },
        { "https://www.example.com", true, false, "https://www.example.com/session", true },
        { "https://www.example.com", true, false, "https://auth.example.net/login", true },
        { "https://www.example.com", true, false, "javascript:void(0)", true },
        { "https://www.example.com", true, false, "http://other.example/welcome", false },
        { "https://www.example.com", true, false, "HTTP://www.example.com/session", false },
        { "https://www.example.com", true, false, "", false },
        { "https://www.example.com", true, false, "nothing-like-an-address", false },
        { "http://www.example.com", true, false, std::nullopt, false },
        { "https://www.example.com", false, false, std::nullopt, false },
        { "https://other.example", true, false, std::nullopt, false },
        { "https://www.example.com", true, true, std::nullopt, false },
    };
    for (const auto& entry : cases) {
        toasts.clear();
        auto tab = makeTab(entry.isPrivate);
        // The host in the message is a forged one. The offer's subtitle and the recorded write
        // both say example.com, which shows that the place comes from the page.
        nlohmann::json body { { "type", "password" }, { "username", "ana" }, { "password", "hunter2" }, { "host", "forged.example" } };
        if (entry.action)
            body["action"] = *entry.action;
        send(tab, body, entry.main, entry.origin);
        ASSERT_EQ(toasts.size(), entry.offered ? 1u : 0u) << entry.origin << " " << entry.action.value_or("(no target)");
        if (entry.offered) {
            EXPECT_EQ(toasts[0].subtitle, "ana · example.com — dans le Trousseau de cet ordinateur");
            EXPECT_EQ(toasts[0].subtitle->find("hunter2"), std::string::npos);
            toasts[0].action();
            EXPECT_EQ(writes, (std::vector<std::string> { "example.com|ana|hunter2" }));
            // The action holds the password once: a second press saves nothing.
            toasts[0].action();
            EXPECT_EQ(writes.size(), 1u);
            writes.clear();
        }
    }
    auto tab = makeTab();
    toasts.clear();
    // A password of 512 characters and an empty one are both refused, without any offer.
    send(tab, { { "type", "password" }, { "password", std::string(512, 'p') } });
    send(tab, { { "type", "password" }, { "password", "" } });
    EXPECT_TRUE(toasts.empty());
    // Once a credential for this site and username exists, the login is not offered again, even
    // with a different password.
    saved.push_back({ "example.com", "ana", false });
    send(tab, { { "type", "password" }, { "username", "ana" }, { "password", "different" } });
    EXPECT_TRUE(toasts.empty());

    // Another port of the host is another place: the password saved for
    // the default port does not stand for it, and the new one keeps its port.
    auto other = makeTab(false, "https://www.example.com:8443/login");
    send(other, { { "type", "password" }, { "username", "ana" }, { "password", "elsewhere" } }, true, "https://www.example.com:8443");
    ASSERT_EQ(toasts.size(), 1u);
    toasts[0].action();
    EXPECT_EQ(writes, (std::vector<std::string> { "example.com:8443|ana|elsewhere" }));
}

// The offers posted to a real store, whose notices keep them after their
// toasts: the button of a save offer still saves, once, then leaves the
// notice; the strong password's leaves it when its toast ends, as filling
// it later could reach another page.
TEST_F(PageChannelTest, aNoticeOffersItsButtonOnlyWhileItsActionCanRun)
{
    TemporaryFolder folder;
    Defaults defaults(folder.file("preferences.json"));
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
    // The store refers to the settings and defaults declared above it, so it must stay below them:
    // locals are destroyed in reverse order, and the store then goes first.
    auto store = std::make_unique<BrowserStore>(BrowserStore::Dependencies { folder.path(), settings, now, &defaults });
    auto posting = [&](const std::string& address) {
        auto tab = makeTab(false, address);
        // With the fixture's sink removed and the store attached, the tab's toasts go to the
        // store, where they also become notices.
        tab->toastSink = nullptr;
        tab->store = store->weakHandle();
        return tab;
    };
    // Finds the latest notice with this title by searching from the end; several save offers share
    // one title. The pointer leads into the store's own list, so it is looked up anew for each use
    // and not kept across later posts.
    auto notice = [&](const std::string& title) -> const NoticeItem* {
        const auto& items = store->notices.get();
        auto found = std::find_if(items.rbegin(), items.rend(), [&](const NoticeItem& item) { return item.toast.title == title; });
        return found == items.rend() ? nullptr : &*found;
    };
    auto tab = posting("https://www.example.com/signup");
    send(tab, { { "type", "newpwfield" } });
    send(tab, { { "type", "password" }, { "username", "ana" }, { "password", "first" } });
    auto other = posting("https://www.example.com/login");
    send(other, { { "type", "password" }, { "username", "bob" }, { "password", "older" } });
    ASSERT_TRUE(notice("Utiliser un mot de passe fort ?") && notice("Enregistrer dans le Trousseau ?"));

    // Every toast has ended.
    ASSERT_TRUE(runUntil([&] { return store->toasts.get().empty(); }, 30));
    ASSERT_TRUE(runUntil([&] { return !notice("Utiliser un mot de passe fort ?")->toast.action; }, 10));
    EXPECT_FALSE(notice("Utiliser un mot de passe fort ?")->toast.actionLabel.has_value());

    // Bob sends his form again once the first offer's toast has gone: the
    // newer notice holds the newer password, the older offers nothing more.
    send(other, { { "type", "password" }, { "username", "bob" }, { "password", "newer" } });
    // Four notices exist by now: the strong password's, Ana's, and two of Bob's. Exactly two keep
    // an action, Ana's and Bob's newer one, so the wait ends once Bob's older offer has lost its
    // own.
    ASSERT_TRUE(runUntil([&] {
        const auto& items = store->notices.get();
        return std::count_if(items.begin(), items.end(), [](const NoticeItem& item) { return item.toast.action != nullptr; }) == 2;
    }, 10));

    // Ana's notice, long after its toast: its button saves, then goes.
    const auto& items = store->notices.get();
    auto ana = std::find_if(items.begin(), items.end(), [](const NoticeItem& item) { return item.toast.subtitle && item.toast.subtitle->starts_with("ana"); });
    ASSERT_NE(ana, items.end());
    ASSERT_EQ(ana->toast.actionLabel, "Enregistrer");
    // The id and the action are copied before the run, because running the action changes the
    // notice. The id then finds the same notice again, which stays in the list after its button
    // has gone.
    Uuid anaID = ana->id;
    auto action = ana->toast.action;
    action();
    EXPECT_EQ(writes, (std::vector<std::string> { "example.com|ana|first" }));
    auto byID = [&](const Uuid& id) { return std::find_if(store->notices.get().begin(), store->notices.get().end(), [&](const NoticeItem& item) { return item.id == id; }); };
    ASSERT_TRUE(runUntil([&] { return !byID(anaID)->toast.action; }, 10));
    EXPECT_FALSE(byID(anaID)->toast.actionLabel.has_value());
    // A copy of the action kept elsewhere holds the password no longer.
    action();
    EXPECT_EQ(writes.size(), 1u);

    // The title alone is enough here, since the search from the end meets Bob's newer notice
    // first, and the write shows the newer password.
    notice("Enregistrer dans le Trousseau ?")->toast.action();
    EXPECT_EQ(writes, (std::vector<std::string> { "example.com|ana|first", "example.com|bob|newer" }));
}

TEST_F(PageChannelTest, theStrongPasswordOfferNeverShowsThePassword)
{
    auto tab = makeTab();
    send(tab, { { "type", "newpwfield" } });
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, "Utiliser un mot de passe fort ?");
    EXPECT_EQ(toasts[0].subtitle->find("Abcdef-ghijk2-mnpqrs"), std::string::npos);
    EXPECT_TRUE(tab->hasPasswordField.get());
    // The latch: a second field of the page offers nothing.
    send(tab, { { "type", "newpwfield" } });
    send(tab, { { "type", "pwfield" } });
    EXPECT_EQ(toasts.size(), 1u);

    toasts.clear();
    // On an http page the tab still records that a password field exists, but no strong password
    // is offered.
    auto plain = makeTab(false, "http://www.example.com/");
    send(plain, { { "type", "newpwfield" } }, true, "http://www.example.com");
    EXPECT_TRUE(plain->hasPasswordField.get());
    EXPECT_TRUE(toasts.empty());
}

TEST_F(PageChannelTest, aLoginFieldOffersTheSitesCredential)
{
    saved.push_back({ "example.com", "ana", false });
    auto tab = makeTab();
    // A field in a subframe gets no offer although the site has a saved login, as filling there
    // could hand the password to embedded content.
    send(tab, { { "type", "pwfield" } }, false);
    EXPECT_TRUE(toasts.empty());
    auto other = makeTab();
    send(other, { { "type", "pwfield" } });
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].subtitle, "ana");
    EXPECT_EQ(toasts[0].actionLabel, "Remplir");
}

TEST(PageChannelChecks, localNetworkHosts)
{
    for (const char* host : { "localhost", "127.0.0.1", "10.1.2.3", "192.168.0.4", "172.16.9.9", "169.254.1.1", "[::1]", "fd00::1", "fe80::1", "printer.local", "2130706433", "0x7f.1", "0.0.0.0" })
        EXPECT_TRUE(isLocalNetworkHost(host)) << host;
    for (const char* host : { "example.com", "8.8.8.8", "172.32.0.1", "2606:2800:220:1::1", "192.169.0.1" })
        EXPECT_FALSE(isLocalNetworkHost(host)) << host;
}

TEST(PageChannelChecks, zapSelectorsThatCouldEscapeTheirRuleAreRefused)
{
    for (const char* selector : { "#banner", "div.ad > p:nth-of-type(2)", "[data-x=\"y\"]" })
        EXPECT_TRUE(isSafeZapSelector(selector)) << selector;
    // A brace could close the hide rule and open another, and a less-than sign could end the style
    // element. The greater-than sign alone is fine, as it is the child combinator. Empty selectors
    // and those of 1001 characters are refused too.
    for (std::string selector : { std::string(""), std::string("a{} body"), std::string("a}body{display:none"), std::string("</style><script>"), std::string(1001, 'a') })
        EXPECT_FALSE(isSafeZapSelector(selector)) << selector;
}

TEST(PageChannelChecks, characterPrefixesKeepWholeCharacters)
{
    // The limit counts characters and not bytes: the two kept here take three bytes, as the first
    // letter needs two.
    EXPECT_EQ(prefixCharacters("élève", 2), "él");
    EXPECT_EQ(prefixCharacters("ab", 5), "ab");
    // The bad byte is left out and does not use up the limit, so both letters fit in two. The
    // literal is split because b is a hexadecimal digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(prefixCharacters("a\xff" "b", 2), "ab");
    // Malformed sequences are left out, never passed on as characters.
    struct Case {
        std::string text;
        std::string prefix;
    };
    const Case cases[] {
        { "a\xc0\xa0" "b", "ab" }, // overlong space
        { "a\xe0\x80\xaf" "b", "ab" }, // overlong slash
        { "a\xed\xa0\x80" "b", "ab" }, // a surrogate
        { "a\xf4\x90\x80\x80" "b", "ab" }, // past U+10FFFF
        { "a\xf8\x88\x80\x80\x80" "b", "ab" }, // five bytes
        { "\xf0\x9f\x8e\x89\xe2\x82\xac", "\xf0\x9f\x8e\x89\xe2\x82\xac" }, // U+1F389 and the euro sign stay
        { "\xe2\x82", "" }, // cut short
    };
    // With a limit of three, counting the stray bytes would lose the final b: after a, the two
    // bytes of the overlong space would already fill it.
    for (const auto& testCase : cases)
        EXPECT_EQ(prefixCharacters(testCase.text, 3), testCase.prefix) << testCase.text;
}

}
