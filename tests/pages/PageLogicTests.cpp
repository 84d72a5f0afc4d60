/*
 * Tests the pages' logic without opening a window: greetings, grouping and searching of history,
 * bookmark filters, French dates and numbers, and the wrapping of notes. Each test hands plain
 * values to a function and compares what comes back, so no state is shared between them. Time
 * zones are passed by name and instants are written in UTC, which keeps the results independent of
 * the machine's own zone.
 */
#include "pages/BookmarkMatching.h"
#include "pages/HistoryDay.h"
#include "platform/LocaleText.h"
#include "pages/LogbookPolicyOptions.h"
#include "pages/NewTabGreeting.h"
#include "pages/NoteRows.h"

#include <gtest/gtest.h>

namespace vantrel {

namespace {

// Builds a visit from text. The address and the time are dereferenced unchecked, so callers must
// pass strings that parse.
HistoryEntry entryAt(const std::string& iso, const std::string& title = "Page", const std::string& url = "https://a.test/")
{
    return HistoryEntry { Uuid::random(), *Url::parse(url), title, *parseIso8601(iso) };
}

}

TEST(NewTabGreeting, greetingAndLineFollowTheHourAndWeekday)
{
    // Weekdays count from Sunday as 1, the same numbering that weekdayOf returns further down.
    constexpr int sunday = 1, monday = 2, wednesday = 4, friday = 6;
    struct Case {
        int hour;
        int weekday;
        const char* word;
        const char* line;
    };
    // The hours sit on both sides of the limits: 17 and 18 for the evening word, 4 and 5 for the
    // end of the night, 8 and 9 for Monday's line, 13 and 14 for Friday's, 21 and 22 for the late
    // line. Hour 0 shows that the night runs across midnight.
    const Case cases[] = {
        { 17, wednesday, "Bonjour", "L'après-midi est à vous." },
        { 18, wednesday, "Bonsoir", "Bonne soirée." },
        { 4, wednesday, "Bonsoir", "Il se fait tard. Le web sera encore là demain." },
        { 5, wednesday, "Bonjour", "Le café d'abord, les onglets ensuite." },
        { 8, monday, "Bonjour", "Nouvelle semaine. On commence doucement." },
        { 9, monday, "Bonjour", "Belle matinée pour avancer." },
        { 13, friday, "Bonjour", "C'est presque l'heure de manger." },
        { 14, friday, "Bonjour", "Vendredi après-midi. Le week-end approche." },
        { 21, sunday, "Bonsoir", "Dimanche soir. Rien d'urgent." },
        { 22, sunday, "Bonsoir", "Il se fait tard. Le web sera encore là demain." },
        { 0, monday, "Bonsoir", "Il se fait tard. Le web sera encore là demain." },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NewTabGreeting::word(c.hour), c.word) << c.hour;
        EXPECT_EQ(NewTabGreeting::subtitle(c.hour, c.weekday, false), c.line) << c.hour << " " << c.weekday;
        // With the private flag set, the line is the same for every hour and weekday in the table.
        EXPECT_EQ(NewTabGreeting::subtitle(c.hour, c.weekday, true), "Rien de ce que vous faites ici ne sera gardé.");
    }
}

TEST(NewTabGreeting, theNameComesFromTheProfileInUse)
{
    // The first argument chooses the source: true takes the user's name, false the profile's. An
    // empty name leaves out the comma as well, and a missing one is not replaced from the other
    // source.
    EXPECT_EQ(NewTabGreeting::text(9, NewTabGreeting::name(true, "", "Travail")), "Bonjour");
    EXPECT_EQ(NewTabGreeting::text(20, NewTabGreeting::name(true, "Léa", "Travail")), "Bonsoir, Léa");
    EXPECT_EQ(NewTabGreeting::text(9, NewTabGreeting::name(false, "Léa", "Travail")), "Bonjour, Travail");
    EXPECT_EQ(NewTabGreeting::text(9, NewTabGreeting::name(false, "Léa", "")), "Bonjour");
}

TEST(LocaleText, hoursAndWeekdaysAreReadInTheGivenZone)
{
    Date date = *parseIso8601("2026-03-02T07:59:00Z"); // A Monday.
    // Paris is one hour ahead of UTC and New York five behind, so 07:59 reads as 08:59 and 02:59.
    // The minutes are dropped and the hour is not rounded up.
    EXPECT_EQ(hourOfDay(date, "Europe/Paris"), 8);
    EXPECT_EQ(hourOfDay(date, "America/New_York"), 2);
    EXPECT_EQ(weekdayOf(date, "Europe/Paris"), 2);
    // 03:00 UTC on Monday is still 19:00 on Sunday in Los Angeles, hence 1.
    EXPECT_EQ(weekdayOf(*parseIso8601("2026-03-02T03:00:00Z"), "America/Los_Angeles"), 1);
}

