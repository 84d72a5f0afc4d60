/*
 * Reads typed values out of the JSON arguments a model wrote, giving none instead of throwing when
 * a value does not fit. The readers share one lookup that tolerates arguments that are not an
 * object. Texts, lists and booleans must have the exact JSON kind, while the two numeric readers
 * also try the value's spelling. decimalText goes the other way and writes a number for an
 * observation.
 */
#include "agents/ToolArguments.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vantrel::ToolArguments {

namespace {

// The pointer refers into `args`, so it is valid only while `args` lives unchanged.
const nlohmann::json* member(const nlohmann::json& args, const char* key)
{
    if (!args.is_object())
        return nullptr;
    auto found = args.find(key);
    return found == args.end() ? nullptr : &*found;
}

// The value as the model wrote it, for the second chance.
std::string textualForm(const nlohmann::json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    // The replace handler keeps dump from throwing on a string that is not valid UTF-8.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}

std::optional<std::string> text(const nlohmann::json& args, const char* key)
{
    const auto* value = member(args, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::vector<std::string>> textList(const nlohmann::json& args, const char* key)
{
    const auto* value = member(args, key);
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<std::string> texts;
    for (const auto& element : *value) {
        // One element of another kind voids the whole list instead of being skipped. An empty
        // array still gives an empty list, which is not the same as none.
        if (!element.is_string())
            return std::nullopt;
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

std::optional<bool> boolean(const nlohmann::json& args, const char* key)
{
    const auto* value = member(args, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<long long> integer(const nlohmann::json& args, const char* key)
{
    const auto* value = member(args, key);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<long long>();
    if (value->is_number_unsigned()) {
        auto unsignedValue = value->get<unsigned long long>();
        if (unsignedValue > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return std::nullopt;
        return static_cast<long long>(unsignedValue);
    }
    if (value->is_number_float()) {
        double number = value->get<double>();
        // Accepts whole floats such as 3.0. Below 9.0e15, just under 2^53, a double holds every
        // integer exactly, so the cast loses nothing. A value like 2.5 goes on to the spelling,
        // where the parse stops at the point and gives none.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e15)
            return static_cast<long long>(number);
    }
    std::string spelled = textualForm(*value);
    const char* begin = spelled.data();
    const char* end = spelled.data() + spelled.size();
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts neither sign for an unsigned type.
    // A second sign, as in "+-3", is therefore refused.
    if (begin < end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    if (begin == end)
        return std::nullopt;
    unsigned long long magnitude = 0;
    auto [stop, error] = std::from_chars(begin, end, magnitude);
    // Refuses trailing characters ("12px") as well as overflow. Keeping the magnitude within the
    // largest long long makes the negation below unable to overflow.
    if (error != std::errc() || stop != end || magnitude > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
        return std::nullopt;
    long long result = static_cast<long long>(magnitude);
    return negative ? -result : result;
}

std::optional<double> number(const nlohmann::json& args, const char* key)
{
    const auto* value = member(args, key);
    if (!value)
        return std::nullopt;
    if (value->is_number()) {
        double number = value->get<double>();
        // A JSON number is decided here and gets no second chance from its spelling.
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    std::string spelled = textualForm(*value);
    const char* begin = spelled.data();
    const char* end = spelled.data() + spelled.size();
    // from_chars reads a minus sign itself but refuses a plus.
    if (begin < end && *begin == '+')
        ++begin;
    if (begin == end)
        return std::nullopt;
    double number = 0;
    auto [stop, error] = std::from_chars(begin, end, number);
    // from_chars also reads "inf" and "nan", hence the test for a finite value. Exponents such as
    // "1e3" are accepted.
    if (error != std::errc() || stop != end || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::string decimalText(double value)
{
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return "0.0";
    // to_chars writes no terminating zero, so the length has to come from `end`.
    std::string text(buffer, end);
    // 2 is written as "2" and becomes "2.0"; 0.5 already has its point, and a form with an
    // exponent is left alone.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

}
