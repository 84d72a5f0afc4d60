// A channel's artwork search against real servers reached by made-up public
// names: the order of its sources (the user's files, the cache, the app
// store, the home page), the app store's lookups and searches, the cache
// files it writes, and a second start that finds everything on disk.
#include "ArtworkTestSupport.h"

#include "platform/FileSystem.h"
#include "tv/TVArtworkLoader.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using test::ArtworkServer;
using Reply = ArtworkServer::Reply;

// Left open on purpose: the fixture adds padding and the closing tags. The 256-pixel icon outranks
// the favicon, which has no size and no route on the test server.
constexpr const char* pageHTML = R"(<html><head><title>TV</title>
<link rel="icon" sizes="256x256" href="/icon-256.png">
<link rel="icon" href="/favicon.ico">
<meta property="og:image" content="/og.jpg">
</head><body>)";

// Three servers play the three parties: page is the channel's home page, store answers the app
// store's lookups and searches, and secure serves the store's artwork. Most pictures have a colour
// of their own, so the colour at the centre of a channel's icon tells which source won.
class TVArtworkLoaderTest : public testing::Test {
protected:
    TVArtworkLoaderTest()
        : secure(ArtworkServer::Security::tls)
    {
        names.map("tvtest.example");
        names.map("store.example");
        names.map("art.example");
        // The 400 spaces keep the page from being passed over as too short to be a page.
        page.route("/", Reply::of(std::string(pageHTML) + std::string(400, ' ') + "</body></html>", "text/html"));
        page.route("/icon-256.png", Reply::of(test::pngOfSide(256, 0x256256), "image/png"));
        page.route("/og.jpg", Reply::of(ogBytes, "image/jpeg"));
        secure.route("/arte.png", Reply::of(test::pngOfSide(512, 0xA87E00), "image/png"));
        secure.route("/smart.png", Reply::of(test::pngOfSide(512, 0x000001), "image/png"));
        // Just 100 pixels wide, for the test in which the store's artwork is too small to be used.
        secure.route("/small.png", Reply::of(test::pngOfSide(100), "image/png"));
        ensureDirectory(favicons());
    }

    ~TVArtworkLoaderTest() override
    {
        // The store goes first and the disk queue is drained after it, while the folder and the
        // servers still exist; members are destroyed only after this body.
        m_store.reset();
        SerialQueue::disk().drain();
    }

    std::string favicons() const { return folder.file("Favicons"); }

    TVArtworkLoader loader(std::vector<std::string> countries = { "fr" }) const
    {
        TVArtworkLoader::Dependencies dependencies;
        dependencies.faviconsFolder = favicons();
        dependencies.appStoreOrigin = store.url("store.example", "");
        dependencies.countries = std::move(countries);
        // The ports of all three servers have to be admitted, as one search may visit each of
        // them.
        dependencies.fetch = test::admitting({ page.port(), store.port(), secure.port() });
        return TVArtworkLoader(std::move(dependencies));
    }

    TVChannel channel(const std::string& id, const std::string& name) const
    {
        return TVChannel { id, name, *Url::parse(page.url("tvtest.example", "/")), "#E50914", "#2A0003", true, std::nullopt, std::nullopt };
    }

    TVStore& tvStore()
    {
        // Made on first use, so a test can put files into the folder before the store exists.
        if (!m_store)
            m_store = std::make_unique<TVStore>(TVStore::Dependencies { folder.path() });
        return *m_store;
    }

    // A new start of the program: a fresh store over the same folders.
    TVStore& relaunch()
    {
        // The old store is destroyed before the new one is made, so two stores never share the
        // folder.
        m_store.reset();
        return tvStore();
    }

    // Starts the search and turns the main loop until it reports its end. A failed ASSERT leaves
    // this helper but not the calling test, which then goes on to its own checks.
    void run(const TVArtworkLoader& searcher, const TVChannel& searched)
    {
        bool finished = false;
        searcher.run(searched, tvStore(), [&] { finished = true; });
        ASSERT_TRUE(test::runUntil([&] { return finished; }, 60));
        // The cache writes land.
        artworkQueue().drain();
    }

