// The now-playing card's rules without a display: its artist line, its
// symbols, the page commands of its buttons (sent to the program's script
// world, and not at all without a web view), the equaliser's heights, and
// how page-supplied artwork is read: public http(s) fetched within the size
// limit, data: decoded here, file: and local-network addresses refused
// before any request.
#include "ArtworkTestSupport.h"
#include "TestSupport.h"

#include "browser/BrowserTab.h"
#include "browser/TabController.h"
#include "platform/MainQueue.h"
#include "updates/NowPlaying.h"
#include "updates/NowPlayingArtwork.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cmath>

namespace vantrel {
namespace {

using NowPlaying::ArtworkSource;
using NowPlaying::Transport;

// Gives an empty value for text that does not parse, and fits straight into the optional addresses
// the cases use.
std::optional<Url> url(const char* text)
{
    return Url::parse(text);
}

// A controller that keeps the scripts it is asked to run, by world.
class ScriptRecorder : public TabController {
public:
    std::vector<std::string> pageWorld;
    std::vector<std::string> programWorld;

    void loadRequest(const Url&) override { }
    void loadFileURL(const Url&, const Url&) override { }
    void goBack() override { }
    void goForward() override { }
    void reload() override { }
    void stop() override { }
    void setPageZoom(double) override { }
    void evaluateScript(const std::string& script) override { pageWorld.push_back(script); }
    // Answers at once with no value, so a caller that waits for the completion is not left
    // hanging. The completion itself may be empty.
    void evaluateJSONInProgramWorld(const std::string& script, std::function<void(std::optional<std::string>)> completion) override
    {
        programWorld.push_back(script);
        if (completion)
            completion(std::nullopt);
    }
    void applyContentRules() override { }
    void tearDown() override { }
};

TEST(NowPlaying, theArtistLineFallsBackToTheSiteHost)
{
    struct Case {
        std::optional<std::string> artist;
        std::optional<Url> address;
        std::string expected;
    };
    const Case cases[] = {
        { "Nina Simone", url("https://www.example.org/ecoute"), "Nina Simone" },
        { std::nullopt, url("https://www.example.org/ecoute"), "example.org" },
        { std::string(), url("https://music.example.com/"), "music.example.com" },
        { std::nullopt, url("https://WWW.Example.ORG/"), "example.org" },
        // One leading "www." goes, never one further in.
        { std::nullopt, url("https://radio.www.example.net/"), "radio.www.example.net" },
        { std::nullopt, std::nullopt, "" },
        { std::nullopt, url("about:blank"), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NowPlaying::artistLine(c.artist, c.address), c.expected) << (c.address ? c.address->absoluteString() : "no address");
}

TEST(NowPlaying, symbolsFollowTheKindOfMediaAndWhetherItPlays)
{
    // These are C strings, so their characters are compared; a plain equality check would compare
    // the pointers.
    EXPECT_STREQ(NowPlaying::fallbackSymbol(true), "play.rectangle.fill");
    EXPECT_STREQ(NowPlaying::fallbackSymbol(false), "music.note");
    // The play button shows what a press will do: the pause sign while media plays, the play sign
    // while it does not.
    EXPECT_STREQ(NowPlaying::transportSymbol(Transport::playPause, true), "pause.fill");
    EXPECT_STREQ(NowPlaying::transportSymbol(Transport::playPause, false), "play.fill");
    EXPECT_STREQ(NowPlaying::transportSymbol(Transport::previous, true), "backward.fill");
    EXPECT_STREQ(NowPlaying::transportSymbol(Transport::next, false), "forward.fill");
    EXPECT_EQ(NowPlaying::transportSymbolSize(Transport::playPause), 13);
    EXPECT_EQ(NowPlaying::transportSymbolSize(Transport::next), 10);
}

TEST(NowPlaying, buttonsSendTheGuardedCommandToTheProgramWorldOnlyWithAWebView)
{
    auto tab = BrowserTab::create({ .url = url("https://www.example.org/") });
    // No controller: nothing is sent, nothing fails.
    EXPECT_FALSE(NowPlaying::sendTransport(*tab, Transport::playPause));

    auto recorder = std::make_unique<ScriptRecorder>();
    // Taken before the move, which empties the unique pointer. It stays valid until the controller
    // is reset at the end of the test.
    auto* scripts = recorder.get();
    tab->controller = std::move(recorder);
    EXPECT_TRUE(NowPlaying::sendTransport(*tab, Transport::previous));
    EXPECT_TRUE(NowPlaying::sendTransport(*tab, Transport::playPause));
    EXPECT_TRUE(NowPlaying::sendTransport(*tab, Transport::next));
    // Each script first asks whether the page has the function, so on a page without it the
    // command does nothing instead of raising an error. The order is that of the calls above.
    EXPECT_EQ(scripts->programWorld, (std::vector<std::string> {
                                         "window.__quilmMedia && window.__quilmMedia('prev')",
                                         "window.__quilmMedia && window.__quilmMedia('toggle')",
                                         "window.__quilmMedia && window.__quilmMedia('next')",
                                     }));
    // The page's own scripts never see these commands, as none goes through evaluateScript.
    EXPECT_TRUE(scripts->pageWorld.empty());
    // Sending the toggle does not change the tab's playing state by itself.
    EXPECT_FALSE(tab->isPlayingMedia.get());
    tab->controller.reset();
}

TEST(NowPlaying, equaliserBarsStayBetweenThreeAndNinePointsOnTheReferenceClock)
{
    // The clock's zero lies at 978307200 Unix seconds, so 978307260.5 gives 60.5.
    EXPECT_DOUBLE_EQ(NowPlaying::secondsSinceReferenceDate(dateFromSecondsSince1970(978307200)), 0);
    EXPECT_DOUBLE_EQ(NowPlaying::secondsSinceReferenceDate(dateFromSecondsSince1970(978307260.5)), 60.5);
    EXPECT_DOUBLE_EQ(NowPlaying::equalizerBarHeight(0, 0), 3);
    // A bar's height is 3 plus 6 times the absolute sine of its phase, so it runs from 3 to 9. At
    // time 0 bar 0 has phase 0 and height 3, while bar 1 has phase 1, whose sine of about 0.841
    // gives about 8.05.
    EXPECT_NEAR(NowPlaying::equalizerBarHeight(0, 1), std::fabs(std::sin(1.0)) * 6 + 3, 1e-12);
    // Steps through 20 seconds in twentieths and checks every bar at each step, so a phase that
    // left the range would be seen for bars beyond the two computed above.
    for (double t = 0; t < 20; t += 0.05) {
        for (int bar = 0; bar < NowPlaying::equalizerBarCount; ++bar) {
            double height = NowPlaying::equalizerBarHeight(t, bar);
            EXPECT_GE(height, 3);
            EXPECT_LE(height, 9);
        }
    }
}

TEST(NowPlaying, artworkAddressesAreReadOnlyFromPublicWebHostsOrInline)
{
    struct Case {
        const char* address;
        ArtworkSource expected;
    };
    const Case cases[] = {
        { "https://cdn.example.com/cover.jpg", ArtworkSource::fetch },
        { "http://images.example.net/a.png", ArtworkSource::fetch },
        { "data:image/png;base64,iVBORw0KGgo=", ArtworkSource::inlineData },
        { "file:///etc/passwd", ArtworkSource::refused },
        { "file:///home/someone/cover.png", ArtworkSource::refused },
        { "http://localhost:8080/cover.png", ArtworkSource::refused },
        { "https://127.0.0.1/cover.png", ArtworkSource::refused },
        { "http://192.168.1.20/cover.png", ArtworkSource::refused },
        { "http://10.0.0.1/cover.png", ArtworkSource::refused },
        { "http://[::1]/cover.png", ArtworkSource::refused },
        { "http://printer.local/cover.png", ArtworkSource::refused },
        { "http://0x7f.0.0.1/cover.png", ArtworkSource::refused },
        { "ftp://example.com/cover.png", ArtworkSource::refused },
        { "blob:https://example.com/1234", ArtworkSource::refused },
        { "javascript:alert(1)", ArtworkSource::refused },
    };
    for (const auto& c : cases) {
        auto parsed = Url::parse(c.address);
        ASSERT_TRUE(parsed) << c.address;
        EXPECT_EQ(NowPlaying::artworkSource(*parsed), c.expected) << c.address;
    }
}

TEST(NowPlaying, dataAddressesDecodeWithinTheLimit)
{
    EXPECT_EQ(NowPlaying::dataURLBytes("data:image/png;base64,aGVsbG8="), "hello");
    // The scheme and the base64 mark are recognised in capitals too.
    EXPECT_EQ(NowPlaying::dataURLBytes("DATA:text/plain;BASE64,aGVsbG8="), "hello");
    // Without the base64 mark the text is percent-decoded, and %00 becomes a real zero byte. The
    // expected string is given its length, 6, because it would otherwise stop before that byte.
    EXPECT_EQ(NowPlaying::dataURLBytes("data:image/svg+xml,%3Csvg%3E%00"), std::string("<svg>\0", 6));
    // Characters outside the base64 alphabet spoil the whole address instead of being skipped. The
    // two lines below refuse an empty body and an address with no comma.
    EXPECT_EQ(NowPlaying::dataURLBytes("data:image/png;base64,a$$$"), std::nullopt);
    EXPECT_EQ(NowPlaying::dataURLBytes("data:image/png;base64,"), std::nullopt);
    EXPECT_EQ(NowPlaying::dataURLBytes("data:image/png;base64"), std::nullopt);
    EXPECT_EQ(NowPlaying::dataURLBytes("https://example.com/a.png"), std::nullopt);

    // The limit counts decoded bytes. The encoded text is about a third longer than the limit and
    // is still accepted.
    std::string atLimit(NowPlaying::largestArtworkBytes, 'x');
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(atLimit.data()), atLimit.size());
    std::string address = std::string("data:image/png;base64,") + encoded;
    // The encoder allocates its result, which has been copied into the address by now.
    g_free(encoded);
    EXPECT_EQ(NowPlaying::dataURLBytes(address)->size(), NowPlaying::largestArtworkBytes);
    std::string over(NowPlaying::largestArtworkBytes + 1, 'x');
    // One byte too many is refused, here in the form without base64, so the limit holds for both
    // forms.
    EXPECT_EQ(NowPlaying::dataURLBytes("data:text/plain," + over), std::nullopt);
}

class NowPlayingArtworkTest : public ::testing::Test {
protected:
    NowPlayingArtworkTest()
    {
        // The test server runs on this machine, so it is reached under a name that looks public; a
        // local address would be refused before the request.
        names.map("covers.example");
        server.route("/cover.png", Reply::of(test::pngOfSide(300, 0xCC3366), "image/png"));
        server.route("/notes.txt", Reply::of(std::string(400, 'n'), "text/plain"));
        // Starts with a real picture and is padded past the limit, so its size is the reason to
        // refuse it and not its format.
        server.route("/big.png", Reply::of(test::pngOfSide(8, 0x112233) + std::string(NowPlaying::largestArtworkBytes, '\0'), "image/png"));
    }

