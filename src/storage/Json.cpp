/*
 * Writes JSON text piece by piece, parses it with nlohmann::json and reads typed fields from the
 * parsed tree. The writer carries one flag that says whether the next value needs a comma, so the
 * caller must pair begin and end calls and give a key before each value in an object. A number
 * JSON cannot hold does not stop the writing but makes the final result empty. On the reading
 * side, a value of the wrong type throws DecodeError, and the optional readers give nullopt for a
 * missing or null field.
 */
#include "storage/Json.h"

#include <glib.h>

#include <charconv>
#include <cmath>

namespace vantrel {

// Every value starts here. The flag is set after a value or a closing bracket and cleared after an
// opening bracket or a key, so 1 and 2 in an array get one comma, before the 2.
void JsonWriter::separate()
{
    if (m_needsComma)
        m_out.push_back(',');
}

void JsonWriter::beginObject()
{
    separate();
    m_out.push_back('{');
    m_needsComma = false;
}

void JsonWriter::endObject()
{
    m_out.push_back('}');
    // The closed object is itself a value of whatever contains it, so a sibling needs a comma even
    // when the object was empty.
    m_needsComma = true;
}

void JsonWriter::beginArray()
{
    separate();
    m_out.push_back('[');
    m_needsComma = false;
}

void JsonWriter::endArray()
{
    m_out.push_back(']');
    m_needsComma = true;
}

// The name is written as an ordinary string, which brings the comma, quotes and escapes. The flag
// is then cleared so the member's value follows the colon directly.
void JsonWriter::key(std::string_view name)
{
    value(name);
    m_out.push_back(':');
    m_needsComma = false;
}

namespace {

// Like g_utf8_validate, but a NUL character is valid text (written "\u0000")
// rather than the end of the string.
bool isValidUtf8(std::string_view text)
{
    const char* start = text.data();
    const char* end = text.data() + text.size();
    const char* stop = nullptr;
    // With a length given, GLib stops at a NUL as it does at a bad byte. A stop on NUL resumes one
    // byte further, any other stop means invalid text: "a", NUL, "b" passes in two rounds.
    while (!g_utf8_validate(start, end - start, &stop)) {
        if (*stop != '\0')
            return false;
        start = stop + 1;
    }
    return true;
}

}

void JsonWriter::value(std::string_view text)
{
    separate();
    // Declared outside the branch because text views these bytes for the rest of the method once a
    // repair was needed.
    std::string repaired;
    if (!isValidUtf8(text)) {
        gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        repaired = valid;
        g_free(valid);
        text = repaired;
    }
    static constexpr char hex[] = "0123456789abcdef";
    m_out.push_back('"');
    // Plain characters are copied in runs. Each escape first flushes the run before it and starts
    // the next one after it, so a"b is written as a, then the escaped quote, then b.
    size_t runStart = 0;
    auto flushRun = [&](size_t end) {
        if (end > runStart)
            m_out.append(text.data() + runStart, end - runStart);
    };
    for (size_t i = 0; i < text.size(); ++i) {
        // Bytes of multi-byte characters are 0x80 and above. As a signed char they would be
        // negative and be taken for control characters below.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/')
            continue;
        flushRun(i);
        runStart = i + 1;
        switch (c) {
        case '"': m_out += "\\\""; break;
        case '\\': m_out += "\\\\"; break;
        case '/': m_out += "\\/"; break;
        case '\b': m_out += "\\b"; break;
        case '\f': m_out += "\\f"; break;
        case '\n': m_out += "\\n"; break;
        case '\r': m_out += "\\r"; break;
        case '\t': m_out += "\\t"; break;
        default:
            m_out += "\\u00";
            m_out.push_back(hex[c >> 4]);
            m_out.push_back(hex[c & 0x0F]);
        }
    }
    flushRun(text.size());
    m_out.push_back('"');
    m_needsComma = true;
}

void JsonWriter::value(bool flag)
{
    separate();
    m_out += flag ? "true" : "false";
    m_needsComma = true;
}

void JsonWriter::value(int64_t number)
{
    separate();
    // The longest int64_t takes 20 characters with its sign, so the conversion cannot run out of
    // room.
    char buffer[24];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), number);
    m_out.append(buffer, end);
    m_needsComma = true;
}