    // Both endpoints give the same reply, so a test need not know which one its channel uses; the
    // recorded paths show it.
    void replyFromStore(const std::string& json)
    {
        store.route("/lookup", Reply::of(json, "application/json"));
        store.route("/search", Reply::of(json, "application/json"));
    }
    std::string artwork(const std::string& path) const { return secure.url("art.example", path); }

    // at() would throw for a channel without an entry, so an empty TVImage stands for "nothing
    // found" and tests as false.
    TVImage icon(const std::string& id) { return tvStore().icons.get().contains(id) ? tvStore().icons.get().at(id) : TVImage(); }
    TVImage backdrop(const std::string& id) { return tvStore().backdrops.get().contains(id) ? tvStore().backdrops.get().at(id) : TVImage(); }
    int requestCount() const { return static_cast<int>(page.requests().size() + store.requests().size() + secure.requests().size()); }

    // Kept as a member so that the cached preview can be compared with the served file byte for
    // byte.
    const std::string ogBytes { test::jpegOfSide(1200, 630) };
    test::TemporaryFolder folder;
    test::TestNames names;
    ArtworkServer page;
    ArtworkServer store;
    ArtworkServer secure;
    std::unique_ptr<TVStore> m_store;
};

// The user's logo settles the icon, so the store and the page's icon are left alone. A backdrop is
// still missing, which is why the page is read once and its og:image fetched.
TEST_F(TVArtworkLoaderTest, aUserLogoAsksNoStoreAndTheHomePageOnlyForItsPreview)
{
    std::string logo = folder.file("logo.png");
    ASSERT_TRUE(writeAtomically(test::pngOfSide(300, 0x300300), logo));
    auto netflix = channel("netflix", "Netflix");
    netflix.logoPath = logo;
    run(loader(), netflix);

    EXPECT_EQ(test::centreColor(icon("netflix")), 0x300300u);
    EXPECT_TRUE(store.requests().empty());
    EXPECT_EQ(page.requestsTo("/"), 1);
    EXPECT_EQ(page.requestsTo("/icon-256.png"), 0);
    EXPECT_EQ(page.requestsTo("/og.jpg"), 1);
    ASSERT_TRUE(backdrop("netflix"));
    // The preview is kept exactly as it came; the user's logo is not copied.
    EXPECT_EQ(readFile(joinPath(favicons(), "tv-netflix-og.img")), ogBytes);
    EXPECT_FALSE(fileExists(joinPath(favicons(), "tv4-netflix-icon.png")));
}

TEST_F(TVArtworkLoaderTest, aLogoPathThatIsAPipeIsPassedOverWithoutHoldingUpTheWorker)
{
    // Opening a pipe for reading normally blocks until someone writes to it. Nobody writes to this
    // one, so a loader that simply opened the path would hang its worker.
    test::UnwrittenPipe pipe(folder.file("logo.png"));
    auto netflix = channel("netflix", "Netflix");
    netflix.logoPath = pipe.path();
    run(loader(), netflix);
    // False means that no reader was found waiting on the pipe.
    EXPECT_FALSE(pipe.stopAndTellWhetherAReaderWaited());
    // The search went on to the home page's icon.
    EXPECT_EQ(test::centreColor(icon("netflix")), 0x256256u);
}

TEST_F(TVArtworkLoaderTest, aCachedIconIsReadFromDiskAndOnlyThePreviewIsLookedFor)
{
    // Placed under the name the loader itself uses for a cached icon, so it is found there before
    // the store is asked.
    ASSERT_TRUE(writeAtomically(test::pngOfSide(200, 0x200200), joinPath(favicons(), "tv4-netflix-icon.png")));
    run(loader(), channel("netflix", "Netflix"));
    EXPECT_EQ(test::centreColor(icon("netflix")), 0x200200u);
    EXPECT_TRUE(store.requests().empty());
    EXPECT_EQ(page.paths().front(), "/");
    EXPECT_EQ(page.requestsTo("/icon-256.png"), 0);
    EXPECT_TRUE(backdrop("netflix"));
}

