#include "extensions/runtime/UserScriptsHandler.h"

#include "extensions/runtime/HandlerTerms.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <set>

namespace vantrel {

namespace {

using namespace handlerTerms;

constexpr const char* userScriptsFile = "user-scripts.json";
constexpr size_t maximumUserScripts = 1000;

bool stringArray(const json& value)
{
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const json& entry) { return entry.is_string(); });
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

// The registered script of an id.
std::vector<json>::iterator scriptOf(std::vector<json>& scripts, const std::string& id)
{
    return std::find_if(scripts.begin(), scripts.end(), [&](const json& script) { return script["id"] == id; });
}

}

std::vector<NamespaceHandler::Row> UserScriptsHandler::functions()
{
    return {
        row("userScripts.register", this, &UserScriptsHandler::registerScripts),
        row("userScripts.update", this, &UserScriptsHandler::update),
        row("userScripts.getScripts", this, &UserScriptsHandler::getScripts),
        row("userScripts.unregister", this, &UserScriptsHandler::unregister),
        row("userScripts.configureWorld", this, &UserScriptsHandler::configureWorld),
        row("userScripts.getWorldConfigurations", this, &UserScriptsHandler::getWorldConfigurations),
        row("userScripts.resetWorldConfiguration", this, &UserScriptsHandler::resetWorldConfiguration),
    };
}

std::optional<Error> UserScriptsHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("userScripts"))
        return failure("The \"userScripts\" permission is required.");
    if (!call.extension.userScriptsAllowed)
        return failure("The userScripts API is only available for users when the \"Allow User Scripts\" toggle is enabled.");
    return std::nullopt;
}

void UserScriptsHandler::extensionLoaded(Loaded& loaded)
{
    if (!loaded.grants->hasPermission("userScripts"))
        return;
    auto stored = readStoredJSON(joinPath(loaded.dataFolder, userScriptsFile), json::value_t::object, StoredRecordBytes::userScripts);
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

void UserScriptsHandler::save(const Loaded& loaded)
{
    writeStoredJSON(loaded.dataFolder, userScriptsFile, json { { "scripts", loaded.userScripts }, { "worlds", loaded.userScriptWorlds } });
}

Expected<std::optional<std::set<std::string>>> UserScriptsHandler::filter(const ExtensionCall& call)
{
    const json& value = call.argument(0);
    if (!value.is_null() && !value.is_object())
        return wrongType(call.api, "filter", "an object");
    const json& ids = member(value, "ids");
    if (ids.is_null())
        return std::optional<std::set<std::string>>();
    if (!stringArray(ids))
        return wrongType(call.api, "ids", "an array of strings");
    auto list = strings(ids);
    return std::optional<std::set<std::string>>(std::set<std::string>(list.begin(), list.end()));
}

void UserScriptsHandler::registerScripts(const ExtensionCall& call, Reply reply)
{
    changeScripts(call, false, std::move(reply));
}

void UserScriptsHandler::update(const ExtensionCall& call, Reply reply)
{
    changeScripts(call, true, std::move(reply));
}

void UserScriptsHandler::changeScripts(const ExtensionCall& call, bool update, Reply reply)
{
    const std::string& api = call.api;
    Loaded& loaded = call.extension;
    auto& scripts = loaded.userScripts;
    const json& given = call.argument(0);
    if (!given.is_array())
        return reply(wrongType(api, "scripts", "an array of RegisteredUserScript"));
    std::vector<json> checked;
    std::set<std::string> seen;
    for (const auto& entry : given) {
        std::string id = member(entry, "id").is_string() ? entry["id"].get<std::string>() : std::string();
        auto existing = scriptOf(scripts, id);
        if (!id.empty() && seen.count(id))
            return reply(failure("Duplicate script ID '" + id + "'"));
        if (!id.empty() && !update && existing != scripts.end())
            return reply(failure("Duplicate script ID '" + id + "'"));
        if (!id.empty() && update && existing == scripts.end())
            return reply(failure("Script with ID '" + id + "' does not exist or is not fully registered"));
        // An entry without an id of its own names no registered script.
        auto script = checkedScript(entry, update && existing != scripts.end() ? &*existing : nullptr, api);
        if (!script)
            return reply(script.error());
        seen.insert(id);
        checked.push_back(script.value());
    }
    if (!update && scripts.size() + checked.size() > maximumUserScripts)
        return reply(failure("This extension has too many user scripts."));
    for (auto& script : checked) {
        auto existing = scriptOf(scripts, script["id"].get<std::string>());
        if (existing != scripts.end())
            *existing = std::move(script);
        else
            scripts.push_back(std::move(script));
    }
    save(loaded);
    core().installUserScripts(loaded);
    reply(json());
}

void UserScriptsHandler::getScripts(const ExtensionCall& call, Reply reply)
{
    auto ids = filter(call);
    if (!ids)
        return reply(ids.error());
    json list = json::array();
    for (const auto& script : call.extension.userScripts) {
        if (!*ids || (*ids)->count(script["id"].get<std::string>()))
            list.push_back(script);
    }
    reply(list);
}

void UserScriptsHandler::unregister(const ExtensionCall& call, Reply reply)
{
    auto ids = filter(call);
    if (!ids)
        return reply(ids.error());
    Loaded& loaded = call.extension;
    auto& scripts = loaded.userScripts;
    if (*ids) {
        for (const auto& id : **ids) {
            if (scriptOf(scripts, id) == scripts.end())
                return reply(failure("Nonexistent script ID '" + id + "'"));
        }
    }
    std::erase_if(scripts, [&](const json& script) { return !*ids || (*ids)->count(script["id"].get<std::string>()); });
    save(loaded);
    core().installUserScripts(loaded);
    reply(json());
}

void UserScriptsHandler::configureWorld(const ExtensionCall& call, Reply reply)
{
    const std::string& api = call.api;
    Loaded& loaded = call.extension;
    const json& properties = call.argument(0);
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
    save(loaded);
    reply(json());
}

void UserScriptsHandler::getWorldConfigurations(const ExtensionCall& call, Reply reply)
{
    reply(json(call.extension.userScriptWorlds));
}

void UserScriptsHandler::resetWorldConfiguration(const ExtensionCall& call, Reply reply)
{
    const json& worldID = call.argument(0);
    if (!worldID.is_null() && !worldID.is_string())
        return reply(wrongType(call.api, "worldId", "a string"));
    std::erase_if(call.extension.userScriptWorlds, [&](const json& entry) { return member(entry, "worldId") == worldID; });
    save(call.extension);
    reply(json());
}

}
