#include "platform/Defaults.h"

#include "platform/FileSystem.h"
#include "platform/KeptSaves.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"

#include <glib.h>

#include <cmath>
#include <utility>
#include <vector>

#include <unistd.h>

namespace vantrel {

namespace {

// The program writes preferences a few levels deep at most; a file nested
// deeper than this was not written by it, and writing such a value back
// would recurse until the stack runs out.
constexpr int maximumDepth = 100;

// Far above any text the program keeps in a preference (the profile list is
// the largest, a few hundred bytes a profile). A longer one is not kept.
constexpr size_t maximumTextLength = 64 * 1024;

struct Shape {
    bool tooDeep { false };
    bool longText { false };
};

// Measures a value without recursion, so no value can exhaust the stack.
// `depth` is the value's level in the file, the file's object being 1.
Shape shapeOf(const nlohmann::json& value, int depth)
{
    Shape shape;
    std::vector<std::pair<const nlohmann::json*, int>> pending { { &value, depth } };
    while (!pending.empty()) {
        auto [item, depth] = pending.back();
        pending.pop_back();
        if (item->is_string()) {
            if (item->get_ref<const std::string&>().size() > maximumTextLength)
                shape.longText = true;
            continue;
        }
        if (!item->is_structured())
            continue;
        if (depth > maximumDepth) {
            shape.tooDeep = true;
            return shape;
        }
        if (item->is_object()) {
            for (const auto& [key, element] : item->items()) {
                if (key.size() > maximumTextLength)
                    shape.longText = true;
                pending.emplace_back(&element, depth + 1);
            }
        } else {
            for (const auto& element : *item)
                pending.emplace_back(&element, depth + 1);
        }
    }
    return shape;
}

// The stored object, or none when the text is not a JSON object or nests
// deeper than the program ever writes. `dropped` tells whether keys holding
// over-long text were left out.
std::optional<nlohmann::json> decodePreferences(const std::string& text, bool& dropped)
{
    dropped = false;
    bool tooDeep = false;
    // Containers past the limit are discarded as they are parsed (the parser
    // itself does not recurse), and the file is then refused.
    auto parsed = nlohmann::json::parse(text, [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if ((event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start) && depth >= maximumDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    }, false);
    if (tooDeep || !parsed.is_object())
        return std::nullopt;
    for (auto item = parsed.begin(); item != parsed.end();) {
        if (item.key().size() > maximumTextLength || shapeOf(item.value(), 2).longText) {
            item = parsed.erase(item);
            dropped = true;
        } else {
            ++item;
        }
    }
    return parsed;
}

}

struct Defaults::State {
    std::string filePath;
    SerialQueue* queue { nullptr };
    nlohmann::json values = nlohmann::json::object();
    bool flushPosted { false };
    uint64_t generation { 0 };
    uint64_t flushedGeneration { 0 };
    bool stopped { false };

