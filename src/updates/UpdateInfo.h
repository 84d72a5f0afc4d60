// One release as the release feed describes it: the offer of the updater,
// each entry of its history and the record kept for the next start after an
// install. Its JSON form is strict: the required keys with their types, the
// optional ones absent, null or of their type, nothing else counted.
#pragma once

#include "platform/Url.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

enum class UpdateKind { feature, design, security };
enum class UpdateSeverity { minor, major };

std::string_view rawValue(UpdateKind kind);
std::string_view rawValue(UpdateSeverity severity);
std::optional<UpdateKind> updateKindFromRaw(std::string_view raw);
std::optional<UpdateSeverity> updateSeverityFromRaw(std::string_view raw);

struct UpdateInfo {
    std::string version;
    std::optional<int64_t> build;
    Url url;
    std::string sha256;
    std::optional<std::string> notes;
    std::optional<bool> critical;
    std::optional<UpdateKind> kind;
    std::optional<UpdateSeverity> severity;
    std::optional<std::string> title;
    std::optional<std::vector<std::string>> highlights;

    // A security release: its kind says so, or it has no kind and is
    // marked critical.
    bool isSecurity() const;
    // The kind the views show it under: its kind, else security when it is
    // critical, else feature. Security exactly when isSecurity().
    UpdateKind displayKind() const;

    // None when a required key is missing or a key holds a value of another
    // type, an unknown kind or severity, or an address that is not one.
    static std::optional<UpdateInfo> decode(const nlohmann::json& object);
    static std::optional<UpdateInfo> decodeText(std::string_view text);
    nlohmann::json encode() const;
    // The encoded text; none when it cannot be encoded.
    std::optional<std::string> encodedText() const;

    // A JSON array of records: none when the text is not one or any entry
    // fails to decode.
    static std::optional<std::vector<UpdateInfo>> decodeList(std::string_view text);
    static std::optional<std::string> encodeList(const std::vector<UpdateInfo>& list);

    friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

}
