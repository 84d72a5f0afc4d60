// Points in time and their ISO 8601 text. A Date is UTC time with sub-second
// precision; the stored form keeps whole seconds only.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

using Date = std::chrono::system_clock::time_point;

// A clock that stores and tests can replace.
using Clock = std::function<Date()>;
Date now();

// "2026-12-12T13:11:27Z": UTC, whole seconds (a fraction is cut off).
std::string iso8601(Date date);
void appendIso8601(std::string& out, Date date);

// Accepts exactly the form iso8601() writes; anything else (fractions,
// offsets, missing parts) gives none.
std::optional<Date> parseIso8601(std::string_view text);

// The date cut to its whole second, as it reads back from a file.
Date wholeSeconds(Date date);

// Seconds since 1970 as a double, fractions of a second kept.
double secondsSince1970(Date date);
Date dateFromSecondsSince1970(double seconds);

}
