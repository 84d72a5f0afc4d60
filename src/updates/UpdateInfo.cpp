/*
 * Converts release records between JSON and UpdateInfo, where a record decodes whole or not at
 * all. Text passes through parseBoundedJSON before decode() sees it, and decodeList() puts every
 * entry of an array through that same decode(). A DecodeError raised while reading a field is
 * caught in decode() and becomes an empty result, so callers test the optional instead of
 * catching. rawValue() holds the one spelling of kinds and severities, and both directions use it.
 */
#include "updates/UpdateInfo.h"

#include "storage/Json.h"
#include "updates/BoundedJson.h"

namespace vantrel {

std::string_view rawValue(UpdateKind kind)
{
    switch (kind) {
    case UpdateKind::feature:
        return "feature";
    case UpdateKind::design:
        return "design";
    case UpdateKind::security:
        return "security";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "feature";
}

std::string_view rawValue(UpdateSeverity severity)
{
    return severity == UpdateSeverity::major ? "major" : "minor";
}

std::optional<UpdateKind> updateKindFromRaw(std::string_view raw)
{
    // A kind left out of this list would still encode, but its text would no longer decode and the
    // whole record would be refused. The match is exact, so "Design" gives none.
    for (auto kind : { UpdateKind::feature, UpdateKind::design, UpdateKind::security }) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

std::optional<UpdateSeverity> updateSeverityFromRaw(std::string_view raw)
{
    for (auto severity : { UpdateSeverity::minor, UpdateSeverity::major }) {
        if (rawValue(severity) == raw)
            return severity;
    }
    return std::nullopt;
}

bool UpdateInfo::isSecurity() const
{
    // A present kind outranks the flag: kind design with critical true is not a security release.
    if (kind)
        return *kind == UpdateKind::security;
    return critical.value_or(false);
}

UpdateKind UpdateInfo::displayKind() const
{
    if (kind)
        return *kind;
    return critical.value_or(false) ? UpdateKind::security : UpdateKind::feature;
}

std::optional<UpdateInfo> UpdateInfo::decode(const nlohmann::json& object)
{
    using namespace JsonRead;
    try {
        if (!object.is_object())
            return std::nullopt;
        UpdateInfo info {
            .version = requireString(object, "version"),
            .build = optionalInt(object, "build"),
            .url = requireUrl(object, "url"),
            .sha256 = requireString(object, "sha256"),
            .notes = optionalString(object, "notes"),
            .critical = optionalBool(object, "critical"),
            .kind = std::nullopt,
            .severity = std::nullopt,
            .title = std::nullopt,
            .highlights = std::nullopt,
        };
        if (auto kind = optionalString(object, "kind")) {
            info.kind = updateKindFromRaw(*kind);
            // An unknown word refuses the record instead of leaving the field empty, so it cannot
            // pass for a record without a kind.
            if (!info.kind)
                return std::nullopt;
        }
        if (auto severity = optionalString(object, "severity")) {
            info.severity = updateSeverityFromRaw(*severity);
            if (!info.severity)
                return std::nullopt;
        }
        info.title = optionalString(object, "title");
        auto found = object.find("highlights");
        // A missing key and null both leave highlights empty, while [] gives a present vector of
        // no lines. The two compare as different records and encode differently.
        if (found != object.end() && !found->is_null()) {
            if (!found->is_array())
                return std::nullopt;
            std::vector<std::string> lines;
            for (const auto& line : *found)
                lines.push_back(asString(line));
            info.highlights = std::move(lines);
        }
        return info;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

std::optional<UpdateInfo> UpdateInfo::decodeText(std::string_view text)
{
    auto parsed = parseBoundedJSON(text);
    if (!parsed)
        return std::nullopt;
    return decode(*parsed);
}

nlohmann::json UpdateInfo::encode() const
{
    nlohmann::json object = nlohmann::json::object();
    object["version"] = version;
    // Empty optionals are left out, not written as null; decode() reads either form back as empty.
    if (build)
        object["build"] = *build;
    object["url"] = url.absoluteString();
    object["sha256"] = sha256;
    if (notes)
        object["notes"] = *notes;
    if (critical)
        object["critical"] = *critical;
    if (kind)
        object["kind"] = std::string(rawValue(*kind));
    if (severity)
        object["severity"] = std::string(rawValue(*severity));
    if (title)
        object["title"] = *title;
    if (highlights)
        object["highlights"] = *highlights;
    return object;
}

std::optional<std::string> UpdateInfo::encodedText() const
{
    return encodeJSON(encode());
}

std::optional<std::vector<UpdateInfo>> UpdateInfo::decodeList(std::string_view text)
{
    auto parsed = parseBoundedJSON(text);
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    std::vector<UpdateInfo> list;
    for (const auto& entry : *parsed) {
        auto info = decode(entry);
        // One bad entry discards those already read. An empty array still succeeds, with an empty
        // list.
        if (!info)
            return std::nullopt;
        list.push_back(std::move(*info));
    }
    return list;
}

std::optional<std::string> UpdateInfo::encodeList(const std::vector<UpdateInfo>& list)
{
    nlohmann::json array = nlohmann::json::array();
    for (const auto& info : list)
        array.push_back(info.encode());
    return encodeJSON(array);
}

}