    NowPlayingArtwork artwork() const
    {
        auto configuration = NowPlayingArtwork::defaultConfiguration();
        // Keeps the default configuration except for the rule about which peers may be connected
        // to, which must let this server's port through.
        configuration.peerAllowed = test::admitting({ server.port() }).peerAllowed;
        return NowPlayingArtwork(configuration);
    }

    // The result has three forms. No value means the address did not parse or no answer came in
    // time, an empty image means the load ended without a picture, and otherwise it holds the
    // picture.
    std::optional<TVImage> loadNow(const std::string& address)
    {
        auto parsed = Url::parse(address);
        if (!parsed)
            return std::nullopt;
        std::optional<TVImage> result;
        auto loader = artwork();
        loader.load(*parsed, [&](TVImage image) { result = image; });
        // The loader is a local that lives until the return, so it is still there when the
        // callback arrives during this wait.
        EXPECT_TRUE(test::runUntil([&] { return result.has_value(); }));
        return result;
    }

    using Reply = test::ArtworkServer::Reply;
    test::TestNames names;
    test::ArtworkServer server;
};

TEST_F(NowPlayingArtworkTest, aPublicPictureIsFetchedAndDecoded)
{
    auto image = loadNow(server.url("covers.example", "/cover.png"));
    // Checks first that an answer came and then that it holds a picture.
    ASSERT_TRUE(image && *image);
    EXPECT_EQ(test::centreColor(*image), 0xCC3366u);
    // Exactly one request also means that the picture is not fetched twice for one load.
    ASSERT_EQ(server.requestsTo("/cover.png"), 1);
    // An absent header reads as an empty string, so this shows that no cookie went along with the
    // request.
    EXPECT_EQ(server.requests().front().header("cookie"), "");
}

TEST_F(NowPlayingArtworkTest, whatIsNotAPictureOrIsTooLargeGivesNothing)
{
    // Three different failures: a body that is text, a body over the limit, and a path for which
    // the server has no route. Each must still call back, with an empty image, or the loader's
    // user would wait in vain.
    for (const char* path : { "/notes.txt", "/big.png", "/missing.png" }) {
        auto image = loadNow(server.url("covers.example", path));
        ASSERT_TRUE(image) << path;
        EXPECT_FALSE(*image) << path;
    }
}

TEST_F(NowPlayingArtworkTest, fileAndLocalAddressesAreRefusedWithoutARequest)
{
    test::TemporaryFolder folder;
    std::string file = folder.file("cover.png");
    // The file exists and holds a valid picture, so its refusal cannot come from a failed read.
    ASSERT_TRUE(writeAtomically(test::pngOfSide(40), file));
    // The web addresses carry the test server's real port, so that a request let through to it
    // would be recorded and fail the last check.
    const std::string refused[] = {
        "file://" + file,
        "http://127.0.0.1:" + std::to_string(server.port()) + "/cover.png",
        "http://localhost:" + std::to_string(server.port()) + "/cover.png",
        "http://covers.local:" + std::to_string(server.port()) + "/cover.png",
    };
    for (const auto& address : refused) {
        auto image = loadNow(address);
        ASSERT_TRUE(image) << address;
        EXPECT_FALSE(*image) << address;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(NowPlayingArtworkTest, anInlinePictureIsDecodedWithoutTheNetwork)
{
    std::string png = test::pngOfSide(64, 0x33AA66);
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
    std::string address = std::string("data:image/png;base64,") + encoded;
    g_free(encoded);
    auto image = loadNow(address);
    ASSERT_TRUE(image && *image);
    EXPECT_EQ(test::centreColor(*image), 0x33AA66u);
    // The base64 is valid and decodes to "hello world", so this fails where the bytes are read as
    // a picture, one step later than a malformed address would.
    auto damaged = loadNow("data:image/png;base64,aGVsbG8gd29ybGQ=");
    ASSERT_TRUE(damaged);
    EXPECT_FALSE(*damaged);
    EXPECT_TRUE(server.requests().empty());
}

}
}
