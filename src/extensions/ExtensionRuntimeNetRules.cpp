// chrome.declarativeNetRequest: an extension's static rulesets, dynamic and
// session rules, read and translated on NetRuleCompiler's worker into WebKit
// content rule lists (the static rulesets' apart from the others, each list
// within WebKit's size, compiled off the main thread by the shield's filter
// store and kept by the digest of its text) and attached to every view the
// extension runs in, so a blocked request never leaves the program. Private
// and ghost tabs run no extension and get no list.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionResources.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "extensions/NetRuleCompiler.h"
#include "extensions/NetRuleMatcher.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"
#include "platform/SerialQueue.h"
#include "storage/Json.h"
#include "web/ContentBlocker.h"

#include <glib.h>

#include <algorithm>
#include <unordered_set>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
using extensionCall::member;

// A ruleset file of a large blocker runs to tens of megabytes.
constexpr size_t maximumRulesetBytes = 64u << 20;
constexpr const char* stateFileName = "net-rules.json";
// The last build of the static rulesets (NetRuleCompiler's index).
constexpr const char* netRuleIndexFileName = "net-rule-lists.json";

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
    std::unordered_set<int> removedIDs(removed->begin(), removed->end());
    std::vector<json> rules;
    std::unordered_set<int> ids;
    for (const auto& rule : current) {
        if (!removedIDs.count(ruleID(rule))) {
            rules.push_back(rule);
            ids.insert(ruleID(rule));
        }
    }
    size_t regexRules = 0;
    for (const auto& rule : rules)
        regexRules += member(member(rule, "condition"), "regexFilter").is_string() ? 1 : 0;
    if (added.is_array()) {
        for (const auto& rule : added) {
            if (auto problem = checkNetRule(rule))
                return failure(*problem);
            int id = ruleID(rule);
            if (!ids.insert(id).second)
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
    std::unordered_set<int> wantedIDs;
    if (wanted.is_array()) {
        for (const auto& id : wanted) {
            if (id.is_number_integer())
                wantedIDs.insert(id.get<int>());
        }
    }
    json list = json::array();
    for (const auto& rule : rules) {
        if (wanted.is_array() && !wantedIDs.count(ruleID(rule)))
            continue;
        list.push_back(rule);
    }
    return list;
}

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
        std::unordered_set<int> ids;
        for (const auto& rule : dynamic) {
            if (!checkNetRule(rule) && state.dynamicRules.size() < NetRuleLimits::dynamicRules && ids.insert(ruleID(rule)).second)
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

void ExtensionRuntime::applyNetRules(Loaded& loaded, NetRuleParts parts, NetRulesDone done)
{
    // Answers once every part asked for is on the views, with the first
    // error.
    struct Waiting {
        int left { 0 };
        std::optional<std::string> error;
        NetRulesDone done;
    };
    auto waiting = std::make_shared<Waiting>();
    waiting->done = std::move(done);
    bool statics = (static_cast<int>(parts) & static_cast<int>(NetRuleParts::staticRules)) != 0;
    bool changing = (static_cast<int>(parts) & static_cast<int>(NetRuleParts::changingRules)) != 0;
    waiting->left = (statics ? 1 : 0) + (changing ? 1 : 0);
    auto partDone = [waiting](std::optional<std::string> error) {
        if (error && !waiting->error)
            waiting->error = error;
        if (--waiting->left == 0 && waiting->done)
            waiting->done(waiting->error);
    };
    if (statics)
        buildNetRulePart(loaded, true, false, true, partDone);
    if (changing)
        buildNetRulePart(loaded, false, false, true, partDone);
}

void ExtensionRuntime::buildNetRulePart(Loaded& loaded, bool staticPart, bool withoutRegexRules, bool useIndex, NetRulesDone done)
{
    auto& state = loaded.netRules;
    NetRulePart& part = staticPart ? state.staticPart : state.changingPart;
    unsigned generation = part.generation = ++m_netGeneration;

    NetRuleBuildRequest request;
    request.part = staticPart ? NetRuleBuildRequest::Part::staticRules : NetRuleBuildRequest::Part::changingRules;
    request.origin = std::string(extensionScheme) + "://" + loaded.host;
    request.withoutRegexRules = withoutRegexRules;
    if (staticPart) {
        for (const auto& id : state.enabledRulesets) {
            auto set = std::find_if(loaded.manifest.netRulesets.begin(), loaded.manifest.netRulesets.end(), [&](const NetRuleset& entry) { return entry.id == id; });
            if (set == loaded.manifest.netRulesets.end())
                continue;
            auto file = resolveExtensionResource(loaded.record.folder, set->path);
            auto disabled = state.disabledStaticRules.find(id);
            request.rulesets.push_back({ id, file.value_or(std::string()),
                disabled == state.disabledStaticRules.end() ? std::set<int>() : disabled->second });
        }
        // A build of the shield's filter store is remembered; a test's own
        // compiler keeps nothing.
        if (useIndex && !m_dependencies.compileRules)
            request.indexFile = joinPath(loaded.dataFolder, netRuleIndexFileName);
        auto manifestText = readRegularFile(joinPath(loaded.record.folder, "manifest.json"), maximumRulesetBytes);
        request.salt = manifestText.value_or(std::string());
    } else {
        request.rules = state.dynamicRules;
        request.rules.insert(request.rules.end(), state.sessionRules.begin(), state.sessionRules.end());
    }
    // A redirect to one of the extension's files needs it listed in
    // web_accessible_resources, for some page. The worker gets a copy.
    auto listed = std::make_shared<ExtensionManifest>();
    listed->webAccessibleResources = loaded.manifest.webAccessibleResources;
    for (auto& group : listed->webAccessibleResources)
        group.matches.clear();
    request.webAccessible = [listed](const std::string& path) { return isWebAccessible(*listed, path, std::nullopt); };

    if ((staticPart && request.rulesets.empty()) || (!staticPart && request.rules.empty())) {
        netRulesBuilt(loaded.host, staticPart, generation, std::make_shared<NetRuleBuild>(), withoutRegexRules, std::move(done));
        return;
    }
    std::string host = loaded.host;
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    NetRuleCompiler::shared().submit([alive, host, staticPart, generation, withoutRegexRules, request = std::move(request), done = std::move(done)](
                                         const std::atomic<bool>& cancelled) {
        // A runtime gone (a test's, or the program ending) needs no build.
        if (alive.expired())
            return;
        auto build = std::make_shared<NetRuleBuild>();
        std::optional<std::string> failed;
        try {
            *build = buildNetRules(request, cancelled);
        } catch (const std::exception& error) {
            failed = error.what();
        }
        if (build->cancelled)
            return;
        MainQueue::post([alive, host, staticPart, generation, withoutRegexRules, build, failed, done] {
            guarded("built network rules", [&] {
                auto runtime = alive.lock();
                if (!runtime) {
                    return;
                }
                if (failed) {
                    g_warning("The network rules of %s could not be built: %s", host.c_str(), failed->c_str());
                    if (done)
                        done(failed);
                    return;
                }
                (*runtime)->netRulesBuilt(host, staticPart, generation, build, withoutRegexRules, done);
            });
        });
    });
}

void ExtensionRuntime::netRulesBuilt(const std::string& host, bool staticPart, unsigned generation, std::shared_ptr<NetRuleBuild> build,
    bool withoutRegexRules, NetRulesDone done)
{
    Loaded* loaded = findByHost(host);
    // A later change or an unload replaced what this build was for.
    if (!loaded || (staticPart ? loaded->netRules.staticPart : loaded->netRules.changingPart).generation != generation) {
        if (done)
            done(std::nullopt);
        return;
    }
    if (staticPart) {
        auto& state = loaded->netRules;
        state.staticCounts = build->counts;
        state.malformed = build->malformed;
        state.overLimit = build->overLimit;
        state.unreadable = build->unreadable;
        for (const auto& set : build->unreadable)
            g_warning("The ruleset \"%s\" of the extension %s cannot be read; it blocks nothing.", set.c_str(), loaded->record.id.c_str());
    }
    compileNetRuleLists(host, staticPart, generation, std::move(build), 0, {}, withoutRegexRules, std::move(done));
}

void ExtensionRuntime::compileNetRuleLists(const std::string& host, bool staticPart, unsigned generation, std::shared_ptr<NetRuleBuild> build,
    size_t index, std::vector<std::shared_ptr<CompiledRuleList>> made, bool withoutRegexRules, NetRulesDone done)
{
    Loaded* loaded = findByHost(host);
    if (!loaded || (staticPart ? loaded->netRules.staticPart : loaded->netRules.changingPart).generation != generation) {
        if (done)
            done(std::nullopt);
        return;
    }
    NetRulePart& part = staticPart ? loaded->netRules.staticPart : loaded->netRules.changingPart;
    if (index >= build->identifiers.size()) {
        // Every list of the part is compiled: they replace the old ones at
        // once.
        installNetFilters(*loaded, part, std::move(made));
        // The next start takes these lists from WebKit's store.
        if (staticPart && !build->fromIndex && !build->identifiers.empty() && !m_dependencies.compileRules)
            writeStoredJSON(loaded->dataFolder, netRuleIndexFileName, netRuleIndexEntry(*build));
        part.carried = std::move(build->carried);
        part.skipped = std::move(build->skipped);
        part.refused.reset();
        publishCarriedRules();
        showNetRuleProblems(*loaded);
        if (done)
            done(std::nullopt);
        return;
    }
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    auto landed = [alive, host, staticPart, generation, build, index, made, withoutRegexRules, done](Dependencies::CompiledRules result) mutable {
        auto runtime = alive.lock();
        Loaded* loaded = runtime ? (*runtime)->findByHost(host) : nullptr;
        if (!loaded || (staticPart ? loaded->netRules.staticPart : loaded->netRules.changingPart).generation != generation) {
            if (done)
                done(std::nullopt);
            return;
        }
        if (auto* list = std::get_if<std::shared_ptr<CompiledRuleList>>(&result)) {
            made.push_back(*list);
            (*runtime)->compileNetRuleLists(host, staticPart, generation, build, index + 1, std::move(made), withoutRegexRules, done);
            return;
        }
        std::string message = std::get<std::string>(result);
        if (build->fromIndex) {
            // WebKit's store lost a list the index names: the rules are
            // built again.
            (*runtime)->buildNetRulePart(*loaded, staticPart, withoutRegexRules, false, done);
            return;
        }
        if (!withoutRegexRules) {
            // One expression WebKit refuses sinks a whole list: the lists
            // are made again without the expressions.
            g_warning("WebKit refused the network rules of %s (%s); they are compiled again without their regexFilter rules.", host.c_str(), message.c_str());
            (*runtime)->buildNetRulePart(*loaded, staticPart, true, false, done);
            return;
        }
        g_warning("WebKit refused the network rules of %s: %s", host.c_str(), message.c_str());
        NetRulePart& part = staticPart ? loaded->netRules.staticPart : loaded->netRules.changingPart;
        (*runtime)->installNetFilters(*loaded, part, {});
        part.carried.clear();
        part.refused = message;
        (*runtime)->publishCarriedRules();
        (*runtime)->showNetRuleProblems(*loaded);
        if (done)
            done(message);
    };
    auto guardedLanded = [landed](Dependencies::CompiledRules result) mutable { guarded("compiled network rules", [&] { landed(std::move(result)); }); };
    const std::string& identifier = build->identifiers[index];
    if (build->fromIndex) {
        ContentBlocker::shared().load(identifier, guardedLanded);
        return;
    }
    // WebKit copies the text; this build no longer needs it.
    std::string text = std::move(build->texts[index]);
    build->texts[index] = std::string();
    if (m_dependencies.compileRules)
        m_dependencies.compileRules(identifier, text, guardedLanded);
    else
        ContentBlocker::shared().loadOrCompile(identifier, text, guardedLanded);
}

void ExtensionRuntime::installNetFilters(Loaded& loaded, NetRulePart& part, std::vector<std::shared_ptr<CompiledRuleList>> filters)
{
    auto old = std::exchange(part.filters, std::move(filters));
    auto kept = [](const std::vector<std::shared_ptr<CompiledRuleList>>& lists, const std::shared_ptr<CompiledRuleList>& list) {
        return std::any_of(lists.begin(), lists.end(), [&](const auto& entry) { return entry->identifier() == list->identifier(); });
    };
    for (auto& [manager, entry] : m_managers) {
        if (!entry->ordinary)
            continue;
        // WebKit keeps one list per identifier: a list kept under its name
        // is not taken off.
        for (const auto& list : old) {
            if (!kept(part.filters, list))
                webkit_user_content_manager_remove_filter(manager, list->get());
        }
        for (const auto& list : part.filters)
            webkit_user_content_manager_add_filter(manager, list->get());
    }
}

void ExtensionRuntime::installNetFilters(WebKitUserContentManager* manager)
{
    auto entry = m_managers.find(manager);
    if (entry == m_managers.end() || !entry->second->ordinary)
        return;
    for (auto& [id, loaded] : m_loaded) {
        for (const auto* part : { &loaded->netRules.staticPart, &loaded->netRules.changingPart }) {
            for (const auto& list : part->filters)
                webkit_user_content_manager_add_filter(manager, list->get());
        }
    }
}

void ExtensionRuntime::showNetRuleProblems(Loaded& loaded)
{
    const auto& state = loaded.netRules;
    ExtensionStore& store = extensions();
    for (const auto* part : { &state.staticPart, &state.changingPart }) {
        if (part->refused) {
            store.lastError.set(netRulesRefusedText(loaded.record.name, *part->refused));
            return;
        }
    }
    auto skipped = state.staticPart.skipped;
    skipped.insert(skipped.end(), state.changingPart.skipped.begin(), state.changingPart.skipped.end());
    std::string text = netRulesLeftOutText(loaded.record.name, skipped, state.malformed, state.overLimit, state.unreadable);
    if (!text.empty())
        store.lastError.set(text);
}

void ExtensionRuntime::countStaticRules(Loaded& loaded, std::vector<std::string> sets, std::function<void(size_t total)> then)
{
    std::vector<std::pair<std::string, std::string>> unknown;
    for (const auto& id : sets) {
        if (loaded.netRules.staticCounts.count(id))
            continue;
        auto set = std::find_if(loaded.manifest.netRulesets.begin(), loaded.manifest.netRulesets.end(), [&](const NetRuleset& entry) { return entry.id == id; });
        auto file = set == loaded.manifest.netRulesets.end() ? std::nullopt : resolveExtensionResource(loaded.record.folder, set->path);
        unknown.emplace_back(id, file.value_or(std::string()));
    }
    auto total = [sets](const std::map<std::string, size_t>& counts) {
        size_t sum = 0;
        for (const auto& id : sets) {
            auto found = counts.find(id);
            sum += found == counts.end() ? 0 : found->second;
        }
        return sum;
    };
    if (unknown.empty())
        return then(total(loaded.netRules.staticCounts));
    std::string host = loaded.host;
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    NetRuleCompiler::shared().submit([alive, host, unknown, total, then](const std::atomic<bool>& cancelled) {
        std::map<std::string, size_t> counted;
        for (const auto& [id, file] : unknown) {
            auto text = file.empty() ? std::nullopt : readRegularFile(file, maximumRulesetBytes);
            counted[id] = text ? readNetRuleset(*text, NetRuleLimits::staticRules, &cancelled).rules.size() : 0;
        }
        if (cancelled.load())
            return;
        MainQueue::post([alive, host, counted, total, then] {
            guarded("counted network rules", [&] {
                auto runtime = alive.lock();
                Loaded* loaded = runtime ? (*runtime)->findByHost(host) : nullptr;
                if (!loaded)
                    return;
                auto& counts = loaded->netRules.staticCounts;
                for (const auto& [id, count] : counted)
                    counts.emplace(id, count);
                then(total(counts));
            });
        });
    });
}

std::string ExtensionRuntime::carriedState(bool rules, bool pages)
{
    json state = json::object();
    if (rules) {
        json extensions = json::array();
        for (const auto& [id, loaded] : m_loaded) {
            const auto& state = loaded->netRules;
            if (state.staticPart.carried.empty() && state.changingPart.carried.empty())
                continue;
            json rules = state.staticPart.carried;
            for (const auto& rule : state.changingPart.carried)
                rules.push_back(rule);
            extensions.push_back({ { "origin", std::string(extensionScheme) + "://" + loaded->host }, { "rules", std::move(rules) } });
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
        return applyNetRules(loaded, NetRuleParts::changingRules, applied);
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
        // The rulesets are counted on the worker; the extension may be gone
        // when the count lands.
        return countStaticRules(loaded, enabled, [this, host, enabled, reply, applied](size_t total) {
            Loaded* loaded = findByHost(host);
            if (!loaded)
                return reply(failure("The extension was unloaded."));
            if (total > NetRuleLimits::staticRules)
                return reply(failure("The number of enabled static rules exceeds the limit."));
            loaded->netRules.enabledRulesets = enabled;
            saveNetRules(*loaded);
            applyNetRules(*loaded, NetRuleParts::staticRules, applied);
        });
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
        return applyNetRules(loaded, NetRuleParts::staticRules, applied);
    }
    if (api == "declarativeNetRequest.getDisabledRuleIds") {
        const json& set = member(options, "rulesetId");
        if (!set.is_string())
            return reply(failure("Error in invocation of " + api + ": 'rulesetId' must be a string."));
        auto found = state.disabledStaticRules.find(set.get<std::string>());
        return reply(found == state.disabledStaticRules.end() ? json::array() : json(found->second));
    }
    if (api == "declarativeNetRequest.getAvailableStaticRuleCount") {
        return countStaticRules(loaded, state.enabledRulesets,
            [reply](size_t total) { reply(json(NetRuleLimits::staticRules - std::min(total, NetRuleLimits::staticRules))); });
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
