// The readers of other browsers' files, on fixtures of their real formats.
#include "ImportTestSupport.h"

#include "library/ImportReaders.h"
#include "library/PropertyList.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace vantrel {
namespace {

using namespace BrowserImporter;

// "title|url|folder" of each bookmark, in reading order.
std::vector<std::string> describe(const std::vector<Bookmark>& bookmarks, bool withSource = false)
{
    // Flattening to strings lets one EXPECT_EQ check titles, addresses, folders and order
    // together, and a mismatch prints as readable lines.
    std::vector<std::string> lines;
    for (const auto& bookmark : bookmarks)
        lines.push_back(bookmark.title + "|" + bookmark.url.absoluteString() + "|" + bookmark.folder + (withSource ? "|" + bookmark.source : ""));
    return lines;
}

// "url|title|unix seconds" of each entry.
std::vector<std::string> describe(const std::vector<HistoryEntry>& entries)
{
    std::vector<std::string> lines;
    // The cast drops fractions of a second, so a date off by less than a second still passes here.
    // The Safari history test compares its half second apart, on the date itself.
    for (const auto& entry : entries)
        lines.push_back(entry.url.absoluteString() + "|" + entry.title + "|" + std::to_string(static_cast<int64_t>(secondsSince1970(entry.date))));
    return lines;
}

// Base of the tests that read files from disk. Each test gets its own temporary folder to build
// databases in, and the destructor adds a check that the readers removed their working copies.
class ImportReadersTest : public testing::Test {
protected:
    // The body runs before the members are destroyed, so the count is taken while the test's own
    // folder still exists. It has to be EXPECT_EQ: the ASSERT macros return from the function and
    // cannot be used in a destructor.
    ~ImportReadersTest() override { EXPECT_EQ(test::leftoverQueryFolders(), 0u); }

