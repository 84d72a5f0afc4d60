// Parsing of JSON that comes from outside (release feeds, update archives):
// a nesting deeper than the formats need is refused before the parser sees
// it, so hostile text cannot exhaust the stack.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace vantrel {

// The deepest nesting of arrays and objects the update formats use is 3.
constexpr int maximumUpdateJsonDepth = 16;

// Parses `text` when it is JSON nested at most `maximumDepth` deep; none
// otherwise.
std::optional<nlohmann::json> parseBoundedJSON(std::string_view text, int maximumDepth = maximumUpdateJsonDepth);

}
