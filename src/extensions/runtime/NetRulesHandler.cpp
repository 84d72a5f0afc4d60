/*
 * Answers the chrome.declarativeNetRequest calls of an extension and keeps its rules in
 * loaded.netRules, which the methods here share. extensionLoaded fills that state from the
 * manifest and then from the stored file. An update call checks its arguments, changes the state,
 * saves it unless only session rules changed, and hands it to core().applyNetRules, whose
 * completion sends the reply. Counting static rules reads ruleset files on the NetRuleCompiler
 * worker, so those results come back through the main queue, where the extension is looked up
 * again by its host.
 */
#include "extensions/runtime/NetRulesHandler.h"

#include "extensions/DeclarativeNetRules.h"
#include "extensions/ExtensionResources.h"
#include "extensions/NetRuleCompiler.h"
#include "extensions/runtime/HandlerTerms.h"
#include "platform/FileSystem.h"
#include "platform/MainQueue.h"

#include <glib.h>

#include <algorithm>
#include <unordered_set>

namespace vantrel {

using namespace handlerTerms;

namespace {

// A ruleset file of a large blocker runs to tens of megabytes.
constexpr size_t maximumRulesetBytes = 64u << 20;
// Lives in the extension's data folder. Session rules are never written to it, so they end with
// the loaded extension.
constexpr const char* stateFileName = "net-rules.json";

// The rule must already have a numeric id, since get<int> throws on null or text. Callers either
// run checkNetRule first or read a list whose rules have passed it.
int ruleID(const json& rule)
{
    return member(rule, "id").get<int>();
}

// Either permission alone is enough.
bool hasNetPermission(const ExtensionGrants& grants)
{
    return grants.hasPermission("declarativeNetRequest") || grants.hasPermission("declarativeNetRequestWithHostAccess");
}

// A list of integers the caller gave; an error names the field.
Expected<std::vector<int>> integerList(const json& options, const char* key, const std::string& api)
{
    // A null value gives an empty list, not an error, so callers need not test for a field that
    // was left out.
    const json& value = member(options, key);
    std::vector<int> list;
    if (value.is_null())
        return list;
    if (!value.is_array())
        return failure("Error in invocation of " + api + ": '" + key + "' must be an array of integers.");
    for (const auto& entry : value) {
        // A number held as floating point is not an integer here, so one 2.0 in the list fails the
        // whole call.
        if (!entry.is_number_integer())
            return failure("Error in invocation of " + api + ": '" + key + "' must be an array of integers.");
        list.push_back(entry.get<int>());
    }
    return list;
}

// Follows the contract of integerList for strings: null gives an empty list, and one entry of
// another type fails the whole list.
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
    // Removal comes before addition, so one call can replace a rule: with rules 1 and 2, removing
    // 2 and adding a new 2 leaves 1 and the new 2. An id to remove that matches no rule is
    // ignored.
    std::unordered_set<int> removedIDs(removed->begin(), removed->end());
    std::vector<json> rules;
    // Holds the ids of the kept rules and then of the added ones, so a duplicate is caught both
    // against the current list and within addRules itself.
    std::unordered_set<int> ids;
    for (const auto& rule : current) {
        if (!removedIDs.count(ruleID(rule))) {
            rules.push_back(rule);
            ids.insert(ruleID(rule));
        }
    }
    // The kept rules are counted first, so the limit applies to the resulting list and not just to
    // what the call adds. Dynamic and session rules are counted apart, as current holds one kind.
    size_t regexRules = 0;
    for (const auto& rule : rules)
        regexRules += member(member(rule, "condition"), "regexFilter").is_string() ? 1 : 0;
    if (added.is_array()) {
        for (const auto& rule : added) {
            // Has to come before ruleID below, which relies on a checked rule.
            if (auto problem = checkNetRule(rule))
                return failure(*problem);
            int id = ruleID(rule);
            if (!ids.insert(id).second)
                return failure("Rule with id " + std::to_string(id) + " does not have a unique ID.");
            // The count rises only for a rule with a text regexFilter, as the right side of the &&
            // is not evaluated otherwise. Reaching the limit exactly is allowed.
            if (member(member(rule, "condition"), "regexFilter").is_string() && ++regexRules > NetRuleLimits::regexRules)
                return failure("The number of regular expression rules exceeds the limit.");
            rules.push_back(rule);
        }
    }
    // Measured on the end result, so a full list can still swap ten rules for ten others in one
    // call.
    if (rules.size() > limit)
        return failure("The number of rules exceeds the limit of " + std::to_string(limit) + ".");
    return rules;
}

// Keeps the stored order. Without a ruleIds array every rule is returned, while an empty array
// returns none; ids that match no rule are ignored.
json ruleList(const std::vector<json>& rules, const json& filter)
{
    const json& wanted = member(filter, "ruleIds");
    std::unordered_set<int> wantedIDs;
    if (wanted.is_array()) {
        for (const auto& id : wanted) {
            // Entries that are not integers are skipped here, where integerList would refuse the
            // call.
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

// Answers once the new list is on the views, as Chrome does.
std::function<void(std::optional<std::string>)> applied(NamespaceHandler::Reply reply)
{
    // The reply travels inside the closure until applyNetRules reports back. Success answers with
    // a null value, as the update functions have no result.
    return [reply = std::move(reply)](std::optional<std::string> error) {
        if (error)
            return reply(failure("The rules could not be applied: " + *error));
        reply(json());
    };
}

// A function WebKit gives no way to answer.
NamespaceHandler::Function refused(std::string message)
{
    return [message = std::move(message)](const ExtensionCall&, NamespaceHandler::Reply reply) { reply(failure(message)); };
}

}

// Each row ties a full function name to its handler. The rows built with refused ignore their
// arguments and answer at once with the reason.
std::vector<NamespaceHandler::Row> NetRulesHandler::functions()
{
    return {
        row("declarativeNetRequest.updateDynamicRules", this, &NetRulesHandler::updateDynamicRules),
        row("declarativeNetRequest.updateSessionRules", this, &NetRulesHandler::updateSessionRules),
        row("declarativeNetRequest.getDynamicRules", this, &NetRulesHandler::getDynamicRules),
        row("declarativeNetRequest.getSessionRules", this, &NetRulesHandler::getSessionRules),
        row("declarativeNetRequest.updateEnabledRulesets", this, &NetRulesHandler::updateEnabledRulesets),
        row("declarativeNetRequest.getEnabledRulesets", this, &NetRulesHandler::getEnabledRulesets),
        row("declarativeNetRequest.updateStaticRules", this, &NetRulesHandler::updateStaticRules),
        row("declarativeNetRequest.getDisabledRuleIds", this, &NetRulesHandler::getDisabledRuleIds),
        row("declarativeNetRequest.getAvailableStaticRuleCount", this, &NetRulesHandler::getAvailableStaticRuleCount),
        row("declarativeNetRequest.isRegexSupported", this, &NetRulesHandler::isRegexSupported),
        { "declarativeNetRequest.getMatchedRules",
            refused("chrome.declarativeNetRequest.getMatchedRules is not supported: WebKit does not tell which rule matched a request.") },
        { "declarativeNetRequest.testMatchOutcome",
            refused("chrome.declarativeNetRequest.testMatchOutcome is not supported: WebKit matches rules only on real requests.") },
        { "declarativeNetRequest.setExtensionActionOptions",
            refused("chrome.declarativeNetRequest.setExtensionActionOptions is not supported: WebKit does not count the requests a rule matched.") },
    };
}

// Returning nothing lets the call go on. The grants are read at each call, so the answer follows
// what the extension holds at that moment.
std::optional<Error> NetRulesHandler::admit(const ExtensionCall& call)
{
    if (!hasNetPermission(*call.extension.grants))
        return failure("The \"declarativeNetRequest\" permission is required.");
    return std::nullopt;
}

// Starts from the manifest's choice and lays the stored changes over it. It appends to the lists
// in loaded.netRules, so it expects that state to be empty, and running it twice would repeat
// rulesets.
void NetRulesHandler::extensionLoaded(Loaded& loaded)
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
    // Asked before the read, because a damaged file may have been moved away afterwards. This
    // tells a damaged file, which is worth a warning, from a first run with no file, which is
    // silent.
    bool existed = fileExists(path);
    auto parsed = readStoredJSON(path, json::value_t::object, StoredRecordBytes::netRules);
    if (!parsed) {
        if (existed)
            g_warning("The network rules of the extension %s were damaged and set aside.", loaded.record.id.c_str());
        return;
    }
    const json& enabled = member(*parsed, "enabledRulesets");
    const json& dynamic = member(*parsed, "dynamicRules");
    const json& disabled = member(*parsed, "disabledStaticRules");
    // A field may be absent but not of another type. All three are checked before any is used, so
    // a bad file leaves the manifest's choice whole instead of half replaced.
    bool sound = (enabled.is_null() || enabled.is_array()) && (dynamic.is_null() || dynamic.is_array()) && (disabled.is_null() || disabled.is_object());
    if (!sound) {
        setAsideDamagedFile(path);
        g_warning("The network rules of the extension %s were damaged and set aside.", loaded.record.id.c_str());
        return;
    }
    if (enabled.is_array()) {
        // A stored list replaces the defaults even when empty, so an extension that turned every
        // ruleset off finds them off again. Walking the manifest keeps its order and drops ids it
        // no longer has: manifest a, b, c with stored c, x, a gives a, c.
        state.enabledRulesets.clear();
        for (const auto& set : loaded.manifest.netRulesets) {
            if (std::any_of(enabled.begin(), enabled.end(), [&](const json& id) { return id == set.id; }))
                state.enabledRulesets.push_back(set.id);
        }
    }
    if (dynamic.is_array()) {
        std::unordered_set<int> ids;
        for (const auto& rule : dynamic) {
            // Bad rules are dropped one by one and the rest kept. The order of the tests matters:
            // ruleID needs a checked rule, and an id is recorded only for a rule that is kept, so
            // the first of two valid duplicates wins.
            if (!checkNetRule(rule) && state.dynamicRules.size() < NetRuleLimits::dynamicRules && ids.insert(ruleID(rule)).second)
                state.dynamicRules.push_back(rule);
        }
    }
    if (disabled.is_object()) {
        // Entries of the wrong type are skipped singly, without giving up the rest of the file.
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

// Writes the whole stored state each time, so it must run after the change it is to record.
void NetRulesHandler::save(const Loaded& loaded)
{
    const auto& state = loaded.netRules;
    json disabled = json::object();
    for (const auto& [set, ids] : state.disabledStaticRules) {
        // updateStaticRules can leave an empty set behind once all its rules are enabled again;
        // such sets are not written.
        if (!ids.empty())
            disabled[set] = ids;
    }
    // These three keys and their types are what extensionLoaded reads back, so both must change
    // together.
    json stored = { { "enabledRulesets", state.enabledRulesets }, { "dynamicRules", state.dynamicRules }, { "disabledStaticRules", disabled } };
    writeStoredJSON(loaded.dataFolder, stateFileName, stored);
}

void NetRulesHandler::updateDynamicRules(const ExtensionCall& call, Reply reply)
{
    updateRules(call, true, std::move(reply));
}

void NetRulesHandler::updateSessionRules(const ExtensionCall& call, Reply reply)
{
    updateRules(call, false, std::move(reply));
}

// Shared by both update functions; dynamic picks the list, its limit and whether the result is
// saved.
void NetRulesHandler::updateRules(const ExtensionCall& call, bool dynamic, Reply reply)
{
    Loaded& loaded = call.extension;
    auto& state = loaded.netRules;
    const json& options = call.argument(0);
    // The new list is built apart from the state, so a refused call leaves the old rules in place.
    // Null options count as an empty object, which keeps the list as it was.
    auto rules = updatedRules(dynamic ? state.dynamicRules : state.sessionRules, options.is_null() ? json::object() : options, call.api,
        dynamic ? NetRuleLimits::dynamicRules : NetRuleLimits::sessionRules);
    if (!rules)
        return reply(rules.error());
    (dynamic ? state.dynamicRules : state.sessionRules) = std::move(*rules);
    if (dynamic)
        save(loaded);
    // The first flag is set by the calls that change static rulesets, the second by those that
    // change dynamic or session rules.
    core().applyNetRules(loaded, false, true, applied(std::move(reply)));
}

void NetRulesHandler::getDynamicRules(const ExtensionCall& call, Reply reply)
{
    reply(ruleList(call.extension.netRules.dynamicRules, call.argument(0)));
}

void NetRulesHandler::getSessionRules(const ExtensionCall& call, Reply reply)
{
    reply(ruleList(call.extension.netRules.sessionRules, call.argument(0)));
}

void NetRulesHandler::updateEnabledRulesets(const ExtensionCall& call, Reply reply)
{
    Loaded& loaded = call.extension;
    auto& state = loaded.netRules;
    const std::string& api = call.api;
    const json& options = call.argument(0);
    if (!options.is_object())
        return reply(failure("Error in invocation of " + api + ": the options must be an object."));
    auto enable = textList(options, "enableRulesetIds", api);
    if (!enable)
        return reply(enable.error());
    auto disable = textList(options, "disableRulesetIds", api);
    if (!disable)
        return reply(disable.error());
    // Ids in both lists must be in the manifest, and one unknown id refuses the call before
    // anything changes.
    for (const auto* list : { &*enable, &*disable }) {
        for (const auto& id : *list) {
            bool known = std::any_of(loaded.manifest.netRulesets.begin(), loaded.manifest.netRulesets.end(), [&](const NetRuleset& set) { return set.id == id; });
            if (!known)
                return reply(failure("Invalid ruleset id: " + id + "."));
        }
    }
    std::vector<std::string> enabled;
    // Enabling is looked at after disabling, so an id in both lists ends up on: with a enabled,
    // disabling a and b while enabling b gives just b. Visiting each manifest ruleset once also
    // removes duplicates.
    for (const auto& set : loaded.manifest.netRulesets) {
        bool on = std::find(state.enabledRulesets.begin(), state.enabledRulesets.end(), set.id) != state.enabledRulesets.end();
        if (std::find(disable->begin(), disable->end(), set.id) != disable->end())
            on = false;
        if (std::find(enable->begin(), enable->end(), set.id) != enable->end())
            on = true;
        if (on)
            enabled.push_back(set.id);
    }
    // Checks the resulting set, before any ruleset file is read for counting.
    if (enabled.size() > NetRuleLimits::enabledRulesets)
        return reply(failure("The number of enabled static rulesets exceeds the limit."));
    // The rulesets are counted on the worker; the extension may be gone
    // when the count lands.
    countStaticRules(loaded, enabled, [this, host = loaded.host, enabled, reply](size_t total) {
        // Hides the outer reference of the same name, which may no longer be valid when the count
        // arrives.
        Loaded* loaded = core().findByHost(host);
        if (!loaded)
            return reply(failure("The extension was unloaded."));
        if (total > NetRuleLimits::staticRules)
            return reply(failure("The number of enabled static rules exceeds the limit."));
        // The state changes only once the count has passed, so the earlier choice holds until then
        // and after a refusal.
        loaded->netRules.enabledRulesets = enabled;
        save(*loaded);
        core().applyNetRules(*loaded, true, false, applied(reply));
    });
}

void NetRulesHandler::getEnabledRulesets(const ExtensionCall& call, Reply reply)
{
    reply(json(call.extension.netRules.enabledRulesets));
}

void NetRulesHandler::updateStaticRules(const ExtensionCall& call, Reply reply)
{
    Loaded& loaded = call.extension;
    const std::string& api = call.api;
    const json& options = call.argument(0);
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
    // Reached only after both lists were read without error. A ruleset with nothing disabled yet
    // gets an empty set here.
    auto& disabled = loaded.netRules.disabledStaticRules[id];
    // Disabling runs first, so an id in both lists ends up enabled: from 1 and 2, disabling 3 and
    // enabling 1 and 3 leaves 2.
    for (int rule : *disable)
        disabled.insert(rule);
    for (int rule : *enable)
        disabled.erase(rule);
    save(loaded);
    core().applyNetRules(loaded, true, false, applied(std::move(reply)));
}

void NetRulesHandler::getDisabledRuleIds(const ExtensionCall& call, Reply reply)
{
    const auto& state = call.extension.netRules;
    const json& set = member(call.argument(0), "rulesetId");
    if (!set.is_string())
        return reply(failure("Error in invocation of " + call.api + ": 'rulesetId' must be a string."));
    // A ruleset with no entry, even one the manifest does not know, answers with an empty array.
    auto found = state.disabledStaticRules.find(set.get<std::string>());
    reply(found == state.disabledStaticRules.end() ? json::array() : json(found->second));
}

void NetRulesHandler::getAvailableStaticRuleCount(const ExtensionCall& call, Reply reply)
{
    Loaded& loaded = call.extension;
    // The subtraction is unsigned, so the total is first capped at the limit: a limit of 100 and a
    // total of 130 give 0 and do not wrap around. Rules switched off by updateStaticRules still
    // count, as the counts come from the files.
    countStaticRules(loaded, loaded.netRules.enabledRulesets,
        [reply](size_t total) { reply(json(NetRuleLimits::staticRules - std::min(total, NetRuleLimits::staticRules))); });
}

void NetRulesHandler::isRegexSupported(const ExtensionCall& call, Reply reply)
{
    const json& regex = member(call.argument(0), "regex");
    if (!regex.is_string())
        return reply(failure("Error in invocation of " + call.api + ": 'regex' must be a string."));
    // Whatever the reason for the refusal, the extension is told syntaxError.
    if (unsupportedRegexReason(regex.get<std::string>()))
        return reply(json { { "isSupported", false }, { "reason", "syntaxError" } });
    reply(json { { "isSupported", true } });
}

// Passes the total to then, either at once within this call when every count is cached, or later
// from the main queue. Callers must be ready for both.
void NetRulesHandler::countStaticRules(Loaded& loaded, std::vector<std::string> sets, std::function<void(size_t total)> then)
{
    std::vector<std::pair<std::string, std::string>> unknown;
    for (const auto& id : sets) {
        if (loaded.netRules.staticCounts.count(id))
            continue;
        auto set = std::find_if(loaded.manifest.netRulesets.begin(), loaded.manifest.netRulesets.end(), [&](const NetRuleset& entry) { return entry.id == id; });
        // Paths are resolved here because the worker must not touch loaded. One that does not
        // resolve becomes an empty name, which the worker counts as 0 rules.
        auto file = set == loaded.manifest.netRulesets.end() ? std::nullopt : resolveExtensionResource(loaded.record.folder, set->path);
        unknown.emplace_back(id, file.value_or(std::string()));
    }
    // Holds its own copy of the ids, so it can run after this call has returned. An id without a
    // count adds 0.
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
    // The job takes copies and the host, never the reference to loaded, since the extension can be
    // unloaded while files are being read.
    std::string host = loaded.host;
    std::weak_ptr<char> alive = this->alive();
    NetRuleCompiler::shared().submit([alive, this, host, unknown, total, then](const std::atomic<bool>& cancelled) {
        std::map<std::string, size_t> counted;
        for (const auto& [id, file] : unknown) {
            auto text = file.empty() ? std::nullopt : readRegularFile(file, maximumRulesetBytes);
            counted[id] = text ? readNetRuleset(*text, NetRuleLimits::staticRules, &cancelled).rules.size() : 0;
        }
        // Counts from a cancelled run may be partial, and the cache would keep them while the
        // extension stays loaded, so they are not posted.
        if (cancelled.load())
            return;
        MainQueue::post([alive, this, host, counted, total, then] {
            guarded("counted network rules", [&] {
                // alive is tested first, since core() must not be reached through a handler that
                // is gone.
                Loaded* loaded = alive.expired() ? nullptr : core().findByHost(host);
                if (!loaded)
                    return;
                auto& counts = loaded->netRules.staticCounts;
                // emplace keeps a count that another run has stored in the meantime.
                for (const auto& [id, count] : counted)
                    counts.emplace(id, count);
                // Sums from the cache and not from counted, which lacks the rulesets known before:
                // with a cached at 100 and b just read at 50, the total is 150.
                then(total(counts));
            });
        });
    });
}

}