TEST(GroupHistoryByDay, entriesEitherSideOfLocalMidnightFallOnTwoDays)
{
    std::vector<HistoryEntry> entries {
        entryAt("2026-03-02T23:30:00Z", "after"), // 00:30 on the 3rd in Paris.
        entryAt("2026-03-02T22:59:00Z", "before"), // 23:59 on the 2nd in Paris.
        entryAt("2026-03-02T08:00:00Z", "morning"),
    };
    // A day's key is the instant it begins in the zone: 2 March starts in Paris at 23:00 UTC on
    // the 1st. The result runs from the oldest day on, although the entries come in newest first.
    auto paris = groupHistoryByDay(entries, "Europe/Paris");
    ASSERT_EQ(paris.size(), 2u);
    EXPECT_EQ(paris.begin()->first, *parseIso8601("2026-03-01T23:00:00Z"));
    ASSERT_EQ(paris.begin()->second.size(), 2u);
    EXPECT_EQ(paris.begin()->second[0].title, "before") << "input order within a day";
    EXPECT_EQ(paris.begin()->second[1].title, "morning");

    auto utc = groupHistoryByDay(entries, "UTC");
    ASSERT_EQ(utc.size(), 1u) << "all three are on the 2nd in UTC";
    EXPECT_EQ(utc.begin()->first, *parseIso8601("2026-03-02T00:00:00Z"));
}

TEST(GroupHistoryByDay, aDayWithoutMidnightStartsAtItsFirstMoment)
{
    // Santiago skipped from 00:00 to 01:00 on 2024-09-08.
    auto days = groupHistoryByDay({ entryAt("2024-09-08T15:00:00Z") }, "America/Santiago");
    ASSERT_EQ(days.size(), 1u);
    // Midnight would have come at 04:00 UTC, the moment the clocks moved on to 01:00, so the day
    // starts at that instant.
    EXPECT_EQ(days.begin()->first, *parseIso8601("2024-09-08T04:00:00Z"));
}

TEST(HistoryDays, withoutQueryOnlyTheNewest400AreShownLatestDayFirst)
{
    // The visits are ten minutes apart, from p0, the newest, back to p400. They spread over
    // several days, so the limit of 400 has to count across days and not within one.
    std::vector<HistoryEntry> entries;
    for (int index = 0; index < 401; ++index)
        entries.push_back(entryAt(iso8601(*parseIso8601("2026-03-02T12:00:00Z") - std::chrono::minutes(index * 10)), std::string("p").append(std::to_string(index))));
    auto days = historyDays(entries, "", "UTC");
    size_t rows = 0;
    for (const auto& day : days)
        rows += day.entries.size();
    EXPECT_EQ(rows, 400u);
    ASSERT_GE(days.size(), 2u);
    // Ids are comparable and grow with the date, so the first day shown has the greater one.
    EXPECT_GT(days[0].id, days[1].id);
    EXPECT_EQ(days.back().entries.back().title, "p399") << "the oldest is left out";
}

TEST(HistoryDays, searchIsCaseInsensitiveKeepsAccentsAndIsNotTrimmed)
{
    std::vector<HistoryEntry> entries {
        entryAt("2026-03-02T10:00:00Z", "Recette du café", "https://cuisine.test/"),
        entryAt("2026-03-02T09:00:00Z", "Cafe racer", "https://moto.test/"),
        entryAt("2026-03-02T08:00:00Z", "Sansespace", "https://example.test/Recherche"),
    };
    // Flattens the days to their titles in display order, so that a query can be checked against
    // one list.
    auto titles = [&](const std::string& query) {
        std::vector<std::string> found;
        for (const auto& day : historyDays(entries, query, "UTC"))
            for (const auto& entry : day.entries)
                found.push_back(entry.title);
        return found;
    };
    EXPECT_EQ(titles("CAFÉ"), std::vector<std::string>({ "Recette du café" }));
    EXPECT_EQ(titles("cafe"), std::vector<std::string>({ "Cafe racer" }));
    // Two titles contain a space and "Sansespace" does not. A trimmed query would be empty and
    // would return all three.
    EXPECT_EQ(titles(" "), std::vector<std::string>({ "Recette du café", "Cafe racer" }));
    EXPECT_EQ(titles("recherche"), std::vector<std::string>({ "Sansespace" })) << "the address is searched too";
}