void JsonWriter::value(double number)
{
    separate();
    // JSON has no form for NaN or infinity. The 0 keeps the text well formed, while the flag makes
    // result return nullopt.
    if (!std::isfinite(number)) {
        m_failed = true;
        m_out += "0";
    } else if (number == std::floor(number) && std::fabs(number) < 1e15) {
        // Whole numbers are written without a fraction, as the stored files
        // have them.
        char buffer[24];
        // Below 1e15 a whole double is exact and fits int64_t, so the cast loses nothing: 2.0 is
        // written as 2.
        auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<int64_t>(number));
        m_out.append(buffer, end);
    } else {
        char buffer[32];
        // Without a precision, to_chars gives the shortest text that reads back as the same
        // double, so 0.1 stays 0.1.
        auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), number);
        m_out.append(buffer, end);
    }
    m_needsComma = true;
}

void JsonWriter::value(const Uuid& uuid)
{
    value(std::string_view(uuid.text()));
}

void JsonWriter::value(Date date)
{
    // An ISO 8601 date has no character that needs an escape, so it goes straight between the
    // quotes.
    separate();
    m_out.push_back('"');
    appendIso8601(m_out, date);
    m_out.push_back('"');
    m_needsComma = true;
}

void JsonWriter::null()
{
    separate();
    m_out += "null";
    m_needsComma = true;
}

// Can be called on an rvalue only, because the text is moved out and the writer is spent
// afterwards.
std::optional<std::string> JsonWriter::result() &&
{
    if (m_failed)
        return std::nullopt;
    return std::move(m_out);
}

namespace {

// Calls itself for each element, so the stack grows with the depth of the tree. Object members
// come out sorted by name, the order in which nlohmann::json keeps them.
void writeTree(JsonWriter& writer, const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::object:
        writer.beginObject();
        for (const auto& [name, element] : value.items()) {
            writer.key(name);
            writeTree(writer, element);
        }
        writer.endObject();
        break;
    case nlohmann::json::value_t::array:
        writer.beginArray();
        for (const auto& element : value)
            writeTree(writer, element);
        writer.endArray();
        break;
    case nlohmann::json::value_t::string:
        writer.value(value.get_ref<const std::string&>());
        break;
    case nlohmann::json::value_t::boolean:
        writer.value(value.get<bool>());
        break;
    case nlohmann::json::value_t::number_integer:
        writer.value(value.get<int64_t>());
        break;
    case nlohmann::json::value_t::number_unsigned:
        writer.value(static_cast<int64_t>(value.get<uint64_t>()));
        break;
    case nlohmann::json::value_t::number_float:
        writer.value(value.get<double>());
        break;
    // Takes null, and also binary and discarded values, which have no JSON text of their own.
    default:
        writer.null();
    }
}

}

std::optional<std::string> encodeJSON(const nlohmann::json& value)
{
    JsonWriter writer;
    writeTree(writer, value);
    return std::move(writer).result();
}

