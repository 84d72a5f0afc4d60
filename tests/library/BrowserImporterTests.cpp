// Whole import runs: other browsers' profiles laid out in a private home, read
// on the worker thread and merged into fresh stores.
#include "ImportTestSupport.h"

#include "library/ImportReaders.h"
#include "storage/SaveJSON.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <plist/plist.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

namespace vantrel {
namespace {

using BrowserImporter::Options;
using BrowserImporter::Report;

// Gives "bookmarks/history/essentials", then the access mark and the error when there are any.
// Comparing with a bare "6/6/4" therefore also checks that no access was missing and no error came
// back.
std::string reportText(const Report& report)
{
    return std::to_string(report.bookmarks) + "/" + std::to_string(report.history) + "/" + std::to_string(report.essentials)
        + (report.needsDiskAccess ? " accès" : "") + (report.error ? " erreur: " + *report.error : "");
}

// A set, so comparisons ignore order, and an address held twice counts once.
std::set<std::string> addresses(const std::vector<Bookmark>& bookmarks)
{
    std::set<std::string> set;
    for (const auto& bookmark : bookmarks)
        set.insert(bookmark.url.absoluteString());
    return set;
}

// A "Bookmarks" file whose bar holds `count` bookmarks.
std::string barWith(int count)
{
    // Made an array from the start, so a count of 0 gives an empty list and not null.
    nlohmann::json children = nlohmann::json::array();
    for (int index = 0; index < count; ++index)
        children.push_back({ { "type", "url" }, { "name", "Site " + std::to_string(index) }, { "url", "https://site" + std::to_string(index) + ".example/" } });
    nlohmann::json file = { { "roots", { { "bookmark_bar", { { "type", "folder" }, { "name", "Barre" }, { "children", children } } } } } };
    return file.dump();
}

class BrowserImporterTest : public testing::Test {
protected:
    // Runs after each test of this fixture, while the world still exists: no import, even a failed
    // one, may leave a query folder behind.
    ~BrowserImporterTest() override { EXPECT_EQ(test::leftoverQueryFolders(), 0u); }

    // Only joins the path and creates nothing. The argument may also reach into a profile, as in
    // "Default/History".
    std::string chrome(const std::string& profile) const { return joinPath(world.configFolder("google-chrome"), profile); }
    std::string firefox(const std::string& profile) const { return joinPath(world.homeFolder(".mozilla/firefox"), profile); }

