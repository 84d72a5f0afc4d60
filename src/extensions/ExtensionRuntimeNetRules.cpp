// The network rules of an extension (runtime/NetRulesHandler answers
// chrome.declarativeNetRequest): its static rulesets, dynamic and session
// rules, read and translated on NetRuleCompiler's worker into WebKit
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
#include "extensions/PendingNetRules.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"
#include "platform/SerialQueue.h"
#include "platform/StartupTrace.h"
#include "shell/SessionJournal.h"
#include "storage/Json.h"
#include "web/ContentBlocker.h"
#include "web/WebProcessSandbox.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::failure;
using extensionCall::member;

// A ruleset file of a large blocker runs to tens of megabytes.
constexpr size_t maximumRulesetBytes = 64u << 20;
// The last build of the static rulesets (NetRuleCompiler's index).
constexpr const char* netRuleIndexFileName = "net-rule-lists.json";
// The block and allow rules of lists still compiling, one file per build
// ("net-rules-pending-<build>.bin").
constexpr const char* pendingFilePrefix = "net-rules-pending-";

// Removes the files of earlier builds (superseded, or left by a program
// that ended while its lists compiled).
void removePendingFiles(const std::string& folder)
{
    removeRuleFiles(folder, pendingFilePrefix, ".bin");
}

// Where the forms of one extension's rules go: a folder of its own inside
// the one the web processes' sandbox shows, named by the extension's data
// folder (a profile's extension), so that nothing else of that data folder
// is in their sight.
std::string pendingFolderOf(const std::string& dataFolder)
{
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, dataFolder.c_str(), -1);
    std::string name(digest, 32);
    g_free(digest);
    return joinPath(WebProcessSandbox::carriedFolder(), name);
}

