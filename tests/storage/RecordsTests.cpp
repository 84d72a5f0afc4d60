/*
 * Checks the stored JSON form of every kind of record, from exact text to damaged and oversized
 * input. Most tests build values, encode them with encodeJSON and hand the text to the decoder of
 * that kind; the strictness tests write the JSON by hand, so that it can break one rule at a time.
 * Two outcomes are kept apart throughout: malformed input makes the decoder return nothing for the
 * whole file, while a value past its size limit costs only itself or its record. The limit tests
 * also count such losses through a DecodeCutWatch that is alive during the decode.
 */
#include "storage/Records.h"

#include "storage/JsonCursor.h"
#include "storage/StoredLimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glib.h>
#include <functional>
#include <limits>

using namespace vantrel;

namespace {

// Gives a date without a fraction of a second. Stored dates keep whole seconds only, so values
// meant to come back equal have to start from one of these.
Date at(int64_t secondsSince1970)
{
    return Date(std::chrono::seconds(secondsSince1970));
}

// Dereferences the parse result unchecked, so it must only be given text that parses. The url
// helper below has the same precondition.
Uuid uuid(std::string_view text)
{
    return *Uuid::parse(text);
}

Url url(std::string_view text)
{
    return *Url::parse(text);
}

// 2026-01-02T03:04:05Z
constexpr int64_t fixtureSeconds = 1767323045;
constexpr const char* fixtureID = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
// The same identifier in upper case, which is the spelling the encoder writes; the lower-case one
// above is also accepted when reading.
constexpr const char* fixtureIDText = "6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B";

// Encodes, decodes, and encodes again: the value comes back equal and its
// text is stable.
template<typename Value, typename Decode>
testing::AssertionResult roundTrips(const Value& value, Decode decode)
{
    auto text = encodeJSON(value);
    if (!text)
        return testing::AssertionFailure() << "did not encode";
    auto decoded = decode(*text);
    if (!decoded)
        return testing::AssertionFailure() << "did not decode: " << *text;
    // Equality is judged by the record's own operator==, so a field that operator leaves out would
    // not be noticed here.
    if (!(*decoded == value))
        return testing::AssertionFailure() << "came back different: " << *text;
    // The second text is compared byte for byte with the first, which also catches key order,
    // number format or escaping that changes between two saves.
    auto again = encodeJSON(*decoded);
    if (!again || *again != *text)
        return testing::AssertionFailure() << "encoded differently the second time: " << *text;
    return testing::AssertionSuccess();
}

}

TEST(Records, historyEntryHasTheExactStoredForm)
{
    using namespace std::chrono_literals;
    // The title mixes accents, which are written as they are, with quotes, which are escaped. The
    // extra 678 ms must vanish from the text.
    std::vector<HistoryEntry> history { { uuid(fixtureID), url("https://a.example/x?y=1"), "Café « été » \"ok\"",
        at(fixtureSeconds) + 678ms } };

    // The whole text is compared, so the order of the keys, the upper-case identifier, the escaped
    // slashes and the absence of white space are all part of the stored form.
    EXPECT_EQ(encodeJSON(history),
        std::string("[{\"id\":\"") + fixtureIDText + "\",\"url\":\"https:\\/\\/a.example\\/x?y=1\","
            "\"title\":\"Café « été » \\\"ok\\\"\",\"date\":\"2026-01-02T03:04:05Z\"}]");
}

TEST(Records, aDateReadsBackCutToTheWholeSecond)
{
    using namespace std::chrono_literals;
    // With 999 ms the two ways of dropping a fraction differ: rounding would give second 06,
    // cutting gives 05.
    Date visited = at(fixtureSeconds) + 999ms;
    std::vector<PersonalNote> notes { { uuid(fixtureID), "Nouvelle note", "", visited } };

    auto decoded = decodeNotes(*encodeJSON(notes));

    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->at(0).date, wholeSeconds(visited));
}

TEST(Records, optionalKeysWithoutValueAreLeftOut)
{
    // The parent has no address and the child has one, so a single text shows the key both left
    // out and written.
    std::vector<LogbookEntry> logbook { { uuid(fixtureID), "Sans adresse", std::nullopt, at(fixtureSeconds),
        { { uuid(fixtureID), "Enfant", url("about:blank"), at(fixtureSeconds), {} } } } };
    std::vector<TVRecent> recents { { "Direct", url("https://tv.example/"), std::nullopt, at(fixtureSeconds), std::nullopt } };

    // Only optional values disappear. The child's empty list is still written as "children":[],
    // and it has to be, because the decoder refuses a logbook entry without that key.
    EXPECT_EQ(encodeJSON(logbook),
        std::string("[{\"id\":\"") + fixtureIDText + "\",\"title\":\"Sans adresse\",\"closedAt\":\"2026-01-02T03:04:05Z\","
            "\"children\":[{\"id\":\"" + fixtureIDText + "\",\"title\":\"Enfant\",\"url\":\"about:blank\","
            "\"closedAt\":\"2026-01-02T03:04:05Z\",\"children\":[]}]}]");
    // Both optional values of the recent are unset, so just three keys remain and no null is
    // written in their place.
    EXPECT_EQ(encodeJSON(recents),
        "[{\"title\":\"Direct\",\"url\":\"https:\\/\\/tv.example\\/\",\"date\":\"2026-01-02T03:04:05Z\"}]");
}

