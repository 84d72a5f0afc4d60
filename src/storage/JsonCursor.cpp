#include "storage/JsonCursor.h"

#include <glib.h>

#include <charconv>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrel {

namespace {

// The length of the run of plain ASCII at `text` that needs no attention
// inside a string: no quote, backslash, control character or byte of a
// multi-byte sequence. Sixteen bytes at a time where SSE2 is there (every
// x86-64), which makes scanning the bulk of a large file cheap.
size_t plainRunLength(const char* text, const char* end)
{
    const char* position = text;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - position >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(position));
        // A signed comparison with 0x20 catches both control characters
        // and bytes of 0x80 and above.
        __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
            _mm_cmplt_epi8(bytes, space));
        if (int mask = _mm_movemask_epi8(special))
            return static_cast<size_t>(position - text) + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        position += 16;
    }
#endif
    while (position != end) {
        unsigned char c = static_cast<unsigned char>(*position);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
            break;
        ++position;
    }
    return static_cast<size_t>(position - text);
}

double toDouble(std::string_view token)
{
    double value = 0;
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size() || !std::isfinite(value))
        JsonCursor::fail("number out of range");
    return value;
}

}

JsonCursor::JsonCursor(std::string_view text)
    : m_position(text.data())
    , m_end(text.data() + text.size())
{
    // A byte order mark is tolerated, as other JSON readers do.
    if (text.starts_with("\xEF\xBB\xBF"))
        m_position += 3;
}

void JsonCursor::fail(const char* what)
{
    throw DecodeError(what);
}

void JsonCursor::finish()
{
    skipSpace();
    if (m_position != m_end)
        fail("text after the value");
}

bool JsonCursor::readNullIfPresent()
{
    if (peek() != 'n')
        return false;
    expectLiteral("null");
    return true;
}

std::string_view JsonCursor::readStringView()
{
    if (peek() != '"')
        fail("expected a string");
    return scanString(m_scratch);
}

std::optional<std::string> JsonCursor::readOptionalString()
{
    if (readNullIfPresent())
        return std::nullopt;
    return readString();
}

bool JsonCursor::readBool()
{
    char c = peek();
    if (c == 't') {
        expectLiteral("true");
        return true;
    }
    if (c == 'f') {
        expectLiteral("false");
        return false;
    }
    fail("expected true or false");
}

int64_t JsonCursor::readInt()
{
    bool integral = false;
    std::string_view token = scanNumber(integral);
    if (integral) {
        int64_t value = 0;
        auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (error != std::errc() || end != token.data() + token.size())
            fail("integer out of range");
        return value;
    }
    double value = toDouble(token);
    if (value != std::floor(value) || std::fabs(value) >= 9.2e18)
        fail("not an integer");
    return static_cast<int64_t>(value);
}

double JsonCursor::readDouble()
{
    bool integral = false;
    return toDouble(scanNumber(integral));
}

Uuid JsonCursor::readUuid()
{
    auto uuid = Uuid::parse(readStringView());
    if (!uuid)
        fail("not a UUID");
    return *uuid;
}

Date JsonCursor::readDate()
{
    auto date = parseIso8601(readStringView());
    if (!date)
        fail("not an ISO 8601 date");
    return *date;
}

Url JsonCursor::readUrl()
{
    auto url = Url::parse(readStringView());
    if (!url)
        fail("not a URL");
    return std::move(*url);
}

std::optional<Url> JsonCursor::readOptionalUrl()
{
    if (readNullIfPresent())
        return std::nullopt;
    return readUrl();
}

void JsonCursor::skipValue()
{
    std::string open;
    for (;;) {
        char c = peek();
        if (c == '{' || c == '[') {
            ++m_position;
            if (peek() == (c == '{' ? '}' : ']')) {
                ++m_position;
            } else {
                open.push_back(c);
                if (c == '{')
                    readKey();
                continue;
            }
        } else if (c == '"') {
            scanString(m_scratch);
        } else if (c == 't' || c == 'f') {
            readBool();
        } else if (c == 'n') {
            expectLiteral("null");
        } else {
            bool integral = false;
            scanNumber(integral);
        }
        // After a value: close what ends here, or go on to the next one.
        for (;;) {
            if (open.empty())
                return;
            char next = peek();
            ++m_position;
            if (next == ',') {
                if (open.back() == '{')
                    readKey();
                break;
            }
            if (next != (open.back() == '{' ? '}' : ']'))
                fail("expected , or a closing bracket");
            open.pop_back();
        }
    }
}

void JsonCursor::expectLiteral(std::string_view literal)
{
    if (static_cast<size_t>(m_end - m_position) < literal.size() || std::string_view(m_position, literal.size()) != literal)
        fail("unknown literal");
    m_position += literal.size();
}

