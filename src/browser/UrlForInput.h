// What a line of typed text means: an address as typed, an address completed
// with a scheme, or a search with the chosen engine.
#pragma once

#include "platform/Url.h"
#include "storage/SettingsEnums.h"

#include <string>
#include <string_view>

namespace vantrel {

// Never fails: text that cannot be an address becomes a search.
Url urlForInput(std::string_view text, SearchEngine engine);

// The same, saying too whether the "https://" of the address is the
// program's own guess (the text named no scheme): a guess the web layer may
// take back when the secure connection fails.
struct InputAddress {
    Url url;
    bool secureSchemeAdded { false };
};
InputAddress addressForInput(std::string_view text, SearchEngine engine);

// Whether the text reads as a search (the same tests as urlForInput, before
// any completed address is parsed).
bool looksLikeSearch(std::string_view text);

// The text without Unicode white space and line breaks at either end.
std::string trimmingWhitespaceAndNewlines(std::string_view text);
// The text without spaces and tabs at either end (line breaks stay).
std::string trimmingWhitespace(std::string_view text);

}