TEST(Records, emptyListsAndMapsEncodeAsEmptyJSON)
{
    // An empty collection is a valid value, not a failure: lists give "[]" and maps give "{}".
    EXPECT_EQ(encodeJSON(std::vector<HistoryEntry> {}), "[]");
    EXPECT_EQ(encodeJSON(std::vector<ZapRule> {}), "[]");
    EXPECT_EQ(encodeJSON(std::map<std::string, Boost> {}), "{}");
}

TEST(Records, aNonFiniteNumberFailsTheEncoding)
{
    double nan = std::numeric_limits<double>::quiet_NaN();
    double infinity = std::numeric_limits<double>::infinity();
    // Every other field is ordinary, so the infinite progress is the only thing that can make the
    // encoding fail.
    DownloadItem download { uuid(fixtureID), "a.zip", "/tmp/a.zip", "a.example", at(fixtureSeconds),
        DownloadItem::State::Done, 10, infinity, "" };

    // JSON has no way to write NaN or infinity. One such number in one record gives no text at all
    // for the collection, rather than a file the decoder would refuse later.
    EXPECT_FALSE(encodeJSON(std::map<std::string, Boost> { { "a.example", Boost { true, false, false, nan, "" } } }));
    EXPECT_FALSE(encodeJSON(std::vector<DownloadItem> { download }));
}

