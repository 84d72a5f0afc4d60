// The release interface's answer for a repository's latest release, and how
// an update record is drawn from it: the first zip file is the archive, the
// title's words give kind and severity, the notes' bullet lines become the
// highlights.
#pragma once

#include "platform/Url.h"
#include "updates/UpdateInfo.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct ReleaseAsset {
    std::string name;
    Url browserDownloadURL;
    std::optional<std::string> digest;
};

struct ReleaseRecord {
    std::string tagName;
    std::optional<std::string> name;
    std::optional<std::string> body;
    std::optional<bool> draft;
    std::optional<bool> prerelease;
    std::vector<ReleaseAsset> assets;

    // None when a required key is missing or any listed key holds a value of
    // another type.
    static std::optional<ReleaseRecord> decodeText(std::string_view text);
    static std::optional<ReleaseRecord> decode(const nlohmann::json& object);
};

// The update record of a release; none when it has no zip file.
std::optional<UpdateInfo> parseRelease(const ReleaseRecord& release);

}
