// The localised-text lookup: the French text is its own message id, so the
// French text shows unless a translation is installed.
#pragma once

#include <string>

namespace vantrel {

// Binds the "vantrel" gettext domain to the program's locale folder. Called
// once at start; L() works before it too (and then returns the French text).
void initLocalization();

// Looks up a French text. The result is UTF-8.
const char* L(const char* french);
std::string L(const std::string& french);

// Replaces each "%@" or "%d" in order with the given arguments, after lookup.
std::string formatL(const char* french, std::initializer_list<std::string> arguments);

}