    test::TemporaryFolder folder;
};

// The whole text must be the number: surrounding blanks, trailing letters and a decimal comma all
// give nullopt rather than the part that could be read. Hexadecimal and exponents do count, so
// "0x10" is 16 and "1e3" is 1000.
TEST(ParseDouble, readsTheWholeTextAsOneNumberInTheCLocale)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // The first value is above 2^53, where doubles hold just the even integers. It is even, so the
    // exact comparison below holds.
    const Case cases[] = {
        { "13300000000000000", 13300000000000000.0 },
        { "700000000.5", 700000000.5 },
        { "-2", -2.0 },
        { "1e3", 1000.0 },
        { "0x10", 16.0 },
        { "", std::nullopt },
        { " 12", std::nullopt },
        { "\t12", std::nullopt },
        { "\n12", std::nullopt },
        { "12 ", std::nullopt },
        { "12abc", std::nullopt },
        { "1,5", std::nullopt },
        { "abc", std::nullopt },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(parseDouble(testCase.text), testCase.value) << '"' << testCase.text << '"';
    // The view is four bytes long with a NUL in the middle. A parser that stopped at the NUL would
    // see a complete "12" and accept it, so the length has to be checked too. The literal is split
    // because "\03" would be read as one octal escape.
    EXPECT_EQ(parseDouble(std::string_view("12\0" "3", 4)), std::nullopt);
}

// Chromium and Firefox count microseconds, Safari seconds, each from its own origin. For Chromium,
// 13300000000000000 is 13300000000 seconds, and taking away 11644473600 leaves 1655526400. Text
// that is no finite number, "nan" and "inf" included, falls back to the origin of that browser's
// clock instead of failing.
TEST(ImportDates, eachBrowsersClockBecomesUnixTime)
{
    struct Case {
        const char* family;
        Date (*convert)(std::string_view);
        const char* text;
        double unixSeconds;
    };
    // Seconds from the Unix epoch to Safari's zero. With it 700000000.5 becomes 1678307200.5, and
    // the half second must survive the conversion.
    const double safariOrigin = 978307200;
    const Case cases[] = {
        { "chromium", chromiumDate, "13300000000000000", 1655526400 },
        { "chromium", chromiumDate, "13353768000000000", 1709294400 },
        { "firefox", firefoxDate, "1700000000000000", 1700000000 },
        { "firefox", firefoxDate, " 1700000000000000", 0 },
        { "firefox", firefoxDate, "17abc", 0 },
        { "firefox", firefoxDate, "", 0 },
        { "firefox", firefoxDate, "nan", 0 },
        { "safari", safariDate, "700000000.5", 700000000.5 + safariOrigin },
        { "safari", safariDate, "", safariOrigin },
        { "safari", safariDate, "inf", safariOrigin },
    };
    for (const auto& testCase : cases)
        EXPECT_DOUBLE_EQ(secondsSince1970(testCase.convert(testCase.text)), testCase.unixSeconds) << testCase.family << " " << testCase.text;
}

TEST(ImportDates, timesBeyondWhatTheFilesHoldAreHeldToTheNearestStorableDate)
{
    // Chromium's own origin, 1601, lies before the earliest date the program
    // can hold: the fallback takes that earliest date, which the history
    // file writes and reads back unchanged.
    Date origin = chromiumDate("");
    EXPECT_EQ(origin, storableDate(-11644473600.0));
    // Just a loose bound is pinned, so the exact earliest date can move a little without breaking
    // this test. The round trip through ISO 8601 below is the stricter rule.
    EXPECT_LT(secondsSince1970(origin), -9e9);
    EXPECT_EQ(parseIso8601(iso8601(origin)), origin);

    // 1e300 is finite, so unlike "inf" it is not replaced by the origin but held to the latest
    // storable date. The last check does the same at the other end: a hugely negative time lands
    // on the same floor as 1601.
    Date far = firefoxDate("1e300");
    EXPECT_GT(secondsSince1970(far), 9e9);
    EXPECT_EQ(parseIso8601(iso8601(far)), far);
    EXPECT_EQ(storableDate(-1e300), origin);
}

// The log adds the two newest rows and changes the title of the Grenoble page. A reader that
// skipped it would return four rows with the old title, which is what the next test expects when
// the log is absent.
TEST_F(ImportReadersTest, chromiumHistoryIsReadNewestFirstWithTheRowsOfTheWriteAheadLog)
{
    std::string database = folder.file("History");
    test::buildDatabase(database, "chromium-history.sql", "chromium-history-wal.sql");
    // SQLite normally folds the log into the main file and deletes it when the last connection
    // closes. Had that happened here, the six rows would come from the main file and the test
    // would prove nothing about the log.
    ASSERT_TRUE(fileExists(database + "-wal"));

    auto entries = readChromiumHistory(database);
    ASSERT_TRUE(entries) << entries.error().message;
    EXPECT_EQ(describe(*entries), (std::vector<std::string> {
                                      "https://news.ycombinator.com/|Hacker News|1709795227",
                                      "https://www.openstreetmap.org/#map=12/45.1885/5.7245|OpenStreetMap|1709719810",
                                      "https://www.sncf-connect.com/||1709675100",
                                      "https://duckduckgo.com/?q=m%C3%A9t%C3%A9o+lyon|météo lyon at DuckDuckGo|1709489700",
                                      "https://www.lemonde.fr/|Le Monde.fr - Actualités et Infos en France et dans le monde|1709371800",
                                      "https://fr.wikipedia.org/wiki/Grenoble|Grenoble — Wikipédia (mis à jour)|1709294400",
                                  }));
}

TEST_F(ImportReadersTest, aDatabaseWithoutItsLogIsReadFromTheMainFileAlone)
{
    // The database is built in a subfolder and just its main file is copied out, so the copy has
    // no "-wal" beside it. The result is the state before the log: four rows, and Grenoble under
    // its first title.
    std::string built = folder.file("built/History");
    std::filesystem::create_directories(folder.file("built"));
    test::buildDatabase(built, "chromium-history.sql", "chromium-history-wal.sql");
    std::string alone = folder.file("History");
    std::filesystem::copy_file(built, alone);

    auto entries = readChromiumHistory(alone);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 4u);
    EXPECT_EQ(entries->front().url.absoluteString(), "https://www.sncf-connect.com/");
    EXPECT_EQ(entries->back().title, "Grenoble — Wikipédia");
}

TEST_F(ImportReadersTest, theLogIsReadWithoutItsSharedMemoryFile)
{
    std::string database = folder.file("History");
    test::buildDatabase(database, "chromium-history.sql", "chromium-history-wal.sql");
    // A browser in exclusive locking mode keeps no "-shm" file.
    std::filesystem::remove(database + "-shm");

    // The "-shm" file is an index over the log that SQLite can rebuild from the log itself, so the
    // count must still be six, not the four rows of the main file.
    auto entries = readChromiumHistory(database);
    ASSERT_TRUE(entries) << entries.error().message;
    EXPECT_EQ(entries->size(), 6u);
}

