// Reading a step's arguments: a value counts only when it has the expected
// JSON kind; a missing value and one of another kind both give none, and the
// tool's default applies. "index" and "seconds" get a second chance from
// their text.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vantrel::ToolArguments {

std::optional<std::string> text(const nlohmann::json& args, const char* key);
// A list made only of texts.
std::optional<std::vector<std::string>> textList(const nlohmann::json& args, const char* key);
std::optional<bool> boolean(const nlohmann::json& args, const char* key);
// A whole number, or a text that spells one in decimal with an optional sign.
std::optional<long long> integer(const nlohmann::json& args, const char* key);
// A finite number, or a text that spells one in decimal.
std::optional<double> number(const nlohmann::json& args, const char* key);

// 2.0, 0.5, 3.25: the shortest decimal form with at least one decimal.
std::string decimalText(double value);

}
