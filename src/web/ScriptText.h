// Values written into the text of a script the program runs in a page. A
// text goes in as a quoted string literal, never as code; a number is written
// in the C locale ("1.5"), since a decimal comma would change what the
// script says.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// A double-quoted JavaScript string literal with JSON escaping (quotes,
// backslashes, control characters and line breaks escaped). Bytes that are
// not UTF-8 become U+FFFD rather than failing.
std::string scriptStringLiteral(std::string_view text);

// A number as script text: the shortest text that reads back as the same
// double, with a point for decimals; "0" for a value that is not finite.
std::string scriptNumber(double value);

}