TEST_F(ImportReadersTest, firefoxHistoryAndBookmarksComeFromPlacesWithTheToolbarAsEssentials)
{
    std::string database = folder.file("places.sqlite");
    test::buildDatabase(database, "firefox-places.sql", "firefox-places-wal.sql");

    auto entries = readFirefoxHistory(database);
    ASSERT_TRUE(entries) << entries.error().message;
    // A title can hold the separator itself, as the MDN one does. That does no harm because these
    // lines are compared whole and not split again.
    EXPECT_EQ(describe(*entries), (std::vector<std::string> {
                                      "https://www.arte.tv/fr/|ARTE|1709795227",
                                      "https://framasoft.org/fr/|Framasoft|1709489700",
                                      "https://developer.mozilla.org/fr/docs/Web/HTML|HTML : Hypertext Markup Language | MDN|1709371800",
                                      "https://www.mozilla.org/fr/firefox/|Firefox|1709294400",
                                  }));

    auto list = readFirefoxBookmarks(database, "Firefox");
    ASSERT_TRUE(list) << list.error().message;
    auto lines = describe(list->bookmarks, true);
    // Sorting both lists means this test pins which bookmarks come back, not their order. The sort
    // goes by bytes, so capitals come before "www".
    std::sort(lines.begin(), lines.end());
    // The empty title takes the host; the query, the script and the
    // separator are no pages; the bookmark whose folder is gone has none.
    EXPECT_EQ(lines, (std::vector<std::string> {
                         "ARTE|https://www.arte.tv/fr/|Barre des signets|Firefox",
                         "Firefox|https://www.mozilla.org/fr/firefox/|Barre des signets|Firefox",
                         "Framasoft|https://framasoft.org/fr/||Firefox",
                         "MDN|https://developer.mozilla.org/fr/docs/Web/HTML|Barre des signets|Firefox",
                         "Service Public|https://www.service-public.fr/|Démarches|Firefox",
                         "www.legifrance.gouv.fr|https://www.legifrance.gouv.fr/|Menu des signets|Firefox",
                     }));
    // Essentials are bare addresses. The three expected here are exactly the bookmarks whose
    // folder above is "Barre des signets"; those of the menu and of other folders stay out.
    auto essentials = list->essentials;
    std::sort(essentials.begin(), essentials.end());
    EXPECT_EQ(essentials, (std::vector<std::string> {
                              "https://developer.mozilla.org/fr/docs/Web/HTML",
                              "https://www.arte.tv/fr/",
                              "https://www.mozilla.org/fr/firefox/",
                          }));
}

// The fixture keeps its folders but loses its bookmarks, and new rows are put under chosen
// parents. The folder titled "Mozilla Firefox" becomes "Liens de Zen", built from the browser name
// given to the reader, while a folder titled just "Mozilla" keeps its name, so the whole title
// must match.
TEST_F(ImportReadersTest, firefoxRootsAndItsFirstRunFolderGetFrenchNames)
{
    std::string database = folder.file("places.sqlite");
    test::buildDatabase(database, "firefox-places.sql");
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &writer), SQLITE_OK);
    // Type 1 is a bookmark and type 2 a folder; fk picks the page and parent the folder. Row 21,
    // for instance, takes page 1 and folder 20, and comes out as "Aide" on the Firefox address.
    // Parents 5 and 6 are the roots that must become "Autres signets" and "Signets mobiles".
    ASSERT_EQ(sqlite3_exec(writer,
                  "DELETE FROM moz_bookmarks WHERE type = 1;"
                  "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) VALUES"
                  " (20, 2, NULL, 2, 0, 'Mozilla Firefox', 'fdMozilla020'),"
                  " (21, 1, 1, 20, 0, 'Aide', 'bkAide000021'),"
                  " (22, 1, 2, 5, 0, 'MDN', 'bkMDN0000022'),"
                  " (23, 1, 3, 6, 0, 'Service Public', 'bkServic0023'),"
                  " (24, 2, NULL, 2, 1, 'Mozilla', 'fdMozilla024'),"
                  " (25, 1, 6, 24, 0, 'Framasoft', 'bkFrama00025');",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(writer);
    auto list = readFirefoxBookmarks(database, "Zen");
    ASSERT_TRUE(list) << list.error().message;
    auto lines = describe(list->bookmarks);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string> {
                         "Aide|https://www.mozilla.org/fr/firefox/|Liens de Zen",
                         "Framasoft|https://framasoft.org/fr/|Mozilla",
                         "MDN|https://developer.mozilla.org/fr/docs/Web/HTML|Autres signets",
                         "Service Public|https://www.service-public.fr/|Signets mobiles",
                     }));
}