TEST(Records, everyRecordRoundTrips)
{
    Date date = at(fixtureSeconds);
    Uuid id = Uuid::random();
    // Characters that need care in JSON: quotes, backslashes, slashes,
    // control characters (NUL too), text beyond ASCII and beyond the first
    // plane.
    std::string tricky = "a \"b\" \\ c/d\n\t\x01 é 日本 🎉" + std::string("\0z", 2);

    // The nesting is three levels deep in the logbook case, and the grandchild also appears
    // directly under the top entry, so children are checked at two different depths.
    LogbookEntry grandChild { Uuid::random(), "Petit-enfant", std::nullopt, date, {} };
    LogbookEntry child { Uuid::random(), "Enfant", url("https://b.example/"), date, { grandChild } };

    struct Case {
        const char* name;
        std::function<testing::AssertionResult()> check;
    };
    // The lambdas capture the locals above by reference, which holds because they are run before
    // this function returns.
    std::vector<Case> cases {
        { "logbook", [&] {
             // The second entry has an empty title, no address and no children, the least a
             // logbook entry can hold.
             return roundTrips(std::vector<LogbookEntry> { { id, tricky, url("https://a.example/"), date, { child, grandChild } },
                                   { Uuid::random(), "", std::nullopt, date, {} } },
                 decodeLogbook);
         } },
        { "history", [&] {
             // The first address carries a percent escape and a fragment, which must come back
             // unchanged; the second is a file address. The older date lies 400 days back, on
             // 2024-11-28.
             return roundTrips(std::vector<HistoryEntry> { { id, url("https://a.example/x?q=%C3%A9#f"), tricky, date },
                                   { Uuid::random(), url("file:///home/moi/page.html"), "", date - std::chrono::hours(24 * 400) } },
                 decodeHistory);
         } },
        { "bookmarks", [&] {
             return roundTrips(std::vector<Bookmark> { { id, tricky, url("https://a.example/"), "Vantrel", "Vantrel" },
                                   { Uuid::random(), "Importé", url("http://b.example/"), "Barre de favoris", "Firefox" } },
                 decodeBookmarks);
         } },
        { "boosts", [&] {
             // Zooms of 1.25 and 2.0 are exact in binary, so comparing them with == after the trip
             // through text is sound. The map keys are the hosts.
             return roundTrips(std::map<std::string, Boost> { { "a.example", { true, false, true, 1.25, tricky } },
                                   { "b.example", { false, true, false, 2.0, "" } } },
                 decodeBoosts);
         } },
        { "downloads", [&] {
             // Five billion bytes is above 4,294,967,296, so a count squeezed into 32 bits would
             // come back different. Only Done and Failed appear, because an Active download is
             // read back as Failed and could not compare equal.
             return roundTrips(std::vector<DownloadItem> { { id, tricky, "/home/moi/Téléchargements/a.zip", "a.example", date,
                                                               DownloadItem::State::Done, 5'000'000'000, 1.0, "" },
                                   { Uuid::random(), "b.iso", "/tmp/b.iso", "", date, DownloadItem::State::Failed, 0, 0.375 } },
                 decodeDownloads);
         } },
        { "extensions", [&] {
             return roundTrips(std::vector<InstalledExtension> { { "abcdefghijklmnop", tricky, true, "/x/Extensions/abc" },
                                   { "local-1", "Dev", false, "/x/Extensions/local-1" } },
                 decodeExtensions);
         } },
        { "tv channels", [&] {
             // One channel sets the first optional path and the other the second, so exchanging
             // the two fields would show.
             return roundTrips(std::vector<TVChannel> { { "arte", tricky, url("https://www.arte.tv/fr/"), "#FA481C", "#1B1B1B", true,
                                                            "/x/Media/tv-1.png", std::nullopt },
                                   { "perso", "Perso", url("https://tv.example/"), "#000000", "#FFFFFF", false, std::nullopt,
                                       "/x/Media/tv-2.jpg" } },
                 decodeTVChannels);
         } },
        { "tv recents", [&] {
             // The channel and the thumbnail are both set in the first recent and both missing in
             // the second.
             return roundTrips(std::vector<TVRecent> { { tricky, url("https://tv.example/a"), "arte", date, "tv-k3j2.jpg" },
                                   { "Sans chaîne", url("https://tv.example/b"), std::nullopt, date, std::nullopt } },
                 decodeTVRecents);
         } },
        { "keeps", [&] {
             // The second passage has no source address and empty texts around it: an empty string
             // must come back as an empty string, while a missing address stays missing.
             return roundTrips(std::vector<KeepItem> { { id, tricky, url("https://a.example/"), "Page", date, "Ma note", "rose" },
                                   { Uuid::random(), "Sans source", std::nullopt, "", date, "", "ice" } },
                 decodeKeeps);
         } },
        { "notes", [&] {
             return roundTrips(std::vector<PersonalNote> { { id, "Nouvelle note", tricky, date } }, decodeNotes);
         } },
        { "zaps", [&] {
             // The selector contains quotes, a slash and a child combinator, so it has to survive
             // escaping without losing a character.
             return roundTrips(std::vector<ZapRule> { { id, "a.example", "div.banner > a[href=\"/x\"]", date } }, decodeZaps);
         } },
        { "privacy stats", [&] {
             return roundTrips(PrivacyStatsData { 12, 3, 40, 7, date, { { "a.example", 9 }, { "b.example", 1 } } },
                 decodePrivacyStats);
         } },
        { "privacy stats without sites", [&] {
             // Zero counters and an empty site map are still written in full; a file without its
             // sites would be refused.
             return roundTrips(PrivacyStatsData { 0, 0, 0, 0, date, {} }, decodePrivacyStats);
         } },
    };
    for (const auto& testCase : cases)
        EXPECT_TRUE(testCase.check()) << testCase.name;
}

TEST(Records, decodingIsStrictFileByFile)
{
    const std::string id = fixtureID;
    // Left without its closing brace, so that a case can add further keys or end the entry itself.
    // The same goes for the download and channel texts below.
    const std::string entry = "{\"id\":\"" + id + "\",\"url\":\"https:\\/\\/a.example\\/\",\"title\":\"A\",\"date\":\"2026-01-02T03:04:05Z\"";
    // Each lambda reduces a decoder to accepted or refused, which gives decoders with different
    // result types one signature for the table.
    auto history = [](std::string_view text) { return decodeHistory(text).has_value(); };
    auto logbook = [](std::string_view text) { return decodeLogbook(text).has_value(); };
    auto downloads = [](std::string_view text) { return decodeDownloads(text).has_value(); };
    auto boosts = [](std::string_view text) { return decodeBoosts(text).has_value(); };
    auto stats = [](std::string_view text) { return decodePrivacyStats(text).has_value(); };
    auto channels = [](std::string_view text) { return decodeTVChannels(text).has_value(); };
    // Ends in a comma because its cases go on with the state and the byte count; the channel text
    // has no trailing comma, so its cases supply their own.
    const std::string download = "{\"id\":\"" + id + "\",\"name\":\"a\",\"path\":\"\\/a\",\"source\":\"\",\"date\":\"2026-01-02T03:04:05Z\",\"progress\":1,";
    const std::string channel = "{\"id\":\"c\",\"name\":\"C\",\"url\":\"https:\\/\\/c.example\\/\",\"start\":\"#000000\",\"end\":\"#FFFFFF\"";

    struct Case {
        const char* name;
        std::function<bool(std::string_view)> decode;
        std::string text;
        bool accepted;
    };
    // One bad entry refuses the whole list, even after a good one. Numbers are judged by value:
    // 3.0 counts as the integer 3, but 3.5 and the string "3" do not. Null is fine for an optional
    // path and refused for a title. Two cases put the bad byte after 37 plain letters, so looking
    // only at the start of a string would miss it.
    const std::vector<Case> cases {
        { "a well-formed entry", history, "[" + entry + "}]", true },
        { "an empty file list", history, "[]", true },
        { "white space and unescaped slashes", history,
            " [\n  {\"id\": \"" + id + "\", \"url\": \"https://a.example/\",\n \"title\": \"A\", \"date\": \"2026-01-02T03:04:05Z\"}\n]\n", true },
        { "unknown keys of every kind", history, "[" + entry + ",\"visits\":3,\"meta\":{\"a\":[1,{\"b\":null}],\"c\":\"\\u00e9\"},\"pinned\":true}]", true },
        { "an entry without title", history, "[" + entry + "}," + "{\"id\":\"" + id + "\",\"url\":\"https:\\/\\/b.example\\/\",\"date\":\"2026-01-02T03:04:05Z\"}]", false },
        { "a null title", history, "[{\"id\":\"" + id + "\",\"url\":\"https:\\/\\/a.example\\/\",\"title\":null,\"date\":\"2026-01-02T03:04:05Z\"}]", false },
        { "a title of the wrong type", history, "[{\"id\":\"" + id + "\",\"url\":\"https:\\/\\/a.example\\/\",\"title\":4,\"date\":\"2026-01-02T03:04:05Z\"}]", false },
        { "a date with fractional seconds", history, "[{\"id\":\"" + id + "\",\"url\":\"https:\\/\\/a.example\\/\",\"title\":\"A\",\"date\":\"2026-01-02T03:04:05.250Z\"}]", false },
        { "a date past the years the program can hold", history, "[{\"id\":\"" + id + "\",\"url\":\"https:\\/\\/a.example\\/x?y=1\",\"title\":\"A\",\"date\":\"4052-01-02T03:04:05Z\"}]", false },
        { "a date with an offset", history, "[{\"id\":\"" + id + "\",\"url\":\"https:\\/\\/a.example\\/\",\"title\":\"A\",\"date\":\"2026-01-02T04:04:05+01:00\"}]", false },
        { "a URL that is not a URL", history, "[{\"id\":\"" + id + "\",\"url\":\"pas une adresse\",\"title\":\"A\",\"date\":\"2026-01-02T03:04:05Z\"}]", false },
        { "a UUID that is not a UUID", history, "[{\"id\":\"6f1c2a3b\",\"url\":\"https:\\/\\/a.example\\/\",\"title\":\"A\",\"date\":\"2026-01-02T03:04:05Z\"}]", false },
        { "an object where the list belongs", history, entry + "}", false },
        { "text that is not JSON", history, "[" + entry + "}", false },
        { "a trailing comma", history, "[" + entry + "},]", false },
        { "text after the value", history, "[" + entry + "}] x", false },
        { "a raw control character in a string", history, "[" + entry + ",\"x\":\"a\tb\"}]", false },
        { "a control character deep in a long string", history, "[" + entry + ",\"x\":\"" + std::string(37, 'a') + "\x1f\"}]", false },
        { "a stray continuation byte deep in a long string", history, "[" + entry + ",\"x\":\"" + std::string(37, 'a') + "\x80\"}]", false },
        { "a number with a leading zero", history, "[" + entry + ",\"x\":012}]", false },
        { "invalid UTF-8", history, "[" + entry + ",\"x\":\"\xC3\x28\"}]", false },
        { "an unpaired surrogate escape", history, "[" + entry + ",\"x\":\"\\ud83d\"}]", false },
        { "a logbook entry without url", logbook, "[{\"id\":\"" + id + "\",\"title\":\"T\",\"closedAt\":\"2026-01-02T03:04:05Z\",\"children\":[]}]", true },
        { "a logbook entry without children", logbook, "[{\"id\":\"" + id + "\",\"title\":\"T\",\"closedAt\":\"2026-01-02T03:04:05Z\"}]", false },
        { "a damaged sub-tab", logbook, "[{\"id\":\"" + id + "\",\"title\":\"T\",\"closedAt\":\"2026-01-02T03:04:05Z\",\"children\":[{\"id\":\"" + id + "\",\"title\":\"U\",\"children\":[]}]}]", false },
        { "a download in a known state", downloads, "[" + download + "\"state\":\"done\",\"bytes\":3}]", true },
        { "a download in an unknown state", downloads, "[" + download + "\"state\":\"paused\",\"bytes\":3}]", false },
        { "a byte count written as 3.0", downloads, "[" + download + "\"state\":\"done\",\"bytes\":3.0}]", true },
        { "a byte count with a fraction", downloads, "[" + download + "\"state\":\"done\",\"bytes\":3.5}]", false },
        { "a byte count in a string", downloads, "[" + download + "\"state\":\"done\",\"bytes\":\"3\"}]", false },
        { "a boost with an integral zoom", boosts, "{\"a.example\":{\"dark\":true,\"readable\":false,\"calm\":false,\"zoom\":2,\"css\":\"\"}}", true },
        { "a boost that is not an object", boosts, "{\"a.example\":true}", false },
        { "a boost switch that is not a bool", boosts, "{\"a.example\":{\"dark\":1,\"readable\":false,\"calm\":false,\"zoom\":1,\"css\":\"\"}}", false },
        { "a channel whose optional paths are null", channels, "[" + channel + ",\"enabled\":true,\"logoPath\":null}]", true },
        { "a channel without its switch", channels, "[" + channel + "}]", false },
        { "counters without sites", stats, "{\"trackers\":1,\"cookies\":2,\"ads\":3,\"pages\":4,\"since\":\"2026-01-02T03:04:05Z\"}", false },
        { "a site count in a string", stats, "{\"trackers\":1,\"cookies\":2,\"ads\":3,\"pages\":4,\"since\":\"2026-01-02T03:04:05Z\",\"topSites\":{\"a\":\"1\"}}", false },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(testCase.decode(testCase.text), testCase.accepted) << testCase.name << ": " << testCase.text;
}

// Values the decoders step over (unknown keys) are held to the same grammar
// as those they read, and so is everything around the records.
TEST(Records, skippedValuesAndTheTextAroundThemAreStrictJSON)
{
    const std::string id = fixtureID;
    // A complete, valid entry up to its brace. In cases built on it, the refusal can therefore
    // only come from what is added after it or around it.
    const std::string entry = "{\"id\":\"" + id + "\",\"url\":\"https:\\/\\/a.example\\/\",\"title\":\"A\",\"date\":\"2026-01-02T03:04:05Z\"";
    auto history = [](std::string_view text) { return decodeHistory(text).has_value(); };
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    // A skipped number is checked for its grammar and not its size: 1e400 passes although no
    // double can hold it, while 01 and "1." fail. A leading byte order mark is allowed, and so is
    // white space between values, but a text of white space alone is refused because a list must
    // be there.
    const std::vector<Case> cases {
        { "a byte order mark", "\xEF\xBB\xBF[" + entry + "}]", true },
        { "an unknown key holding every kind of value", "[" + entry + ",\"x\":[1,-0.5e-3,true,false,null,\"\\u00e9\\/\",{\"a\":{}},[]]}]", true },
        { "an unknown number past a double's range", "[" + entry + ",\"x\":1e400}]", true },
        { "an empty text", "", false },
        { "only white space", " \n", false },
        { "a bare value", "3", false },
        { "a second value after the list", "[" + entry + "}] []", false },
        { "a closing bracket too many", "[" + entry + "}]]", false },
        { "a list never closed", "[" + entry + "}", false },
        { "a trailing comma in a skipped list", "[" + entry + ",\"x\":[1,]}]", false },
        { "a trailing comma in a skipped object", "[" + entry + ",\"x\":{\"a\":1,}}]", false },
        { "a mismatched bracket in a skipped value", "[" + entry + ",\"x\":[1,2}}]", false },
        { "a skipped key without a value", "[" + entry + ",\"x\":{\"a\"}}]", false },
        { "a misspelt literal in a skipped value", "[" + entry + ",\"x\":[tru]}]", false },
        { "a misspelt literal as a skipped value", "[" + entry + ",\"x\":nul}]", false },
        { "a number with a leading zero in a skipped list", "[" + entry + ",\"x\":[01]}]", false },
        { "a number without digits after its point", "[" + entry + ",\"x\":1.}]", false },
        { "an unknown escape in a skipped string", "[" + entry + ",\"x\":[\"\\x\"]}]", false },
        { "a lone low surrogate in a skipped string", "[" + entry + ",\"x\":\"\\udc00\"}]", false },
        { "a trailing comma after the last key", "[" + entry + ",}]", false },
        { "two keys without a comma", "[" + entry + " \"x\":1}]", false },
        { "a key that is not a string", "[{1:2}]", false },
        { "an unknown escape in a title", "[{\"id\":\"" + id + "\",\"url\":\"https:\\/\\/a.example\\/\",\"title\":\"\\q\",\"date\":\"2026-01-02T03:04:05Z\"}]", false },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(history(testCase.text), testCase.accepted) << testCase.name << ": " << testCase.text;
}

TEST(Records, otherSpellingsOfTheSameTextReadAlike)
{
    // Lower-case UUID, unescaped slashes, \u escapes (one a surrogate pair)
    // and keys in another order.
    auto decoded = decodeHistory("[{\"date\":\"2026-01-02T03:04:05Z\",\"title\":\"caf\\u00e9 \\ud83c\\udf89\","
                                 "\"url\":\"https://a.example/x\",\"id\":\"" + std::string(fixtureID) + "\",\"extra\":[[]]}]");

    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (std::vector<HistoryEntry> { { uuid(fixtureIDText), url("https://a.example/x"), "café 🎉", at(fixtureSeconds) } }));
}

TEST(Records, aLogbookEntryWithoutUrlHasNoAddress)
{
    // The parent writes the address as null and the child leaves the key out; both spellings must
    // read as no address.
    auto decoded = decodeLogbook("[{\"id\":\"" + std::string(fixtureID) + "\",\"title\":\"T\",\"url\":null,"
                                 "\"closedAt\":\"2026-01-02T03:04:05Z\",\"children\":[{\"id\":\"" + fixtureID + "\",\"title\":\"U\","
                                 "\"closedAt\":\"2026-01-02T03:04:05Z\",\"children\":[]}]}]");

    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->at(0).url);
    // The size is asserted first because the next line indexes the list.
    ASSERT_EQ(decoded->at(0).children.size(), 1u);
    EXPECT_FALSE(decoded->at(0).children[0].url);
}

TEST(Records, anActiveDownloadComesBackFailed)
{
    // Stored in mid-transfer, with half of it done.
    std::vector<DownloadItem> downloads { { uuid(fixtureID), "a.zip", "/tmp/a.zip", "a.example", at(fixtureSeconds),
        DownloadItem::State::Active, 1024, 0.5, "" } };

    auto decoded = decodeDownloads(*encodeJSON(downloads));

    ASSERT_TRUE(decoded);
    // After loading, no item may claim to be running, so the state changes, while the progress
    // reached is kept as it was.
    EXPECT_EQ(decoded->at(0).state, DownloadItem::State::Failed);
    EXPECT_EQ(decoded->at(0).progress, 0.5);
}

TEST(Records, aDownloadIsWrittenWithItsEightKeysOnly)
{
    // The address and the private flag live in memory for the run.
    DownloadItem item { uuid(fixtureID), "b.iso", "/tmp/b.iso", "b.example", at(fixtureSeconds), DownloadItem::State::Done, 3, 1.0,
        "https://b.example/b.iso?jeton=secret", true };

    // The address, with the token in its query, and the private flag are both set on the item, so
    // leaving them out is a decision of the encoder and not a lack of values.
    auto text = encodeJSON(std::vector<DownloadItem> { item });

    ASSERT_TRUE(text);
    // Comparing the complete text is what rules out a ninth key. A progress of 1.0 is written as
    // 1.
    EXPECT_EQ(*text, "[{\"id\":\"" + std::string(fixtureIDText) + "\",\"name\":\"b.iso\",\"path\":\"\\/tmp\\/b.iso\",\"source\":\"b.example\","
                     "\"date\":\"2026-01-02T03:04:05Z\",\"state\":\"done\",\"bytes\":3,\"progress\":1}]");
}

TEST(Records, aDownloadOfAnEarlierVersionWithItsAddressAndPrivateFlagStillLoads)
{
    // Ends in a comma, so the two downloads built from it differ only in the keys appended: the
    // first gets an address, the second an address and the private flag.
    std::string record = "{\"id\":\"" + std::string(fixtureID) + "\",\"name\":\"a\",\"path\":\"\\/a\",\"source\":\"a.example\","
                         "\"date\":\"2026-01-02T03:04:05Z\",\"state\":\"done\",\"bytes\":3,\"progress\":1,";

    auto decoded = decodeDownloads("[" + record + "\"url\":\"https:\\/\\/a.example\\/a\"}," + record + "\"url\":\"http:\\/\\/p.example\\/p\",\"private\":true}]");

    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 2u);
    // These two keys are read although they are no longer written. An absent flag means not
    // private.
    EXPECT_EQ(decoded->at(0).url, "https://a.example/a");
    EXPECT_FALSE(decoded->at(0).isPrivate);
    // Marked, so that the store leaves it out.
    EXPECT_TRUE(decoded->at(1).isPrivate);
}