// The reverse of the test above: the preview is on disk and the icon has to be searched for, so
// the page is read for its link tags and /og.jpg is not fetched.
TEST_F(TVArtworkLoaderTest, aCachedBackdropWithoutIconAsksTheStoreThenThePageButNotThePreview)
{
    ASSERT_TRUE(writeAtomically(test::jpegOfSide(400, 200), joinPath(favicons(), "tv-netflix-og.img")));
    // An empty result makes the search fall through from the store to the home page.
    replyFromStore(R"({"resultCount":0,"results":[]})");
    run(loader(), channel("netflix", "Netflix"));
    EXPECT_EQ(store.paths(), std::vector<std::string> { "/lookup?id=363590051&country=fr" });
    EXPECT_EQ(page.requestsTo("/"), 1);
    EXPECT_EQ(page.requestsTo("/icon-256.png"), 1);
    EXPECT_EQ(page.requestsTo("/og.jpg"), 0);
    EXPECT_EQ(imagePixelSide(icon("netflix")), 256);
    auto cached = readFile(joinPath(favicons(), "tv4-netflix-icon.png"));
    ASSERT_TRUE(cached);
    // The eight bytes of the PNG signature: the cached icon is written as a PNG.
    EXPECT_TRUE(cached->starts_with("\x89PNG\r\n\x1A\n"));
}

TEST_F(TVArtworkLoaderTest, theStoreIsAskedByIdForKnownChannelsAndByNameForTheOthers)
{
    replyFromStore(R"({"results":[]})");
    bool done = false;
    // Countries are asked in the given order. Both replies are empty here, so "ch" is followed by
    // "fr", with the same id.
    auto searcher = loader({ "ch", "fr" });
    searcher.appStoreArtworkURL("netflix", "Netflix", [&](std::optional<std::string> url) {
        EXPECT_FALSE(url);
        done = true;
    });
    ASSERT_TRUE(test::runUntil([&] { return done; }));
    EXPECT_EQ(store.paths(), (std::vector<std::string> { "/lookup?id=363590051&country=ch", "/lookup?id=363590051&country=fr" }));

    done = false;
    // The temporary loader is destroyed at the end of this statement, before the main loop is
    // turned, so the search must hold on to whatever it still needs.
    loader().appStoreArtworkURL("canal", "Canal+", [&](std::optional<std::string>) { done = true; });
    ASSERT_TRUE(test::runUntil([&] { return done; }));
    // Two lookups from before plus this search. It is fatal because back() needs a request to look
    // at.
    ASSERT_EQ(store.requests().size(), 3u);
    const auto& search = store.requests().back();
    EXPECT_EQ(search.path, "/search");
    // The plus sign has to travel as %2B: a bare "+" in a query is commonly read as a space, and
    // the store would be asked for "Canal ".
    EXPECT_EQ(search.query, "term=Canal%2B&entity=software&limit=5&country=fr");
    EXPECT_EQ(search.item("term"), "Canal+");

    // "m6" is too short to tell apps apart: nothing is asked.
    done = false;
    loader().appStoreArtworkURL("m6", "M6+", [&](std::optional<std::string> url) {
        EXPECT_FALSE(url);
        done = true;
    });
    ASSERT_TRUE(test::runUntil([&] { return done; }));
    // The count is unchanged from the previous search, so the callback came without any request.
    EXPECT_EQ(store.requests().size(), 3u);
}

