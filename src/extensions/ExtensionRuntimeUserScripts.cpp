// chrome.userScripts: scripts an extension registers (code it was given, or
// files of its own) for the pages its patterns and globs name, run in a
// script world for user scripts (one per world id, distinct from the
// extension's content-script world) or in the page's own world. They go
// only into ordinary tabs (never a private or ghost one), only into pages
// the extension's granted sites allow, and only while the person has
// turned on "Autoriser les scripts utilisateur" for the extension. They
// and the worlds' settings are kept in the extension's data folder.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionResources.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "extensions/ExtensionUserScriptsSwitch.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"

#include <algorithm>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
using extensionCall::member;
using extensionCall::wrongType;

constexpr const char* userScriptsFile = "user-scripts.json";
constexpr size_t maximumUserScripts = 1000;
constexpr size_t maximumCodeBytes = 8u << 20;

std::string jsLiteral(const json& value)
{
    return value.dump(-1, ' ', true, json::error_handler_t::replace);
}

bool stringArray(const json& value)
{
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const json& entry) { return entry.is_string(); });
}

std::vector<std::string> strings(const json& value)
{
    std::vector<std::string> list;
    if (value.is_array()) {
        for (const auto& entry : value) {
            if (entry.is_string())
                list.push_back(entry.get<std::string>());
        }
    }
    return list;
}

std::vector<const char*> cStrings(const std::vector<std::string>& texts)
{
    std::vector<const char*> list;
    for (const auto& text : texts)
        list.push_back(text.c_str());
    list.push_back(nullptr);
    return list;
}

// A world id as a part of WebKit's world name: its bytes in hexadecimal.
std::string worldSuffix(const std::string& worldID)
{
    static const char digits[] = "0123456789abcdef";
    std::string suffix;
    for (unsigned char byte : worldID) {
        suffix += digits[byte >> 4];
        suffix += digits[byte & 15];
    }
    return suffix;
}

// Checks one script of register or update (`existing` is the script an
// update changes) and answers it complete, or an error naming the field.
Expected<json> checkedScript(const json& given, const json* existing, const std::string& api)
{
    if (!given.is_object())
        return wrongType(api, "scripts", "an array of RegisteredUserScript");
    const json& id = member(given, "id");
    if (!id.is_string())
        return wrongType(api, "id", "a string");
    std::string name = id.get<std::string>();
    if (name.empty())
        return failure("Script's ID must not be empty");
    if (name.front() == '_')
        return failure("Script's ID '" + name + "' must not start with '_'");
    json script = existing ? *existing : json { { "id", name }, { "allFrames", false }, { "runAt", "document_idle" }, { "world", "USER_SCRIPT" } };
    for (const char* key : { "matches", "excludeMatches", "includeGlobs", "excludeGlobs" }) {
        const json& value = member(given, key);
        if (value.is_null())
            continue;
        if (!stringArray(value))
            return wrongType(api, key, "an array of strings");
        for (const auto& entry : value) {
            if ((std::string(key) == "matches" || std::string(key) == "excludeMatches") && !MatchPattern::parse(entry.get<std::string>()))
                return failure("Script with ID '" + name + "' has invalid value for " + key + "[" + std::to_string(&entry - &value[0]) + "]: " + entry.get<std::string>());
        }
        script[key] = value;
    }
    const json& js = member(given, "js");
    if (!js.is_null()) {
        if (!js.is_array())
            return wrongType(api, "js", "an array of ScriptSource");
        for (const auto& source : js) {
            const json& code = member(source, "code");
            const json& file = member(source, "file");
            if (!source.is_object() || code.is_null() == file.is_null())
                return failure("User script with ID '" + name + "' must specify exactly one of 'code' or 'file' as a js source.");
            if (!code.is_null() && !code.is_string())
                return wrongType(api, "js.code", "a string");
            if (!file.is_null() && !file.is_string())
                return wrongType(api, "js.file", "a string");
        }
        script["js"] = js;
    }
    const json& runAt = member(given, "runAt");
    if (!runAt.is_null()) {
        if (runAt != "document_start" && runAt != "document_end" && runAt != "document_idle")
            return wrongType(api, "runAt", "\"document_start\", \"document_end\" or \"document_idle\"");
        script["runAt"] = runAt;
    }
    const json& allFrames = member(given, "allFrames");
    if (!allFrames.is_null()) {
        if (!allFrames.is_boolean())
            return wrongType(api, "allFrames", "a boolean");
        script["allFrames"] = allFrames;
    }
    const json& world = member(given, "world");
    if (!world.is_null()) {
        if (world != "USER_SCRIPT" && world != "MAIN")
            return wrongType(api, "world", "\"USER_SCRIPT\" or \"MAIN\"");
        script["world"] = world;
    }
    const json& worldID = member(given, "worldId");
    if (!worldID.is_null()) {
        if (!worldID.is_string())
            return wrongType(api, "worldId", "a string");
        script["worldId"] = worldID;
    }
    if (script.contains("worldId") && script["world"] == "MAIN")
        return failure("World ID can only be specified for USER_SCRIPT worlds.");
    if (script.contains("worldId") && (script["worldId"].get<std::string>().size() > 256 || script["worldId"].get<std::string>().rfind("_", 0) == 0))
        return failure("World IDs beginning with '_' are reserved.");
    if (strings(member(script, "matches")).empty())
        return failure("Script with ID '" + name + "' must specify 'matches'.");
    if (!member(script, "js").is_array() || script["js"].empty())
        return failure("User script with ID '" + name + "' must specify at least one js source.");
    return script;
}

}

