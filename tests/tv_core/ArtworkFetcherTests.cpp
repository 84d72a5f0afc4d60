// The guarded download and the icon choice against real web servers on
// 127.0.0.1 reached through made-up public names: which addresses are
// fetched at all, the size bounds, statuses and redirects, the peer check
// after connecting, the headers, and the picks among candidate pictures.
#include "ArtworkTestSupport.h"

#include "platform/Resources.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using test::ArtworkServer;
using Reply = ArtworkServer::Reply;

// Each test gets a newly built fixture, so the request log of its server starts empty and the
// counts asserted below cover that test alone.
class ArtworkFetcherTest : public testing::Test {
protected:
    ArtworkFetcherTest()
    {
        names.map("tvtest.example");
        names.map("other.example");
        names.map("art.example");
    }

    std::string at(const std::string& path) const { return server.url("tvtest.example", path); }
    // Builds a new fetcher on each call whose peer rule admits only this fixture's own port. A
    // test that starts a second server must put both ports into a configuration of its own, or
    // that server is refused.
    ArtworkFetcher fetcher() const { return ArtworkFetcher(test::admitting({ server.port() })); }

    test::TestNames names;
    ArtworkServer server;
};

TEST_F(ArtworkFetcherTest, onlyHttpAndHttpsAreFetchedWhateverTheSchemesCase)
{
    // The TLS server listens on a port of its own, so the fetcher below has to admit two ports.
    ArtworkServer secure(ArtworkServer::Security::tls);
    secure.route("/logo.png", Reply::of(std::string(100, 'a')));
    ArtworkFetcher both(test::admitting({ server.port(), secure.port() }));
    std::string address = secure.url("art.example", "/logo.png");
    // Dropping the first five characters removes "https" and leaves "://art.example:…", so only
    // the case of the scheme changes while host, port and path stay valid.
    EXPECT_EQ(test::fetchNow(both, "HTTPS" + address.substr(5), 60), std::string(100, 'a'));

    server.route("/logo.png", Reply::of(std::string(100, 'b')));
    for (std::string refused : { "ftp://tvtest.example/logo.png", "file:///etc/hostname", "data:image/png;base64,iVBORw0KGgo=",
             "tvtest.example/logo.png", "" }) {
        EXPECT_FALSE(test::fetchNow(both, refused, 0)) << refused;
    }
    EXPECT_EQ(server.requests().size(), 0u);
    // The set folds repeated lookups of one name into one entry. Two of the refused addresses name
    // tvtest.example, so its absence shows that they were turned away before the name was even
    // resolved.
    auto looked = names.lookups();
    EXPECT_EQ(std::set<std::string>(looked.begin(), looked.end()), std::set<std::string> { "art.example" });
}

TEST_F(ArtworkFetcherTest, localHostsAreNeverContactedEvenWhenEveryPeerIsAdmitted)
{
    // The route exists so that a request slipping through would succeed and be logged instead of
    // ending in a harmless 404.
    server.route("/icon.png", Reply::of(std::string(100, 'a')));
    // With every peer admitted, the check after connecting cannot refuse anything, so each refusal
    // below has to come from the host in the address.
    ArtworkFetcher permissive(test::admittingEverything());
    std::string port = std::to_string(server.port());
    for (std::string host : { "localhost", "tv.local", "127.0.0.1", "10.1.2.3", "192.168.1.20", "172.20.0.5", "[::1]", "LOCALHOST", "127.1",
             "printer.localhost", "0x7f.0.0.1" }) {
        EXPECT_FALSE(test::fetchNow(permissive, "http://" + host + ":" + port + "/icon.png", 0)) << host;
    }
    EXPECT_EQ(server.requests().size(), 0u);
    // An empty lookup list means the refusal comes before the resolver is asked, not after an
    // answer has been judged.
    EXPECT_TRUE(names.lookups().empty());
    // A public name is fetched.
    EXPECT_TRUE(test::fetchNow(permissive, at("/icon.png"), 0));
    // One request in the whole test also proves that the server was reachable and counting all
    // along, so the zero above is not the silence of a dead server.
    EXPECT_EQ(server.requests().size(), 1u);
}

