// chrome.declarativeNetRequest: an extension's static rulesets, dynamic and
// session rules, translated into one WebKit content rule list per extension
// (compiled off the main thread by the shield's filter store and kept by the
// digest of its text) and attached to every view the extension runs in, so
// a blocked request never leaves the program. Private and ghost tabs run no
// extension and get no list.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionResources.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "extensions/NetRuleMatcher.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"
#include "platform/SerialQueue.h"
#include "storage/Json.h"
#include "web/ContentBlocker.h"

#include <glib.h>

#include <algorithm>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
using extensionCall::member;

// A ruleset file of a large blocker runs to a few megabytes.
constexpr size_t maximumRulesetBytes = 64u << 20;
constexpr const char* stateFileName = "net-rules.json";

int ruleID(const json& rule)
{
    return member(rule, "id").get<int>();
}

bool hasNetPermission(const ExtensionGrants& grants)
{
    return grants.hasPermission("declarativeNetRequest") || grants.hasPermission("declarativeNetRequestWithHostAccess");
}

// A list of integers the caller gave; an error names the field.
Expected<std::vector<int>> integerList(const json& options, const char* key, const std::string& api)
{
    const json& value = member(options, key);
    std::vector<int> list;
    if (value.is_null())
        return list;
    if (!value.is_array())
        return failure("Error in invocation of " + api + ": '" + key + "' must be an array of integers.");
    for (const auto& entry : value) {
        if (!entry.is_number_integer())
            return failure("Error in invocation of " + api + ": '" + key + "' must be an array of integers.");
        list.push_back(entry.get<int>());
    }
    return list;
}

Expected<std::vector<std::string>> textList(const json& options, const char* key, const std::string& api)
{
    const json& value = member(options, key);
    std::vector<std::string> list;
    if (value.is_null())
        return list;
    if (!value.is_array())
        return failure("Error in invocation of " + api + ": '" + key + "' must be an array of strings.");
    for (const auto& entry : value) {
        if (!entry.is_string())
            return failure("Error in invocation of " + api + ": '" + key + "' must be an array of strings.");
        list.push_back(entry.get<std::string>());
    }
    return list;
}

std::string digestOf(const std::string& text)
{
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(text.data()), text.size());
    std::string result(digest);
    g_free(digest);
    return result;
}

// Adds and removes rules of one kind (dynamic or session) as
// update*Rules asks, checking every rule first: nothing changes on an error.
Expected<std::vector<json>> updatedRules(const std::vector<json>& current, const json& options, const std::string& api, size_t limit)
{
    if (!options.is_object())
        return failure("Error in invocation of " + api + ": the options must be an object.");
    auto removed = integerList(options, "removeRuleIds", api);
    if (!removed)
        return removed.error();
    const json& added = member(options, "addRules");
    if (!added.is_null() && !added.is_array())
        return failure("Error in invocation of " + api + ": 'addRules' must be an array of rules.");
    std::vector<json> rules;
    for (const auto& rule : current) {
        if (std::find(removed->begin(), removed->end(), ruleID(rule)) == removed->end())
            rules.push_back(rule);
    }
    size_t regexRules = 0;
    for (const auto& rule : rules)
        regexRules += member(member(rule, "condition"), "regexFilter").is_string() ? 1 : 0;
    if (added.is_array()) {
        for (const auto& rule : added) {
            if (auto problem = checkNetRule(rule))
                return failure(*problem);
            int id = ruleID(rule);
            if (std::any_of(rules.begin(), rules.end(), [id](const json& kept) { return ruleID(kept) == id; }))
                return failure("Rule with id " + std::to_string(id) + " does not have a unique ID.");
            if (member(member(rule, "condition"), "regexFilter").is_string() && ++regexRules > NetRuleLimits::regexRules)
                return failure("The number of regular expression rules exceeds the limit.");
            rules.push_back(rule);
        }
    }
    if (rules.size() > limit)
        return failure("The number of rules exceeds the limit of " + std::to_string(limit) + ".");
    return rules;
}