TEST(TVArtworkStoreChoice, aSearchResultMustBeHTTPSAndNameTheChannel)
{
    struct Case {
        const char* json;
        // The folded channel name that a result has to match, or nullopt when no name is required
        // and the first usable address wins.
        std::optional<std::string> expected;
        std::optional<std::string> chosen;
    };
    const std::vector<Case> cases {
        { R"({"results":[{"trackName":"Smart TV","artworkUrl512":"https://a.example/smart.png"},
                         {"trackName":"Arte","artworkUrl512":"http://a.example/plain.png"},
                         {"trackName":"Arte TV","artworkUrl512":"https://a.example/arte.png"}]})",
            "arte", "https://a.example/arte.png" },
        { R"({"results":[{"trackName":"Smart TV","artworkUrl512":"https://a.example/smart.png"}]})", "arte", std::nullopt },
        { R"({"results":[{"trackName":"ARTE","artworkUrl512":"HTTPS://a.example/caps.png"},{"trackName":"arté","artworkUrl512":"https://a.example/x.png"}]})",
            "arte", "https://a.example/x.png" },
        { R"({"results":[{"artworkUrl512":"https://a.example/first.png"}]})", std::nullopt, "https://a.example/first.png" },
        { R"({"results":[{"artworkUrl512":7},{"artworkUrl512":"https:nohost"},{"artworkUrl512":"https://a.example/ok.png"}]})", std::nullopt,
            "https://a.example/ok.png" },
        { R"({"results":[{"artworkUrl512":"https://a.example/ok.png"}, 3]})", std::nullopt, std::nullopt },
        { R"({"results":{}})", std::nullopt, std::nullopt },
        { R"([])", std::nullopt, std::nullopt },
        { "not json", std::nullopt, std::nullopt },
    };
    for (const auto& item : cases)
        EXPECT_EQ(TVArtworkLoader::chooseStoreArtwork(item.json, item.expected), item.chosen) << item.json;
}

TEST(TVArtworkStoreChoice, namesAreFoldedAndCountriesFollowTheLocalesRegion)
{
    // Folding removes accents, case, spaces and punctuation and splits ligatures: "ÉCOLE ﬁlms"
    // becomes "ecolefilms". A name made of signs alone folds to nothing.
    for (auto [name, normalised] : std::vector<std::pair<std::string, std::string>> {
             { "Canal+", "canal" }, { "france.tv", "francetv" }, { "Télé 7", "tele7" }, { "M6+", "m6" }, { "Arte TV", "artetv" },
             { "ÉCOLE ﬁlms", "ecolefilms" }, { "", "" }, { "+++", "" } }) {
        EXPECT_EQ(TVArtworkLoader::normalisedName(name), normalised) << name;
    }
    struct Locale {
        const char* name;
        std::vector<std::string> countries;
    };
    // The region is the part after the underscore, without encoding or modifier, and "fr" follows
    // it as the fallback: fr_CH gives ch, then fr. For fr_FR it appears once, and a locale without
    // a region leaves "fr" alone.
    for (const auto& locale : std::vector<Locale> { { "fr_CH.UTF-8", { "ch", "fr" } }, { "fr_FR.UTF-8", { "fr" } }, { "de_DE@euro", { "de", "fr" } },
             { "en", { "fr" } }, { "C", { "fr" } }, { "C.UTF-8", { "fr" } }, { "POSIX", { "fr" } }, { "", { "fr" } } }) {
        EXPECT_EQ(TVArtworkLoader::countriesForRegion(TVArtworkLoader::localeRegion(locale.name)), locale.countries) << locale.name;
    }
}

TEST_F(TVArtworkLoaderTest, aFoundIconAndPreviewAreCachedSoTheNextStartAsksNothing)
{
    // The unsuitable app comes first, so taking the first result without checking its name would
    // fetch /smart.png and show the wrong colour.
    replyFromStore(std::string(R"({"results":[{"trackName":"Smart TV","artworkUrl512":")") + artwork("/smart.png")
        + R"("},{"trackName":"Arte TV","artworkUrl512":")" + artwork("/arte.png") + R"("}]})");
    auto arte = channel("arte", "Arte");
    run(loader(), arte);
    EXPECT_EQ(store.paths(), std::vector<std::string> { "/search?term=Arte&entity=software&limit=5&country=fr" });
    EXPECT_EQ(secure.paths(), std::vector<std::string> { "/arte.png" });
    EXPECT_EQ(test::centreColor(icon("arte")), 0xA87E00u);
    // The page is read for its preview only.
    EXPECT_EQ(page.requestsTo("/icon-256.png"), 0);
    EXPECT_EQ(page.requestsTo("/og.jpg"), 1);
    auto iconBytes = readFile(joinPath(favicons(), "tv4-arte-icon.png"));
    ASSERT_TRUE(iconBytes);
    EXPECT_TRUE(iconBytes->starts_with("\x89PNG\r\n\x1A\n"));
    EXPECT_EQ(readFile(joinPath(favicons(), "tv-arte-og.img")), ogBytes);
    // Readable and writable by the owner alone.
    EXPECT_EQ(test::fileMode(joinPath(favicons(), "tv4-arte-icon.png")), 0600);

    int before = requestCount();
    // Name lookups are counted as well as requests, since a connection attempt that never reached
    // a server would show up only there.
    auto lookups = names.lookups().size();
    relaunch();
    run(loader(), arte);
    // Both files are on disk by now, so the second run is served from the cache alone.
    EXPECT_EQ(requestCount(), before);
    EXPECT_EQ(names.lookups().size(), lookups);
    EXPECT_EQ(test::centreColor(icon("arte")), 0xA87E00u);
    EXPECT_TRUE(backdrop("arte"));
}