// An item with several visits must appear once, dated by the latest of them. The date is checked
// as a double, since 731182500.5 after Safari's origin is 1709489700.5 and the half second must be
// kept.
TEST_F(ImportReadersTest, safariHistoryTakesEachItemsNewestVisit)
{
    std::string database = folder.file("History.db");
    test::buildDatabase(database, "safari-history.sql");
    auto entries = readSafariHistory(database);
    ASSERT_TRUE(entries) << entries.error().message;
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ(entries->front().url.absoluteString(), "https://www.apple.com/fr/");
    EXPECT_EQ(entries->front().title, "Apple (France)");
    EXPECT_DOUBLE_EQ(secondsSince1970(entries->front().date), 731182500.5 + 978307200);
    EXPECT_EQ(entries->back().title, "Franceinfo");
}

TEST_F(ImportReadersTest, queryFailuresCarryTheirCodeAndLeaveNoCopyBehind)
{
    std::string notSQLite = folder.file("History");
    // The text must not be empty: SQLite takes a zero-length file for an empty database, and the
    // query would then fail on the missing table instead.
    writeAtomically("Ceci n'est pas une base de données, mais un fichier texte assez long pour un en-tête.", notSQLite);
    std::filesystem::create_directories(folder.file("AFolder"));
    std::string unreadable = folder.file("Locked");
    test::buildDatabase(unreadable, "chromium-history.sql");
    ::chmod(unreadable.c_str(), 0);
    // Root can read a file of mode 0, so the last case below depends on permission bits being
    // enforced for this process. The object stays in scope until the test ends, across all the
    // reads.
    test::FilePermissionsApply permissions;

    struct Case {
        std::string path;
        std::string domain;
        int code;
        std::string message;
    };
    // Two kinds of failure are told apart. Trouble with the file itself carries the system's errno
    // and a French message naming the file without its path, while trouble found by SQLite carries
    // the program's own domain and SQLite's English text.
    const Case cases[] = {
        { notSQLite, "Vantrel", statementFailedCode, "file is not a database" },
        { folder.file("Missing"), systemErrorDomain, ENOENT, "Lecture impossible de « Missing » : fichier introuvable" },
        { folder.file("AFolder"), systemErrorDomain, EISDIR, "Lecture impossible de « AFolder » : c'est un dossier" },
        { unreadable, systemErrorDomain, EACCES, "Lecture impossible de « Locked » : accès refusé" },
    };
    for (const auto& testCase : cases) {
        auto rows = queryDatabase(testCase.path, "SELECT url FROM urls");
        ASSERT_FALSE(rows) << testCase.path;
        EXPECT_EQ(rows.error().domain, testCase.domain) << testCase.path;
        EXPECT_EQ(rows.error().code, testCase.code) << testCase.path;
        EXPECT_EQ(rows.error().message, testCase.message) << testCase.path;
        // The fixture makes the same check at the end, but here a leftover copy is tied to the
        // path that caused it.
        EXPECT_EQ(test::leftoverQueryFolders(), 0u) << testCase.path;
    }
}