json ruleList(const std::vector<json>& rules, const json& filter)
{
    const json& wanted = member(filter, "ruleIds");
    json list = json::array();
    for (const auto& rule : rules) {
        if (wanted.is_array() && std::none_of(wanted.begin(), wanted.end(), [&](const json& id) { return id.is_number_integer() && id.get<int>() == ruleID(rule); }))
            continue;
        list.push_back(rule);
    }
    return list;
}

}

const std::vector<json>& ExtensionRuntime::staticRules(Loaded& loaded, const std::string& rulesetID)
{
    auto& cache = loaded.netRules.staticCache;
    if (auto found = cache.find(rulesetID); found != cache.end())
        return found->second;
    std::vector<json> rules;
    auto set = std::find_if(loaded.manifest.netRulesets.begin(), loaded.manifest.netRulesets.end(), [&](const NetRuleset& entry) { return entry.id == rulesetID; });
    auto file = set == loaded.manifest.netRulesets.end() ? std::nullopt : resolveExtensionResource(loaded.record.folder, set->path);
    auto text = file ? readRegularFile(*file, maximumRulesetBytes) : std::nullopt;
    auto parsed = text ? parseJSON(*text) : std::nullopt;
    if (!parsed || !parsed->is_array()) {
        g_warning("The ruleset \"%s\" of the extension %s cannot be read; it blocks nothing.", rulesetID.c_str(), loaded.record.id.c_str());
    } else {
        size_t refused = 0;
        for (auto& rule : *parsed) {
            if (checkNetRule(rule) || std::any_of(rules.begin(), rules.end(), [&](const json& kept) { return ruleID(kept) == ruleID(rule); })) {
                ++refused;
                continue;
            }
            if (rules.size() >= NetRuleLimits::staticRules)
                break;
            rules.push_back(std::move(rule));
        }
        if (refused)
            g_warning("The ruleset \"%s\" of the extension %s holds %zu malformed rules, left out.", rulesetID.c_str(), loaded.record.id.c_str(), refused);
    }
    return cache.emplace(rulesetID, std::move(rules)).first->second;
}

void ExtensionRuntime::loadNetRules(Loaded& loaded)
{
    auto& state = loaded.netRules;
    for (const auto& set : loaded.manifest.netRulesets) {
        if (set.enabled)
            state.enabledRulesets.push_back(set.id);
    }
    // What the extension changed in earlier runs: the program's own file,
    // read by type; a damaged one is set aside and the manifest's choice
    // holds.
    std::string path = joinPath(loaded.dataFolder, stateFileName);
    bool existed = fileExists(path);
    auto parsed = readStoredJSON(path, json::value_t::object);
    if (!parsed) {
        if (existed)
            g_warning("The network rules of the extension %s were damaged and set aside.", loaded.record.id.c_str());
        return;
    }
    const json& enabled = member(*parsed, "enabledRulesets");
    const json& dynamic = member(*parsed, "dynamicRules");
    const json& disabled = member(*parsed, "disabledStaticRules");
    bool sound = (enabled.is_null() || enabled.is_array()) && (dynamic.is_null() || dynamic.is_array()) && (disabled.is_null() || disabled.is_object());
    if (!sound) {
        setAsideDamagedFile(path);
        g_warning("The network rules of the extension %s were damaged and set aside.", loaded.record.id.c_str());
        return;
    }
    if (enabled.is_array()) {
        state.enabledRulesets.clear();
        for (const auto& set : loaded.manifest.netRulesets) {
            if (std::any_of(enabled.begin(), enabled.end(), [&](const json& id) { return id == set.id; }))
                state.enabledRulesets.push_back(set.id);
        }
    }
    if (dynamic.is_array()) {
        for (const auto& rule : dynamic) {
            if (!checkNetRule(rule) && state.dynamicRules.size() < NetRuleLimits::dynamicRules
                && std::none_of(state.dynamicRules.begin(), state.dynamicRules.end(), [&](const json& kept) { return ruleID(kept) == ruleID(rule); }))
                state.dynamicRules.push_back(rule);
        }
    }
    if (disabled.is_object()) {
        for (const auto& [set, ids] : disabled.items()) {
            if (!ids.is_array())
                continue;
            for (const auto& id : ids) {
                if (id.is_number_integer())
                    state.disabledStaticRules[set].insert(id.get<int>());
            }
        }
    }
}

