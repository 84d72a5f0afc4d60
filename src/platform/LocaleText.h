// French dates, times and numbers through ICU, and the text containment the
// library pages search with; shared by the library pages and the TV mode.
// The program speaks French whatever the process locale is; the time zone is
// the system's unless a caller names one (tests).
#pragma once

#include "platform/Date.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

// The language of every formatted date and number.
inline constexpr const char* pageLocale = "fr_FR";

// The first moment of the day holding `date` in `timeZone` (an Olson id;
// empty means the system's zone): local midnight, or the first moment after
// it where midnight does not exist.
Date startOfDay(Date date, const std::string& timeZone = {});

// The hour (0 to 23) and weekday (1 = Sunday … 7 = Saturday) of `date`.
int hourOfDay(Date date, const std::string& timeZone = {});
int weekdayOf(Date date, const std::string& timeZone = {});

// "lundi 2 mars": weekday, day number and month in full, no year.
std::string dayTitle(Date date, const std::string& timeZone = {});
// "2 mars 2026": day number, month in full and year.
std::string fullDate(Date date, const std::string& timeZone = {});
// "14:05".
std::string timeOfDay(Date date, const std::string& timeZone = {});
// "il y a 2 minutes", "hier": `date` relative to `reference`, named where
// the language has a word, full unit names.
std::string relativeDate(Date date, Date reference);
// "12 345", with the French digit grouping.
std::string formattedInteger(int64_t value);

// Whether `text` contains `query` ignoring letter case (full Unicode case
// folding), accents significant. An empty query is contained in everything.
bool containsIgnoringCase(std::string_view text, std::string_view query);

// At most the first `count` characters of `text`, with "…" when it was
// longer; bytes that are not UTF-8 end it. A one-line label that shows a
// page's title lays out, measures and reads out only that much: its widest
// show holds far fewer characters than a title of thousands.
std::string leadingCharacters(const std::string& text, size_t count);

}
