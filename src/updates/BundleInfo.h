// The information file of an install unit: "vantrel-bundle.json" at the top
// of a "Vantrel" folder, {"identifier", "version", "build"}. Its version and
// build stand for the running program's when it runs from such a folder.
#pragma once

#include <optional>
#include <string>

namespace vantrel {

struct BundleInfo {
    static constexpr const char* fileName = "vantrel-bundle.json";
    // The program's identifier, which every install unit carries.
    static constexpr const char* programIdentifier = "studio.quilm.Vantrel";

    std::optional<std::string> identifier;
    // The marketing version when it is a text.
    std::optional<std::string> version;
    // The build number as text (written as a text or a whole number).
    std::optional<std::string> build;

    // Reads the file of the install unit at `bundlePath`; none when it is
    // missing, too large or not a JSON object. Fields of another type stay
    // empty.
    static std::optional<BundleInfo> read(const std::string& bundlePath);
};

}