void ExtensionRuntime::saveNetRules(const Loaded& loaded)
{
    const auto& state = loaded.netRules;
    json disabled = json::object();
    for (const auto& [set, ids] : state.disabledStaticRules) {
        if (!ids.empty())
            disabled[set] = ids;
    }
    json stored = { { "enabledRulesets", state.enabledRulesets }, { "dynamicRules", state.dynamicRules }, { "disabledStaticRules", disabled } };
    writeStoredJSON(loaded.dataFolder, stateFileName, stored);
}

void ExtensionRuntime::applyNetRules(Loaded& loaded, std::function<void(std::optional<std::string>)> done)
{
    auto& state = loaded.netRules;
    std::vector<json> rules;
    for (const auto& set : state.enabledRulesets) {
        const auto& disabled = state.disabledStaticRules[set];
        for (const auto& rule : staticRules(loaded, set)) {
            if (!disabled.count(ruleID(rule)))
                rules.push_back(rule);
        }
    }
    rules.insert(rules.end(), state.dynamicRules.begin(), state.dynamicRules.end());
    rules.insert(rules.end(), state.sessionRules.begin(), state.sessionRules.end());
    unsigned generation = state.generation = ++m_netGeneration;
    if (rules.empty()) {
        state.skipped.clear();
        state.carried.clear();
        publishCarriedRules();
        installNetFilter(loaded, nullptr);
        if (done)
            done(std::nullopt);
        return;
    }
    compileNetRules(loaded, generation, rules, false, std::move(done));
}

void ExtensionRuntime::compileNetRules(Loaded& loaded, unsigned generation, const std::vector<json>& rules, bool withoutRegexRules,
    std::function<void(std::optional<std::string>)> done)
{
    // A redirect to one of the extension's files needs it listed in
    // web_accessible_resources, for some page.
    ExtensionManifest listed;
    listed.webAccessibleResources = loaded.manifest.webAccessibleResources;
    for (auto& group : listed.webAccessibleResources)
        group.matches.clear();
    auto webAccessible = [&listed](const std::string& path) { return isWebAccessible(listed, path, std::nullopt); };
    auto translation = translateNetRules(rules, std::string(extensionScheme) + "://" + loaded.host, withoutRegexRules, webAccessible);
    loaded.netRules.skipped = translation.skipped;
    loaded.netRules.carried = std::move(translation.carried);
    publishCarriedRules();
    if (translation.webKitRules.empty()) {
        installNetFilter(loaded, nullptr);
        if (done)
            done(std::nullopt);
        return;
    }
    std::string text = translation.webKitRules.dump(-1, ' ', false, json::error_handler_t::replace);
    // The same rules give the same list: a restart takes it from the cache.
    std::string identifier = "vantrel.extension." + digestOf(loaded.host + "\n" + text);
    std::string host = loaded.host;
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    auto keep = std::make_shared<std::vector<json>>(rules);
    auto landed = [alive, host, generation, withoutRegexRules, keep, done](Dependencies::CompiledRules result) {
        auto runtime = alive.lock();
        Loaded* loaded = runtime ? (*runtime)->findByHost(host) : nullptr;
        // A later change or an unload replaced what this compile was for.
        if (!loaded || loaded->netRules.generation != generation) {
            if (done)
                done(std::nullopt);
            return;
        }
        if (auto* list = std::get_if<std::shared_ptr<CompiledRuleList>>(&result)) {
            (*runtime)->installNetFilter(*loaded, *list);
            if (done)
                done(std::nullopt);
            return;
        }
        std::string message = std::get<std::string>(result);
        bool hasRegex = std::any_of(keep->begin(), keep->end(), [](const json& rule) { return member(member(rule, "condition"), "regexFilter").is_string(); });
        if (!withoutRegexRules && hasRegex) {
            // One expression WebKit refuses sinks the whole list: the list
            // is made again without the expressions.
            g_warning("WebKit refused the network rules of %s (%s); they are compiled again without their regexFilter rules.", host.c_str(), message.c_str());
            (*runtime)->compileNetRules(*loaded, generation, *keep, true, done);
            return;
        }
        g_warning("WebKit refused the network rules of %s: %s", host.c_str(), message.c_str());
        if (done)
            done(message);
    };
    auto guardedLanded = [landed](Dependencies::CompiledRules result) { guarded("compiled network rules", [&] { landed(std::move(result)); }); };
    if (m_dependencies.compileRules)
        m_dependencies.compileRules(identifier, text, guardedLanded);
    else
        ContentBlocker::shared().loadOrCompile(identifier, text, guardedLanded);
}

