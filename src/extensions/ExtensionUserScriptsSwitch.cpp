/*
 * Stores the switch as a small file in the extension's data folder: the file holding "true" means
 * on, and its absence means off.
 */
#include "extensions/ExtensionUserScriptsSwitch.h"

#include "extensions/ExtensionResources.h"
#include "platform/FileSystem.h"
#include "storage/Json.h"

#include <cstdio>

namespace vantrel {

namespace {

constexpr const char* switchFile = "user-scripts-allowed.json";
constexpr uint64_t maximumSwitchBytes = 64;

}

// A missing or unreadable file, text that is not JSON, and values such as 1 or "true" in quotes
// all give false.
bool userScriptsAllowed(const std::string& profileFolder, const std::string& id)
{
    std::string path = joinPath(extensionDataFolder(profileFolder, id), switchFile);
    auto text = readRegularFile(path, maximumSwitchBytes);
    if (!text)
        return false;
    // Anything but the program's own "true" leaves the switch off.
    auto value = parseJSON(*text);
    return value && value->is_boolean() && value->get<bool>();
}

void setUserScriptsAllowed(const std::string& profileFolder, const std::string& id, bool allowed)
{
    std::string folder = extensionDataFolder(profileFolder, id);
    std::string path = joinPath(folder, switchFile);
    // Switching off deletes the file, and with no file there the call changes nothing.
    if (!allowed) {
        std::remove(path.c_str());
        return;
    }
    ensurePrivateDirectory(folder);
    writeAtomically("true", path);
}

}
