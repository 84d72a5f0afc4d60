/*
 * Turns time points into calendar fields and French text by way of ICU, and searches and shortens
 * UTF-8 text. The day, hour and weekday functions build a fresh calendar through calendarAt, the
 * date and time texts go through formatWithSkeleton, and both helpers take their zone from
 * makeZone. No state is kept between calls. When ICU cannot build what is needed, callers get a
 * plain fallback such as the unchanged date, zero or an empty string.
 */
#include "platform/LocaleText.h"

#include <glib.h>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/numfmt.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace vantrel {

namespace {

// UDate is a double counting milliseconds; the cast cuts any finer fraction toward zero, so a
// round trip through fromUDate may lose it.
UDate toUDate(Date date)
{
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

Date fromUDate(UDate value)
{
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::milliseconds(static_cast<int64_t>(value))));
}

// The caller must take ownership of the zone; both callers hand it to an ICU object that adopts
// it. ICU answers an unknown id with a zone that behaves as GMT, not with null.
icu::TimeZone* makeZone(const std::string& timeZone)
{
    if (timeZone.empty())
        return icu::TimeZone::createDefault();
    return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone));
}

std::unique_ptr<icu::Calendar> calendarAt(Date date, const std::string& timeZone)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(makeZone(timeZone), icu::Locale(pageLocale), status));
    if (U_FAILURE(status))
        return nullptr;
    calendar->setTime(toUDate(date), status);
    return calendar;
}

std::string toUTF8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string formatWithSkeleton(Date date, const char* skeleton, const std::string& timeZone)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(pageLocale);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    // A failed getBestPattern leaves its error in status, which makes this constructor do nothing,
    // so the single check below covers both steps.
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status))
        return {};
    format.adoptTimeZone(makeZone(timeZone));
    icu::UnicodeString out;
    format.format(toUDate(date), out);
    return toUTF8(out);
}

}

Date startOfDay(Date date, const std::string& timeZone)
{
    auto calendar = calendarAt(date, timeZone);
    if (!calendar)
        return date;
    UErrorCode status = U_ZERO_ERROR;
    // A skipped midnight resolves to the first moment after the gap.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    // The instant is worked out only now, from the cleared time fields and the day already held,
    // by the zone's rules: a day of 23 or 25 hours still gets its own midnight.
    UDate start = calendar->getTime(status);
    return U_FAILURE(status) ? date : fromUDate(start);
}

int hourOfDay(Date date, const std::string& timeZone)
{
    auto calendar = calendarAt(date, timeZone);
    UErrorCode status = U_ZERO_ERROR;
    return calendar ? calendar->get(UCAL_HOUR_OF_DAY, status) : 0;
}

int weekdayOf(Date date, const std::string& timeZone)
{
    auto calendar = calendarAt(date, timeZone);
    UErrorCode status = U_ZERO_ERROR;
    return calendar ? calendar->get(UCAL_DAY_OF_WEEK, status) : 1;
}

std::string dayTitle(Date date, const std::string& timeZone)
{
    return formatWithSkeleton(date, "EEEEdMMMM", timeZone);
}

std::string fullDate(Date date, const std::string& timeZone)
{
    return formatWithSkeleton(date, "dMMMMy", timeZone);
}

std::string timeOfDay(Date date, const std::string& timeZone)
{
    // The j asks for the hour in the cycle the locale prefers, 24-hour for French.
    return formatWithSkeleton(date, "jm", timeZone);
}

std::string relativeDate(Date date, Date reference)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale(pageLocale), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return {};
    // Negative means past. Units are spans of elapsed time, not calendar steps, and truncation
    // drops the unfinished one: 90 seconds ago gives -1.5, hence -1 minute, and 47 hours ago gives
    // -1 day.
    double seconds = std::chrono::duration<double>(date - reference).count();
    double magnitude = std::fabs(seconds);
    double offset;
    URelativeDateTimeUnit unit;
    if (magnitude < 60) {
        offset = std::trunc(seconds);
        unit = UDAT_REL_UNIT_SECOND;
    } else if (magnitude < 3600) {
        offset = std::trunc(seconds / 60);
        unit = UDAT_REL_UNIT_MINUTE;
    } else if (magnitude < 86400) {
        offset = std::trunc(seconds / 3600);
        unit = UDAT_REL_UNIT_HOUR;
    } else if (magnitude < 7 * 86400) {
        offset = std::trunc(seconds / 86400);
        unit = UDAT_REL_UNIT_DAY;
    } else if (magnitude < 30 * 86400) {
        offset = std::trunc(seconds / (7 * 86400));
        unit = UDAT_REL_UNIT_WEEK;
    } else if (magnitude < 365 * 86400) {
        // A month counts as 30 days and a year as 365, so 364 days ago still reads as 12 months.
        offset = std::trunc(seconds / (30 * 86400));
        unit = UDAT_REL_UNIT_MONTH;
    } else {
        offset = std::trunc(seconds / (365 * 86400));
        unit = UDAT_REL_UNIT_YEAR;
    }
    icu::UnicodeString out;
    // Half a second ago truncates to -0.0, which equals zero; swapping in 0.0 keeps the minus sign
    // from the formatter.
    formatter.format(offset == 0 ? 0.0 : offset, unit, out, status);
    return U_FAILURE(status) ? std::string() : toUTF8(out);
}

std::string formattedInteger(int64_t value)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale(pageLocale), status));
    if (U_FAILURE(status))
        return std::to_string(value);
    icu::UnicodeString out;
    format->format(static_cast<int64_t>(value), out);
    return toUTF8(out);
}

bool containsIgnoringCase(std::string_view text, std::string_view query)
{
    if (query.empty())
        return true;
    icu::UnicodeString haystack = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString needle = icu::UnicodeString::fromUTF8(icu::StringPiece(query.data(), static_cast<int32_t>(query.size())));
    // Folding can change the length, so both sides are folded before the search: "Straße" becomes
    // "strasse" and is found by "STRASSE". Nothing is normalised, so a precomposed é does not
    // match e plus a combining accent.
    haystack.foldCase();
    needle.foldCase();
    return haystack.indexOf(needle) >= 0;
}

std::string leadingCharacters(const std::string& text, size_t count)
{
    const char* validEnd = nullptr;
    g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), &validEnd);
    glong length = g_utf8_strlen(text.c_str(), validEnd - text.c_str());
    // The count is in code points and the ellipsis comes on top of it: with 3, "abc" stays whole
    // and "abcd" becomes "abc…".
    if (static_cast<size_t>(length) <= count)
        return std::string(text.c_str(), validEnd);
    const char* cut = g_utf8_offset_to_pointer(text.c_str(), static_cast<glong>(count));
    return std::string(text.c_str(), cut) + "…";
}

}
