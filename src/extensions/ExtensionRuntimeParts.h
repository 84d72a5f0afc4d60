// The runtime's own records, shared by its source files: one loaded
// extension, one content manager it serves, one context that sent a call,
// and a message waiting for its answer.
#pragma once

#include "extensions/DeclarativeNetRules.h"
#include "extensions/ExtensionGrants.h"
#include "extensions/ExtensionManifest.h"
#include "extensions/ExtensionMessages.h"
#include "extensions/ExtensionRuntime.h"
#include "extensions/ExtensionStorageArea.h"
#include "extensions/MatchPattern.h"
#include "extensions/NetRuleCompiler.h"
#include "platform/Connections.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "storage/Records.h"
#include "web/ContentBlocker.h"
#include "web/GObjectPtr.h"

#include <glib.h>
#include <sigc++/connection.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <set>

namespace vantrel {

// The page channel shared by every extension's pages: its messages carry
// the key of the extension whose page sent them.
inline constexpr const char* extensionPageChannel = "vantrelExtensionPage";
// Messages larger than this are dropped unread.
inline constexpr size_t maximumExtensionMessageBytes = 8u << 20;
// Messages that wait for a starting background, per extension.
inline constexpr size_t maximumMessagesWaitingForBackground = 1000;
// Events that wait for a starting background, per extension: a start tab
// with many subresources stays well within it.
inline constexpr size_t maximumEventsWaitingForBackground = 2000;
// The largest file of an extension its pages may load (filter lists and
// WebAssembly of blockers run to tens of megabytes) and the largest script
// file it may inject into a tab.
inline constexpr size_t maximumResourceBytes = 96u << 20;
inline constexpr size_t maximumInjectedFileBytes = 32u << 20;

// Reading what an extension passes to a call: nothing is trusted to have the
// shape it should, so a missing or wrongly typed value reads as null.
namespace extensionCall {

// The error a call answers with ("chrome.runtime.lastError", a rejection).
inline Error failure(const std::string& message)
{
    return Error::make(42, message);
}

// The call's argument at `index`, or null.
inline const nlohmann::json& argument(const nlohmann::json& arguments, size_t index)
{
    static const nlohmann::json none;
    return index < arguments.size() ? arguments[index] : none;
}

// A member of an object the caller gave, or null when it is absent or the
// value is not an object.
inline const nlohmann::json& member(const nlohmann::json& object, const char* key)
{
    static const nlohmann::json none;
    if (!object.is_object())
        return none;
    auto found = object.find(key);
    return found == object.end() ? none : *found;
}

// The strings of an array the caller gave (other entries left out): the
// same reading as the network rules'.
using netRuleFields::strings;

// "Error in invocation of <api>: '<key>' must be <wanted>.", as Chrome's
// argument checks word it.
inline Error wrongType(const std::string& api, const std::string& key, const char* wanted)
{
    return failure("Error in invocation of " + api + ": '" + key + "' must be " + wanted + ".");
}

// An optional field of the details a function was given: absent (or null)
// gives none, the wanted type its value, any other type an error naming the
// function and the field.
inline Expected<std::optional<bool>> booleanField(const nlohmann::json& details, const char* key, const std::string& api)
{
    const nlohmann::json& value = member(details, key);
    if (value.is_null())
        return std::optional<bool>();
    if (!value.is_boolean())
        return wrongType(api, key, "a boolean");
    return std::optional<bool>(value.get<bool>());
}

inline Expected<std::optional<std::string>> stringField(const nlohmann::json& details, const char* key, const std::string& api)
{
    const nlohmann::json& value = member(details, key);
    if (value.is_null())
        return std::optional<std::string>();
    if (!value.is_string())
        return wrongType(api, key, "a string");
    return std::optional<std::string>(value.get<std::string>());
}

// A whole number that fits an int (a tab or frame id, an index).
inline Expected<std::optional<int>> integerField(const nlohmann::json& details, const char* key, const std::string& api)
{
    const nlohmann::json& value = member(details, key);
    if (value.is_null())
        return std::optional<int>();
    if (!value.is_number_integer() || value.get<int64_t>() < INT32_MIN || value.get<int64_t>() > INT32_MAX)
        return wrongType(api, key, "an integer");
    return std::optional<int>(static_cast<int>(value.get<int64_t>()));
}

// A string or a list of strings (addresses, files); none when absent. A
// single string is taken only with `single`.
inline Expected<std::vector<std::string>> stringListField(const nlohmann::json& details, const char* key, const std::string& api, bool single)
{
    const nlohmann::json& value = member(details, key);
    if (value.is_null())
        return std::vector<std::string>();
    if (single && value.is_string())
        return std::vector<std::string> { value.get<std::string>() };
    if (!value.is_array())
        return wrongType(api, key, single ? "a string or an array of strings" : "an array of strings");
    std::vector<std::string> list;
    for (const auto& entry : value) {
        if (!entry.is_string())
            return wrongType(api, key, single ? "a string or an array of strings" : "an array of strings");
        list.push_back(entry.get<std::string>());
    }
    return list;
}

}

// Runs what a signal, a script reply or the main loop calls into the
// runtime. Extensions shape what reaches it; should a shape nobody foresaw
// still make a library throw, the error is logged and stops here instead of
// leaving through GLib's frames and ending the program.
template<typename Work>
void guarded(const char* where, Work&& work) noexcept
{
    try {
        work();
    } catch (const std::exception& error) {
        g_warning("Extension runtime, %s: %s", where, error.what());
    } catch (...) {
        g_warning("Extension runtime, %s: unknown error", where);
    }
}

// One of the runtime's own files in an extension's data folder, read as
// JSON of `kind`: none when it is missing. The folder is the profile's, so
// anyone with the profile may have put something else there: a file that is
// not a regular one, larger than `maximumBytes` (the bound its content
// needs), not JSON or of another kind is set aside and none is returned, the
// caller starting from its defaults.
std::optional<nlohmann::json> readStoredJSON(const std::string& path, nlohmann::json::value_t kind, uint64_t maximumBytes);

// The bounds of those files, from what each holds.
namespace StoredRecordBytes {
// The version of the last start: one short text.
inline constexpr uint64_t state = 64 * 1024;
// The side panel's path and switch: a few hundred bytes.
inline constexpr uint64_t sidePanel = 64 * 1024;
// Context menu items: a title, an id and a few lists each, under 1 KiB;
// four thousand items is far more than any extension shows.
inline constexpr uint64_t menus = uint64_t(4000) * 1024;
// Site rules: at most maximumSiteRules, each a pattern and a setting.
inline constexpr uint64_t siteRules = uint64_t(5000) * 1024;
// declarativeContent rules: conditions and actions, a few KiB each; a
// thousand rules.
inline constexpr uint64_t contentRules = uint64_t(1000) * 4096;
// Registered user scripts carry their code inline, as large as an injected
// file may be.
inline constexpr uint64_t userScripts = 64u << 20;
// Network rules: the enabled rule sets, the disabled static ones and up to
// 30,000 dynamic rules of at most 2 KiB each.
inline constexpr uint64_t netRules = uint64_t(30'000) * 2048 + (1u << 20);
}
// Writes `value` as one of those files ("<folder>/<fileName>"), in the
// background and whole or not at all.
void writeStoredJSON(const std::string& folder, const std::string& fileName, const nlohmann::json& value);

struct UserScriptHolder {
    WebKitUserScript* script { nullptr };
    explicit UserScriptHolder(WebKitUserScript* made)
        : script(made)
    {
    }
    ~UserScriptHolder() { webkit_user_script_unref(script); }
    UserScriptHolder(const UserScriptHolder&) = delete;
    UserScriptHolder& operator=(const UserScriptHolder&) = delete;
};

struct UserStyleHolder {
    WebKitUserStyleSheet* sheet { nullptr };
    explicit UserStyleHolder(WebKitUserStyleSheet* made)
        : sheet(made)
    {
    }
    ~UserStyleHolder() { webkit_user_style_sheet_unref(sheet); }
    UserStyleHolder(const UserStyleHolder&) = delete;
    UserStyleHolder& operator=(const UserStyleHolder&) = delete;
};

// An extension's declarativeNetRequest rules and the WebKit lists they
// make: the static rulesets' lists, and apart from them the lists of the
// dynamic and session rules, so a change of the ones leaves the others.
struct NetRulePart {
    // The lists on every view the extension runs in.
    std::vector<std::shared_ptr<CompiledRuleList>> filters;
    // Rises with every change; a build of an older generation lands
    // nowhere.
    unsigned generation { 0 };
    // The rule forms the last build could not carry.
    std::vector<NetRuleTranslation::Skipped> skipped;
    // The rules the web process module applies (NetRuleMatcher's form),
    // as the worker wrote them out (NetRuleBuild::carriedText).
    std::string carriedText;
    // Or the same rules in a file the web processes read (the text is then
    // empty).
    std::shared_ptr<const CarriedRulesFile> carriedFile;
    // WebKit's answer when it refused the part's lists.
    std::optional<std::string> refused;
    // While the part's lists compile: the file of their block and allow
    // rules the web processes decide with (PendingNetRules.h); empty
    // otherwise.
    std::string pendingFile;
    // Where the part's build stands, for the extension's row: its rules
    // being read and translated, its lists compiling (so many ready out of
    // so many), or in effect.
    enum class Stage { none, reading, compiling, ready };
    Stage stage { Stage::none };
    size_t listsReady { 0 };
    size_t listsTotal { 0 };
    // The rules in effect once ready.
    size_t applied { 0 };
};

struct NetRuleState {
    // The static rulesets switched on, in manifest order.
    std::vector<std::string> enabledRulesets;
    // Static rules switched off one by one, by ruleset.
    std::map<std::string, std::set<int>> disabledStaticRules;
    std::vector<nlohmann::json> dynamicRules;
    std::vector<nlohmann::json> sessionRules;
    // The checked rules of each static ruleset the last build read.
    std::map<std::string, size_t> staticCounts;
    // What the static rulesets held that no rule could take.
    size_t malformed { 0 };
    size_t overLimit { 0 };
    std::vector<std::string> unreadable;
    NetRulePart staticPart;
    NetRulePart changingPart;
    // Whether the carried files an earlier run left were removed.
    bool carriedFilesSwept { false };
};

struct ExtensionRuntime::Loaded {
    InstalledExtension record;
    ExtensionManifest manifest;
    // The host of its pages, which is also its chrome.runtime.id.
    std::string host;
    std::string contextIdentifier;
    // Its script world and the channel registered in it.
    std::string world;
    std::string channel;
    // What its own documents send on the page channel to prove the sender.
    std::string token;
    // Rises with every load: the later of two extensions installed at the
    // same place of the store's list (or outside it) was loaded later.
    int loadSerial { 0 };
    std::unique_ptr<ExtensionGrants> grants;
    std::unique_ptr<ExtensionStorageArea> local;
    std::unique_ptr<ExtensionStorageArea> sync;
    std::unique_ptr<ExtensionStorageArea> session;
    ExtensionMessages messages;
    std::string contentBridge;
    std::string pageBridge;
    // Scripts and styles added to every ordinary view's manager.
    std::vector<std::unique_ptr<UserScriptHolder>> scripts;
    std::vector<std::unique_ptr<UserStyleHolder>> styles;
    // The page bridge alone, for the extension's own views.
    std::unique_ptr<UserScriptHolder> pageScript;
    GObjectPtr<WebKitWebView> background;
    // Action state set by the extension.
    std::optional<std::string> popup;
    std::optional<std::string> title;
    std::optional<std::string> badge;
    std::string badgeColor { "#D93025" };
    bool actionEnabled { true };
    // The tab the person invoked the extension on ("activeTab"), with the
    // address it had then.
    std::optional<Uuid> activeTab;
    std::optional<std::string> activeTabAddress;
    // Views whose content world said hello (storage changes go there).
    std::set<WebKitWebView*> contentViews;
    std::string dataFolder;
    bool backgroundReady { false };
    // Messages sent to the extension's pages before its background had
    // started: they go out once it has (as Chrome wakes its worker).
    struct WaitingMessage {
        std::shared_ptr<ExtensionRuntime::Caller> caller;
        nlohmann::json message;
        ExtensionRuntime::Reply reply;
    };
    std::vector<WaitingMessage> waitingForBackground;
    // Events that came while the background started (the start tab's
    // requests among them): its listeners, added as its script runs, hear
    // them once it has run, as Chrome holds events for a worker that is
    // starting.
    std::vector<std::pair<std::string, nlohmann::json>> eventsWaitingForBackground;
    NetRuleState netRules;
    // Told once its rules block while its lists compile (the form of its
    // rules with the web processes); else the load's end tells it.
    std::function<void()> whenBlocking;
    // Its content settings rules ({type, primaryPattern, secondaryPattern,
    // setting}).
    std::vector<nlohmann::json> siteRules;
    // action.enable and action.disable for one tab.
    std::map<Uuid, bool> actionTabs;
    // userScripts: whether the person allowed them, the scripts and worlds
    // registered, the world they run in and WebKit's scripts made of them.
    bool userScriptsAllowed { false };
    std::vector<nlohmann::json> userScripts;
    std::vector<nlohmann::json> userScriptWorlds;
    std::string userScriptWorld;
    std::vector<std::unique_ptr<UserScriptHolder>> userScriptHolders;
    // chrome.sidePanel: its page and whether it may show, for every tab and
    // for single tabs (a field left out there follows the whole window's),
    // and whether its action opens and closes the panel.
    struct SidePanelOptions {
        std::optional<std::string> path;
        std::optional<bool> enabled;
    };
    std::optional<std::string> sidePanelPath;
    bool sidePanelEnabled { true };
    std::map<Uuid, SidePanelOptions> sidePanelTabs;
    bool openPanelOnActionClick { false };
    // The keys of its last user gestures (an action click, a menu choice, a
    // command) that its pages' calls carry while the event's listeners run.
    std::vector<std::string> gestures;
    // Its offscreen document (chrome.offscreen): the hidden view, the
    // address it was made at, the creation that waits for its first load,
    // and the bridge it runs (chrome.runtime only).
    GObjectPtr<WebKitWebView> offscreen;
    std::string offscreenAddress;
    Reply offscreenCreation;
    std::string offscreenBridge;
    std::unique_ptr<UserScriptHolder> offscreenScript;
    // The voices it says texts in (chrome.ttsEngine), as tts.getVoices
    // gives them: {voiceName, lang, eventTypes}.
    std::vector<nlohmann::json> engineVoices;
};

// A content manager of a view that runs extensions.
struct ExtensionRuntime::Manager {
    WebKitUserContentManager* manager { nullptr };
    // An ordinary tab's (as opposed to an extension's own view).
    bool ordinary { true };
    std::vector<gulong> handlers;
};

struct ExtensionRuntime::Caller {
    enum class Kind { background, popup, page, content, offscreen, sidePanel };
    Loaded* extension { nullptr };
    Kind kind { Kind::page };
    GObjectPtr<WebKitWebView> view;
    // The tab of a content script or of an extension page shown in a tab.
    std::shared_ptr<BrowserTab> tab;
    std::string address;
    // The key of the user gesture whose event's listeners made the call.
    std::string gesture;
};

struct ExtensionRuntime::PendingCall {
    std::string extensionHost;
    Reply reply;
    // The contexts the message went to that have not said they will not
    // answer.
    std::set<std::string> receivers;
    bool anyReceiver { false };
};

// Lets go of the extension scheme if `runtime` serves it.
void releaseExtensionScheme(ExtensionRuntime* runtime);

// The key of a receiving context: its view and world.
inline std::string receiverKey(WebKitWebView* view, bool content)
{
    return std::to_string(reinterpret_cast<uintptr_t>(view)) + (content ? ":content" : ":page");
}

}