TEST(Records, hostileNestingFailsOrIsSkippedWithoutExhaustingTheStack)
{
    // The value to skip is 200,000 lists inside one another, valid JSON throughout. Skipping it
    // with one function call per bracket would need as many stack frames.
    std::string deepUnknownKey = "[{\"id\":\"" + std::string(fixtureID) + "\",\"url\":\"https:\\/\\/a.example\\/\",\"title\":\"A\","
        "\"date\":\"2026-01-02T03:04:05Z\",\"x\":" + std::string(200000, '[') + std::string(200000, ']') + "}]";
    std::string deepLogbook;
    for (int i = 0; i < 100000; ++i)
        deepLogbook += "{\"id\":\"" + std::string(fixtureID) + "\",\"title\":\"T\",\"closedAt\":\"2026-01-02T03:04:05Z\",\"children\":[";
    for (int i = 0; i < 100000; ++i)
        deepLogbook += "]}";
    // Every entry opened above is closed again, so this text is well-formed too; it is refused for
    // its 100,000 levels of sub-tabs and not for a syntax error.
    deepLogbook = "[" + deepLogbook + "]";

    // The deep value passes where it is only stepped over and fails where each level would have to
    // become a record.
    EXPECT_TRUE(decodeHistory(deepUnknownKey));
    EXPECT_FALSE(decodeLogbook(deepLogbook));
}