// Files past their bound, or that are no regular file, are refused with a
// French error before anything of them is read or copied; the bounded copy
// leaves nothing behind, and a log past the bound is left out.
TEST_F(ImportReadersTest, filesPastTheirBoundOrOfAnotherKindAreRefusedUnread)
{
    // Truncating an empty file upwards sets its size without writing data, so files past the
    // bounds cost little time or disk. The sizes used are one byte over, the smallest that must be
    // refused.
    auto sparse = [](const std::string& path, uint64_t size) { return writeAtomically("", path) && truncate(path.c_str(), static_cast<off_t>(size)) == 0; };
    ASSERT_TRUE(sparse(folder.file("History"), maximumDatabaseBytes + 1));
    ASSERT_TRUE(sparse(folder.file("places.sqlite"), maximumDatabaseBytes + 1));
    ASSERT_TRUE(sparse(folder.file("Bookmarks.plist"), maximumBookmarksFileBytes + 1));
    ASSERT_TRUE(sparse(folder.file("Bookmarks"), maximumBookmarksFileBytes + 1));
    // Opening a pipe for reading normally blocks until someone opens it for writing. The kind of
    // file must therefore be checked without such an open, or this test would hang instead of
    // failing.
    ASSERT_EQ(mkfifo(folder.file("History.db").c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::function<std::optional<Error>()> read;
        int code;
        std::string message;
    };
    // The readers return different result types, so this generic lambda reduces each to an
    // optional error, which lets one table hold them all. A success becomes nullopt and fails the
    // ASSERT_TRUE in the loop.
    auto failureOf = [](const auto& result) -> std::optional<Error> { return result ? std::nullopt : std::optional<Error>(result.error()); };
    const Case cases[] = {
        { "Chromium's history", [&] { return failureOf(readChromiumHistory(folder.file("History"))); }, EFBIG,
            "Lecture impossible de « History » : fichier trop volumineux" },
        { "Firefox's places", [&] { return failureOf(readFirefoxBookmarks(folder.file("places.sqlite"), "Firefox")); }, EFBIG,
            "Lecture impossible de « places.sqlite » : fichier trop volumineux" },
        { "Safari's bookmarks", [&] { return failureOf(readSafariBookmarks(folder.file("Bookmarks.plist"), "Safari")); }, EFBIG,
            "Lecture impossible de « Bookmarks.plist » : fichier trop volumineux" },
        { "a pipe for Safari's history", [&] { return failureOf(readSafariHistory(folder.file("History.db"))); }, EINVAL,
            "Lecture impossible de « History.db » : ce n'est pas un fichier ordinaire" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto failure = testCase.read();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->domain, systemErrorDomain);
        EXPECT_EQ(failure->code, testCase.code);
        EXPECT_EQ(failure->message, testCase.message);
        EXPECT_EQ(test::leftoverQueryFolders(), 0u);
    }
    // Chromium's bookmarks never fail: past the bound they give nothing.
    auto bookmarks = readChromiumBookmarks(folder.file("Bookmarks"), "Google Chrome");
    EXPECT_TRUE(bookmarks.bookmarks.empty());

    // A log past the bound is left out; the main file is read alone.
    std::string database = folder.file("Chromium/History");
    // A subfolder is needed because "History" in the test folder is already the oversized file
    // made above.
    std::filesystem::create_directories(folder.file("Chromium"));
    test::buildDatabase(database, "chromium-history.sql");
    ASSERT_TRUE(sparse(database + "-wal", maximumDatabaseBytes + 1));
    auto entries = readChromiumHistory(database);
    ASSERT_TRUE(entries) << entries.error().message;
    // Four is the number of rows in the main file alone, so an oversized log costs its own rows
    // but does not make the whole read fail.
    EXPECT_EQ(entries->size(), 4u);
}

// A Firefox file given to the Chromium reader is a valid database with the wrong tables. It opens,
// and the failure comes from the statement, so the code is the same as for a file that is no
// database and the message tells them apart.
TEST_F(ImportReadersTest, aStatementOnAMissingTableFailsWithSQLitesMessage)
{
    std::string database = folder.file("places.sqlite");
    test::buildDatabase(database, "firefox-places.sql");
    auto rows = readChromiumHistory(database);
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().code, statementFailedCode);
    EXPECT_EQ(rows.error().message, "no such table: urls");
}

TEST_F(ImportReadersTest, aDamagedDatabaseGivesAnErrorOrTheRowsBeforeTheDamage)
{
    std::string database = folder.file("History");
    test::buildDatabase(database, "chromium-history.sql");
    auto bytes = *readFile(database);
    // Every page after the header page overwritten.
    for (size_t index = 4096; index < bytes.size(); ++index)
        bytes[index] = static_cast<char>(0xA5 ^ (index * 7));
    // The header page, the first 4096 bytes, is intact, so the file still passes for a database
    // and the damage is met later, while reading. The filler depends on the index alone, which
    // makes each run see the same bytes.
    writeAtomically(bytes, database);
    auto entries = readChromiumHistory(database);
    // Both outcomes are accepted, because how far SQLite gets depends on which page it touches
    // first. What is pinned is that the call returns and that any error has the statement code.
    if (!entries) {
        EXPECT_EQ(entries.error().code, statementFailedCode);
    }
    // A header that names no database at all.
    std::string header = bytes;
    // SQLite's file header is 100 bytes long and starts with its signature. Without it no row can
    // be read, so here an error is required.
    for (size_t index = 0; index < 100; ++index)
        header[index] = 'x';
    writeAtomically(header, database);
    entries = readChromiumHistory(database);
    ASSERT_FALSE(entries);
    EXPECT_EQ(entries.error().code, statementFailedCode);
}