void ExtensionRuntime::loadUserScripts(Loaded& loaded)
{
    loaded.userScriptsAllowed = loaded.grants->hasPermission("userScripts") && userScriptsAllowed(m_dependencies.dataFolder(), loaded.record.id);
    if (!loaded.grants->hasPermission("userScripts"))
        return;
    auto stored = readStoredJSON(joinPath(loaded.dataFolder, userScriptsFile), json::value_t::object);
    if (!stored)
        return;
    for (const auto& entry : member(*stored, "scripts")) {
        auto script = checkedScript(entry, nullptr, "userScripts.register");
        if (script && loaded.userScripts.size() < maximumUserScripts)
            loaded.userScripts.push_back(script.value());
    }
    for (const auto& world : member(*stored, "worlds")) {
        if (world.is_object())
            loaded.userScriptWorlds.push_back(world);
    }
}

void ExtensionRuntime::saveUserScripts(const Loaded& loaded)
{
    writeStoredJSON(loaded.dataFolder, userScriptsFile, json { { "scripts", loaded.userScripts }, { "worlds", loaded.userScriptWorlds } });
}

// Makes WebKit's scripts anew from the registered ones and puts them on
// every ordinary tab's manager in place of the old ones.
void ExtensionRuntime::installUserScripts(Loaded& loaded)
{
    for (auto& [manager, entry] : m_managers) {
        for (const auto& holder : loaded.userScriptHolders)
            webkit_user_content_manager_remove_script(manager, holder->script);
    }
    loaded.userScriptHolders.clear();
    if (!loaded.userScriptsAllowed)
        return;
    // The sites the extension may reach, as tests in the page.
    json granted = json::array();
    std::vector<MatchPattern> grantedPatterns = parsePatterns(strings(loaded.grants->all()["origins"]));
    for (const auto& pattern : grantedPatterns)
        granted.push_back(pattern.regexSource());
    if (granted.empty())
        return;
    for (const auto& script : loaded.userScripts) {
        auto matches = parsePatterns(strings(member(script, "matches")));
        auto excludes = parsePatterns(strings(member(script, "excludeMatches")));
        // WebKit's list holds only what both a pattern of the script and a
        // granted site cover (the narrower of the two), so that no text of
        // the script, whatever it holds, reaches a page the extension may
        // not touch.
        std::vector<std::string> allow;
        auto add = [&](const MatchPattern& pattern) {
            for (auto& form : pattern.webKitPatterns()) {
                if (std::find(allow.begin(), allow.end(), form) == allow.end())
                    allow.push_back(form);
            }
        };
        for (const auto& pattern : matches) {
            for (const auto& site : grantedPatterns) {
                if (pattern.isCoveredBy(site))
                    add(pattern);
                else if (site.isCoveredBy(pattern))
                    add(site);
            }
        }
        if (allow.empty())
            continue;
        json test = { { "granted", granted }, { "matches", json::array() }, { "excludes", json::array() },
            { "includeGlobs", json::array() }, { "excludeGlobs", json::array() } };
        for (const auto& pattern : matches)
            test["matches"].push_back(pattern.regexSource());
        for (const auto& pattern : excludes)
            test["excludes"].push_back(pattern.regexSource());
        for (const auto& glob : strings(member(script, "includeGlobs")))
            test["includeGlobs"].push_back(globRegexSource(glob));
        for (const auto& glob : strings(member(script, "excludeGlobs")))
            test["excludeGlobs"].push_back(globRegexSource(glob));
        std::string code;
        for (const auto& source : script["js"]) {
            if (source.contains("code")) {
                code += source["code"].get<std::string>() + "\n;\n";
                continue;
            }
            auto file = resolveExtensionResource(loaded.record.folder, source["file"].get<std::string>());
            if (auto text = file ? readRegularFile(*file, maximumInjectedFileBytes) : std::nullopt)
                code += *text + "\n;\n";
        }
        if (code.empty() || code.size() > maximumCodeBytes)
            continue;
        // The page's address is tested first; the code then runs as the
        // page's top-level code would (its var and function declarations
        // global to the world).
        std::string guardedCode = "if ((function () {\nconst test = " + jsLiteral(test) + ";\n"
            "const href = location.href;\n"
            "const any = (list) => list.some((source) => new RegExp(source).test(href));\n"
            "return any(test.granted) && any(test.matches) && !any(test.excludes) && (!test.includeGlobs.length || any(test.includeGlobs)) && !any(test.excludeGlobs);\n"
            "})()) {\n" + code + "\n}";
        bool mainWorld = script["world"] == "MAIN";
        std::string world = loaded.userScriptWorld;
        if (script.contains("worldId"))
            world += "-" + worldSuffix(script["worldId"].get<std::string>());
        auto allowList = cStrings(allow);
        auto frames = script["allFrames"] == true ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
        auto time = script["runAt"] == "document_start" ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
        WebKitUserScript* made = mainWorld ? webkit_user_script_new(guardedCode.c_str(), frames, time, allowList.data(), nullptr)
                                           : webkit_user_script_new_for_world(guardedCode.c_str(), frames, time, world.c_str(), allowList.data(), nullptr);
        loaded.userScriptHolders.push_back(std::make_unique<UserScriptHolder>(made));
    }
    for (auto& [manager, entry] : m_managers) {
        if (!entry->ordinary)
            continue;
        for (const auto& holder : loaded.userScriptHolders)
            webkit_user_content_manager_add_script(manager, holder->script);
    }
}

