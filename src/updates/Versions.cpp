/*
 * Splits version text at its dots, turns the pieces into 64-bit numbers and compares two such
 * lists from left to right. The two helpers at the top do the text work, and the public functions
 * choose what stands in for a piece that is no number: 0 in a version, 1 for a build number. No
 * state is kept between calls.
 */
#include "updates/Versions.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

namespace vantrel {

namespace {

// The pieces are views into the caller's text, which must outlive them. "1..2." gives just "1" and
// "2".
std::vector<std::string_view> piecesOf(std::string_view version)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (start <= version.size()) {
        size_t dot = version.find('.', start);
        if (dot == std::string_view::npos)
            dot = version.size();
        if (dot > start)
            pieces.push_back(version.substr(start, dot - start));
        start = dot + 1;
    }
    return pieces;
}

// A whole decimal integer, with an optional sign when `signAllowed`; none
// for anything else, also when it does not fit.
std::optional<int64_t> wholeInteger(std::string_view text, bool signAllowed)
{
    if (text.empty())
        return std::nullopt;
    bool negative = false;
    if (signAllowed && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The digit check comes after the sign is taken off, because from_chars accepts a minus
    // itself: "+-5" would otherwise read as -5.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return negative ? -value : value;
}

}

std::vector<int64_t> versionNumbers(std::string_view version)
{
    std::vector<int64_t> numbers;
    for (auto piece : piecesOf(version))
        numbers.push_back(wholeInteger(piece, true).value_or(0));
    return numbers;
}

// Pieces compare as numbers, not as text: "1.10" is newer than "1.9". "1.2-beta" reads as 1, 0 and
// so is older than "1.2".
bool isNewerVersion(std::string_view candidate, std::string_view current)
{
    auto offered = versionNumbers(candidate);
    auto running = versionNumbers(current);
    size_t length = std::max(offered.size(), running.size());
    for (size_t index = 0; index < length; ++index) {
        int64_t a = index < offered.size() ? offered[index] : 0;
        int64_t b = index < running.size() ? running[index] : 0;
        if (a != b)
            return a > b;
    }
    return false;
}

int64_t majorVersion(std::string_view version)
{
    auto pieces = piecesOf(version);
    if (pieces.empty())
        return 0;
    return wholeInteger(pieces.front(), true).value_or(0);
}

int64_t parseBuildNumber(std::string_view text)
{
    return wholeInteger(text, true).value_or(1);
}

}