    // Its stores keep what earlier runs added, so a second import in the same test meets the first
    // one's entries.
    test::ImportWorld world;
};

TEST_F(BrowserImporterTest, aChromiumProfileBringsItsBookmarksHistoryAndBar)
{
    test::makeChromiumProfile(chrome("Default"));
    Report report = world.runImport(SourceBrowser::chrome);
    // Six bookmarks (the doubled address once), six pages, four sites of
    // the bar.
    EXPECT_EQ(reportText(report), "6/6/4");
    EXPECT_EQ(world.bookmarks.items.get().size(), 6u);
    EXPECT_EQ(world.bookmarks.items.get().front().source, "Google Chrome");
    // The history list runs from newest to oldest, so the front is the latest visit.
    EXPECT_EQ(world.history.entries.get().front().url.absoluteString(), "https://news.ycombinator.com/");
    ASSERT_EQ(world.browser.favorites.get().size(), 4u);
    EXPECT_EQ(world.browser.favorites.get().front().title, "Wikipédia");

    // What the files hold is what the browser's database holds.
    auto history = decodeHistory(test::readAfterWrites(world.history.filePath()).value_or("")).value_or(std::vector<HistoryEntry>());
    std::set<std::string> stored;
    for (const auto& entry : history)
        stored.insert(entry.url.absoluteString() + "|" + entry.title);
    std::set<std::string> source;
    // The query states what an import takes: rows that are not hidden and whose address starts
    // with "http". Each row comes back as "url|title", the same form as the stored set above.
    for (const auto& row : test::queryRows(chrome("Default/History"), "SELECT url, title FROM urls WHERE hidden = 0 AND url LIKE 'http%'"))
        source.insert(row);
    EXPECT_EQ(stored, source);
    auto bookmarks = decodeBookmarks(test::readAfterWrites(world.bookmarks.filePath()).value_or("")).value_or(std::vector<Bookmark>());
    EXPECT_EQ(addresses(bookmarks), addresses(world.bookmarks.items.get()));
}

TEST_F(BrowserImporterTest, aChromiumProfileWithBookmarksAndNoHistoryBringsItsBookmarks)
{
    std::filesystem::create_directories(chrome("Default"));
    writeAtomically(test::importFixtureText("chromium-Bookmarks.json"), chrome("Default/Bookmarks"));
    EXPECT_TRUE(isFound(SourceBrowser::chrome, world.places));
    // A missing History file counts as no pages, not as an error: the text ends after the three
    // numbers.
    EXPECT_EQ(reportText(world.runImport(SourceBrowser::chrome)), "6/0/4");
    EXPECT_EQ(world.bookmarks.items.get().size(), 6u);
    EXPECT_TRUE(world.history.entries.get().empty());
}

TEST_F(BrowserImporterTest, aProfileRecordedFromFirefoxEsrUnderTheConfigurationFolderIsImported)
{
    // Made by Firefox ESR 153 on Debian 12 in a fresh home: its profiles
    // folder under the configuration folder, one page visited and a
    // bookmark added to its bar beside the five it makes itself.
    std::filesystem::create_directories(world.configFolder("mozilla/firefox"));
    std::filesystem::copy(test::importFixture("firefox-esr-xdg"), world.configFolder("mozilla/firefox"), std::filesystem::copy_options::recursive);
    // The test lays out profiles only under the configuration folder, so the lookup has to find
    // them there and not in .mozilla/firefox.
    EXPECT_EQ(dataFolder(SourceBrowser::firefox, world.places), world.configFolder("mozilla/firefox"));
    EXPECT_EQ(reportText(world.runImport(SourceBrowser::firefox)), "5/1/1");
    EXPECT_EQ(world.history.entries.get().front().title, "Page de test");
    ASSERT_EQ(world.browser.favorites.get().size(), 1u);
    EXPECT_EQ(world.browser.favorites.get().front().url.absoluteString(), "http://127.0.0.1:18765/index.html");
}

TEST_F(BrowserImporterTest, importingTheSameBrowserAgainAddsNothing)
{
    test::makeChromiumProfile(chrome("Default"));
    test::makeFirefoxProfile(firefox("x1.default-release"));
    EXPECT_EQ(reportText(world.runImport(SourceBrowser::chrome)), "6/6/4");
    EXPECT_EQ(reportText(world.runImport(SourceBrowser::firefox)), "6/4/3");
    // Taken from the oldest entry before the second round, to show that importing a known page
    // again leaves its date alone.
    auto historyDate = world.history.entries.get().back().date;
    EXPECT_EQ(reportText(world.runImport(SourceBrowser::chrome)), "0/0/0");
    // The bar's sites are recognized as already there: 4 + 3 = 7 favorites leave room below
    // twelve, so a full list is not what gives the last 0.
    EXPECT_EQ(reportText(world.runImport(SourceBrowser::firefox)), "0/0/0");
    // 6 + 6 bookmarks, and below 6 + 4 pages: the two profiles share no address.
    EXPECT_EQ(world.bookmarks.items.get().size(), 12u);
    EXPECT_EQ(world.history.entries.get().size(), 10u);
    EXPECT_EQ(world.history.entries.get().back().date, historyDate);
}

TEST_F(BrowserImporterTest, atMostEightBarSitesAreLookedAtAndTwelveFavoritesKept)
{
    std::filesystem::create_directories(chrome("Default"));
    test::buildDatabase(chrome("Default/History"), "chromium-history.sql");
    writeAtomically(barWith(20), chrome("Default/Bookmarks"));

    // The limit of eight applies to the bar's sites alone; all 20 bookmarks are still added.
    EXPECT_EQ(reportText(world.runImport(SourceBrowser::chrome, { .bookmarks = true, .history = false, .essentials = true })), "20/0/8");
    ASSERT_EQ(world.browser.favorites.get().size(), 8u);
    // The first eight are taken in the bar's order, site0 to site7.
    EXPECT_EQ(world.browser.favorites.get()[7].url.absoluteString(), "https://site7.example/");

    // Another browser's bar fills the list up to twelve.
    test::ImportWorld other;
    std::vector<Favorite> held;
    // Ten favorites are held beforehand, which leaves two places under the limit of twelve.
    for (int index = 0; index < 10; ++index)
        held.push_back({ Uuid::random(), "Tenu", *Url::parse("https://held" + std::to_string(index) + ".example/") });
    other.browser.importFavorites(held);
    std::filesystem::create_directories(joinPath(other.configFolder("google-chrome"), "Default"));
    test::buildDatabase(joinPath(other.configFolder("google-chrome"), "Default/History"), "chromium-history.sql");
    writeAtomically(barWith(20), joinPath(other.configFolder("google-chrome"), "Default/Bookmarks"));
    // Eight of the 20 sites are looked at, but only 12 - 10 = 2 find a place.
    EXPECT_EQ(other.runImport(SourceBrowser::chrome).essentials, 2);
    EXPECT_EQ(other.browser.favorites.get().size(), 12u);
}

TEST_F(BrowserImporterTest, optionsChooseWhatIsReadAndTheFilesAreWrittenEvenForNothing)
{
    test::makeChromiumProfile(chrome("Default"));
    struct Case {
        Options options;
        const char* expected;
    };
    // The cases share one world, so their order matters: what one adds, a later one would find
    // known and count as 0. History is added only by the third case and bookmarks only by the
    // last.
    const Case cases[] = {
        { { .bookmarks = false, .history = false, .essentials = false }, "0/0/0" },
        // The bar's sites are gathered while the bookmarks are read.
        { { .bookmarks = false, .history = false, .essentials = true }, "0/0/0" },
        { { .bookmarks = false, .history = true, .essentials = true }, "0/6/0" },
        { { .bookmarks = true, .history = false, .essentials = false }, "6/0/0" },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(reportText(world.runImport(SourceBrowser::chrome, testCase.options)), testCase.expected);
    // Written also when nothing was added.
    EXPECT_TRUE(test::readAfterWrites(world.bookmarks.filePath()));
    EXPECT_TRUE(test::readAfterWrites(world.history.filePath()));
    // No case adds a favorite, yet this file must exist too.
    EXPECT_TRUE(test::readAfterWrites(world.data.file("favorites-v2.json")));
}

TEST_F(BrowserImporterTest, aBadProfileEndsOnlyItselfAndSaysWhy)
{
    test::makeChromiumProfile(chrome("Default"));
    std::filesystem::create_directories(chrome("Profile 1"));
    // Plain text in place of a database makes this profile fail, between two others that can be
    // read.
    writeAtomically("pas une base", chrome("Profile 1/History"));
    test::makeChromiumProfile(chrome("Profile 2"), false);

    Report report = world.runImport(SourceBrowser::chrome);
    EXPECT_EQ(report.bookmarks, 6);
    EXPECT_EQ(report.history, 6);
    EXPECT_FALSE(report.needsDiskAccess);
    // This is SQLite's own message, passed on unchanged in the report.
    EXPECT_EQ(report.error, "file is not a database");
}

TEST_F(BrowserImporterTest, aDatabaseTheSystemRefusesIsAPermissionNotAnError)
{
    test::makeChromiumProfile(chrome("Default"));
    test::makeChromiumProfile(chrome("Profile 1"), false);
    ::chmod(chrome("Profile 1/History").c_str(), 0);
    // Mode 0 alone does not stop a process with root rights from opening the file. This object
    // lives to the end of the test, so it is in place while the import runs.
    test::FilePermissionsApply permissions;

    Report report = world.runImport(SourceBrowser::chrome);
    EXPECT_TRUE(report.needsDiskAccess);
    EXPECT_EQ(report.error, std::nullopt);
    // The six pages come from Default: the refused profile does not stop the other one.
    EXPECT_EQ(report.history, 6);
}

TEST_F(BrowserImporterTest, aBrowserWithoutProfilesAddsNothingAndSaysNothing)
{
    std::filesystem::create_directories(world.configFolder("vivaldi"));
    // Here the browser's folder exists but holds no profile; for Safari below, the test sets up no
    // folder at all. Both end with zeros and no error.
    EXPECT_EQ(reportText(world.runImport(SourceBrowser::vivaldi)), "0/0/0");
    EXPECT_EQ(reportText(world.runImport(SourceBrowser::safari)), "0/0/0");
}

TEST_F(BrowserImporterTest, firefoxRowsLeftInTheLogAreImported)
{
    test::makeFirefoxProfile(firefox("x1.default-release"));
    // SQLite normally removes the log when the last connection closes cleanly. If it were gone
    // here, its rows would already be in the main file and the test would show nothing.
    ASSERT_TRUE(fileExists(firefox("x1.default-release/places.sqlite-wal")));
    world.runImport(SourceBrowser::firefox);
    auto urls = addresses(world.bookmarks.items.get());
    EXPECT_TRUE(urls.contains("https://www.arte.tv/fr/"));
    EXPECT_EQ(world.history.entries.get().front().title, "ARTE");
    // The source's own files are left as they were.
    EXPECT_TRUE(fileExists(firefox("x1.default-release/places.sqlite-wal")));
}

TEST_F(BrowserImporterTest, safariFromAGivenFolderReadsTheBinaryListAndItsHistory)
{
    std::string safari = world.homeFolder("Safari");
    std::filesystem::create_directories(safari);
    std::string xml = test::importFixtureText("safari-Bookmarks.xml");
    plist_t root = nullptr;
    // The fixture is kept as XML and turned into a binary property list here, the form this test
    // wants read.
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    char* binary = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &binary, &length);
    // The length is passed because binary data may hold NUL bytes, which would cut a plain C
    // string short.
    writeAtomically(std::string(binary, length), joinPath(safari, "Bookmarks.plist"));
    // libplist allocated both the buffer and the tree; each is released with its own function,
    // once the bytes are on disk.
    plist_to_bin_free(binary);
    plist_free(root);
    test::buildDatabase(joinPath(safari, "History.db"), "safari-history.sql");
    // Points the import at this folder in place of looking one up.
    world.places.dataFolders[SourceBrowser::safari] = safari;

    EXPECT_EQ(reportText(world.runImport(SourceBrowser::safari)), "5/2/2");
    // Reading list entries come after the other bookmarks and carry this folder name.
    EXPECT_EQ(world.bookmarks.items.get().back().folder, "Liste de lecture");

    // Without its bookmarks file, Safari's history is not read either.
    std::filesystem::remove(joinPath(safari, "Bookmarks.plist"));
    // A second world with empty stores, so the zeros below cannot come from entries that were
    // already known.
    test::ImportWorld fresh;
    fresh.places.dataFolders[SourceBrowser::safari] = safari;
    Report report = fresh.runImport(SourceBrowser::safari);
    // History.db is still in the folder, yet no page is counted: the missing bookmarks file ends
    // the import and is named in the error.
    EXPECT_EQ(reportText(report), "0/0/0 erreur: Lecture impossible de « Bookmarks.plist » : fichier introuvable");
}

TEST_F(BrowserImporterTest, twoRunsAtOnceShareNothingAndTheSecondFindsTheFirstsAdditions)
{
    test::makeChromiumProfile(chrome("Default"));
    std::vector<Report> reports;
    // Both runs are started before either has reported. The callback appends to a local vector, so
    // the test must wait for both reports before it returns.
    for (int run = 0; run < 2; ++run)
        BrowserImporter::run(SourceBrowser::chrome, {}, world.places, world.targets(), [&](Report report) { reports.push_back(report); });
    ASSERT_TRUE(test::runUntil([&] { return reports.size() == 2; }, 30));
    EXPECT_EQ(reportText(reports[0]), "6/6/4");
    // Both runs read the same profile, but the second is compared with stores that already hold
    // the first one's additions, so it counts nothing.
    EXPECT_EQ(reportText(reports[1]), "0/0/0");
}

class HistoryMergeTest : public testing::Test {
protected:
    // Waits for queued saves while the folder still exists, since members are destroyed after this
    // body.
    ~HistoryMergeTest() override { SerialQueue::disk().drain(); }