std::optional<nlohmann::json> parseJSON(std::string_view text)
{
    // The last argument turns exceptions off: a syntax error gives a discarded value, which
    // becomes nullopt.
    auto parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

namespace JsonRead {

namespace {

// Puts the key in front, so the error tells which field was wrong, as in "title: missing".
[[noreturn]] void fail(const char* key, const char* what)
{
    throw DecodeError(std::string(key) + ": " + what);
}

}

// An absent key and a key holding null both count as missing. The reference points into the given
// object, which must outlive it.
const nlohmann::json& require(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        throw DecodeError("expected an object");
    auto found = object.find(key);
    if (found == object.end() || found->is_null())
        fail(key, "missing");
    return *found;
}

const nlohmann::json& requireArray(const nlohmann::json& object, const char* key)
{
    const auto& value = require(object, key);
    if (!value.is_array())
        fail(key, "not an array");
    return value;
}

const nlohmann::json& requireObject(const nlohmann::json& object, const char* key)
{
    const auto& value = require(object, key);
    if (!value.is_object())
        fail(key, "not an object");
    return value;
}

std::string requireString(const nlohmann::json& object, const char* key)
{
    const auto& value = require(object, key);
    if (!value.is_string())
        fail(key, "not a string");
    return value.get<std::string>();
}

bool requireBool(const nlohmann::json& object, const char* key)
{
    const auto& value = require(object, key);
    if (!value.is_boolean())
        fail(key, "not a boolean");
    return value.get<bool>();
}

int64_t requireInt(const nlohmann::json& object, const char* key)
{
    // A missing key is reported by name, but a wrong type is reported by the converter, which does
    // not know the key. The readers below work the same way.
    return asInt(require(object, key));
}

double requireDouble(const nlohmann::json& object, const char* key)
{
    return asDouble(require(object, key));
}

Uuid requireUuid(const nlohmann::json& object, const char* key)
{
    return asUuid(require(object, key));
}

Date requireDate(const nlohmann::json& object, const char* key)
{
    return asDate(require(object, key));
}

Url requireUrl(const nlohmann::json& object, const char* key)
{
    return asUrl(require(object, key));
}

namespace {

// Gives a null pointer for an absent or null field. A container that is not an object still
// throws, since only the field is optional.
const nlohmann::json* optionalValue(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        throw DecodeError("expected an object");
    auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

}

std::optional<std::string> optionalString(const nlohmann::json& object, const char* key)
{
    auto* value = optionalValue(object, key);
    if (!value)
        return std::nullopt;
    // Optional covers absence, not a wrong type: a number here throws instead of giving nullopt.
    return asString(*value);
}

std::optional<Url> optionalUrl(const nlohmann::json& object, const char* key)
{
    auto* value = optionalValue(object, key);
    if (!value)
        return std::nullopt;
    return asUrl(*value);
}

std::optional<Date> optionalDate(const nlohmann::json& object, const char* key)
{
    auto* value = optionalValue(object, key);
    if (!value)
        return std::nullopt;
    return asDate(*value);
}

std::optional<int64_t> optionalInt(const nlohmann::json& object, const char* key)
{
    auto* value = optionalValue(object, key);
    if (!value)
        return std::nullopt;
    return asInt(*value);
}

std::optional<double> optionalDouble(const nlohmann::json& object, const char* key)
{
    auto* value = optionalValue(object, key);
    if (!value)
        return std::nullopt;
    return asDouble(*value);
}

std::optional<bool> optionalBool(const nlohmann::json& object, const char* key)
{
    auto* value = optionalValue(object, key);
    if (!value)
        return std::nullopt;
    // Checked here rather than in a converter, so this error names the key, unlike those of the
    // other optional readers.
    if (!value->is_boolean())
        fail(key, "not a boolean");
    return value->get<bool>();
}

std::optional<Uuid> optionalUuid(const nlohmann::json& object, const char* key)
{
    auto* value = optionalValue(object, key);
    if (!value)
        return std::nullopt;
    return asUuid(*value);
}

std::string asString(const nlohmann::json& value)
{
    if (!value.is_string())
        throw DecodeError("not a string");
    return value.get<std::string>();
}

int64_t asInt(const nlohmann::json& value)
{
    if (value.is_number_integer())
        return value.get<int64_t>();
    if (value.is_number_unsigned()) {
        auto number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(INT64_MAX))
            throw DecodeError("integer out of range");
        return static_cast<int64_t>(number);
    }
    if (value.is_number_float()) {
        // An integral number written with a fraction ("3.0") still decodes.
        double number = value.get<double>();
        // The bound stays under 2^63, about 9.22e18, so the cast cannot overflow. 3.5 and NaN fail
        // the first test, infinity the second, and all end in the throw below.
        if (number == std::floor(number) && std::fabs(number) < 9.2e18)
            return static_cast<int64_t>(number);
    }
    throw DecodeError("not an integer");
}

double asDouble(const nlohmann::json& value)
{
    // Integers are accepted too, which the writer relies on: it stores 2.0 as 2.
    if (!value.is_number())
        throw DecodeError("not a number");
    return value.get<double>();
}

Uuid asUuid(const nlohmann::json& value)
{
    if (!value.is_string())
        throw DecodeError("UUID is not a string");
    // get_ref reads the string in place. On another type it would throw the library's own
    // exception, so the check above must come first.
    auto uuid = Uuid::parse(value.get_ref<const std::string&>());
    if (!uuid)
        throw DecodeError("not a UUID");
    return *uuid;
}

Date asDate(const nlohmann::json& value)
{
    if (!value.is_string())
        throw DecodeError("date is not a string");
    auto date = parseIso8601(value.get_ref<const std::string&>());
    if (!date)
        throw DecodeError("not an ISO 8601 date");
    return *date;
}

Url asUrl(const nlohmann::json& value)
{
    if (!value.is_string())
        throw DecodeError("URL is not a string");
    // Text that does not parse ends in the same DecodeError as a wrong type, so callers have one
    // exception to catch.
    auto url = Url::parse(value.get_ref<const std::string&>());
    if (!url)
        throw DecodeError("not a URL");
    return *url;
}

// For a value reached without a key, such as the root of a document; an empty object passes.
void requireObjectValue(const nlohmann::json& value)
{
    if (!value.is_object())
        throw DecodeError("expected an object");
}

// The counterpart for arrays, where an empty one passes as well.
void requireArrayValue(const nlohmann::json& value)
{
    if (!value.is_array())
        throw DecodeError("expected an array");
}

}

}
