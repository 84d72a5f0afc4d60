// The one stored form of every per-profile file: compact UTF-8 JSON, "/"
// escaped as "\/", dates as whole-second UTC ISO 8601 text, UUIDs in
// upper case, optional keys left out, non-finite numbers refused. Records
// encode through JsonWriter (fast, direct to text) or through encodeJSON
// (a nlohmann tree), and decode with the strict readers below.
#pragma once

#include "platform/Date.h"
#include "platform/Url.h"
#include "platform/Uuid.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel {

// Encodes a tree in the stored form; none when it holds a non-finite number.
std::optional<std::string> encodeJSON(const nlohmann::json& value);

// Parses text into a tree; none when it is not JSON.
std::optional<nlohmann::json> parseJSON(std::string_view text);

// Writes the stored form straight into a string. A non-finite number marks
// the writer failed; result() is then none.
class JsonWriter {
public:
    JsonWriter() { m_out.reserve(256); }
    explicit JsonWriter(size_t reserve) { m_out.reserve(reserve); }

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    // Keys of an object; each is followed by exactly one value.
    void key(std::string_view name);

    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(const std::string& text) { value(std::string_view(text)); }
    void value(bool flag);
    void value(int64_t number);
    void value(int number) { value(static_cast<int64_t>(number)); }
    void value(double number);
    void value(const Uuid& uuid);
    void value(Date date);
    void value(const Url& url) { value(url.absoluteString()); }
    void null();

    // Writes a key and value, or nothing when the optional is empty.
    template<typename T>
    void optional(std::string_view name, const std::optional<T>& field)
    {
        if (!field)
            return;
        key(name);
        value(*field);
    }
    template<typename T>
    void field(std::string_view name, const T& field)
    {
        key(name);
        value(field);
    }

    bool failed() const { return m_failed; }
    std::optional<std::string> result() &&;

private:
    void separate();
    std::string m_out;
    bool m_needsComma { false };
    bool m_failed { false };
};

// Thrown by the strict readers; caught by the decoder of a whole file, which
// then rejects the file.
struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace JsonRead {

const nlohmann::json& require(const nlohmann::json& object, const char* key);
const nlohmann::json& requireArray(const nlohmann::json& object, const char* key);
const nlohmann::json& requireObject(const nlohmann::json& object, const char* key);
std::string requireString(const nlohmann::json& object, const char* key);
bool requireBool(const nlohmann::json& object, const char* key);
int64_t requireInt(const nlohmann::json& object, const char* key);
double requireDouble(const nlohmann::json& object, const char* key);
Uuid requireUuid(const nlohmann::json& object, const char* key);
Date requireDate(const nlohmann::json& object, const char* key);
Url requireUrl(const nlohmann::json& object, const char* key);

// A missing key or null gives none; a value of the wrong kind throws.
std::optional<std::string> optionalString(const nlohmann::json& object, const char* key);
std::optional<Url> optionalUrl(const nlohmann::json& object, const char* key);
std::optional<Date> optionalDate(const nlohmann::json& object, const char* key);
std::optional<int64_t> optionalInt(const nlohmann::json& object, const char* key);
std::optional<double> optionalDouble(const nlohmann::json& object, const char* key);
std::optional<bool> optionalBool(const nlohmann::json& object, const char* key);
std::optional<Uuid> optionalUuid(const nlohmann::json& object, const char* key);

// Value readers for array elements and dictionary values.
std::string asString(const nlohmann::json& value);
int64_t asInt(const nlohmann::json& value);
double asDouble(const nlohmann::json& value);
Uuid asUuid(const nlohmann::json& value);
Date asDate(const nlohmann::json& value);
Url asUrl(const nlohmann::json& value);
void requireObjectValue(const nlohmann::json& value);
void requireArrayValue(const nlohmann::json& value);

}

}
