// The home page scanner: the rules of link tags, manifests and meta tags as
// tables of small pages, then whole scans against a web server reached by a
// made-up public name (manifest order, the three-manifest limit, pages that
// cannot be read, a page that redirects).
#include "ArtworkTestSupport.h"

#include "tv/PageArtworkScanner.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using test::ArtworkServer;
using Reply = ArtworkServer::Reply;
using Scanner = PageArtworkScanner;

// The address ends in a directory, so a relative "i.png" resolves to /fr/i.png while "/i.png" goes
// to the root of the host. Its https scheme is the one that "//cdn.example/i.png" takes over in
// the table below.
constexpr const char* page = "https://tv.example/fr/";

std::vector<ScoredIcon> linksOf(const std::string& html)
{
    return Scanner::linkIcons(html, page);
}

// An .svg path or a size of "any" scores 2000. Otherwise the number read from sizes counts, and
// without a readable one the rel decides: 180 for apple-touch-icon, 32 for the other icon rels.
TEST(PageArtworkScanner, linkTagsScoreByTheirSizesTheirRelAndTheirExtension)
{
    struct Case {
        const char* tag;
        // An empty list means that the tag gives no candidate at all.
        std::vector<ScoredIcon> expected;
    };
    // With several sizes the first wins, so "16x16 32x32" scores 16, and "x48" still yields 48. A
    // capital X is not read as a size: "192X192" falls back to 32 or 180, depending on the rel.
    // The SVG extension is recognised in capitals and in front of a query, and it beats a stated
    // 16x16. Addresses with a data: or javascript: scheme are dropped.
    const std::vector<Case> cases {
        { R"(<link rel="icon" href="/favicon.ico">)", { { "https://tv.example/favicon.ico", 32 } } },
        { R"(<link rel="apple-touch-icon" href="/t.png">)", { { "https://tv.example/t.png", 180 } } },
        { R"(<link rel="apple-touch-icon" sizes="152x152" href="/t.png">)", { { "https://tv.example/t.png", 152 } } },
        { R"(<link rel="icon" href="/logo.svg">)", { { "https://tv.example/logo.svg", 2000 } } },
        { R"(<link rel="icon" href="/LOGO.SVG?v=2" sizes="16x16">)", { { "https://tv.example/LOGO.SVG?v=2", 2000 } } },
        { R"(<link rel="icon" sizes="ANY" href="/i.png">)", { { "https://tv.example/i.png", 2000 } } },
        { R"(<link rel="icon" sizes="16x16 32x32" href="/i.png">)", { { "https://tv.example/i.png", 16 } } },
        { R"(<link rel="icon" sizes="x48" href="/i.png">)", { { "https://tv.example/i.png", 48 } } },
        { R"(<link rel="icon" sizes="192X192" href="/i.png">)", { { "https://tv.example/i.png", 32 } } },
        { R"(<link rel="apple-touch-icon" sizes="192X192" href="/i.png">)", { { "https://tv.example/i.png", 180 } } },
        { R"(<link rel="mask-icon" href='i.png'>)", { { "https://tv.example/fr/i.png", 32 } } },
        { R"(<LINK REL="Shortcut Icon" HREF="/s.ico">)", { { "https://tv.example/s.ico", 32 } } },
        // Unquoted values are not seen, so the tag gives nothing.
        { R"(<link rel=icon href=/f.png>)", {} },
        { R"(<link rel="stylesheet" href="/s.css">)", {} },
        { R"(<link rel="icon">)", {} },
        // The first whole-word "href" is data-href's.
        { R"(<link rel="icon" data-href="/data.png" href="/real.png">)", { { "https://tv.example/data.png", 32 } } },
        { R"(<link rel="icon" href="/i.png?a=1&amp;b=2">)", { { "https://tv.example/i.png?a=1&b=2", 32 } } },
        { R"(<link rel="icon" href="data:image/png;base64,AAAA">)", {} },
        { R"(<link rel="icon" href="javascript:void">)", {} },
        { R"(<link rel="icon" href="//cdn.example/i.png">)", { { "https://cdn.example/i.png", 32 } } },
        { R"(<link rel="icon" href="http://other.example/i.png">)", { { "http://other.example/i.png", 32 } } },
    };
    for (const auto& item : cases)
        EXPECT_EQ(linksOf(item.tag), item.expected) << item.tag;
}

// Five scored icons plus eight fixed paths make the thirteen expected addresses. The scores run
// 2000, 512, 192, 192, 32; /a.png and /b.png tie at 192 and must keep their order in the page,
// which an unstable sort would not guarantee.
TEST(PageArtworkScanner, candidatesAreSortedStablyAndEndWithTheEightWellKnownPaths)
{
    std::string html = R"(<html><head>
        <link rel="icon" sizes="192x192" href="/a.png">
        <link rel="icon" sizes="192x192" href="/b.png">
        <link rel="icon" sizes="any" href="/any.png">
        <link rel="icon" href="/favicon.ico">
        </head></html>)";
    auto scored = linksOf(html);
    // Appended last but expected second: the position comes from the score, not from whether a
    // link tag or a manifest supplied the icon.
    scored.push_back({ "https://tv.example/manifest-512.png", 512 });
    auto ordered = Scanner::orderedCandidates(scored, page);
    std::vector<std::string> expected { "https://tv.example/any.png", "https://tv.example/manifest-512.png", "https://tv.example/a.png",
        "https://tv.example/b.png", "https://tv.example/favicon.ico", "https://tv.example/apple-touch-icon.png",
        "https://tv.example/apple-touch-icon-precomposed.png", "https://tv.example/apple-touch-icon-180x180.png",
        "https://tv.example/android-chrome-512x512.png", "https://tv.example/android-chrome-192x192.png", "https://tv.example/favicon-196x196.png",
        "https://tv.example/icon-512.png", "https://tv.example/logo512.png" };
    EXPECT_EQ(ordered, expected);
}

// The rules differ from those of link tags. The last size counts, so "48x48 96x96 192x192" scores
// 192; only a lower-case "any" gives 2000; the .svg extension adds nothing; and a missing or
// unreadable size scores 0 instead of a default.
TEST(PageArtworkScanner, manifestIconsScoreByTheLastSizeAndResolveAgainstTheManifest)
{
    const std::string manifest = "https://tv.example/app/manifest.json";
    struct Case {
        const char* json;
        // nullopt means the manifest is unusable, while an empty list means it was readable but
        // names no icon. The scan depends on the difference: it goes on to the next manifest after
        // the first and stops after the second.
        std::optional<std::vector<ScoredIcon>> expected;
    };
    // An entry whose src is missing or not a string is skipped on its own, but an entry that is
    // not an object, like the 3, makes the whole manifest unusable. "&amp;" stays as written
    // because JSON text carries no HTML entities, unlike an href in a page.
    const std::vector<Case> cases {
        { R"({"icons":[{"src":"icons/192.png","sizes":"48x48 96x96 192x192"}]})", { { { "https://tv.example/app/icons/192.png", 192 } } } },
        { R"({"icons":[{"src":"/a.svg","sizes":"any"}]})", { { { "https://tv.example/a.svg", 2000 } } } },
        { R"({"icons":[{"src":"/a.png","sizes":"ANY"}]})", { { { "https://tv.example/a.png", 0 } } } },
        { R"({"icons":[{"src":"/a.svg"}]})", { { { "https://tv.example/a.svg", 0 } } } },
        { R"({"icons":[{"src":"/a.png","sizes":512}]})", { { { "https://tv.example/a.png", 0 } } } },
        { R"({"icons":[{"src":"/a.png?x=1&amp;y=2","sizes":"  64x64  "}]})", { { { "https://tv.example/a.png?x=1&amp;y=2", 64 } } } },
        { R"({"icons":[{"sizes":"64x64"},{"src":7},{"src":"b.png","sizes":"x"}]})", { { { "https://tv.example/app/b.png", 0 } } } },
        { R"({"icons":[]})", std::vector<ScoredIcon> {} },
        { R"({"icons":[{"src":"a.png"}, 3]})", std::nullopt },
        { R"({"icons":{}})", std::nullopt },
        { R"({"name":"TV"})", std::nullopt },
        { R"({})", std::nullopt },
        { R"([{"icons":[]}])", std::nullopt },
        { R"({"icons":[)", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& item : cases)
        EXPECT_EQ(Scanner::manifestIcons(item.json, manifest), item.expected) << item.json;
}

TEST(PageArtworkScanner, theManifestLinkComesBeforeTheThreeFallbackPaths)
{
    // The href comes from HTML, so its "&amp;" is decoded to "&" before the address is resolved.
    EXPECT_EQ(Scanner::manifestURLs(R"(<link rel="manifest" href="/app/site.json?v=1&amp;l=fr">)", page),
        (std::vector<std::string> { "https://tv.example/app/site.json?v=1&l=fr", "https://tv.example/manifest.json",
            "https://tv.example/site.webmanifest", "https://tv.example/manifest.webmanifest" }));
    // The order of the attributes and the kind of quotes do not matter, and a relative href
    // resolves below /fr/.
    EXPECT_EQ(Scanner::manifestURLs(R"(<link href="m.json" rel='manifest'>)", page).front(), "https://tv.example/fr/m.json");
    EXPECT_EQ(Scanner::manifestURLs("<p>no manifest</p>", page).size(), 3u);
}

// Document order decides between the two kinds of tag: neither og:image nor twitter:image has
// precedence over the other. Key names match in any case, and the content is entity-decoded and
// resolved against the page.
TEST(PageArtworkScanner, thePreviewIsTheFirstOpenGraphOrTwitterImage)
{
    struct Case {
        const char* html;
        std::optional<std::string> og;
    };
    const std::vector<Case> cases {
        { R"(<meta property="og:image" content="/p.jpg"><meta name="twitter:image" content="/q.jpg">)", "https://tv.example/p.jpg" },
        { R"(<meta name="twitter:image" content="/q.jpg"><meta property="og:image" content="/p.jpg">)", "https://tv.example/q.jpg" },
        // The property names the key, so this is a title.
        { R"(<meta property="og:title" name="twitter:image" content="/q.jpg">)", std::nullopt },
        // A matching key without content does not stop the scan.
        { R"(<meta property="og:image"><meta property="OG:IMAGE" content="p.jpg?a=1&amp;b=2">)", "https://tv.example/fr/p.jpg?a=1&b=2" },
        { R"(<meta property="og:image" content="https://cdn.example/og.png">)", "https://cdn.example/og.png" },
        { R"(<meta property=og:image content=/p.jpg>)", std::nullopt },
        { "<p>nothing</p>", std::nullopt },
    };
    for (const auto& item : cases)
        EXPECT_EQ(Scanner::previewImage(item.html, page), item.og) << item.html;
}

TEST(PageArtworkScanner, pagesAreReadAsUTF8OrLatin1AndCutAtTheirScannedLength)
{
    EXPECT_EQ(Scanner::pageText("caf\xC3\xA9"), "caf\xC3\xA9");
    // A lone E9 byte is not valid UTF-8, so the text is read as Latin-1, where E9 is "é", and
    // comes back as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(Scanner::pageText("caf\xE9"), "caf\xC3\xA9");
    // A tag past 400,000 UTF-16 code units is not seen; "é" is one unit and
    // "𝄞" two.
    std::string filler;
    // Each pair is three UTF-16 units and six UTF-8 bytes. 133,334 pairs make 400,002 units, just
    // over the limit, so the tag appended below lies wholly behind the cut.
    for (int index = 0; index < 133'334; ++index)
        filler += "\xC3\xA9\xF0\x9D\x84\x9E";
    std::string text = Scanner::pageText(filler + "<link rel=\"icon\" href=\"/late.png\">");
    // 133,333 pairs make 399,999 units; one more "é" fits, its "𝄞" does not.
    EXPECT_EQ(text.size(), 133'333u * 6 + 2);
    // The counterpart: 300 bytes are exactly 50 whole pairs, so a tag behind a little of the same
    // filler is still found. The empty result below therefore comes from the cut and not from the
    // non-ASCII text.
    EXPECT_EQ(linksOf(filler.substr(0, 300) + "<link rel=\"icon\" href=\"/early.png\">").size(), 1u);
    EXPECT_TRUE(linksOf(text).empty());
}

TEST(PageArtworkScanner, unclosedTagsAndInvalidPatternsGiveNoMatches)
{
    // 70,000 openings of 12 characters give 840,000 characters without a single ">". A matcher
    // that ran to the end of the text from each opening would need billions of steps.
    std::string hostile;
    for (int index = 0; index < 70'000; ++index)
        hostile += "<link rel=x ";
    EXPECT_TRUE(Scanner::htmlTagMatches(hostile, "<link\\b[^>]*>").empty());
    // The added ">" closes the text at last, but nothing in it has a manifest rel, so just the
    // three fallback paths remain.
    EXPECT_TRUE(Scanner::manifestURLs(hostile + ">", page).size() == 3);
    // An unbalanced "(" is not a valid regular expression; the caller gets an empty result and no
    // exception.
    EXPECT_TRUE(Scanner::htmlTagMatches("<link a>", "(").empty());
}

TEST(PageArtworkScanner, wellKnownPathsResolveAgainstThePage)
{
    // The /fr/ of the page is dropped, as the well-known paths start at the root of the host.
    auto urls = Scanner::wellKnownIconURLs("https://www.arte.tv/fr/");
    // Fatal on purpose: front() and back() on an empty vector would be undefined behaviour.
    ASSERT_EQ(urls.size(), 8u);
    EXPECT_EQ(urls.front(), "https://www.arte.tv/apple-touch-icon.png");
    EXPECT_EQ(urls.back(), "https://www.arte.tv/logo512.png");
}

// Runs whole scans over real connections. The made-up host name is mapped before a test asks for
// an address, and each test registers its routes on a server of its own, so request counts start
// from zero.
class PageScanTest : public testing::Test {
protected:
    PageScanTest() { names.map("page.example"); }

    std::string at(const std::string& path) const { return server.url("page.example", path); }
    PageArtwork scan(const std::string& url)
    {
        bool done = false;
        PageArtwork result;
        // The callback comes while the main loop runs, so the locals it captures by reference must
        // outlive the wait below. The fetcher is given the test server's port as the one to admit.
        Scanner::pageArtworkCandidates(ArtworkFetcher(test::admitting({ server.port() })), url, [&](PageArtwork artwork) {
            result = std::move(artwork);
            done = true;
        });
        // A fatal assertion cannot be used in a function that returns a value. After 30 seconds
        // without an answer the test is marked as failed and an empty PageArtwork is returned.
        EXPECT_TRUE(test::runUntil([&] { return done; }, 30));
        return result;
    }
    // The 300 spaces lift even a tiny head over the minimum length that the scanner asks of a
    // page; the /short route shows what happens without them.
    static std::string html(const std::string& head) { return "<html><head>" + head + "</head><body>" + std::string(300, ' ') + "</body></html>"; }

    test::TestNames names;
    ArtworkServer server;
};

TEST_F(PageScanTest, anUnreachablePageGivesTheEightWellKnownPathsAndNoPreview)
{
    // No route is registered for /missing/, so there is no page to read and the fixed paths are
    // all that is left.
    auto artwork = scan(at("/missing/"));
    EXPECT_EQ(artwork.candidates, Scanner::wellKnownIconURLs(at("/missing/")));
    EXPECT_FALSE(artwork.og);
    // Too short to be a page.
    server.route("/short", Reply::of("<link rel=\"icon\" href=\"/i.png\">", "text/html"));
    // Had the short reply been scanned, its link tag would have made nine candidates.
    EXPECT_EQ(scan(at("/short")).candidates.size(), 8u);
}

TEST_F(PageScanTest, manifestsAreTriedInOrderAndTheFirstUsableOneEndsThePhase)
{
    server.route("/", Reply::of(html(R"(<link rel="manifest" href="/app.json"><link rel="icon" sizes="192x192" href="/link.png">
        <meta property="og:image" content="/og.jpg">)"), "text/html"));
    // The linked manifest is valid JSON but an array at the top level, so it is unusable and the
    // scan moves on.
    server.route("/app.json", Reply::of(R"([{"icons":[{"src":"/wrong.png"}]}])", "application/json"));
    // Readable with no icons counts as usable, which ends the phase before /site.webmanifest,
    // although that one has a 512-pixel icon to offer.
    server.route("/manifest.json", Reply::of(R"({"name":"x","icons":[]})", "application/json"));
    server.route("/site.webmanifest", Reply::of(R"({"icons":[{"src":"/never.png","sizes":"512x512"}]})", "application/json"));
    auto artwork = scan(at("/"));
    EXPECT_EQ(server.paths(), (std::vector<std::string> { "/", "/app.json", "/manifest.json" }));
    EXPECT_EQ(artwork.candidates.front(), at("/link.png"));
    // One link icon plus the eight well-known paths; neither /wrong.png nor /never.png got in.
    EXPECT_EQ(artwork.candidates.size(), 9u);
    EXPECT_EQ(artwork.og, at("/og.jpg"));
}

// At most three manifests are requested. A link takes the first place, which leaves room for two
// of the three fallbacks.
TEST_F(PageScanTest, withAManifestLinkTheLastFallbackIsNeverTried)
{
    server.route("/", Reply::of(html(R"(<link rel="manifest" href="/app/manifest.json">)"), "text/html"));
    server.route("/app/manifest.json", Reply::of(R"({"icons":[{"src":"icons/512.png","sizes":"512x512"},{"src":"icons/any.svg","sizes":"any"}]})"));
    auto artwork = scan(at("/"));
    // The icon sources resolve below /app/, the folder of the manifest, and "any" with 2000 goes
    // ahead of 512 although it is listed second.
    EXPECT_EQ(std::vector<std::string>(artwork.candidates.begin(), artwork.candidates.begin() + 2),
        (std::vector<std::string> { at("/app/icons/any.svg"), at("/app/icons/512.png") }));

    server.route("/broken/", Reply::of(html(R"(<link rel="manifest" href="/none.json">)"), "text/html"));
    scan(at("/broken/"));
    // Here /none.json, /manifest.json and /site.webmanifest use up the three attempts. The single
    // request for /site.webmanifest belongs to this scan, as the first one ended at its linked
    // manifest.
    EXPECT_EQ(server.requestsTo("/manifest.webmanifest"), 0);
    EXPECT_EQ(server.requestsTo("/site.webmanifest"), 1);
    // Without a manifest link all three fallbacks are tried.
    server.route("/plain/", Reply::of(html("<title>TV</title>"), "text/html"));
    scan(at("/plain/"));
    EXPECT_EQ(server.requestsTo("/manifest.webmanifest"), 1);
}

// Relative addresses resolve against the address that was asked for, not the one the redirect led
// to: "icon.png" becomes /icon.png and not /fr/home/icon.png.
TEST_F(PageScanTest, aRedirectedPageStillResolvesAgainstItsOwnAddress)
{
    server.route("/", Reply::redirect("/fr/home/index.html"));
    server.route("/fr/home/index.html", Reply::of(html(R"(<link rel="icon" href="icon.png"><meta property="og:image" content="og.png">)"), "text/html"));
    auto artwork = scan(at("/"));
    EXPECT_EQ(artwork.candidates.front(), at("/icon.png"));
    EXPECT_EQ(artwork.og, at("/og.png"));
}

}
}
