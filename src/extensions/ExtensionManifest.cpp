/*
 * Turns the text of manifest.json into an ExtensionManifest and answers questions derived from it,
 * such as which sites are required. read loads the file and hands its text to parse, which fills
 * the fields one key at a time through small helpers that tolerate wrong types. An unreadable
 * file, text that is not a JSON object and an unsupported version are errors; other malformed
 * entries are skipped or leave a default. The permission and icon methods change nothing and work
 * out their answer from the parsed fields on each call.
 */
#include "extensions/ExtensionManifest.h"

#include "extensions/ExtensionPermissions.h"
#include "extensions/ManifestName.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "storage/Json.h"

#include <algorithm>
#include <cstdlib>

namespace vantrel {

namespace {

using nlohmann::json;

// Reads a field that may be a list or one string: a lone "a" becomes ["a"], and ["a", 5, "b"]
// becomes ["a", "b"]. A field that is absent or of another type gives an empty list, so callers
// cannot tell missing from empty.
std::vector<std::string> strings(const json& object, const char* key)
{
    std::vector<std::string> list;
    auto field = object.find(key);
    if (field == object.end())
        return list;
    if (field->is_string()) {
        list.push_back(field->get<std::string>());
        return list;
    }
    if (!field->is_array())
        return list;
    for (const auto& entry : *field) {
        if (entry.is_string())
            list.push_back(entry.get<std::string>());
    }
    return list;
}

// An empty string counts as absent, so the value_or defaults in parse apply to it and an empty
// default_popup means no popup.
std::optional<std::string> text(const json& object, const char* key)
{
    auto field = object.find(key);
    if (field == object.end() || !field->is_string() || field->get<std::string>().empty())
        return std::nullopt;
    return field->get<std::string>();
}

// "icons": {"16": "a.png", "32": "b.png"}; an action's "default_icon" may
// also be one path.
std::map<int, std::string> iconTable(const json& field)
{
    std::map<int, std::string> table;
    if (field.is_string()) {
        // One path for every size: listed as a large icon.
        table[128] = field.get<std::string>();
        return table;
    }
    if (!field.is_object())
        return table;
    for (const auto& [size, path] : field.items()) {
        char* end = nullptr;
        // The key must be a whole number from 1 to 4096: 16px stops at the p and is skipped, as
        // are 0 and 5000, without dropping the other sizes.
        long pixels = std::strtol(size.c_str(), &end, 10);
        if (end == size.c_str() || *end != '\0' || pixels <= 0 || pixels > 4096 || !path.is_string())
            continue;
        table[static_cast<int>(pixels)] = path.get<std::string>();
    }
    return table;
}

// The smallest difference wins, and a tie goes to the larger icon: for 24 among 16, 32 and 48,
// both 16 and 32 are 8 away and 32 is chosen. The result is none only when the table is empty.
std::optional<std::string> nearest(const std::map<int, std::string>& table, int size)
{
    std::optional<std::string> best;
    int bestDistance = 0;
    int bestSize = 0;
    for (const auto& [pixels, path] : table) {
        int distance = std::abs(pixels - size);
        if (!best || distance < bestDistance || (distance == bestDistance && pixels > bestSize)) {
            best = path;
            bestDistance = distance;
            bestSize = pixels;
        }
    }
    return best;
}

void addOnce(std::vector<std::string>& list, const std::string& entry)
{
    if (std::find(list.begin(), list.end(), entry) == list.end())
        list.push_back(entry);
}

Error manifestError(const std::string& message)
{
    return Error::make(20, message);
}

}

// Site patterns in the same list are left to requiredHostPatterns. Repeats are dropped and the
// first position kept: tabs, storage, tabs gives tabs, storage.
std::vector<std::string> ExtensionManifest::apiPermissions() const
{
    std::vector<std::string> list;
    for (const auto& entry : permissions) {
        if (!isHostPattern(entry))
            addOnce(list, entry);
    }
    return list;
}

// Not compared with the required list, so an entry named in both appears in both results.
std::vector<std::string> ExtensionManifest::optionalApiPermissions() const
{
    std::vector<std::string> list;
    for (const auto& entry : optionalPermissions) {
        if (!isHostPattern(entry))
            addOnce(list, entry);
    }
    return list;
}

// Entries of host_permissions and matches are taken as written, without the isHostPattern test
// that splits the mixed permissions list.
std::vector<std::string> ExtensionManifest::requiredHostPatterns() const
{
    std::vector<std::string> list;
    for (const auto& entry : permissions) {
        if (isHostPattern(entry))
            addOnce(list, entry);
    }
    for (const auto& entry : hostPermissions)
        addOnce(list, entry);
    for (const auto& script : contentScripts) {
        for (const auto& entry : script.matches)
            addOnce(list, entry);
    }
    return list;
}

std::vector<std::string> ExtensionManifest::optionalHostPatterns() const
{
    std::vector<std::string> list;
    for (const auto& entry : optionalPermissions) {
        if (isHostPattern(entry))
            addOnce(list, entry);
    }
    for (const auto& entry : optionalHostPermissions)
        addOnce(list, entry);
    return list;
}

// The action's icons count only when the icons table is empty: a lone 16 pixel entry there wins
// for size 128 even if the action has an exact one.
std::optional<std::string> ExtensionManifest::iconNearest(int size) const
{
    if (auto path = nearest(icons, size))
        return path;
    return nearest(actionIcons, size);
}

Expected<ExtensionManifest> ExtensionManifest::read(const std::string& folder)
{
    auto text = readExtensionFile(joinPath(folder, "manifest.json"));
    if (!text)
        return manifestError(L("manifest.json est introuvable ou illisible."));
    return parse(*text);
}

Expected<ExtensionManifest> ExtensionManifest::parse(const std::string& manifestText)
{
    auto parsed = parseJSON(manifestText);
    if (!parsed || !parsed->is_object())
        return manifestError(L("manifest.json n'est pas un objet JSON valide."));
    const json& root = *parsed;

    ExtensionManifest manifest;
    manifest.raw = root;
    // No version leaves the default 2. One that is present must be the integer 2 or 3; the string
    // "3" or the number 3.0 is refused.
    if (auto version = root.find("manifest_version"); version != root.end()) {
        if (!version->is_number_integer() || (version->get<int>() != 2 && version->get<int>() != 3))
            return manifestError(L("cette version de manifest.json n'est pas prise en charge."));
        manifest.manifestVersion = version->get<int>();
    }
    manifest.name = text(root, "name").value_or("");
    manifest.version = text(root, "version").value_or("");
    manifest.defaultLocale = text(root, "default_locale").value_or("");

    if (auto background = root.find("background"); background != root.end() && background->is_object()) {
        manifest.backgroundPage = text(*background, "page");
        manifest.backgroundScripts = strings(*background, "scripts");
        // The worker is added after any listed scripts, which makes it the last one, as
        // backgroundIsServiceWorker promises.
        if (auto worker = text(*background, "service_worker")) {
            manifest.backgroundScripts.push_back(*worker);
            manifest.backgroundIsServiceWorker = true;
        }
        manifest.backgroundIsModule = text(*background, "type").value_or("") == "module";
    }

    if (auto scripts = root.find("content_scripts"); scripts != root.end() && scripts->is_array()) {
        for (const auto& entry : *scripts) {
            if (!entry.is_object())
                continue;
            ContentScript script;
            script.matches = strings(entry, "matches");
            script.excludeMatches = strings(entry, "exclude_matches");
            script.includeGlobs = strings(entry, "include_globs");
            script.excludeGlobs = strings(entry, "exclude_globs");
            script.js = strings(entry, "js");
            script.css = strings(entry, "css");
            // An absent or unknown value falls to document_idle.
            std::string runAt = text(entry, "run_at").value_or("document_idle");
            script.runAt = runAt == "document_start" ? ContentScript::RunAt::documentStart
                : runAt == "document_end"            ? ContentScript::RunAt::documentEnd
                                                     : ContentScript::RunAt::documentIdle;
            if (auto allFrames = entry.find("all_frames"); allFrames != entry.end() && allFrames->is_boolean())
                script.allFrames = allFrames->get<bool>();
            // An entry needs at least one match and one script or style sheet; others are dropped
            // before requiredHostPatterns can count their matches.
            if (script.matches.empty() || (script.js.empty() && script.css.empty()))
                continue;
            manifest.contentScripts.push_back(std::move(script));
        }
    }

    // The first key that holds an object supplies the action, and the rest are not looked at. A
    // key of another type is passed over.
    for (const char* key : { "action", "browser_action", "page_action" }) {
        auto action = root.find(key);
        if (action == root.end() || !action->is_object())
            continue;
        if (manifest.hasAction && std::string(key) == "page_action")
            break;
        manifest.hasAction = true;
        manifest.defaultPopup = text(*action, "default_popup");
        manifest.defaultTitle = text(*action, "default_title");
        if (auto icon = action->find("default_icon"); icon != action->end())
            manifest.actionIcons = iconTable(*icon);
        break;
    }
    if (auto icons = root.find("icons"); icons != root.end())
        manifest.icons = iconTable(*icons);

    if (auto commands = root.find("commands"); commands != root.end() && commands->is_object()) {
        for (const auto& [name, entry] : commands->items()) {
            if (name.empty() || name.size() > 256 || !entry.is_object())
                continue;
            ExtensionCommand command;
            command.name = name;
            command.description = text(entry, "description").value_or("");
            // A plain string is used as is. In an object, linux comes before default; one that
            // names just mac leaves the command without a key.
            if (auto suggested = entry.find("suggested_key"); suggested != entry.end()) {
                if (suggested->is_string())
                    command.suggestedKey = suggested->get<std::string>();
                else if (suggested->is_object())
                    command.suggestedKey = text(*suggested, "linux") ? text(*suggested, "linux") : text(*suggested, "default");
            }
            manifest.commands.push_back(std::move(command));
        }
    }

    if (auto optionsUI = root.find("options_ui"); optionsUI != root.end() && optionsUI->is_object())
        manifest.optionsPage = text(*optionsUI, "page");
    // Reached also when options_ui has no usable page, since text gives none for an empty or
    // non-string value.
    if (!manifest.optionsPage)
        manifest.optionsPage = text(root, "options_page");
    if (auto sidePanel = root.find("side_panel"); sidePanel != root.end() && sidePanel->is_object())
        manifest.sidePanelPath = text(*sidePanel, "default_path");

    // The lists are stored as written; the methods above separate site patterns and remove
    // repeats.
    manifest.permissions = strings(root, "permissions");
    manifest.optionalPermissions = strings(root, "optional_permissions");
    manifest.hostPermissions = strings(root, "host_permissions");
    manifest.optionalHostPermissions = strings(root, "optional_host_permissions");

    if (auto accessible = root.find("web_accessible_resources"); accessible != root.end() && accessible->is_array()) {
        // Plain strings from the older form gather in one group with no matches, which means every
        // page.
        WebAccessibleResources older;
        for (const auto& entry : *accessible) {
            if (entry.is_string()) {
                older.resources.push_back(entry.get<std::string>());
            } else if (entry.is_object()) {
                // An object entry without matches must not be kept, because an empty matches list
                // would open its resources to every page.
                WebAccessibleResources group { strings(entry, "resources"), strings(entry, "matches") };
                // An entry for other extensions only opens nothing to pages.
                if (!group.resources.empty() && !group.matches.empty())
                    manifest.webAccessibleResources.push_back(std::move(group));
            }
        }
        if (!older.resources.empty())
            manifest.webAccessibleResources.push_back(std::move(older));
    }

    if (auto rules = root.find("declarative_net_request"); rules != root.end() && rules->is_object()) {
        auto resources = rules->find("rule_resources");
        if (resources != rules->end() && resources->is_array()) {
            for (const auto& entry : *resources) {
                auto id = entry.is_object() ? text(entry, "id") : std::nullopt;
                auto path = entry.is_object() ? text(entry, "path") : std::nullopt;
                if (!id || !path || id->empty() || id->front() == '_')
                    continue;
                // Keeps ids unique: the first ruleset with an id wins and later ones are ignored,
                // whatever their path.
                bool taken = std::any_of(manifest.netRulesets.begin(), manifest.netRulesets.end(), [&](const NetRuleset& set) { return set.id == *id; });
                if (taken)
                    continue;
                // Enabled needs a real true; a missing value or the string "true" leaves the
                // ruleset off.
                auto enabled = entry.find("enabled");
                manifest.netRulesets.push_back({ *id, *path, enabled != entry.end() && enabled->is_boolean() && enabled->get<bool>() });
            }
        }
    }

    // Set first so that the cases below that find no usable policy keep it: an empty string, an
    // object without extension_pages, or another type.
    manifest.contentSecurityPolicy = defaultExtensionPagePolicy;
    if (auto policy = root.find("content_security_policy"); policy != root.end()) {
        if (policy->is_string() && !policy->get<std::string>().empty())
            manifest.contentSecurityPolicy = policy->get<std::string>();
        else if (policy->is_object()) {
            if (auto pages = text(*policy, "extension_pages"))
                manifest.contentSecurityPolicy = *pages;
        }
    }
    return manifest;
}

}