// The part's lists are in effect (or refused): the web processes let go of
// the file with the next state they get, and it leaves the disk.
void dropPendingFile(NetRulePart& part)
{
    if (part.pendingFile.empty())
        return;
    SerialQueue::disk().submit([path = std::exchange(part.pendingFile, std::string())] { g_remove(path.c_str()); });
}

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
        // Compiling a store blocker's lists takes minutes: meanwhile the
        // web processes decide their block and allow rules from a compact
        // form the worker writes before it translates, shared by all of
        // them through the page cache.
        request.checkedRules = [owner = std::weak_ptr<ExtensionRuntime*>(m_alive), dataFolder = loaded.dataFolder,
                                   folder = pendingFolderOf(loaded.dataFolder), host = loaded.host, generation](
                                   const std::vector<json>& rules, const std::atomic<bool>& cancelled) {
            if (owner.expired())
                return;
            PendingNetRulesBuilt built = buildPendingNetRules(rules, &cancelled);
            if (cancelled.load(std::memory_order_relaxed))
                return;
            // Without a form (rules it cannot carry only, or a full disk)
            // the extension blocks once its lists are compiled, and the
            // pages waiting for it wait no more.
            std::string path;
            if (built.rules > 0) {
                ensurePrivateDirectory(folder);
                removePendingFiles(folder);
                // Earlier builds wrote them in the data folder itself.
                removePendingFiles(dataFolder);
                path = joinPath(folder, pendingFilePrefix + std::to_string(generation) + ".bin");
                if (!writeAtomically(built.bytes, path))
                    path.clear();
            }
            MainQueue::post([owner, host, generation, path] {
                guarded("the rules of lists being compiled", [&] {
                    auto runtime = owner.lock();
                    Loaded* loaded = runtime ? (*runtime)->findByHost(host) : nullptr;
                    NetRulePart* part = loaded ? &loaded->netRules.staticPart : nullptr;
                    // A later build, or lists already in effect, need it no
                    // more.
                    if (!part || part->generation != generation || part->stage == NetRulePart::Stage::ready || part->stage == NetRulePart::Stage::none) {
                        if (!path.empty())
                            SerialQueue::disk().submit([path] { g_remove(path.c_str()); });
                        return;
                    }
                    if (!path.empty()) {
                        part->pendingFile = path;
                        (*runtime)->publishCarriedRules();
                    }
                    // The state went out ahead of any load asked from now on.
                    if (auto blocking = std::exchange(loaded->whenBlocking, nullptr))
                        blocking();
                });
            });
        };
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
        part.stage = NetRulePart::Stage::none;
        netRulesBuilt(loaded.host, staticPart, generation, std::make_shared<NetRuleBuild>(), withoutRegexRules, std::move(done));
        return;
    }
    part.stage = NetRulePart::Stage::reading;
    publishNetRuleState(loaded);
    StartupTrace::mark("network rules: build asked");
    std::string host = loaded.host;
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    std::string carriedFolder = pendingFolderOf(loaded.dataFolder);
    if (!state.carriedFilesSwept) {
        // Before the extension's first build, on the same worker: files of
        // a run that ended without removing them.
        state.carriedFilesSwept = true;
        NetRuleCompiler::shared().submit([carriedFolder](const std::atomic<bool>&) { CarriedRulesFile::removeAll(carriedFolder); });
    }
    NetRuleCompiler::shared().submit([alive, host, staticPart, generation, withoutRegexRules, carriedFolder, request = std::move(request),
                                         done = std::move(done)](const std::atomic<bool>& cancelled) {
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
        if (build->cancelled || cancelled.load(std::memory_order_relaxed))
            return;
        // The main thread takes the rules as text: the thousands of rule
        // objects go here.
        std::vector<json>().swap(build->carried);
        // The web processes take them as a file they read themselves: the
        // main thread then sends only its name.
        if (auto file = CarriedRulesFile::write(carriedFolder, std::to_string(generation), build->carriedText)) {
            build->carriedFile = std::move(file);
            std::string().swap(build->carriedText);
        }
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
    NetRulePart& part = staticPart ? loaded->netRules.staticPart : loaded->netRules.changingPart;
    if (part.stage != NetRulePart::Stage::none) {
        part.stage = NetRulePart::Stage::compiling;
        part.listsReady = 0;
        part.listsTotal = build->identifiers.size();
        publishNetRuleState(*loaded);
    }
    // The rules WebKit's lists cannot carry (redirects, header changes,
    // rules bound to a method or a tab) need no compile: a part that is not
    // in effect yet (an install, a start) has them act now, beside the
    // form of its block and allow rules, rather than minutes later with its
    // lists. A part in effect keeps its own until the new lists replace it
    // whole.
    if (part.filters.empty() && (!build->carriedText.empty() || build->carriedFile)) {
        part.carriedText = build->carriedText;
        part.carriedFile = build->carriedFile;
        publishCarriedRules();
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
        dropPendingFile(part);
        if (staticPart && !build->identifiers.empty())
            StartupTrace::mark("network rules: every static list in effect");
        // The next start takes these lists from WebKit's store.
        // The entry's text was made on the worker: here it is only handed
        // to the disk queue.
        if (staticPart && !build->fromIndex && !build->indexText.empty() && !m_dependencies.compileRules) {
            std::string folder = loaded->dataFolder;
            std::string path = joinPath(folder, netRuleIndexFileName);
            SerialQueue::disk().submit([folder, path, text = std::move(build->indexText)] {
                ensurePrivateDirectory(folder);
                writeAtomically(text, path);
            });
        }
        part.carriedText = std::move(build->carriedText);
        part.carriedFile = std::move(build->carriedFile);
        part.skipped = std::move(build->skipped);
        part.refused.reset();
        if (part.stage != NetRulePart::Stage::none)
            part.stage = NetRulePart::Stage::ready;
        part.applied = build->applied;
        publishCarriedRules();
        publishNetRuleState(*loaded);
        // The build's rule objects and texts are gone: their pages go back
        // to the system, off this thread.
        if (!build->fromIndex)
            NetRuleCompiler::shared().submit([](const std::atomic<bool>& cancelled) {
                if (!cancelled.load(std::memory_order_relaxed))
                    releaseFreedMemory();
            });
        if (done)
            done(std::nullopt);
        return;
    }
    // Every list of the part is asked for at once: the helpers compile
    // them side by side (WebKit's store loads them side by side on a warm
    // start), and the part is settled when the last one has landed, so a
    // failure of any list is seen with all the others in hand.
    struct Gathered {
        std::vector<std::optional<Dependencies::CompiledRules>> results;
        size_t waiting { 0 };
    };
    auto gathered = std::make_shared<Gathered>();
    gathered->results.resize(build->identifiers.size() - index);
    gathered->waiting = gathered->results.size();
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    auto allLanded = [alive, host, staticPart, generation, build, made = std::move(made), withoutRegexRules, done, gathered]() mutable {
        auto runtime = alive.lock();
        Loaded* loaded = runtime ? (*runtime)->findByHost(host) : nullptr;
        if (!loaded || (staticPart ? loaded->netRules.staticPart : loaded->netRules.changingPart).generation != generation) {
            if (done)
                done(std::nullopt);
            return;
        }
        // The first refusal in list order decides; the lists that did land
        // are let go with this build.
        for (auto& result : gathered->results) {
            if (auto* list = std::get_if<std::shared_ptr<CompiledRuleList>>(&*result)) {
                made.push_back(*list);
                continue;
            }
            std::string message = std::get<std::string>(*result);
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
            dropPendingFile(part);
            part.carriedText.clear();
            part.carriedFile.reset();
            part.refused = message;
            part.stage = NetRulePart::Stage::ready;
            part.applied = 0;
            (*runtime)->publishCarriedRules();
            (*runtime)->publishNetRuleState(*loaded);
            if (done)
                done(message);
            return;
        }
        (*runtime)->compileNetRuleLists(host, staticPart, generation, build, build->identifiers.size(), std::move(made), withoutRegexRules, done);
    };
    // A part that blocks nothing yet (an install, a start) takes each list
    // as it lands: blocking begins with the first one compiled, minutes
    // before the last on a store blocker. A part in effect is replaced
    // whole at the end, so that it never blocks by halves of two builds.
    bool eachAsItLands = part.filters.empty();
    // A compile may answer before the next one is asked for (a test's own
    // compiler answers at once): the count was set for all of them first.
    for (size_t list = index; list < build->identifiers.size(); ++list) {
        auto landed = [gathered, slot = list - index, allLanded, alive, host, staticPart, generation, eachAsItLands](
                          Dependencies::CompiledRules result) mutable {
            guarded("compiled network rules", [&] {
                if (auto runtime = alive.lock()) {
                    auto* list = std::get_if<std::shared_ptr<CompiledRuleList>>(&result);
                    (*runtime)->netRuleListLanded(host, staticPart, generation, eachAsItLands && list ? *list : nullptr);
                }
                gathered->results[slot] = std::move(result);
                if (--gathered->waiting == 0)
                    allLanded();
            });
        };
        const std::string& identifier = build->identifiers[list];
        if (build->fromIndex) {
            ContentBlocker::shared().load(identifier, std::move(landed));
            continue;
        }
        // The compile takes the text (tens of megabytes for a store
        // blocker's list): moved, never copied on this thread.
        std::string text = std::exchange(build->texts[list], std::string());
        if (m_dependencies.compileRules)
            m_dependencies.compileRules(identifier, text, std::move(landed));
        else
            ContentBlocker::shared().loadOrCompile(identifier, std::move(text), std::move(landed));
    }
}

void ExtensionRuntime::installNetFilters(Loaded&, NetRulePart& part, std::vector<std::shared_ptr<CompiledRuleList>> filters)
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
        // A list already on the views (taken as it landed) is not sent to
        // the web processes again.
        for (const auto& list : part.filters) {
            if (!kept(old, list))
                webkit_user_content_manager_add_filter(manager, list->get());
        }
    }
}

