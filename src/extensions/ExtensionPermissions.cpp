#include "extensions/ExtensionPermissions.h"

#include "extensions/ManifestName.h"
#include "platform/FileSystem.h"
#include "storage/Json.h"

#include <algorithm>

namespace vantrel {

namespace {

void addOnce(std::vector<std::string>& list, const std::string& entry)
{
    if (std::find(list.begin(), list.end(), entry) == list.end())
        list.push_back(entry);
}

void addEntries(RequestedAccess& access, const nlohmann::json& manifest, const char* key, bool sitesOnly)
{
    auto field = manifest.find(key);
    if (field == manifest.end() || !field->is_array())
        return;
    for (const auto& entry : *field) {
        if (!entry.is_string())
            continue;
        std::string text = entry.get<std::string>();
        if (sitesOnly || isHostPattern(text))
            addOnce(access.hostPatterns, text);
        else
            addOnce(access.permissions, text);
    }
}

}

bool isHostPattern(const std::string& entry)
{
    return entry == "<all_urls>" || entry.find("://") != std::string::npos;
}

RequestedAccess requestedAccessOfManifest(const std::string& manifestText)
{
    RequestedAccess access;
    auto manifest = parseJSON(manifestText);
    if (!manifest || !manifest->is_object())
        return access;
    addEntries(access, *manifest, "permissions", false);
    addEntries(access, *manifest, "optional_permissions", false);
    addEntries(access, *manifest, "host_permissions", true);
    addEntries(access, *manifest, "optional_host_permissions", true);
    auto scripts = manifest->find("content_scripts");
    if (scripts != manifest->end() && scripts->is_array()) {
        for (const auto& script : *scripts) {
            if (script.is_object())
                addEntries(access, script, "matches", true);
        }
    }
    return access;
}

RequestedAccess requestedAccess(const std::string& folder)
{
    auto text = readExtensionFile(joinPath(folder, "manifest.json"));
    return text ? requestedAccessOfManifest(*text) : RequestedAccess {};
}

}
