// The user defaults: a flat map from key to a typed value, kept in one JSON
// file ($XDG_CONFIG_HOME/Vantrel/preferences.json). Writes land in memory at
// once and reach the disk coalesced on the disk queue, atomically;
// synchronize() forces the write and waits for it. Main thread only.
#pragma once

#include "platform/Date.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class SerialQueue;

class Defaults {
public:
    // A defaults object backed by `filePath` (the file 0600, its folder 0700).
    // A file that exists but is not a JSON object, or nests deeper than any
    // preference does, is set aside (".corrupt-…") and the defaults start
    // empty; one that cannot be read is moved aside. Keys holding text longer
    // than any preference are left out (the file is first moved aside, and
    // the rest written back in its place).
    explicit Defaults(std::string filePath);
    Defaults(std::string filePath, SerialQueue& queue);

    // The largest preferences file read: preferences are small texts and
    // numbers, so a file past this is damaged and is moved aside unread.
    static constexpr uint64_t maximumFileBytes = 32u << 20;
    ~Defaults();

    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    // The program's one user defaults, created on first use.
    static Defaults& standard();
    static std::string standardFilePath();

    const std::string& filePath() const;

    bool has(const std::string& key) const;
    // The raw stored value, when present.
    std::optional<nlohmann::json> object(const std::string& key) const;

    // Accessors that convert: an absent key reads as false, 0,
    // 0.0; a stored value of another kind is converted where that makes sense
    // (a number as a boolean, a boolean as a number) and otherwise reads as
    // false or 0.
    bool boolForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;

    // Typed readers that give none when the key is absent or holds another kind.
    std::optional<std::string> string(const std::string& key) const;
    std::optional<std::vector<std::string>> stringArray(const std::string& key) const;
    std::optional<std::string> data(const std::string& key) const; // Bytes, stored as base64 text.
    std::optional<Date> date(const std::string& key) const;
    std::optional<std::map<std::string, double>> doubleDictionary(const std::string& key) const;
    // A dictionary whose every value is text; none when the key is absent,
    // holds another kind, or any value is not text.
    std::optional<std::map<std::string, std::string>> stringDictionary(const std::string& key) const;
    // A stored number (integer or not); none for any other kind.
    std::optional<double> number(const std::string& key) const;
    std::optional<int64_t> integerNumber(const std::string& key) const;

    void setBool(const std::string& key, bool value);
    void setInteger(const std::string& key, int64_t value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    void setStringArray(const std::string& key, const std::vector<std::string>& value);
    void setData(const std::string& key, const std::string& bytes);
    void setDate(const std::string& key, Date value);
    void setDoubleDictionary(const std::string& key, const std::map<std::string, double>& value);
    void setStringDictionary(const std::string& key, const std::map<std::string, std::string>& value);
    // A value nesting deeper than the file's limit, or holding longer text,
    // is not stored (the key keeps what it held).
    void setObject(const std::string& key, nlohmann::json value);

    void remove(const std::string& key);
    void removeAll();

    // Writes everything now and waits until the file is on disk.
    void synchronize();

    // The factory reset: waits for the writes already queued, then never
    // writes the file again in this process, whatever changes after.
    void stopWriting();
    // Stops writing, forgets every value and deletes the file.
    void wipe();
    bool isWriting() const;

private:
    struct State;
    void didChange();
    std::shared_ptr<State> m_state;
};

}
