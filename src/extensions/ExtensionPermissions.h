// What an extension asks for in its manifest, as the user confirms it
// before the extension is added: its API permissions and the sites it may
// read and change.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

struct RequestedAccess {
    // API permissions ("storage", "tabs"...), required then optional, each
    // once, in manifest order.
    std::vector<std::string> permissions;
    // Site patterns ("<all_urls>", "https://*.example.org/*"...) from the
    // permissions, the host permissions and the content scripts' matches.
    std::vector<std::string> hostPatterns;

    bool empty() const { return permissions.empty() && hostPatterns.empty(); }
    friend bool operator==(const RequestedAccess&, const RequestedAccess&) = default;
};

// Reads "manifest.json" of the folder; an unreadable manifest or field asks
// for nothing.
RequestedAccess requestedAccess(const std::string& folder);
RequestedAccess requestedAccessOfManifest(const std::string& manifestText);

// Whether a permission entry names sites rather than an API.
bool isHostPattern(const std::string& entry);

// What an API permission lets the extension do, in the words of the access
// question ("Stocker des données"); one it does not know is named as it is.
std::string permissionDescription(const std::string& permission);

}