std::string_view JsonCursor::readKey()
{
    if (peek() != '"')
        fail("expected a key");
    std::string_view key = scanString(m_keyScratch);
    if (peek() != ':')
        fail("expected :");
    ++m_position;
    return key;
}

// At the opening quote. A string without escapes is returned in place; one
// with escapes is unescaped into `scratch`.
std::string_view JsonCursor::scanString(std::string& scratch)
{
    ++m_position;
    const char* start = m_position;
    const char* run = start;
    bool escaped = false;
    for (;;) {
        m_position += plainRunLength(m_position, m_end);
        if (m_position == m_end)
            fail("unterminated string");
        unsigned char c = static_cast<unsigned char>(*m_position);
        if (c == '"') {
            std::string_view result;
            if (escaped) {
                scratch.append(run, m_position);
                result = scratch;
            } else {
                result = std::string_view(start, static_cast<size_t>(m_position - start));
            }
            ++m_position;
            return result;
        }
        if (c == '\\') {
            if (!escaped) {
                scratch.clear();
                escaped = true;
            }
            scratch.append(run, m_position);
            ++m_position;
            appendEscape(scratch);
            run = m_position;
        } else if (c < 0x20) {
            fail("control character in a string");
        } else {
            skipUtf8Sequence();
        }
    }
}

// At the lead byte of a multi-byte sequence: accepts well-formed UTF-8 only
// (no overlong forms, surrogates or code points past U+10FFFF).
void JsonCursor::skipUtf8Sequence()
{
    unsigned char lead = static_cast<unsigned char>(*m_position);
    int length = 0;
    uint32_t codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        fail("invalid UTF-8");
    }
    if (m_end - m_position < length)
        fail("invalid UTF-8");
    for (int i = 1; i < length; ++i) {
        unsigned char next = static_cast<unsigned char>(m_position[i]);
        if ((next & 0xC0) != 0x80)
            fail("invalid UTF-8");
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if ((length == 3 && (codePoint < 0x800 || (codePoint >= 0xD800 && codePoint <= 0xDFFF)))
        || (length == 4 && (codePoint < 0x10000 || codePoint > 0x10FFFF)))
        fail("invalid UTF-8");
    m_position += length;
}

// After a backslash.
void JsonCursor::appendEscape(std::string& out)
{
    if (m_position == m_end)
        fail("unterminated string");
    char c = *m_position++;
    switch (c) {
    case '"': out.push_back('"'); return;
    case '\\': out.push_back('\\'); return;
    case '/': out.push_back('/'); return;
    case 'b': out.push_back('\b'); return;
    case 'f': out.push_back('\f'); return;
    case 'n': out.push_back('\n'); return;
    case 'r': out.push_back('\r'); return;
    case 't': out.push_back('\t'); return;
    case 'u': break;
    default: fail("unknown escape");
    }
    uint32_t codePoint = readHex4();
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
        if (m_end - m_position < 2 || m_position[0] != '\\' || m_position[1] != 'u')
            fail("unpaired surrogate");
        m_position += 2;
        uint32_t low = readHex4();
        if (low < 0xDC00 || low > 0xDFFF)
            fail("unpaired surrogate");
        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
    } else if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) {
        fail("unpaired surrogate");
    }
    char buffer[4];
    int length = g_unichar_to_utf8(codePoint, buffer);
    out.append(buffer, static_cast<size_t>(length));
}

uint32_t JsonCursor::readHex4()
{
    if (m_end - m_position < 4)
        fail("short \\u escape");
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        int digit = g_ascii_xdigit_value(m_position[i]);
        if (digit < 0)
            fail("bad \\u escape");
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    m_position += 4;
    return value;
}

void JsonCursor::scanDigits()
{
    if (m_position == m_end || *m_position < '0' || *m_position > '9')
        fail("expected a digit");
    while (m_position != m_end && *m_position >= '0' && *m_position <= '9')
        ++m_position;
}

// One number in JSON's grammar; `integral` tells whether it had neither
// fraction nor exponent.
std::string_view JsonCursor::scanNumber(bool& integral)
{
    peek();
    const char* start = m_position;
    if (*m_position == '-')
        ++m_position;
    if (m_position != m_end && *m_position == '0')
        ++m_position;
    else
        scanDigits();
    integral = true;
    if (m_position != m_end && *m_position == '.') {
        integral = false;
        ++m_position;
        scanDigits();
    }
    if (m_position != m_end && (*m_position == 'e' || *m_position == 'E')) {
        integral = false;
        ++m_position;
        if (m_position != m_end && (*m_position == '+' || *m_position == '-'))
            ++m_position;
        scanDigits();
    }
    return std::string_view(start, static_cast<size_t>(m_position - start));
}

}