// Both bounds are strict: a body is returned when minBytes < size < 8,000,000. With a minimum of
// 60, 60 bytes are refused and 61 returned; 7,999,999 bytes pass and 8,000,000 do not.
TEST_F(ArtworkFetcherTest, bodiesMustBeLongerThanTheMinimumAndShorterThanTheCap)
{
    struct Case {
        const char* path;
        Reply reply;
        size_t minBytes;
        bool returned;
    };
    // An empty body fails even with a minimum of 0, since 0 is not greater than 0. The 404 and 500
    // replies carry 500 bytes, well inside the bounds, so their status alone has them refused.
    const std::vector<Case> cases {
        { "/60", Reply::of(std::string(60, 'a')), 60, false },
        { "/61", Reply::of(std::string(61, 'a')), 60, true },
        { "/empty", Reply::of(""), 0, false },
        { "/below-cap", Reply::of(std::string(7'999'999, 'a')), 60, true },
        { "/at-cap", Reply::of(std::string(8'000'000, 'a')), 60, false },
        { "/404", Reply::failure(404, std::string(500, 'n')), 60, false },
        { "/500", Reply::failure(500, std::string(500, 'e')), 60, false },
        { "/204", Reply::failure(204), 0, false },
    };
    for (const auto& item : cases)
        server.route(item.path, item.reply);
    for (const auto& item : cases) {
        auto body = test::fetchNow(fetcher(), at(item.path), item.minBytes);
        EXPECT_EQ(body.has_value(), item.returned) << item.path;
        // The contents are compared only when a body was both expected and received. An unexpected
        // result has already been reported by the line above, and an empty optional must not be
        // dereferenced.
        if (body && item.returned) {
            EXPECT_EQ(*body, item.reply.body) << item.path;
        }
    }
}

TEST_F(ArtworkFetcherTest, theCapStopsAnEndlessBodyWhileItIsRead)
{
    server.route("/endless", [](const ArtworkServer::Request&) {
        Reply reply;
        // An endless reply announces no length, so the fetcher cannot refuse it from the headers
        // and has to count the bytes as they arrive.
        reply.endless = true;
        return reply;
    });
    auto configuration = test::admitting({ server.port() });
    // Far longer than the test waits: only the cap can end this download.
    configuration.timeoutSeconds = 600;
    EXPECT_FALSE(test::fetchNow(ArtworkFetcher(configuration), at("/endless"), 0));
    // The lower bound, a little under the cap of 8,000,000, shows that the body really was being
    // read and that the fetch did not fail at the start.
    EXPECT_GE(server.endlessBytes(), 7'000'000u);
    // What the server counts as sent includes what still sits in the
    // loopback socket buffers, several megabytes on a busy machine.
    EXPECT_LT(server.endlessBytes(), 40'000'000u);
}

TEST_F(ArtworkFetcherTest, aServerThatNeverAnswersTimesOut)
{
    server.route("/silent", [](const ArtworkServer::Request&) {
        Reply reply;
        reply.silent = true;
        return reply;
    });
    auto configuration = test::admitting({ server.port() });
    // Half a second is far below the 30 seconds that fetchNow waits. The callback must therefore
    // arrive with no body; if it never came, fetchNow would report a failure of its own.
    configuration.timeoutSeconds = 0.5;
    EXPECT_FALSE(test::fetchNow(ArtworkFetcher(configuration), at("/silent"), 0));
}

TEST_F(ArtworkFetcherTest, redirectsAreFollowedAndEachHopIsCheckedAgain)
{
    // This server's port is not in the peer rule of fetcher(), so a redirect to it must fail even
    // under a public name.
    ArtworkServer second;
    second.route("/secret", Reply::of(std::string(100, 's')));
    // The location is a bare path, so it has to be resolved against the address that sent it.
    server.route("/moved", Reply::redirect("/final"));
    server.route("/final", Reply::of(std::string(100, 'f')));
    server.route("/to-loopback", Reply::redirect(second.url("127.0.0.1", "/secret")));
    // The targets use 301, 302 and 307 between them, so the checks on a new hop are tried with
    // several redirect statuses.
    server.route("/to-lan", Reply::redirect("http://192.168.1.20/secret", 301));
    // A public name that resolves into this computer, on a port the peer
    // rule does not admit.
    server.route("/to-rebound", Reply::redirect(second.url("other.example", "/secret"), 307));
    server.route("/to-file", Reply::redirect("file:///etc/passwd"));
    server.route("/loop", Reply::redirect("/loop"));

    EXPECT_EQ(test::fetchNow(fetcher(), at("/moved"), 60), std::string(100, 'f'));
    for (const char* path : { "/to-loopback", "/to-lan", "/to-rebound", "/to-file", "/loop" })
        EXPECT_FALSE(test::fetchNow(fetcher(), at(path), 0)) << path;
    // Covers both redirects that point at the second server: the literal loopback address and the
    // public name that resolves to it.
    EXPECT_EQ(second.requests().size(), 0u);
    // Eleven allows for the first request and ten redirects followed; without a limit the loop
    // would go on until the time ran out.
    EXPECT_LE(server.requestsTo("/loop"), 11);
}