// Unlike the Firefox test, nothing is sorted, so the reading order is part of the contract. A page
// bookmarked twice is listed twice, as Le Monde is, but its copy outside the bar adds nothing to
// the essentials.
TEST(ChromiumBookmarks, readsEveryRootWithTheBarAsEssentials)
{
    auto list = parseChromiumBookmarks(test::importFixtureText("chromium-Bookmarks.json"), "Google Chrome");
    EXPECT_EQ(describe(list.bookmarks, true), (std::vector<std::string> {
                                                  "Wikipédia|https://fr.wikipedia.org/|Barre des signets|Google Chrome",
                                                  "Le Monde|https://www.lemonde.fr/|Barre des signets|Google Chrome",
                                                  "Franceinfo|https://www.francetvinfo.fr/|Actualités|Google Chrome",
                                                  "Archive de Libération|https://www.liberation.fr/archives/|Archives|Google Chrome",
                                                  "|https://www.openstreetmap.org/|Autres signets|Google Chrome",
                                                  "Le Monde (doublon)|https://www.lemonde.fr/|Autres signets|Google Chrome",
                                                  "Mes impôts|https://www.impots.gouv.fr/accueil|Autres signets|Google Chrome",
                                              }));
    // Sub-folders of the bar count; the script is no page.
    EXPECT_EQ(list.essentials, (std::vector<std::string> {
                                   "https://fr.wikipedia.org/",
                                   "https://www.lemonde.fr/",
                                   "https://www.francetvinfo.fr/",
                                   "https://www.liberation.fr/archives/",
                               }));
}

TEST(ChromiumBookmarks, filesOfAnotherShapeGiveNothing)
{
    // This JSON is well formed, so its depth is the one reason to refuse it. Each folder adds an
    // object and an array: 300 folders make 600 levels, and with the two outer objects and the
    // bookmark itself the depth is 603.
    std::string deep = R"({"roots":{"other":)";
    for (int level = 0; level < 300; ++level)
        deep += R"({"type":"folder","name":"x","children":[)";
    deep += R"({"type":"url","name":"Bas","url":"https://deep.example/"})";
    for (int level = 0; level < 300; ++level)
        deep += "]}";
    deep += "}}";
    // Failure is all or nothing. The text cut short already shows a readable address, yet nothing
    // of it may be returned. The million open brackets would overflow the stack of a parser that
    // recursed without a limit.
    const std::pair<const char*, std::string> cases[] = {
        { "empty", "" },
        { "not JSON", "Bookmarks" },
        { "an array", "[]" },
        { "an empty object", "{}" },
        { "roots not an object", R"({"roots":[1,2]})" },
        { "cut short", R"({"roots":{"bookmark_bar":{"children":[{"type":"url","url":"https://a.example/")" },
        { "nested deeper than any browser writes", deep },
        { "a million brackets", std::string(1000000, '[') },
    };
    for (const auto& [name, text] : cases) {
        auto list = parseChromiumBookmarks(text, "Google Chrome");
        EXPECT_TRUE(list.bookmarks.empty()) << name;
        EXPECT_TRUE(list.essentials.empty()) << name;
    }
}

// Damage costs as little as its place allows. A node with a bad address is dropped alone, and a
// missing or non-text name is replaced by the host. The stray 3, however, voids the whole list it
// stands in, so bookmark C is lost with it and the bar ends up without essentials.
TEST(ChromiumBookmarks, aRootWithoutNameLendsItsKeyAndOddNodesArePassedOver)
{
    auto list = parseChromiumBookmarks(R"({"roots":{
        "other":{"children":[{"type":"url","url":"https://a.example/"},{"type":"url","url":"not an address"},{"type":"url","name":5,"url":"https://b.example/"}]},
        "bookmark_bar":{"name":"Barre","children":[{"type":"folder","name":"F","children":[{"type":"url","name":"C","url":"https://c.example/"}, 3]}]},
        "synced":"nothing"}})",
        "Brave");
    EXPECT_EQ(describe(list.bookmarks), (std::vector<std::string> {
                                            "a.example|https://a.example/|Autres signets",
                                            "b.example|https://b.example/|Autres signets",
                                        }));
    // A children list holding something else than objects is no list.
    EXPECT_TRUE(list.essentials.empty());
}

TEST(ChromiumBookmarks, theBrowsersOwnEnglishFolderNamesBecomeFrench)
{
    auto list = parseChromiumBookmarks(R"({"roots":{
        "bookmark_bar":{"type":"folder","name":"Bookmarks bar","children":[{"type":"url","name":"A","url":"https://a.example/"}]},
        "other":{"type":"folder","name":"Other bookmarks","children":[{"type":"url","name":"B","url":"https://b.example/"}]},
        "synced":{"type":"folder","name":"Mobile bookmarks","children":[{"type":"url","name":"C","url":"https://c.example/"}]},
        "custom_root":{"type":"folder","name":"Ailleurs","children":[{"type":"url","name":"D","url":"https://d.example/"}]}}})",
        "Chromium");
    // Roots come out in alphabetical order of their keys, not in the order of the file:
    // "custom_root" is written last but read second. Its name is not one of the browser's own, so
    // it stays "Ailleurs".
    EXPECT_EQ(describe(list.bookmarks), (std::vector<std::string> {
                                            "A|https://a.example/|Barre des signets",
                                            "D|https://d.example/|Ailleurs",
                                            "B|https://b.example/|Autres signets",
                                            "C|https://c.example/|Signets mobiles",
                                        }));
    EXPECT_EQ(list.essentials, (std::vector<std::string> { "https://a.example/" }));
}