TEST(LogbookPolicyOptions, threeOptionsInCaseOrder)
{
    auto options = logbookPolicyOptions();
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0], (LogbookPolicyOption { LogbookPolicy::always, "Toujours enregistrer" }));
    EXPECT_EQ(options[1], (LogbookPolicyOption { LogbookPolicy::ask, "Toujours demander" }));
    EXPECT_EQ(options[2], (LogbookPolicyOption { LogbookPolicy::never, "Ne jamais enregistrer" }));
}

TEST(BookmarkMatching, foldersAreExactAndTheEmptyFolderComesFirst)
{
    auto bookmark = [](const std::string& title, const std::string& folder) {
        return Bookmark { Uuid::random(), title, *Url::parse("https://" + title + ".test/"), folder, "Chrome" };
    };
    std::vector<Bookmark> items { bookmark("a", "travail"), bookmark("b", ""), bookmark("c", "Travail"), bookmark("d", "travail") };
    // Upper case sorts before lower case, so "Travail" comes before "travail", and the folder used
    // twice is listed once.
    EXPECT_EQ(BookmarkMatching::folders(items), std::vector<std::string>({ "", "Travail", "travail" }));
    EXPECT_EQ(BookmarkMatching::chipLabel(""), "Sans dossier");
    auto inFolder = BookmarkMatching::matches(items, std::string("travail"), "");
    ASSERT_EQ(inFolder.size(), 2u);
    EXPECT_EQ(inFolder[0].title, "a");
    // An empty string selects the bookmarks without a folder, whereas nullopt below means no
    // folder filter at all.
    EXPECT_EQ(BookmarkMatching::matches(items, std::string(""), "").size(), 1u);
    // The search ignores case and finds the bookmark titled "c". Each item has "Chrome" as its
    // source, so a search that looked there would return four.
    EXPECT_EQ(BookmarkMatching::matches(items, std::nullopt, "C").size(), 1u);
}

TEST(LocaleText, frenchDatesAndNumbers)
{
    EXPECT_EQ(dayTitle(*parseIso8601("2026-03-02T10:00:00Z"), "Europe/Paris"), "lundi 2 mars");
    // Paris is at UTC+1 on this date, so 13:05 becomes 14:05.
    EXPECT_EQ(timeOfDay(*parseIso8601("2026-03-02T13:05:00Z"), "Europe/Paris"), "14:05");
    // The day where the zone is: late evening in UTC is already the next day.
    EXPECT_EQ(fullDate(*parseIso8601("2026-03-02T23:30:00Z"), "Europe/Paris"), "3 mars 2026");
    Date reference = *parseIso8601("2026-03-02T10:00:00Z");
    EXPECT_EQ(relativeDate(reference - std::chrono::minutes(1), reference), "il y a 1 minute");
    EXPECT_EQ(relativeDate(reference - std::chrono::hours(24), reference), "hier");
    std::string grouped = formattedInteger(12345);
    // The separator depends on the locale data and may be a special space, so the test requires
    // that there is one without naming it.
    EXPECT_NE(grouped, "12345");
    EXPECT_TRUE(grouped.starts_with("12") && grouped.ends_with("345"));
}

// A note's text wraps by words unless it holds a word too long for word
// breaking to lay out in time: a run of more than 1,000 characters
// without a space (counted in characters, not bytes).
TEST(NoteWrap, aWordPastAThousandCharactersWrapsAtAnyCharacter)
{
    auto repeated = [](const std::string& piece, size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    // 900 accented letters take 1,800 bytes and still wrap by words, which a byte count would get
    // wrong. In the "mot" case the text is 12,000 characters long, but each line break ends the
    // run.
    struct Case {
        const char* name;
        std::string text;
        Gtk::WrapMode mode;
    } cases[] {
        { "empty", "", Gtk::WrapMode::WORD_CHAR },
        { "words", repeated("une note écrite mot après mot ", 2000), Gtk::WrapMode::WORD_CHAR },
        { "a word of 1,000", std::string(1000, 'x'), Gtk::WrapMode::WORD_CHAR },
        { "a word of 1,001", std::string(1001, 'x'), Gtk::WrapMode::CHAR },
        { "900 accented letters", repeated("é", 900), Gtk::WrapMode::WORD_CHAR },
        { "1,001 accented letters", repeated("é", 1001), Gtk::WrapMode::CHAR },
        { "long lines of short words", repeated("mot\n", 3000), Gtk::WrapMode::WORD_CHAR },
        { "a long word after words", "des mots " + std::string(20000, 'w'), Gtk::WrapMode::CHAR },
    };
    for (const auto& c : cases)
        EXPECT_EQ(noteWrapMode(c.text), c.mode) << c.name;
}

}