    void flush()
    {
        flushPosted = false;
        if (stopped || flushedGeneration == generation)
            return;
        flushedGeneration = generation;
        std::string bytes = values.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::string path = filePath;
        queue->submit([bytes = std::move(bytes), path = std::move(path)] { KeptSaves::write(bytes, path); });
    }
};

Defaults::Defaults(std::string filePath)
    : Defaults(std::move(filePath), SerialQueue::disk())
{
}

Defaults::Defaults(std::string filePath, SerialQueue& queue)
    : m_state(std::make_shared<State>())
{
    m_state->filePath = std::move(filePath);
    m_state->queue = &queue;
    char* folder = g_path_get_dirname(m_state->filePath.c_str());
    // The program's configuration folder, which a person may have linked
    // elsewhere.
    ensurePrivateDirectory(folder, FinalLink::follow);
    g_free(folder);
    // A file that cannot be read is moved aside by the reader, and so is one
    // far larger than any preferences file; one that does not decode, nests
    // too deep or holds absurdly long text is moved aside too. What did
    // decode is written back at once, so the next start reads it without
    // meeting the damage again.
    if (auto contents = readStoreFile(m_state->filePath, maximumFileBytes)) {
        bool dropped = false;
        auto decoded = decodePreferences(*contents, dropped);
        bool setAside = (!decoded || dropped) && setAsideDamagedFile(m_state->filePath);
        if (decoded)
            m_state->values = std::move(*decoded);
        if (decoded && setAside) {
            ++m_state->generation;
            m_state->flush();
        }
    }
}

Defaults::~Defaults()
{
    // Nothing written is lost when a defaults object goes away.
    if (m_state->flushedGeneration != m_state->generation)
        m_state->flush();
}

std::string Defaults::standardFilePath()
{
    return joinPath(joinPath(g_get_user_config_dir(), "Vantrel"), "preferences.json");
}

Defaults& Defaults::standard()
{
    static auto* defaults = new Defaults(standardFilePath());
    return *defaults;
}

const std::string& Defaults::filePath() const
{
    return m_state->filePath;
}

void Defaults::didChange()
{
    ++m_state->generation;
    if (m_state->flushPosted)
        return;
    m_state->flushPosted = true;
    std::weak_ptr<State> weak = m_state;
    MainQueue::post([weak] {
        if (auto state = weak.lock())
            state->flush();
    });
}

bool Defaults::has(const std::string& key) const
{
    return m_state->values.contains(key);
}

std::optional<nlohmann::json> Defaults::object(const std::string& key) const
{
    auto found = m_state->values.find(key);
    if (found == m_state->values.end())
        return std::nullopt;
    return *found;
}

bool Defaults::boolForKey(const std::string& key) const
{
    auto found = m_state->values.find(key);
    if (found == m_state->values.end())
        return false;
    if (found->is_boolean())
        return found->get<bool>();
    if (found->is_number())
        return found->get<double>() != 0;
    if (found->is_string()) {
        // A text is true when it reads "YES", "true" or a non-zero number.
        auto text = found->get<std::string>();
        if (text.empty())
            return false;
        char first = static_cast<char>(g_ascii_tolower(text[0]));
        return first == 'y' || first == 't' || (first >= '1' && first <= '9');
    }
    return false;
}

int64_t Defaults::integerForKey(const std::string& key) const
{
    auto found = m_state->values.find(key);
    if (found == m_state->values.end())
        return 0;
    if (found->is_boolean())
        return found->get<bool>() ? 1 : 0;
    if (found->is_number_integer())
        return found->get<int64_t>();
    if (found->is_number_float()) {
        double value = found->get<double>();
        if (!std::isfinite(value))
            return 0;
        return static_cast<int64_t>(std::clamp(value, -9.2e18, 9.2e18));
    }
    return 0;
}

double Defaults::doubleForKey(const std::string& key) const
{
    auto found = m_state->values.find(key);
    if (found == m_state->values.end())
        return 0;
    if (found->is_boolean())
        return found->get<bool>() ? 1 : 0;
    if (found->is_number())
        return found->get<double>();
    return 0;
}

std::optional<std::string> Defaults::string(const std::string& key) const
{
    auto found = m_state->values.find(key);
    if (found == m_state->values.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::vector<std::string>> Defaults::stringArray(const std::string& key) const
{
    auto found = m_state->values.find(key);
    if (found == m_state->values.end() || !found->is_array())
        return std::nullopt;
    std::vector<std::string> result;
    for (const auto& element : *found) {
        if (!element.is_string())
            return std::nullopt;
        result.push_back(element.get<std::string>());
    }
    return result;
}

std::optional<std::string> Defaults::data(const std::string& key) const
{
    auto text = string(key);
    if (!text)
        return std::nullopt;
    gsize length = 0;
    guchar* decoded = g_base64_decode(text->c_str(), &length);
    std::string bytes(reinterpret_cast<const char*>(decoded), length);
    g_free(decoded);
    return bytes;
}

std::optional<Date> Defaults::date(const std::string& key) const
{
    auto text = string(key);
    if (!text)
        return std::nullopt;
    return parseIso8601(*text);
}

std::optional<std::map<std::string, double>> Defaults::doubleDictionary(const std::string& key) const
{
    auto found = m_state->values.find(key);
    if (found == m_state->values.end() || !found->is_object())
        return std::nullopt;
    std::map<std::string, double> result;
    for (const auto& [name, value] : found->items()) {
        if (value.is_number())
            result[name] = value.get<double>();
    }
    return result;
}

std::optional<std::map<std::string, std::string>> Defaults::stringDictionary(const std::string& key) const
{
    auto found = m_state->values.find(key);
    if (found == m_state->values.end() || !found->is_object())
        return std::nullopt;
    std::map<std::string, std::string> result;
    for (const auto& [name, value] : found->items()) {
        if (!value.is_string())
            return std::nullopt;
        result[name] = value.get<std::string>();
    }
    return result;
}

std::optional<double> Defaults::number(const std::string& key) const
{
    auto found = m_state->values.find(key);
    if (found == m_state->values.end() || !found->is_number())
        return std::nullopt;
    return found->get<double>();
}

std::optional<int64_t> Defaults::integerNumber(const std::string& key) const
{
    auto found = m_state->values.find(key);
    if (found == m_state->values.end() || !found->is_number_integer())
        return std::nullopt;
    return found->get<int64_t>();
}

void Defaults::setBool(const std::string& key, bool value)
{
    setObject(key, value);
}

void Defaults::setInteger(const std::string& key, int64_t value)
{
    setObject(key, value);
}

void Defaults::setDouble(const std::string& key, double value)
{
    // JSON has no NaN or infinity: such a value is stored as 0.
    setObject(key, std::isfinite(value) ? value : 0.0);
}

void Defaults::setString(const std::string& key, const std::string& value)
{
    setObject(key, value);
}

void Defaults::setStringArray(const std::string& key, const std::vector<std::string>& value)
{
    setObject(key, value);
}

void Defaults::setData(const std::string& key, const std::string& bytes)
{
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    setObject(key, std::string(encoded));
    g_free(encoded);
}

void Defaults::setDate(const std::string& key, Date value)
{
    setObject(key, iso8601(value));
}

void Defaults::setDoubleDictionary(const std::string& key, const std::map<std::string, double>& value)
{
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [name, number] : value)
        object[name] = std::isfinite(number) ? number : 0.0;
    setObject(key, std::move(object));
}

void Defaults::setStringDictionary(const std::string& key, const std::map<std::string, std::string>& value)
{
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [name, text] : value)
        object[name] = text;
    setObject(key, std::move(object));
}

void Defaults::setObject(const std::string& key, nlohmann::json value)
{
    // What is stored must also load again, and must not overflow the stack
    // when the file is written.
    Shape shape = shapeOf(value, 2);
    if (shape.tooDeep || shape.longText || key.size() > maximumTextLength) {
        g_warning("The preference %.64s was not stored: its value nests too deep or holds too long a text.", key.c_str());
        return;
    }
    m_state->values[key] = std::move(value);
    didChange();
}

void Defaults::remove(const std::string& key)
{
    if (m_state->values.erase(key))
        didChange();
}

void Defaults::removeAll()
{
    m_state->values = nlohmann::json::object();
    didChange();
}

void Defaults::synchronize()
{
    m_state->flushedGeneration = m_state->generation - 1; // Force a write.
    m_state->flush();
    m_state->queue->drain();
}

void Defaults::stopWriting()
{
    m_state->stopped = true;
    m_state->queue->drain();
}

void Defaults::wipe()
{
    stopWriting();
    m_state->values = nlohmann::json::object();
    ++m_state->generation;
    // Not g_remove: on Unix that is a macro for remove(), which inside this
    // class would name Defaults::remove.
    ::unlink(m_state->filePath.c_str());
}

bool Defaults::isWriting() const
{
    return !m_state->stopped;
}

}
