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
#include "extensions/JsLiteral.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"

#include <algorithm>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::member;
using extensionCall::strings;

constexpr size_t maximumCodeBytes = 8u << 20;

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

}