    static HistoryEntry entry(const std::string& url, int64_t seconds, const std::string& title = "Page")
    {
        // Every entry gets its own random id, so two entries for one page can only be matched by
        // address.
        return { Uuid::random(), test::makeURL(url), title, test::dateAt(seconds) };
    }

    std::string urls() const
    {
        std::string text;
        for (const auto& item : store.entries.get())
            text += (text.empty() ? "" : " ") + item.url.absoluteString().substr(8);
        return text;
    }

    // Declared before the store, which takes its path when built and is destroyed before it.
    test::TemporaryFolder folder;
    HistoryStore store { { folder.path() } };
};

TEST_F(HistoryMergeTest, newAddressesJoinInDateOrderAndKnownOnesKeepTheirEntry)
{
    store.entries.set({ entry("https://b.example/", 300), entry("https://d.example/", 100) });
    size_t added = store.mergeImported({
        entry("https://a.example/", 400),
        entry("https://b.example/", 500, "Plus récent"),
        entry("https://c.example/", 200),
        entry("https://c.example/", 250),
        entry("https://e.example/", 100),
    });
    // a, c and e are new. b is already stored, and the second c repeats an address of the same
    // import.
    EXPECT_EQ(added, 3u);
    // Equal dates keep the order they had: the stored one first.
    EXPECT_EQ(urls(), "a.example/ b.example/ c.example/ d.example/ e.example/");
    // b keeps its title and its date of 300. Had it taken the imported date of 500, it would stand
    // before a.
    EXPECT_EQ(store.entries.get()[1].title, "Page");
    auto written = decodeHistory(test::readAfterWrites(store.filePath()).value_or("")).value_or(std::vector<HistoryEntry>());
    EXPECT_EQ(written.size(), 5u);
}

TEST_F(HistoryMergeTest, anImportKeepsTheTenThousandNewest)
{
    std::vector<HistoryEntry> stored;
    // Dates fall by one second per entry, from 100000 down to 91001. The imported ones below run
    // from 200000 to 196001, so they are all newer than the stored ones.
    for (int index = 0; index < 9000; ++index)
        stored.push_back(entry("https://s.example/" + std::to_string(index), 100000 - index));
    store.entries.set(stored);
    std::vector<HistoryEntry> imported;
    for (int index = 0; index < 4000; ++index)
        imported.push_back(entry("https://i.example/" + std::to_string(index), 200000 - index));
    // The count is of entries added, not of the change in length: the list grows by only 1000.
    EXPECT_EQ(store.mergeImported(imported), 4000u);
    ASSERT_EQ(store.entries.get().size(), 10000u);
    EXPECT_EQ(store.entries.get().front().url.absoluteString(), "https://i.example/0");
    // 4000 imported entries leave room for 6000 stored ones, numbers 0 to 5999; the 3000 oldest
    // are dropped.
    EXPECT_EQ(store.entries.get().back().url.absoluteString(), "https://s.example/5999");
    // The search keys follow the new list.
    EXPECT_EQ(store.search("i.example/3999", 5).size(), 1u);
}

TEST_F(HistoryMergeTest, anEmptyImportStillSortsAndWritesTheList)
{
    // Put in with the oldest first, so the order checked below can only come from the merge.
    store.entries.set({ entry("https://old.example/", 100), entry("https://new.example/", 200) });
    EXPECT_EQ(store.mergeImported({}), 0u);
    EXPECT_EQ(urls(), "new.example/ old.example/");
    EXPECT_TRUE(test::readAfterWrites(store.filePath()));
}

}
}