TEST(JsonNesting, countsArraysAndObjectsOutsideStrings)
{
    EXPECT_EQ(jsonNesting(R"({"a":[{"b":"[[[{{{"}]})", 100), 3u);
    // The escaped quote does not end the string. If it did, the two brackets after it would count
    // and the result would be 3.
    EXPECT_EQ(jsonNesting(R"({"a":"\"[["})", 100), 1u);
    // Counting stops at the first level past the limit, so the answer is 257 and not 1000. A
    // caller has to test for more than the limit and must not take the value for the true depth.
    EXPECT_EQ(jsonNesting(std::string(1000, '['), 256), 257u);
}

// Converts an XML list to the binary form, so that one fixture can test both. The caller owns the
// node tree and the byte buffer that libplist hands back, and the bytes are copied into the string
// before either is freed. The check is an EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::string toBinary(const std::string& xml)
{
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    EXPECT_NE(root, nullptr);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string binary(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(root);
    return binary;
}

TEST(SafariBookmarks, theBarsOwnLeavesAreEssentialsAndTheReadingListIsNamed)
{
    std::string xml = test::importFixtureText("safari-Bookmarks.xml");
    // Both encodings of the same list must give identical results, so the expectations are written
    // once.
    for (const auto& bytes : { xml, toBinary(xml) }) {
        auto list = parseSafariBookmarks(bytes, "Safari");
        ASSERT_TRUE(list) << list.error().message;
        EXPECT_EQ(describe(list->bookmarks), (std::vector<std::string> {
                                                 "Apple|https://www.apple.com/fr/|Barre des signets",
                                                 "|https://www.education.gouv.fr/|Barre des signets",
                                                 "Météo-France|https://meteofrance.com/|Pratique",
                                                 "www.laposte.fr|https://www.laposte.fr/|Menu des signets",
                                                 "Un article à lire|https://www.lemonde.fr/sciences/article/2024/03/04/un-article.html|Liste de lecture",
                                             }));
        // Météo-France sits in a sub-folder of its own and is left out. Safari's essentials stop
        // at the bar's own leaves, whereas Chromium's include the sub-folders of the bar.
        EXPECT_EQ(list->essentials, (std::vector<std::string> { "https://www.apple.com/fr/", "https://www.education.gouv.fr/" }));
    }
}

// A binary list of `levels` arrays each holding the next.
std::string nestedBinary(uint64_t levels)
{
    // Objects 0..levels-1 are arrays holding the next; the last is empty.
    std::string bytes = "bplist00";
    // Start of each object, needed for the table after them. For two levels, object 0 starts at
    // byte 8, right after the signature, and takes five bytes: the marker and a four-byte
    // reference. Object 1 is the single byte 13, and the table starts at 14. At least one level is
    // needed, since the trailer names object 0 as the top.
    std::vector<uint64_t> offsets;
    for (uint64_t index = 0; index < levels; ++index) {
        offsets.push_back(bytes.size());
        if (index + 1 < levels) {
            bytes.push_back(static_cast<char>(0xA1));
            uint64_t next = index + 1;
            // References go out high byte first, in four bytes, because the 300000 levels used
            // below would not fit in two.
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back(static_cast<char>((next >> shift) & 0xFF));
        } else {
            bytes.push_back(static_cast<char>(0xA0));
        }
    }
    // The position must be taken before the table itself is appended, as the trailer has to point
    // at its first byte.
    uint64_t table = bytes.size();
    for (uint64_t offset : offsets) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((offset >> shift) & 0xFF));
    }
    // The trailer is the fixed 32-byte end of a binary list. Bytes 6 and 7 give the width of an
    // offset and of a reference, four each here, followed by three eight-byte numbers: the object
    // count, the index of the top object and the position of the table.
    std::string trailer(32, '\0');
    trailer[6] = 4;
    trailer[7] = 4;
    auto put = [&](size_t at, uint64_t value) {
        // Fills the eight bytes from the last to the first, taking the lowest byte of the value
        // each time, which yields big-endian order.
        for (int index = 7; index >= 0; --index, value >>= 8)
            trailer[at + static_cast<size_t>(index)] = static_cast<char>(value & 0xFF);
    };
    put(8, levels);
    put(16, 0);
    put(24, table);
    return bytes + trailer;
}

TEST(PropertyLists, shapesTheLibraryCannotBuildSafelyAreRefused)
{
    EXPECT_EQ(PropertyList::binaryNesting(nestedBinary(3), 256), 3u);
    // Shows that the hand-built bytes form a list the parser accepts, so the refusals below come
    // from the shape and not from a mistake in the builder.
    ASSERT_TRUE(PropertyList::parse(nestedBinary(200), 256));

    // All the arrays are closed again, so the text is well formed and its depth alone must get it
    // refused.
    std::string deepXML = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int level = 0; level < 100000; ++level)
        deepXML += "<array>";
    for (int level = 0; level < 100000; ++level)
        deepXML += "</array>";
    deepXML += "</plist>";

    // An array holding itself.
    std::string loop = nestedBinary(2);
    // With two levels the first marker is byte 8 and its reference bytes 9 to 12. Clearing byte 12
    // turns reference 1 into 0, the array itself, and following it would never end.
    loop[9 + 3] = 0; // The first array's reference now points at itself.

    // Each level refers twice to the next: 2^40 nodes once unfolded.
    std::string unfolding = "bplist00";
    // One-byte offsets and references are enough here: 40 arrays of three bytes and one leaf after
    // the signature put the table at 8 + 120 + 1 = 129. The list is just 41 levels deep, well
    // under the limit of 256, so a depth check alone would let it through and the number of
    // unfolded nodes must be bounded as well.
    std::vector<uint64_t> offsets;
    for (uint64_t index = 0; index < 41; ++index) {
        offsets.push_back(unfolding.size());
        if (index < 40) {
            unfolding.push_back(static_cast<char>(0xA2));
            unfolding.push_back(static_cast<char>(index + 1));
            unfolding.push_back(static_cast<char>(index + 1));
        } else {
            unfolding.push_back(static_cast<char>(0x08)); // false
        }
    }
    uint64_t table = unfolding.size();
    for (uint64_t offset : offsets)
        unfolding.push_back(static_cast<char>(offset));
    std::string trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    // The count and the table position both fit in one byte, so setting the last byte of each
    // eight-byte field is enough. The index of the top object stays zero.
    trailer[15] = 41;
    trailer[31] = static_cast<char>(table);
    unfolding += trailer;

    // The limit given below is 256, so 257 levels is the first depth past it. The cut list ends at
    // byte 20, inside its third array, and so has neither table nor trailer.
    const std::pair<const char*, std::string> refused[] = {
        { "binary, 300 000 levels", nestedBinary(300000) },
        { "binary, 257 levels", nestedBinary(257) },
        { "XML, 100 000 levels", deepXML },
        { "a loop", loop },
        { "2^40 nodes", unfolding },
        { "not a list", "Bookmarks" },
        { "a cut binary list", nestedBinary(5).substr(0, 20) },
    };
    for (const auto& [name, bytes] : refused) {
        EXPECT_FALSE(PropertyList::parse(bytes, 256)) << name;
        // The same bytes go through the bookmarks reader, which must turn each of these refusals
        // into the one error code for an unreadable file, not into an empty list.
        auto list = parseSafariBookmarks(bytes, "Safari");
        ASSERT_FALSE(list) << name;
        EXPECT_EQ(list.error().code, fileUnreadableCode) << name;
    }
}

TEST(StorableTexts, invalidUTF8IsRepairedAndLongTextsCut)
{
    EXPECT_EQ(storableText("caf\xC3\xA9", 100), "café");
    // Just the validity of the result is pinned, not what replaces the bad byte. The literal is
    // split because "\xFFb" would be read as a single hexadecimal escape.
    EXPECT_TRUE(g_utf8_validate(storableText("a\xFF" "b", 100).c_str(), -1, nullptr));
    // The limit counts bytes, not characters. Each "é" takes two, so five bytes would end in the
    // middle of the third, and the cut moves back to four.
    EXPECT_EQ(storableText("ééé", 5), "éé");
    // An address is refused where a text would be repaired or cut, since a changed address would
    // lead to another page. The scheme is matched without regard to case, as the last line shows.
    EXPECT_FALSE(importableAddress("https://example.com/\xFF"));
    EXPECT_FALSE(importableAddress("ftp://example.com/"));
    EXPECT_FALSE(importableAddress("https://example.com/" + std::string(3 * 1024 * 1024, 'a')));
    EXPECT_TRUE(importableAddress("HTTPS://EXAMPLE.COM/"));
}

}
}
