// The rules of chrome.declarativeContent as plain data: a rule an extension
// gives checked field by field, a page address against a rule's UrlFilter,
// and the pixels a SetIcon action gives made into a PNG.
#pragma once

#include "platform/Url.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vantrel::contentRules {

// The largest icon an extension may give as pixels.
inline constexpr int maximumIconSide = 256;

// A page address against a checked UrlFilter, as Chrome compares them: the
// address without its fragment, the host in lower case.
bool urlFilterMatches(const nlohmann::json& filter, const Url& url);
// Checks a rule the extension gave and answers its error, naming the field.
std::optional<std::string> ruleError(const nlohmann::json& rule);
// The pixels of one ImageData ({width, height, data: [r, g, b, a, …]}) as a
// PNG, or none when they are not a whole image of a sensible size.
std::optional<std::string> encodeImageData(const nlohmann::json& image);

}