void ExtensionRuntime::userScriptsSwitched(const std::string& id)
{
    Loaded* loaded = find(id);
    if (!loaded)
        return;
    // Its contexts start again with chrome.userScripts there or not.
    InstalledExtension record = loaded->record;
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    MainQueue::post([alive, record] {
        if (auto runtime = alive.lock()) {
            guarded("a user scripts switch", [&] {
                (*runtime)->unload(record.id);
                (*runtime)->load(record, {});
            });
        }
    });
}

void ExtensionRuntime::callUserScripts(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("userScripts"))
        return reply(failure("The \"userScripts\" permission is required."));
    if (!loaded.userScriptsAllowed)
        return reply(failure("The userScripts API is only available for users when the \"Allow User Scripts\" toggle is enabled."));
    auto& scripts = loaded.userScripts;
    auto find = [&](const std::string& id) {
        return std::find_if(scripts.begin(), scripts.end(), [&](const json& script) { return script["id"] == id; });
    };
    // {ids?} of getScripts and unregister.
    auto filter = [&](const json& value) -> Expected<std::optional<std::set<std::string>>> {
        if (!value.is_null() && !value.is_object())
            return wrongType(api, "filter", "an object");
        const json& ids = member(value, "ids");
        if (ids.is_null())
            return std::optional<std::set<std::string>>();
        if (!stringArray(ids))
            return wrongType(api, "ids", "an array of strings");
        auto list = strings(ids);
        return std::optional<std::set<std::string>>(std::set<std::string>(list.begin(), list.end()));
    };

    if (api == "userScripts.register" || api == "userScripts.update") {
        const json& given = argument(arguments, 0);
        if (!given.is_array())
            return reply(wrongType(api, "scripts", "an array of RegisteredUserScript"));
        bool update = api == "userScripts.update";
        std::vector<json> checked;
        std::set<std::string> seen;
        for (const auto& entry : given) {
            std::string id = member(entry, "id").is_string() ? entry["id"].get<std::string>() : std::string();
            auto existing = find(id);
            if (!id.empty() && seen.count(id))
                return reply(failure("Duplicate script ID '" + id + "'"));
            if (!id.empty() && !update && existing != scripts.end())
                return reply(failure("Duplicate script ID '" + id + "'"));
            if (!id.empty() && update && existing == scripts.end())
                return reply(failure("Script with ID '" + id + "' does not exist or is not fully registered"));
            auto script = checkedScript(entry, update ? &*existing : nullptr, api);
            if (!script)
                return reply(script.error());
            seen.insert(id);
            checked.push_back(script.value());
        }
        if (!update && scripts.size() + checked.size() > maximumUserScripts)
            return reply(failure("This extension has too many user scripts."));
        for (auto& script : checked) {
            auto existing = find(script["id"].get<std::string>());
            if (existing != scripts.end())
                *existing = std::move(script);
            else
                scripts.push_back(std::move(script));
        }
        saveUserScripts(loaded);
        installUserScripts(loaded);
        return reply(json());
    }
    if (api == "userScripts.getScripts" || api == "userScripts.unregister") {
        auto ids = filter(argument(arguments, 0));
        if (!ids)
            return reply(ids.error());
        if (api == "userScripts.getScripts") {
            json list = json::array();
            for (const auto& script : scripts) {
                if (!*ids || (*ids)->count(script["id"].get<std::string>()))
                    list.push_back(script);
            }
            return reply(list);
        }
        if (*ids) {
            for (const auto& id : **ids) {
                if (find(id) == scripts.end())
                    return reply(failure("Nonexistent script ID '" + id + "'"));
            }
        }
        std::erase_if(scripts, [&](const json& script) { return !*ids || (*ids)->count(script["id"].get<std::string>()); });
        saveUserScripts(loaded);
        installUserScripts(loaded);
        return reply(json());
    }
    if (api == "userScripts.configureWorld") {
        const json& properties = argument(arguments, 0);
        if (!properties.is_object())
            return reply(wrongType(api, "properties", "an object"));
        json world = json::object();
        for (const char* key : { "worldId", "csp" }) {
            const json& value = member(properties, key);
            if (!value.is_null() && !value.is_string())
                return reply(wrongType(api, key, "a string"));
            if (value.is_string())
                world[key] = value;
        }
        const json& messaging = member(properties, "messaging");
        if (!messaging.is_null() && !messaging.is_boolean())
            return reply(wrongType(api, "messaging", "a boolean"));
        if (messaging.is_boolean())
            world["messaging"] = messaging;
        if (world.contains("worldId") && world["worldId"].get<std::string>().rfind("_", 0) == 0)
            return reply(failure("World IDs beginning with '_' are reserved."));
        auto& worlds = loaded.userScriptWorlds;
        std::erase_if(worlds, [&](const json& entry) { return member(entry, "worldId") == member(world, "worldId"); });
        if (worlds.size() >= 100)
            return reply(failure("You may only configure up to 100 worlds."));
        worlds.push_back(world);
        saveUserScripts(loaded);
        return reply(json());
    }
    if (api == "userScripts.getWorldConfigurations")
        return reply(json(loaded.userScriptWorlds));
    if (api == "userScripts.resetWorldConfiguration") {
        const json& worldID = argument(arguments, 0);
        if (!worldID.is_null() && !worldID.is_string())
            return reply(wrongType(api, "worldId", "a string"));
        std::erase_if(loaded.userScriptWorlds, [&](const json& entry) { return member(entry, "worldId") == worldID; });
        saveUserScripts(loaded);
        return reply(json());
    }
    reply(failure("chrome." + api + " is not supported by this browser."));
}

}