// Far above real use, texts are cut (names, titles, notes) or refuse their
// record (addresses, paths, hosts, ids, selectors); the other records load,
// and the decode says it cut something so the loader keeps the file aside.
TEST(Records, textsPastTheirLimitsAreCutOrRefuseTheirRecord)
{
    Date date = at(fixtureSeconds);
    // "é" is two bytes: a cut must not split it.
    auto longText = [](size_t limit) {
        // Adds two bytes at a time until the limit is passed: a limit of 10 gives 12 bytes, a
        // limit of 11 gives 12 as well. With an odd limit the cut would fall inside a character.
        std::string text;
        while (text.size() <= limit)
            text += "é";
        return text;
    };
    // The prefix comes on top of a full limit's worth of letters, so the address is 18 bytes too
    // long. The path and the host below pass their limits in the same way.
    std::string longAddress = "https://a.example/" + std::string(StoredLimits::address, 'a');
    std::string longPath = "/home/moi/" + std::string(StoredLimits::path, 'p');
    std::string longHost = std::string(StoredLimits::host, 'h') + ".example";
    // A UTF-8 character takes at most 4 bytes, so cutting between characters gives up at most 3.
    // For a limit of 10 the accepted sizes are 7 to 10; anything shorter means too much was lost,
    // and invalid UTF-8 means a character was split.
    auto isCut = [](const std::string& text, size_t limit) {
        return text.size() <= limit && text.size() > limit - 4 && g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
    };

    // `cuts` is the number of losses the decode must report: one for each text shortened and one
    // for each record or map entry refused.
    struct Case {
        const char* name;
        std::function<testing::AssertionResult()> decode;
        size_t cuts;
    };
    const std::vector<Case> cases {
        { "a title at its limit stays whole", [&] {
             // Exactly at the limit is still allowed, so nothing is shortened and nothing is
             // counted.
             std::string title(StoredLimits::title, 't');
             auto decoded = decodeHistory(*encodeJSON(std::vector<HistoryEntry> { { Uuid::random(), url("https://a.example/"), title, date } }));
             return testing::AssertionResult(decoded && decoded->at(0).title == title);
         },
            0 },
        { "a history title is cut", [&] {
             auto decoded = decodeHistory(*encodeJSON(std::vector<HistoryEntry> { { Uuid::random(), url("https://a.example/"), longText(StoredLimits::title), date } }));
             return testing::AssertionResult(decoded && isCut(decoded->at(0).title, StoredLimits::title));
         },
            1 },
        { "a history entry with an endless address goes alone", [&] {
             // The bad entry stands between two good ones. Finding "C" at index 1 shows that
             // decoding went on after the refusal.
             auto decoded = decodeHistory(*encodeJSON(std::vector<HistoryEntry> { { Uuid::random(), url("https://a.example/"), "A", date },
                 { Uuid::random(), url(longAddress), "B", date }, { Uuid::random(), url("https://c.example/"), "C", date } }));
             return testing::AssertionResult(decoded && decoded->size() == 2 && decoded->at(1).title == "C");
         },
            1 },
        { "a closed sub-tab with an endless address goes, its parent stays", [&] {
             // The refusal stops at the level where it occurs: the child is dropped and the parent
             // loads with an empty list.
             LogbookEntry child { Uuid::random(), "Enfant", url(longAddress), date, {} };
             auto decoded = decodeLogbook(*encodeJSON(std::vector<LogbookEntry> { { Uuid::random(), "Parent", std::nullopt, date, { child } } }));
             return testing::AssertionResult(decoded && decoded->size() == 1 && decoded->at(0).children.empty());
         },
            1 },
        { "a bookmark folder is cut", [&] {
             auto decoded = decodeBookmarks(*encodeJSON(std::vector<Bookmark> { { Uuid::random(), "B", url("https://a.example/"), longText(StoredLimits::name), "Vantrel" } }));
             return testing::AssertionResult(decoded && isCut(decoded->at(0).folder, StoredLimits::name));
         },
            1 },
        { "a boost of an endless host goes, its style text is cut", [&] {
             // Two losses are expected here: the entry whose host is too long goes, and the style
             // text of the other one is shortened.
             auto decoded = decodeBoosts(*encodeJSON(std::map<std::string, Boost> { { longHost, { true, false, false, 1, "" } },
                 { "a.example", { false, false, false, 1, longText(StoredLimits::text) } } }));
             return testing::AssertionResult(decoded && decoded->size() == 1 && isCut(decoded->at("a.example").css, StoredLimits::text));
         },
            2 },
        { "a download with an endless path goes alone", [&] {
             // The path refuses the first download, while the long name of the second is only cut,
             // which makes two.
             auto decoded = decodeDownloads(*encodeJSON(std::vector<DownloadItem> {
                 { Uuid::random(), "a.zip", longPath, "a.example", date, DownloadItem::State::Done, 1, 1, "" },
                 { Uuid::random(), longText(StoredLimits::name), "/tmp/b.zip", "b.example", date, DownloadItem::State::Done, 1, 1, "" } }));
             return testing::AssertionResult(decoded && decoded->size() == 1 && isCut(decoded->at(0).name, StoredLimits::name));
         },
            2 },
        { "an extension in an endless folder goes alone", [&] {
             auto decoded = decodeExtensions(*encodeJSON(std::vector<InstalledExtension> { { "abc", "A", true, longPath }, { "def", "D", true, "/x" } }));
             return testing::AssertionResult(decoded && decoded->size() == 1 && decoded->at(0).id == "def");
         },
            1 },
        { "a channel's name is cut, one with an endless logo path goes", [&] {
             // Again one of each: a name that is cut and a logo path that refuses its channel.
             // Cutting a path would point to another file.
             auto decoded = decodeTVChannels(*encodeJSON(std::vector<TVChannel> {
                 { "a", longText(StoredLimits::name), url("https://tv.example/"), "#000000", "#FFFFFF", true, std::nullopt, std::nullopt },
                 { "b", "B", url("https://tv.example/"), "#000000", "#FFFFFF", true, longPath, std::nullopt } }));
             return testing::AssertionResult(decoded && decoded->size() == 1 && isCut(decoded->at(0).name, StoredLimits::name));
         },
            2 },
        { "a recent with an endless thumbnail name goes", [&] {
             // The only record is refused, yet the decode succeeds with an empty list. Returning
             // nothing would mean the file itself was malformed.
             auto decoded = decodeTVRecents(*encodeJSON(std::vector<TVRecent> { { "A", url("https://tv.example/"), std::nullopt, date, longPath } }));
             return testing::AssertionResult(decoded && decoded->empty());
         },
            1 },
        { "a kept passage is cut, one from an endless address goes", [&] {
             auto decoded = decodeKeeps(*encodeJSON(std::vector<KeepItem> { { Uuid::random(), longText(StoredLimits::text), std::nullopt, "P", date, "", "ice" },
                 { Uuid::random(), "T", url(longAddress), "P", date, "", "ice" } }));
             return testing::AssertionResult(decoded && decoded->size() == 1 && isCut(decoded->at(0).text, StoredLimits::text));
         },
            2 },
        { "a note's title and body are cut", [&] {
             // Both losses fall in the same record, so the count goes by text and not by record.
             auto decoded = decodeNotes(*encodeJSON(std::vector<PersonalNote> { { Uuid::random(), longText(StoredLimits::title), longText(StoredLimits::text), date } }));
             return testing::AssertionResult(decoded && isCut(decoded->at(0).title, StoredLimits::title) && isCut(decoded->at(0).body, StoredLimits::text));
         },
            2 },
        { "zap rules of an endless host or selector go", [&] {
             // The selector is a single byte over its limit, the smallest excess possible. It
             // refuses its rule, since a shortened selector could match other elements.
             auto decoded = decodeZaps(*encodeJSON(std::vector<ZapRule> { { Uuid::random(), longHost, "div", date },
                 { Uuid::random(), "a.example", std::string(StoredLimits::identifier + 1, 'd'), date }, { Uuid::random(), "a.example", "p", date } }));
             return testing::AssertionResult(decoded && decoded->size() == 1 && decoded->at(0).selector == "p");
         },
            2 },
        { "the count of an endless host goes", [&] {
             // Only the site's entry is dropped from the map; the four counters and the date are
             // not tied to it.
             auto decoded = decodePrivacyStats(*encodeJSON(PrivacyStatsData { 1, 2, 3, 4, date, { { longHost, 5 }, { "a.example", 6 } } }));
             return testing::AssertionResult(decoded && decoded->topSites == std::map<std::string, int64_t> { { "a.example", 6 } });
         },
            1 },
    };
    for (const auto& testCase : cases) {
        // Made anew for each case and before the decode, so the count covers that case alone. It
        // has to be read after the decode has run, in this order.
        DecodeCutWatch watch;
        EXPECT_TRUE(testCase.decode()) << testCase.name;
        EXPECT_EQ(watch.cuts(), testCase.cuts) << testCase.name;
    }
}

TEST(Records, aBoostIsNeutralOnlyWithEverythingOffAndBlankStyle)
{
    struct Case {
        Boost boost;
        bool neutral;
    };
    // Each row after the first two changes one field, so every field is shown to matter by itself.
    // The no-break space and the line separator count as blank, as ordinary spaces do, but a
    // single letter between spaces does not. The default value is neutral.
    const Case cases[] {
        { {}, true },
        { { false, false, false, 1.0, " \n\t\r\u00a0\u2028 " }, true },
        { { true, false, false, 1.0, "" }, false },
        { { false, true, false, 1.0, "" }, false },
        { { false, false, true, 1.0, "" }, false },
        { { false, false, false, 1.1, "" }, false },
        { { false, false, false, 1.0, " a " }, false },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(testCase.boost.isNeutral(), testCase.neutral) << testCase.boost.css << " zoom " << testCase.boost.zoom;
}