void ExtensionRuntime::installNetFilter(Loaded& loaded, std::shared_ptr<CompiledRuleList> filter)
{
    auto old = std::exchange(loaded.netRules.filter, filter);
    if (old && filter && old->get() == filter->get())
        return;
    for (auto& [manager, entry] : m_managers) {
        if (!entry->ordinary)
            continue;
        if (old)
            webkit_user_content_manager_remove_filter(manager, old->get());
        if (filter)
            webkit_user_content_manager_add_filter(manager, filter->get());
    }
}

void ExtensionRuntime::installNetFilters(WebKitUserContentManager* manager)
{
    auto entry = m_managers.find(manager);
    if (entry == m_managers.end() || !entry->second->ordinary)
        return;
    for (auto& [id, loaded] : m_loaded) {
        if (loaded->netRules.filter)
            webkit_user_content_manager_add_filter(manager, loaded->netRules.filter->get());
    }
}

std::string ExtensionRuntime::carriedState(bool rules, bool pages)
{
    json state = json::object();
    if (rules) {
        json extensions = json::array();
        for (const auto& [id, loaded] : m_loaded) {
            if (!loaded->netRules.carried.empty())
                extensions.push_back({ { "origin", std::string(extensionScheme) + "://" + loaded->host }, { "rules", loaded->netRules.carried } });
        }
        state["extensions"] = std::move(extensions);
        state["observe"] = observesRequests();
    }
    if (pages) {
        // Only the ordinary views the extensions run in (never a private
        // or ghost tab, which gets no runtime): -1 for a view that is no tab.
        json table = json::object();
        for (const auto& [manager, entry] : m_managers) {
            if (!entry->ordinary)
                continue;
            WebKitWebView* view = viewOf(manager);
            if (!view)
                continue;
            auto tab = tabOf(view);
            table[std::to_string(webkit_web_view_get_page_id(view))] = tab ? tabSync().identifierOf(tab->id) : -1;
        }
        state["pages"] = std::move(table);
    }
    return state.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

std::weak_ptr<ExtensionRuntime*>& moduleOwner()
{
    static std::weak_ptr<ExtensionRuntime*> owner;
    return owner;
}

void sendToWebProcesses(const std::string& state)
{
    WebKitUserMessage* message = webkit_user_message_new(NetRuleCarrying::stateMessage, g_variant_new_string(state.c_str()));
    webkit_web_context_send_message_to_all_extensions(webkit_web_context_get_default(), message);
}

}

namespace {

std::string webProcessModuleFolder()
{
    // Installed: "<prefix>/lib/vantrel/web-process" beside "<prefix>/bin";
    // else the build tree's folder, next to the program or where this
    // build put it.
    std::string executable = Resources::executablePath();
    std::string folder;
    if (!executable.empty()) {
        gchar* parent = g_path_get_dirname(executable.c_str());
        folder = parent;
        g_free(parent);
    }
    constexpr const char* module = "libvantrel_web_process.so";
    for (const auto& candidate : { joinPath(folder, "../lib/vantrel/web-process"), joinPath(folder, "webprocess"), std::string(VANTREL_WEB_PROCESS_BUILD_DIR) }) {
        if (!folder.empty() && fileExists(joinPath(candidate, module)))
            return candidate;
    }
    return VANTREL_WEB_PROCESS_BUILD_DIR;
}

}