TEST_F(TVArtworkLoaderTest, aSmallStoreArtworkLeavesTheIconToTheHomePage)
{
    replyFromStore(std::string(R"({"results":[{"artworkUrl512":")") + artwork("/small.png") + R"("}]})");
    run(loader(), channel("youtube", "YouTube"));
    // The artwork was fetched before it was turned down: its size is known only from the picture
    // itself.
    EXPECT_EQ(secure.paths(), std::vector<std::string> { "/small.png" });
    EXPECT_EQ(page.requestsTo("/icon-256.png"), 1);
    EXPECT_EQ(imagePixelSide(icon("youtube")), 256);
}

TEST_F(TVArtworkLoaderTest, withNoNetworkNothingIsFoundAndNothingIsWritten)
{
    // No fetch dependency is set, and neither .example host used here is mapped to a test server.
    TVArtworkLoader::Dependencies dependencies;
    dependencies.faviconsFolder = favicons();
    dependencies.appStoreOrigin = "https://unreachable.example";
    auto offline = channel("canal", "Canal+");
    offline.url = *Url::parse("https://nowhere.example/");
    offline.logoPath = folder.file("missing.png");
    // A folder where a picture is expected: it exists but cannot be read as one, while the logo
    // path does not exist at all.
    offline.backdropPath = folder.file("Favicons");
    run(TVArtworkLoader(dependencies), offline);
    EXPECT_FALSE(icon("canal"));
    EXPECT_FALSE(backdrop("canal"));
    // A failed search leaves no empty or placeholder file that a later start could mistake for a
    // cached result.
    EXPECT_TRUE(test::namesStartingWith(favicons(), "tv").empty());
}

TEST_F(TVArtworkLoaderTest, unsafeChannelIdsNameNoCacheFile)
{
    auto searcher = loader();
    // An id becomes part of a file name, so an empty one and any with a slash or two dots in a row
    // are refused. That includes "x..y", where the dots would do no harm.
    for (std::string id : { "", "a/b", "..", "../../etc", "x..y" }) {
        EXPECT_FALSE(searcher.iconCachePath(id)) << id;
        EXPECT_FALSE(searcher.backdropCachePath(id)) << id;
    }
    EXPECT_EQ(searcher.iconCachePath("canal"), joinPath(favicons(), "tv4-canal-icon.png"));
    EXPECT_EQ(searcher.backdropCachePath("canal"), joinPath(favicons(), "tv-canal-og.img"));

    replyFromStore(R"({"results":[]})");
    // The channel still gets its icon in the store, from the home page; just the cache files are
    // left out. The outer folder is checked too, in case "../" led out of Favicons.
    run(searcher, channel("../escape", "Échappée"));
    EXPECT_TRUE(icon("../escape"));
    EXPECT_TRUE(test::namesStartingWith(favicons(), "tv").empty());
    EXPECT_TRUE(test::namesStartingWith(folder.path(), "escape").empty());
}

TEST_F(TVArtworkLoaderTest, aSearchWhoseStoreGoesAwayEndsQuietly)
{
    replyFromStore(R"({"results":[]})");
    bool finished = false;
    loader().run(channel("netflix", "Netflix"), tvStore(), [&] { finished = true; });
    // The store is destroyed before the main loop is turned, so the search has to cope with its
    // absence when results arrive. It must still report its end, or the wait below would run out.
    m_store.reset();
    ASSERT_TRUE(test::runUntil([&] { return finished; }, 30));
    artworkQueue().drain();
    // With the store gone nothing is cached either, even though the page server had an icon and a
    // preview to offer.
    EXPECT_TRUE(test::namesStartingWith(favicons(), "tv").empty());
}

}
}