void ExtensionRuntime::netRuleListLanded(const std::string& host, bool staticPart, unsigned generation, std::shared_ptr<CompiledRuleList> list)
{
    Loaded* loaded = findByHost(host);
    if (!loaded)
        return;
    NetRulePart& part = staticPart ? loaded->netRules.staticPart : loaded->netRules.changingPart;
    if (part.generation != generation)
        return;
    if (list) {
        StartupTrace::markOnce("network rules: first list in effect");
        part.filters.push_back(list);
        for (auto& [manager, entry] : m_managers) {
            if (entry->ordinary)
                webkit_user_content_manager_add_filter(manager, list->get());
        }
    }
    if (part.stage == NetRulePart::Stage::compiling) {
        part.listsReady = std::min(part.listsReady + 1, part.listsTotal);
        publishNetRuleState(*loaded);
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

void ExtensionRuntime::publishNetRuleState(Loaded& loaded)
{
    const auto& state = loaded.netRules;
    ExtensionRulesState shown;
    const NetRulePart* parts[] = { &state.staticPart, &state.changingPart };
    bool any = false;
    bool reading = false;
    bool compiling = false;
    size_t ready = 0, total = 0, applied = 0;
    for (const auto* part : parts) {
        if (part->stage == NetRulePart::Stage::none)
            continue;
        any = true;
        reading = reading || part->stage == NetRulePart::Stage::reading;
        compiling = compiling || part->stage == NetRulePart::Stage::compiling;
        ready += part->stage == NetRulePart::Stage::ready ? part->listsTotal : part->listsReady;
        total += part->listsTotal;
        applied += part->stage == NetRulePart::Stage::ready ? part->applied : 0;
    }
    if (any) {
        // Reading comes first: the lists to come are not counted yet.
        NetRulesStage stage = reading ? NetRulesStage::reading : compiling ? NetRulesStage::compiling : NetRulesStage::ready;
        shown.progress = netRulesProgressText(stage, ready, total, applied);
    }
    for (const auto* part : parts) {
        if (part->refused) {
            shown.problem = netRulesRefusedText(loaded.record.name, *part->refused);
            break;
        }
    }
    if (shown.problem.empty()) {
        auto skipped = state.staticPart.skipped;
        skipped.insert(skipped.end(), state.changingPart.skipped.begin(), state.changingPart.skipped.end());
        shown.problem = netRulesLeftOutText(loaded.record.name, skipped, state.malformed, state.overLimit, state.unreadable);
    }
    ExtensionStore& store = extensions();
    auto states = store.rulesStates.get();
    auto current = states.find(loaded.record.id);
    if (!any && shown.problem.empty()) {
        if (current == states.end())
            return;
        states.erase(current);
    } else {
        states[loaded.record.id] = std::move(shown);
    }
    store.rulesStates.set(std::move(states));
}

std::string ExtensionRuntime::carriedState(bool rules, bool pages)
{
    // Written out by hand around the rules' texts the worker made: a store
    // blocker carries tens of thousands of rules, which the program neither
    // copies nor writes out again on its main thread for every message and
    // every new web process. The text is the one a JSON object of these
    // members writes.
    auto written = [](const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); };
    // Made in one piece of memory: each new piece the text grew into
    // would be copied again and touched afresh, tens of milliseconds for a
    // store blocker's rules.
    size_t room = 64 + 48 * m_managers.size();
    if (rules) {
        for (const auto& [id, loaded] : m_loaded)
            room += 64 + loaded->host.size() + loaded->netRules.staticPart.carriedText.size() + loaded->netRules.changingPart.carriedText.size() + 2 * 4096;
    }
    std::string state;
    state.reserve(room);
    state += '{';
    if (rules) {
        state += "\"extensions\":[";
        bool first = true;
        for (const auto& [id, loaded] : m_loaded) {
            const auto& parts = loaded->netRules;
            const std::string& fixed = parts.staticPart.carriedText;
            const std::string& changing = parts.changingPart.carriedText;
            json files = json::array();
            for (const auto* part : { &parts.staticPart, &parts.changingPart }) {
                if (part->carriedFile)
                    files.push_back(part->carriedFile->path());
            }
            if (fixed.empty() && changing.empty() && files.empty())
                continue;
            if (!first)
                state += ',';
            first = false;
            state += "{\"origin\":" + written(std::string(extensionScheme) + "://" + loaded->host) + ",\"rules\":[";
            state += fixed;
            if (!fixed.empty() && !changing.empty())
                state += ',';
            state += changing;
            state += "],\"files\":" + written(files) + "}";
        }
        state += "],\"observe\":";
        state += observesRequests() ? "true" : "false";
        state += ",\"pending\":[";
        bool firstPending = true;
        for (const auto& [id, loaded] : m_loaded) {
            for (const auto* part : { &loaded->netRules.staticPart, &loaded->netRules.changingPart }) {
                if (part->pendingFile.empty())
                    continue;
                state += firstPending ? "" : ",";
                firstPending = false;
                state += "{\"origin\":" + written(std::string(extensionScheme) + "://" + loaded->host) + ",\"file\":" + written(part->pendingFile) + "}";
            }
        }
        state += "]";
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
        if (rules)
            state += ',';
        state += "\"pages\":" + written(table);
    }
    state += '}';
    return state;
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

// Whether every web process loaded the module: each says so to the program
// as it starts. One that has not said so a while after it started runs
// without the extensions' rules and reports, and the journal says it once.
class ModuleWatch {
public:
    static constexpr unsigned checkDelaySeconds = 20;

    void processStarting()
    {
        ++m_started;
        Glib::signal_timeout().connect_seconds_once([this] {
            if (m_ready < m_started && !m_told) {
                m_told = true;
                SessionJournal::shared().log("Un processus web tourne sans le module de Vantrel : les règles et les rapports des extensions n'y sont pas appliqués.");
            }
        }, checkDelaySeconds);
    }
    void moduleReady() { ++m_ready; }

private:
    unsigned m_started { 0 };
    unsigned m_ready { 0 };
    bool m_told { false };
};

ModuleWatch& moduleWatch()
{
    // Lives as long as the process, like the context's handlers.
    static auto* watch = new ModuleWatch;
    return *watch;
}

}

void ExtensionRuntime::connectWebProcessModule()
{
    moduleOwner() = m_alive;
    // The module's folder and the forms' are in the sandbox from the first
    // web process on.
    WebProcessSandbox::prepare();
    static bool connected = [] {
        WebKitWebContext* context = webkit_web_context_get_default();
        // Every new web process gets the module and, from its start, the
        // rules and the table of ordinary pages as they stand.
        g_signal_connect(context, "initialize-web-process-extensions", G_CALLBACK(+[](WebKitWebContext* context, gpointer) {
            guarded("a new web process", [&] {
                moduleWatch().processStarting();
                auto owner = moduleOwner().lock();
                std::string state = owner ? (*owner)->carriedState(true, true) : std::string("{}");
                webkit_web_context_set_web_process_extensions_initialization_user_data(context, g_variant_new_string(state.c_str()));
            });
        }), nullptr);
        g_signal_connect(context, "user-message-received", G_CALLBACK(+[](WebKitWebContext*, WebKitUserMessage* message, gpointer) -> gboolean {
            const char* name = webkit_user_message_get_name(message);
            if (!name || std::strcmp(name, NetRuleCarrying::moduleReadyMessage) != 0)
                return FALSE;
            moduleWatch().moduleReady();
            return TRUE;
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

}