void ExtensionRuntime::connectWebProcessModule()
{
    moduleOwner() = m_alive;
    static bool connected = [] {
        WebKitWebContext* context = webkit_web_context_get_default();
        // Every new web process gets the module and, from its start, the
        // rules and the table of ordinary pages as they stand.
        g_signal_connect(context, "initialize-web-process-extensions", G_CALLBACK(+[](WebKitWebContext* context, gpointer) {
            guarded("a new web process", [&] {
                static const std::string folder = webProcessModuleFolder();
                webkit_web_context_set_web_process_extensions_directory(context, folder.c_str());
                auto owner = moduleOwner().lock();
                std::string state = owner ? (*owner)->carriedState(true, true) : std::string("{}");
                webkit_web_context_set_web_process_extensions_initialization_user_data(context, g_variant_new_string(state.c_str()));
            });
        }), nullptr);
        // A page learns its tab before its first request: the table goes
        // out while WebKit waits on the navigation's decision, ahead of the
        // answer that lets the request leave.
        g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
        g_signal_add_emission_hook(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0,
            +[](GSignalInvocationHint*, guint, const GValue*, gpointer) -> gboolean {
                if (auto owner = moduleOwner().lock())
                    guarded("the pages' table", [&] { (*owner)->publishPages(); });
                return TRUE;
            },
            nullptr, nullptr);
        return true;
    }();
    (void)connected;
}

void ExtensionRuntime::publishCarriedRules()
{
    sendToWebProcesses(carriedState(true, false));
}

void ExtensionRuntime::publishPages()
{
    std::string state = carriedState(false, true);
    if (state == m_publishedPages)
        return;
    m_publishedPages = state;
    sendToWebProcesses(state);
}

