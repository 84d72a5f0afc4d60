#include "design/Color.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace vantrel {

namespace {

constexpr uint64_t fallbackValue = 0x7EE0FF;

// The blank characters trimmed around a hex text: tab and the Unicode space
// separators. Line breaks are not among them, so "#FFFFFF\n" stays unreadable.
bool isBlank(char32_t c)
{
    return c == U'\t' || c == U' ' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F
        || c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 sequence starting at `index`; gives its code point and
// length, or none for a malformed sequence.
std::optional<std::pair<char32_t, size_t>> decodeAt(std::string_view text, size_t index)
{
    auto byte = static_cast<unsigned char>(text[index]);
    size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || index + length > text.size())
        return std::nullopt;
    char32_t value = length == 1 ? byte : byte & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        auto next = static_cast<unsigned char>(text[index + i]);
        if ((next >> 6) != 0x2)
            return std::nullopt;
        value = (value << 6) | (next & 0x3F);
    }
    return std::pair { value, length };
}

// The start of the last code point that begins before `end`.
size_t previousStart(std::string_view text, size_t end)
{
    size_t index = end - 1;
    while (index > 0 && (static_cast<unsigned char>(text[index]) >> 6) == 0x2)
        --index;
    return index;
}

std::string_view trimBlanks(std::string_view text)
{
    size_t begin = 0;
    while (begin < text.size()) {
        auto decoded = decodeAt(text, begin);
        if (!decoded || !isBlank(decoded->first))
            break;
        begin += decoded->second;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = previousStart(text, end);
        auto decoded = decodeAt(text, start);
        if (!decoded || start + decoded->second != end || !isBlank(decoded->first))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// An unsigned 64-bit number in base 16 with an optional sign. Only zero reads
// with a minus sign; more than 64 bits does not read.
std::optional<uint64_t> parseUnsigned64(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        if (value > (UINT64_MAX >> 4))
            return std::nullopt;
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

int truncatedComponent(double component)
{
    // Out-of-gamut components are kept inside the two hex digits.
    return std::clamp(static_cast<int>(std::trunc(component * 255)), 0, 255);
}

}

std::string cssNumber(double value)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 4);
    std::string text(buffer, result.ptr);
    // Trailing zeros only make the generated CSS harder to read.
    while (text.find('.') != std::string::npos && (text.back() == '0' || text.back() == '.')) {
        bool point = text.back() == '.';
        text.pop_back();
        if (point)
            break;
    }
    return text;
}

Color Color::fallback()
{
    return rgb255(0x7E, 0xE0, 0xFF);
}

Color Color::fromHex(std::string_view text)
{
    std::string digits;
    for (char c : trimBlanks(text)) {
        if (c != '#')
            digits.push_back(c);
    }
    // Three characters are the short form. Counting bytes is enough here: a
    // text with any non-ASCII character never reads, doubled or not.
    if (digits.size() == 3) {
        std::string doubled;
        for (char c : digits) {
            doubled.push_back(c);
            doubled.push_back(c);
        }
        digits = doubled;
    }
    uint64_t value = parseUnsigned64(digits).value_or(fallbackValue);
    return Color {
        static_cast<double>((value >> 16) & 0xFF) / 255.0,
        static_cast<double>((value >> 8) & 0xFF) / 255.0,
        static_cast<double>(value & 0xFF) / 255.0,
        1,
    };
}

std::string Color::hexString() const
{
    char buffer[8];
    std::snprintf(buffer, sizeof(buffer), "#%02X%02X%02X", truncatedComponent(r), truncatedComponent(g), truncatedComponent(b));
    return buffer;
}

Color Color::blended(const Color& other, double fraction) const
{
    return Color { r + fraction * (other.r - r), g + fraction * (other.g - g), b + fraction * (other.b - b), 1 };
}

double Color::luminance() const
{
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

Color Color::withOpacity(double opacity) const
{
    return Color { r, g, b, a * opacity };
}

std::string Color::css() const
{
    auto channel = [](double component) { return std::clamp(static_cast<int>(std::lround(component * 255)), 0, 255); };
    return "rgba(" + std::to_string(channel(r)) + ", " + std::to_string(channel(g)) + ", " + std::to_string(channel(b)) + ", "
        + cssNumber(std::clamp(a, 0.0, 1.0)) + ")";
}

}