TEST_F(ArtworkFetcherTest, aPublicNameThatResolvesIntoThisComputerIsRefusedBeforeItsRequest)
{
    server.route("/icon.png", Reply::of(std::string(100, 'a')));
    // The program's own rule: no loopback or private peer.
    EXPECT_FALSE(test::fetchNow(ArtworkFetcher(), at("/icon.png"), 0));
    names.map("lan.example", "192.168.1.20");
    EXPECT_FALSE(Http::isPublicPeer("192.168.1.20", 80));
    // The server logs a request once it has been read. Zero here means that the peer's address
    // ended the exchange before any request was sent, even if a connection had been opened.
    EXPECT_EQ(server.requests().size(), 0u);

    struct Peer {
        const char* address;
        bool admitted;
    };
    for (const auto& peer : std::vector<Peer> { { "127.0.0.1", false }, { "127.5.6.7", false }, { "10.0.0.1", false }, { "172.16.9.9", false },
             { "192.168.0.1", false }, { "169.254.1.1", false }, { "100.64.0.1", false }, { "0.0.0.0", false }, { "224.0.0.1", false },
             { "::1", false }, { "::", false }, { "fe80::1", false }, { "fd00::1", false }, { "fec0::1", false }, { "::ffff:127.0.0.1", false },
             { "ff02::1", false }, { "93.184.216.34", true }, { "2606:2800:220:1::1", true }, { "not an address", false } }) {
        EXPECT_EQ(Http::isPublicPeer(peer.address, 443), peer.admitted) << peer.address;
    }
}

TEST_F(ArtworkFetcherTest, requestsCarryTheirHeadersAndNoCookies)
{
    // The page sets a cookie for the whole host, so a session that kept cookies would send it back
    // with the second fetch of the same address.
    server.route("/page", [](const ArtworkServer::Request&) {
        Reply reply = Reply::of(std::string(300, 'p'), "text/html");
        reply.headers = { { "Set-Cookie", "session=abc; Path=/" } };
        return reply;
    });
    ASSERT_TRUE(test::fetchNow(fetcher(), at("/page"), 200));
    ASSERT_TRUE(test::fetchNow(fetcher(), at("/page"), 200));
    // Two logged requests also show that the second fetch went to the server and was not answered
    // from a cache. The loop below needs both to be meaningful.
    ASSERT_EQ(server.requests().size(), 2u);
    for (const auto& request : server.requests()) {
        // The program names itself, as its other fetches do.
        EXPECT_EQ(request.header("User-Agent"), "Vantrel/" + Resources::version());
        EXPECT_EQ(request.header("Accept-Language"), "fr-FR,fr;q=0.9,en;q=0.8");
        // header() gives an empty string for a header that was not sent, so this holds when there
        // is no Cookie header at all.
        EXPECT_EQ(request.header("Cookie"), "");
    }
}

class IconPickTest : public ArtworkFetcherTest {
protected:
    void serve(const std::string& path, std::string body) { server.route(path, Reply::of(std::move(body), "image/png")); }
    std::vector<std::string> paths() const { return server.paths(); }
};

TEST_F(IconPickTest, repeatsAreSkippedButUseUpTheirPlaceAmongTwelve)
{
    serve("/a.png", test::pngOfSide(150, 0x111111));
    serve("/b.png", test::pngOfSide(200, 0x222222));
    // The repeated address is requested once, and the larger of the two pictures, 200 against 150,
    // is the one returned.
    auto image = test::pickNow(fetcher(), { at("/a.png"), at("/a.png"), at("/b.png") });
    EXPECT_EQ(paths(), (std::vector<std::string> { "/a.png", "/b.png" }));
    EXPECT_EQ(imagePixelSide(image), 200);

    // Twelve misses, then a usable thirteenth that is never asked for.
    std::vector<std::string> thirteen;
    // No route is set for these paths, so the server answers each with 404. The twelve addresses
    // differ, so none is skipped as a repeat.
    for (int index = 0; index < 12; ++index)
        thirteen.push_back(at("/missing-" + std::to_string(index) + ".png"));
    // At 600 pixels this picture would win if it were asked for, so an empty result can only mean
    // that the list was cut after twelve.
    serve("/thirteenth.png", test::pngOfSide(600));
    thirteen.push_back(at("/thirteenth.png"));
    EXPECT_FALSE(test::pickNow(fetcher(), thirteen));
    EXPECT_EQ(server.requestsTo("/thirteenth.png"), 0);
}