void ExtensionRuntime::callNetRules(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!hasNetPermission(*loaded.grants))
        return reply(failure("The \"declarativeNetRequest\" permission is required."));
    auto& state = loaded.netRules;
    const json& options = argument(arguments, 0);
    std::string host = loaded.host;
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    // Answers once the new list is on the views, as Chrome does.
    auto applied = [reply](std::optional<std::string> error) {
        if (error)
            return reply(failure("The rules could not be applied: " + *error));
        reply(json());
    };

    if (api == "declarativeNetRequest.updateDynamicRules" || api == "declarativeNetRequest.updateSessionRules") {
        bool dynamic = api == "declarativeNetRequest.updateDynamicRules";
        auto rules = updatedRules(dynamic ? state.dynamicRules : state.sessionRules, options.is_null() ? json::object() : options, api,
            dynamic ? NetRuleLimits::dynamicRules : NetRuleLimits::sessionRules);
        if (!rules)
            return reply(rules.error());
        (dynamic ? state.dynamicRules : state.sessionRules) = std::move(*rules);
        if (dynamic)
            saveNetRules(loaded);
        return applyNetRules(loaded, applied);
    }
    if (api == "declarativeNetRequest.getDynamicRules")
        return reply(ruleList(state.dynamicRules, options));
    if (api == "declarativeNetRequest.getSessionRules")
        return reply(ruleList(state.sessionRules, options));
    if (api == "declarativeNetRequest.updateEnabledRulesets") {
        if (!options.is_object())
            return reply(failure("Error in invocation of " + api + ": the options must be an object."));
        auto enable = textList(options, "enableRulesetIds", api);
        if (!enable)
            return reply(enable.error());
        auto disable = textList(options, "disableRulesetIds", api);
        if (!disable)
            return reply(disable.error());
        for (const auto* list : { &*enable, &*disable }) {
            for (const auto& id : *list) {
                bool known = std::any_of(loaded.manifest.netRulesets.begin(), loaded.manifest.netRulesets.end(), [&](const NetRuleset& set) { return set.id == id; });
                if (!known)
                    return reply(failure("Invalid ruleset id: " + id + "."));
            }
        }
        std::vector<std::string> enabled;
        for (const auto& set : loaded.manifest.netRulesets) {
            bool on = std::find(state.enabledRulesets.begin(), state.enabledRulesets.end(), set.id) != state.enabledRulesets.end();
            if (std::find(disable->begin(), disable->end(), set.id) != disable->end())
                on = false;
            if (std::find(enable->begin(), enable->end(), set.id) != enable->end())
                on = true;
            if (on)
                enabled.push_back(set.id);
        }
        if (enabled.size() > NetRuleLimits::enabledRulesets)
            return reply(failure("The number of enabled static rulesets exceeds the limit."));
        size_t total = 0;
        for (const auto& set : enabled)
            total += staticRules(loaded, set).size();
        if (total > NetRuleLimits::staticRules)
            return reply(failure("The number of enabled static rules exceeds the limit."));
        state.enabledRulesets = std::move(enabled);
        saveNetRules(loaded);
        return applyNetRules(loaded, applied);
    }
    if (api == "declarativeNetRequest.getEnabledRulesets")
        return reply(json(state.enabledRulesets));
    if (api == "declarativeNetRequest.updateStaticRules") {
        const json& set = member(options, "rulesetId");
        if (!set.is_string())
            return reply(failure("Error in invocation of " + api + ": 'rulesetId' must be a string."));
        std::string id = set.get<std::string>();
        bool known = std::any_of(loaded.manifest.netRulesets.begin(), loaded.manifest.netRulesets.end(), [&](const NetRuleset& entry) { return entry.id == id; });
        if (!known)
            return reply(failure("Invalid ruleset id: " + id + "."));
        auto disable = integerList(options, "disableRuleIds", api);
        if (!disable)
            return reply(disable.error());
        auto enable = integerList(options, "enableRuleIds", api);
        if (!enable)
            return reply(enable.error());
        auto& disabled = state.disabledStaticRules[id];
        for (int rule : *disable)
            disabled.insert(rule);
        for (int rule : *enable)
            disabled.erase(rule);
        saveNetRules(loaded);
        return applyNetRules(loaded, applied);
    }
    if (api == "declarativeNetRequest.getDisabledRuleIds") {
        const json& set = member(options, "rulesetId");
        if (!set.is_string())
            return reply(failure("Error in invocation of " + api + ": 'rulesetId' must be a string."));
        auto found = state.disabledStaticRules.find(set.get<std::string>());
        return reply(found == state.disabledStaticRules.end() ? json::array() : json(found->second));
    }
    if (api == "declarativeNetRequest.getAvailableStaticRuleCount") {
        size_t total = 0;
        for (const auto& set : state.enabledRulesets)
            total += staticRules(loaded, set).size();
        return reply(json(NetRuleLimits::staticRules - std::min(total, NetRuleLimits::staticRules)));
    }
    if (api == "declarativeNetRequest.isRegexSupported") {
        const json& regex = member(options, "regex");
        if (!regex.is_string())
            return reply(failure("Error in invocation of " + api + ": 'regex' must be a string."));
        if (unsupportedRegexReason(regex.get<std::string>()))
            return reply(json { { "isSupported", false }, { "reason", "syntaxError" } });
        return reply(json { { "isSupported", true } });
    }
    if (api == "declarativeNetRequest.getMatchedRules")
        return reply(failure("chrome.declarativeNetRequest.getMatchedRules is not supported: WebKit does not tell which rule matched a request."));
    if (api == "declarativeNetRequest.testMatchOutcome")
        return reply(failure("chrome.declarativeNetRequest.testMatchOutcome is not supported: WebKit matches rules only on real requests."));
    if (api == "declarativeNetRequest.setExtensionActionOptions")
        return reply(failure("chrome.declarativeNetRequest.setExtensionActionOptions is not supported: WebKit does not count the requests a rule matched."));
    reply(failure("chrome." + api + " is not supported by this browser."));
}

}
