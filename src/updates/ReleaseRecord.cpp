/*
 * Reads a release record from JSON and turns it into the update information that the rest of the
 * program uses. Decoding is strict about structure and gives no record when a required field is
 * missing. parseRelease then works from conventions in the text: the tag gives the version, words
 * in the title give kind and severity, and the body is split into highlights and notes. Only a
 * release with a zip asset yields a result.
 */
#include "updates/ReleaseRecord.h"

#include "storage/Json.h"
#include "updates/BoundedJson.h"

#include <glib.h>

#include <algorithm>

namespace vantrel {

namespace {

bool endsWith(std::string_view text, std::string_view suffix)
{
    // The length test must come first: with a shorter text the subtraction would wrap round and
    // substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Touches only A to Z, whatever the locale, and leaves the bytes of UTF-8 characters alone. That
// is enough for file extensions and the digest prefix; titles go through lowered instead.
std::string asciiLowered(std::string text)
{
    for (auto& c : text)
        c = static_cast<char>(g_ascii_tolower(c));
    return text;
}

// Full Unicode lower-casing ("SÉCURITÉ" gives "sécurité").
std::string lowered(const std::string& text)
{
    char* down = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
    std::string result = down ? down : "";
    g_free(down);
    return result;
}

std::string_view trimmed(std::string_view text, std::string_view characters)
{
    // Without this test a text made up only of the given characters would have no first position
    // to cut from; it gives an empty view.
    size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

// The body cut at each line feed (a carriage return before it goes with
// it), empty pieces dropped, each piece trimmed of spaces and tabs.
std::vector<std::string> bodyLines(std::string_view body)
{
    // For example "a\r\n\n b " gives "a" and "b": the carriage return goes, the empty line is
    // dropped and the blanks are trimmed.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string_view::npos)
            end = body.size();
        std::string_view piece = body.substr(start, end - start);
        if (!piece.empty() && piece.back() == '\r' && end < body.size())
            piece.remove_suffix(1);
        // Emptiness is tested before trimming, so a line of blanks still adds an empty string;
        // parseRelease has to skip those itself.
        if (!piece.empty())
            lines.emplace_back(trimmed(piece, " \t"));
        start = end + 1;
    }
    return lines;
}

std::string withoutDigestPrefix(const std::string& digest)
{
    static constexpr std::string_view prefix = "sha256:";
    std::string result;
    size_t index = 0;
    while (index < digest.size()) {
        // The prefix is matched in any letter case and wherever it occurs, not just at the start:
        // "SHA256:12ab" gives "12ab". A digest without it comes back unchanged.
        if (index + prefix.size() <= digest.size() && asciiLowered(digest.substr(index, prefix.size())) == prefix) {
            index += prefix.size();
            continue;
        }
        result += digest[index++];
    }
    return result;
}

}

std::optional<ReleaseRecord> ReleaseRecord::decode(const nlohmann::json& object)
{
    using namespace JsonRead;
    try {
        if (!object.is_object())
            return std::nullopt;
        ReleaseRecord release {
            .tagName = requireString(object, "tag_name"),
            .name = optionalString(object, "name"),
            .body = optionalString(object, "body"),
            .draft = optionalBool(object, "draft"),
            .prerelease = optionalBool(object, "prerelease"),
            .assets = {},
        };
        // One malformed asset rejects the whole record instead of being left out.
        for (const auto& entry : requireArray(object, "assets")) {
            if (!entry.is_object())
                return std::nullopt;
            release.assets.push_back(ReleaseAsset {
                .name = requireString(entry, "name"),
                .browserDownloadURL = requireUrl(entry, "browser_download_url"),
                .digest = optionalString(entry, "digest"),
            });
        }
        return release;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

std::optional<ReleaseRecord> ReleaseRecord::decodeText(std::string_view text)
{
    auto parsed = parseBoundedJSON(text);
    if (!parsed)
        return std::nullopt;
    return decode(*parsed);
}

std::optional<UpdateInfo> parseRelease(const ReleaseRecord& release)
{
    // Takes the first match in the order listed, whatever the case of its extension, so "App.ZIP"
    // counts.
    auto asset = std::find_if(release.assets.begin(), release.assets.end(), [](const ReleaseAsset& candidate) { return endsWith(asciiLowered(candidate.name), ".zip"); });
    if (asset == release.assets.end())
        return std::nullopt;

    // Trims both ends, so "v1.4.0" and " V1.4.0 " both give "1.4.0"; letters inside the tag stay.
    std::string version(trimmed(release.tagName, "vV "));
    std::string title = lowered(release.name.value_or(""));

    UpdateKind kind = UpdateKind::feature;
    // Lower-casing keeps accents, hence both French spellings. Security is tested first and wins
    // when a title also mentions design.
    if (contains(title, "sécurité") || contains(title, "securite") || contains(title, "security"))
        kind = UpdateKind::security;
    else if (contains(title, "design"))
        kind = UpdateKind::design;
    // Judged separately from the kind: a design release whose title says "urgent" is still major.
    UpdateSeverity severity = UpdateSeverity::minor;
    if (contains(title, "urgent") || contains(title, "majeure") || contains(title, "critical"))
        severity = UpdateSeverity::major;

    std::vector<std::string> highlights;
    std::vector<std::string> noteLines;
    for (const auto& line : bodyLines(release.body.value_or(""))) {
        // Bullets lose their two-character marker and become highlights; headings and empty lines
        // are dropped, and the remaining lines become notes.
        if (startsWith(line, "- ") || startsWith(line, "* "))
            highlights.push_back(line.substr(2));
        else if (!line.empty() && !startsWith(line, "#"))
            noteLines.push_back(line);
    }
    // At most four are kept: four stay four, and seven become the first four.
    if (highlights.size() >= 5)
        highlights.resize(4);
    std::optional<std::string> notes;
    // The lines are joined with single spaces; without any, notes stays unset rather than empty.
    for (const auto& line : noteLines)
        notes = notes ? *notes + " " + line : line;

    UpdateInfo info {
        .version = version,
        .build = std::nullopt,
        .url = asset->browserDownloadURL,
        .sha256 = withoutDigestPrefix(asset->digest.value_or("")),
        .notes = notes,
        .critical = std::nullopt,
        .kind = kind,
        .severity = severity,
        .title = release.name && !release.name->empty() ? *release.name : "Vantrel " + version,
        .highlights = std::nullopt,
    };
    // Left unset when there are no bullets, so an empty list is never handed on.
    if (!highlights.empty())
        info.highlights = std::move(highlights);
    return info;
}

}