TEST_F(IconPickTest, theLargestRasterWinsAndTheEarlierOfTwoEqualOnes)
{
    // The two 300-pixel pictures differ only in colour, which is how the test tells which of them
    // was kept.
    serve("/300.png", test::pngOfSide(300, 0x300300));
    serve("/200.png", test::pngOfSide(200, 0x200200));
    serve("/300-again.png", test::pngOfSide(300, 0x0000FF));
    // 119 and 64 pixels are both too small: the pick returns nothing even though no better
    // candidate is offered.
    serve("/small.png", test::pngOfSide(119));
    serve("/tiny.png", test::pngOfSide(64));

    auto image = test::pickNow(fetcher(), { at("/300.png"), at("/200.png") });
    EXPECT_EQ(imagePixelSide(image), 300);
    // A 300-pixel raster comes first and is the larger, yet the second candidate is still
    // requested: a raster of that size does not end the search.
    EXPECT_EQ(paths().size(), 2u);
    image = test::pickNow(fetcher(), { at("/300.png"), at("/300-again.png") });
    EXPECT_EQ(test::centreColor(image), 0x300300u);
    EXPECT_FALSE(test::pickNow(fetcher(), { at("/small.png"), at("/tiny.png") }));
    // An empty list still has to call back with an empty image, otherwise pickNow would wait until
    // its limit and fail.
    EXPECT_FALSE(test::pickNow(fetcher(), {}));
}

TEST_F(IconPickTest, aDrawingOrALargeRasterEndsThePick)
{
    serve("/300.png", test::pngOfSide(300));
    server.route("/logo.SVG", Reply::of(test::svgDrawing(0x22AA55), "image/svg+xml"));
    // The raster is usable but the search goes on; the drawing after it ends the search. The
    // server logs unknown paths too, so a request for /never.png would be counted although it has
    // no route.
    auto image = test::pickNow(fetcher(), { at("/300.png"), at("/logo.SVG"), at("/never.png") });
    // The drawing declares 48 × 48, yet its side is reported as 512, so its declared size is not
    // what ranks it.
    EXPECT_EQ(imagePixelSide(image), 512);
    EXPECT_EQ(test::centreColor(image), 0x22AA55u);
    EXPECT_EQ(server.requestsTo("/never.png"), 0);

    // A drawing served under any name is a drawing.
    server.route("/icon", Reply::of(test::svgDrawing(0x123456), "image/svg+xml"));
    EXPECT_EQ(imagePixelSide(test::pickNow(fetcher(), { at("/icon") })), 512);

    serve("/600.png", test::pngOfSide(600, 0x600600));
    image = test::pickNow(fetcher(), { at("/600.png"), at("/300.png") });
    EXPECT_EQ(imagePixelSide(image), 600);
    // The single request dates from the first pick in this test. The last pick stopped at the
    // 600-pixel raster without asking for this one again.
    EXPECT_EQ(server.requestsTo("/300.png"), 1);
}

TEST_F(IconPickTest, aHugeDeclaredPictureIsRefusedBeforeItIsDecoded)
{
    std::string huge = test::hugePNG(30000);
    // The file has to stay below the download cap, or it would be refused for its byte count and
    // the check on its declared size would not be reached.
    ASSERT_LT(huge.size(), 8'000'000u);
    serve("/huge.png", huge);
    serve("/200.png", test::pngOfSide(200));
    // The peak does not fall when memory is released, so a brief spike during the pick still shows
    // in the second reading.
    long before = test::peakMemoryKilobytes();
    auto image = test::pickNow(fetcher(), { at("/huge.png"), at("/200.png") });
    EXPECT_EQ(imagePixelSide(image), 200);
    // Decoded, the picture would take 2.7 GB.
    EXPECT_LT(test::peakMemoryKilobytes() - before, 200 * 1024);
    // Both paths appear, so the huge picture was downloaded and then rejected, and the search went
    // on to the next candidate.
    EXPECT_EQ(paths(), (std::vector<std::string> { "/huge.png", "/200.png" }));
}

TEST_F(IconPickTest, aLargeJPEGIsKeptSmallButKeepsItsDeclaredSide)
{
    serve("/photo.jpg", test::jpegOfSide(5000, 2500));
    auto image = test::pickNow(fetcher(), { at("/photo.jpg") });
    // Stops the test here on an empty image, because the lines below dereference it.
    ASSERT_TRUE(image);
    // The reported side is the longer one declared by the file, 5000 of 5000 × 2500, although the
    // pixels held in memory are far fewer.
    EXPECT_EQ(imagePixelSide(image), 5000);
    ASSERT_TRUE(GDK_IS_PIXBUF(image->gobj()));
    EXPECT_LE(gdk_pixbuf_get_width(GDK_PIXBUF(image->gobj())), ArtworkLimits::icon().largestKeptSide);
}

}
}
