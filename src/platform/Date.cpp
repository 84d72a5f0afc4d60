/*
 * Converts between clock time and UTC text by integer arithmetic, without the system's time zone
 * or locale. Writing floors a Date to seconds, splits it into days and second of day, and turns
 * the days into a calendar date. Parsing checks the shape, digits and ranges, then runs the
 * inverse day count. The conversions to and from double keep fractions and bypass the text.
 */
#include "platform/Date.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// Days since 1970-01-01 to a civil date, and back (Howard Hinnant's algorithms).
void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day)
{
    // Moves the origin to 0000-03-01: with years starting in March, the leap day comes last. Day 0
    // becomes 719468, which is era 4, year 369 of the era and day 306 of that year: 1 January
    // 1970.
    days += 719468;
    // Division truncates toward zero, so negative days are shifted first: -1 belongs to era -1,
    // not 0.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yearOfEra) + era * 400;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = y + (month <= 2);
}

int64_t daysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // January and February count as the end of the previous year, matching civilFromDays.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

void appendDigits(std::string& out, int64_t value, int width)
{
    // Holds widths up to 8; the value must not be negative, and digits beyond the width are
    // dropped.
    char buffer[8];
    for (int i = width - 1; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buffer, width);
}

// Does not check bounds: parseIso8601 tests for a length of 20 first.
bool readDigits(std::string_view text, size_t at, int width, int& value)
{
    value = 0;
    for (int i = 0; i < width; ++i) {
        char c = text[at + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

}

Date now()
{
    return std::chrono::system_clock::now();
}

Date wholeSeconds(Date date)
{
    // Floors rather than truncates, so half a second before 1970 becomes -1, as appendIso8601
    // writes it.
    return std::chrono::floor<std::chrono::seconds>(date);
}

void appendIso8601(std::string& out, Date date)
{
    int64_t seconds = std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count();
    // Rounds down before 1970: -1 gives day -1 and second 86399, so 1969-12-31T23:59:59Z.
    int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    int64_t secondOfDay = seconds - days * 86400;
    int64_t year;
    unsigned month, day;
    civilFromDays(days, year, month, day);
    if (year < 0 || year > 9999)
        year = std::clamp<int64_t>(year, 0, 9999);
    appendDigits(out, year, 4);
    out.push_back('-');
    appendDigits(out, month, 2);
    out.push_back('-');
    appendDigits(out, day, 2);
    out.push_back('T');
    appendDigits(out, secondOfDay / 3600, 2);
    out.push_back(':');
    appendDigits(out, secondOfDay / 60 % 60, 2);
    out.push_back(':');
    appendDigits(out, secondOfDay % 60, 2);
    out.push_back('Z');
}

std::string iso8601(Date date)
{
    std::string out;
    out.reserve(20);
    appendIso8601(out, date);
    return out;
}

std::optional<Date> parseIso8601(std::string_view text)
{
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    int year, month, day, hour, minute, second;
    if (!readDigits(text, 0, 4, year) || !readDigits(text, 5, 2, month) || !readDigits(text, 8, 2, day)
        || !readDigits(text, 11, 2, hour) || !readDigits(text, 14, 2, minute) || !readDigits(text, 17, 2, second))
        return std::nullopt;
    static constexpr int monthDays[] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Second 60 is accepted and carries into the next minute; February 29 passes here and is
    // settled by the leap-year test below.
    if (month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap)
        return std::nullopt;
    int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    // A Date counts nanoseconds in 64 bits: years before 1678 or after 2261
    // cannot be held, and such a text is refused like any other bad date.
    constexpr auto earliest = std::chrono::ceil<std::chrono::seconds>(Date::duration::min()).count();
    // Both bounds round inward, so the conversion to nanoseconds cannot overflow.
    constexpr auto latest = std::chrono::floor<std::chrono::seconds>(Date::duration::max()).count();
    if (seconds < earliest || seconds > latest)
        return std::nullopt;
    return Date(std::chrono::seconds(seconds));
}

double secondsSince1970(Date date)
{
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

Date dateFromSecondsSince1970(double seconds)
{
    // NaN has no order for clamp to use, so it becomes 0, as do the infinities.
    if (!std::isfinite(seconds))
        seconds = 0;
    // Beyond what a Date holds the conversion would be undefined: the
    // nearest date it can hold is taken instead.
    constexpr double limit = 9.2e9;
    // 9.2e9 seconds is 9.2e18 nanoseconds, just under the signed 64-bit limit of about 9.22e18.
    seconds = std::clamp(seconds, -limit, limit);
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

}
