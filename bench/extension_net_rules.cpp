// A store blocker's network rules at full size: 300,000 generated rules in
// four rulesets, shaped like the rulesets made from real filter lists
// (domain anchors, separators, path filters, regexFilter rules, initiator
// domains, resource types, allow rules, redirects). Measures what an
// install costs (reading and translating on the worker, compiling every
// list in WebKit, in the helper processes side by side), the time to the
// first list in hand (the program puts each list on the views as it lands:
// its first blocked request; goal 15 s), the process's memory once the
// install's work ended, as the program leaves it (no trim but the one the
// program makes; goal: within 300 MB of a start without the extension),
// the time a warm start adds to the first page (the build taken from the
// index, the lists taken from WebKit's store, then the page), the time a
// warm start's lists take to be in place, and the longest main-thread
// stall while the rules load (a 5 ms timer's lateness; on a warm start
// apart for the lists and for the first page, beside a plain page's in a
// new window; goal: none over 100 ms). A second measure says whether the
// web process's own matcher could decide the rules until their lists are
// compiled, and a third what the compact form of the lists not compiled
// yet costs (made from 250,000 checked rules, written, opened by a web
// process, requests decided). Run under a display
// (scripts/with-display.sh).
// "extension_net_rules --write-extension FOLDER [RULES]" writes an unpacked
// extension with the same rules (250,000 by default, in four rulesets) and
// exits: bench/extension_install_program.py installs it in the running
// program. Every 20,000th rule of it blocks scripts under "/vantrel-probe/",
// so each list it compiles to blocks the probe a page asks for.
#include "extensions/NetRuleCompiler.h"
#include "extensions/NetRuleMatcher.h"
#include "extensions/PendingNetRules.h"
#include "platform/FileSystem.h"
#include "platform/MainQueue.h"
#include "platform/ProcessMemory.h"
#include "platform/SerialQueue.h"
#include "web/RuleListCompiler.h"

#include "BenchPageServer.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <malloc.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int totalRules = 300000;
constexpr int rulesets = 4;

std::string temporaryFolder()
{
    char* path = g_dir_make_tmp("vantrel-net-rules-XXXXXX", nullptr);
    std::string text = path;
    g_free(path);
    return text;
}

// One rule of the generated lists, by its number.
std::string generatedRule(int id, int number)
{
    static const char* types[] = { "\"script\"", "\"image\"", "\"sub_frame\"", "\"xmlhttprequest\"", "\"script\",\"image\"", "\"stylesheet\"" };
    const char* type = types[number % 6];
    std::string site = "site" + std::to_string(number % 503) + ".fr";
    std::string head = "{\"id\":" + std::to_string(id) + ",\"priority\":";
    int shape = number % 100;
    if (shape < 62)
        return head + "1,\"action\":{\"type\":\"block\"},\"condition\":{\"urlFilter\":\"||ads" + std::to_string(number) + ".tracker" + std::to_string(number % 997)
            + ".com^\",\"resourceTypes\":[" + type + "]}}";
    if (shape < 72)
        return head + "1,\"action\":{\"type\":\"block\"},\"condition\":{\"urlFilter\":\"/banner" + std::to_string(number) + "/*^ad^\",\"initiatorDomains\":[\"" + site
            + "\"],\"resourceTypes\":[" + type + "]}}";
    if (shape < 80)
        return head + "1,\"action\":{\"type\":\"block\"},\"condition\":{\"urlFilter\":\"||pixel" + std::to_string(number)
            + ".metrics.net^\",\"domainType\":\"thirdParty\",\"excludedInitiatorDomains\":[\"" + site + "\"]}}";
    if (shape < 86)
        return head + "1,\"action\":{\"type\":\"block\"},\"condition\":{\"urlFilter\":\"&adslot=" + std::to_string(number) + "&\",\"resourceTypes\":[\"xmlhttprequest\"]}}";
    if (shape < 93)
        return head + "2,\"action\":{\"type\":\"allow\"},\"condition\":{\"urlFilter\":\"||cdn" + std::to_string(number) + ".example^\",\"initiatorDomains\":[\"" + site
            + "\"]}}";
    if (shape < 94 && number % 1000 < 300)
        return head + "1,\"action\":{\"type\":\"block\"},\"condition\":{\"regexFilter\":\"^https?://[a-z0-9.]+/track" + std::to_string(number)
            + "/[0-9]+\\\\.js\",\"resourceTypes\":[\"script\"]}}";
    if (shape < 95)
        return head + "3,\"action\":{\"type\":\"redirect\",\"redirect\":{\"url\":\"https://example.org/empty.js\"}},\"condition\":{\"urlFilter\":\"||lib" + std::to_string(number)
            + ".cdn.net/analytics.js\",\"resourceTypes\":[\"script\"]}}";
    if (shape < 96)
        return head + "1,\"action\":{\"type\":\"block\"},\"condition\":{\"requestDomains\":[\"ads" + std::to_string(number) + ".net\",\"ads" + std::to_string(number)
            + ".org\"]}}";
    return head + "1,\"action\":{\"type\":\"block\"},\"condition\":{\"urlFilter\":\"||t" + std::to_string(number) + ".example.com/collect?\",\"domainType\":\"thirdParty\"}}";
}

std::vector<NetRuleBuildRequest::Ruleset> writeRulesets(const std::string& folder, int total = totalRules)
{
    std::vector<NetRuleBuildRequest::Ruleset> sets;
    int perSet = total / rulesets;
    for (int set = 0; set < rulesets; ++set) {
        std::string path = folder + "/rules-" + std::to_string(set) + ".json";
        std::ofstream file(path);
        file << "[";
        for (int index = 0; index < perSet; ++index)
            file << (index ? ",\n" : "") << generatedRule(index + 1, set * perSet + index);
        file << "]";
        sets.push_back({ "set" + std::to_string(set), path, {} });
    }
    return sets;
}

// The extension of the whole-program measure: a manifest and four rulesets
// of `total` rules, probes among them.
void writeExtension(const std::string& folder, int total)
{
    g_mkdir_with_parents(folder.c_str(), 0700);
    std::string resources;
    int perSet = total / rulesets;
    for (int set = 0; set < rulesets; ++set) {
        std::string name = "rules-" + std::to_string(set) + ".json";
        std::ofstream file(folder + "/" + name);
        file << "[";
        for (int index = 0; index < perSet; ++index) {
            file << (index ? ",\n" : "");
            if (index % 20000 == 10) {
                file << "{\"id\":" << index + 1
                     << ",\"priority\":1,\"action\":{\"type\":\"block\"},\"condition\":{\"urlFilter\":\"/vantrel-probe/\",\"resourceTypes\":[\"script\"]}}";
                continue;
            }
            file << generatedRule(index + 1, set * perSet + index);
        }
        file << "]";
        resources += std::string(set ? "," : "") + "{\"id\":\"set" + std::to_string(set) + "\",\"enabled\":true,\"path\":\"" + name + "\"}";
    }
    std::ofstream manifest(folder + "/manifest.json");
    manifest << "{\"manifest_version\":3,\"name\":\"Bloqueur de mesure\",\"version\":\"1.0\",\"permissions\":[\"declarativeNetRequest\"],"
             << "\"declarative_net_request\":{\"rule_resources\":[" << resources << "]}}";
}

// The longest lateness of a 5 ms timer while it runs: how long the main
// thread was kept from its loop.
struct StallWatch {
    Clock::time_point last { Clock::now() };
    double longest { 0 };
    guint source { 0 };
    StallWatch()
    {
        source = g_timeout_add(5, [](gpointer data) -> gboolean {
            auto* watch = static_cast<StallWatch*>(data);
            auto now = Clock::now();
            watch->longest = std::max(watch->longest, std::chrono::duration<double, std::milli>(now - watch->last).count() - 5);
            watch->last = now;
            return G_SOURCE_CONTINUE;
        }, this);
    }
    ~StallWatch() { g_source_remove(source); }
};

struct Loaded {
    std::vector<WebKitUserContentFilter*> lists;
    std::string error;
    // When the first list was in hand: the program puts each list on the
    // views as it lands, so blocking begins then.
    std::optional<Clock::time_point> firstList;
};

// The build on the worker, then every list asked for at once: compiled by
// the helpers side by side and loaded from the store, or, on a warm start,
// taken from the store.
Loaded loadRules(WebKitUserContentFilterStore* store, const std::string& storeFolder, const NetRuleBuildRequest& request, std::shared_ptr<NetRuleBuild>& kept)
{
    Loaded loaded;
    bool built = false;
    auto build = std::make_shared<NetRuleBuild>();
    NetRuleCompiler::shared().submit([&built, build, request](const std::atomic<bool>& cancelled) {
        *build = buildNetRules(request, cancelled);
        MainQueue::post([&built] { built = true; });
    });
    MainQueue::runUntil([&] { return built; }, 600);
    kept = build;
    struct Result {
        bool done { false };
        WebKitUserContentFilter* filter { nullptr };
        std::string error;
    };
    std::vector<Result> results(build->identifiers.size());
    struct Pending {
        Result* result;
        Loaded* loaded;
    };
    auto loadList = [store, &loaded](const std::string& identifier, Result& result) {
        webkit_user_content_filter_store_load(store, identifier.c_str(), nullptr,
            [](GObject* source, GAsyncResult* async, gpointer data) {
                std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                auto* result = pending->result;
                GError* error = nullptr;
                result->filter = webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), async, &error);
                if (error) {
                    result->error = error->message;
                    g_error_free(error);
                }
                if (result->filter && !pending->loaded->firstList)
                    pending->loaded->firstList = Clock::now();
                result->done = true;
            },
            new Pending { &result, &loaded });
    };
    for (size_t index = 0; index < build->identifiers.size(); ++index) {
        Result& result = results[index];
        const std::string& identifier = build->identifiers[index];
        if (build->fromIndex) {
            loadList(identifier, result);
            continue;
        }
        RuleListCompiler::shared().compile(storeFolder, identifier, std::move(build->texts[index]),
            [&result, identifier, loadList](RuleListCompiler::Outcome outcome) mutable {
                if (outcome.kind == RuleListCompiler::Outcome::Kind::stored) {
                    loadList(identifier, result);
                    return;
                }
                result.error = outcome.message;
                result.done = true;
            });
        build->texts[index] = std::string();
    }
    MainQueue::runUntil([&] { return std::all_of(results.begin(), results.end(), [](const Result& result) { return result.done; }); }, 1200);
    for (auto& result : results) {
        if (!result.filter) {
            if (loaded.error.empty())
                loaded.error = result.error.empty() ? "a list is missing" : result.error;
            continue;
        }
        loaded.lists.push_back(result.filter);
    }
    return loaded;
}


// Loads the page in a new view with the lists; answers the milliseconds.
double firstPage(const std::vector<WebKitUserContentFilter*>& lists, int port)
{
    auto start = Clock::now();
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    for (auto* list : lists)
        webkit_user_content_manager_add_filter(manager, list);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
    GtkWidget* window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    gtk_window_present(GTK_WINDOW(window));
    bool finished = false;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED)
            *static_cast<bool*>(data) = true;
    }), &finished);
    std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address.c_str());
    MainQueue::runUntil([&] { return finished; }, 60);
    double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    gtk_window_destroy(GTK_WINDOW(window));
    g_object_unref(manager);
    return elapsed;
}

void storeBlocker(benchmark::State& state)
{
    static bench::BenchPageServer pages;
    std::string folder = temporaryFolder();
    NetRuleBuildRequest request;
    request.origin = "vantrel-extension://bench";
    request.rulesets = writeRulesets(folder);
    request.indexFile = folder + "/net-rule-lists.json";
    std::string storeFolder = folder + "/store";
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(storeFolder.c_str());
    if (!RuleListCompiler::shared().available()) {
        state.SkipWithError("the rule list helper is missing");
        return;
    }
    // The web process starts outside the measures. A page in a new window
    // stalls the main thread by itself (GTK makes the window's renderer):
    // the plain page's stall is the baseline of the warm page's.
    double plainPage = firstPage({}, pages.port);
    double plainPageStall = 0;
    {
        StallWatch watch;
        plainPage = firstPage({}, pages.port);
        plainPageStall = watch.longest;
    }

    for (auto _ : state) {
        uint64_t before = ProcessMemory::residentSize();
        auto started = Clock::now();
        std::shared_ptr<NetRuleBuild> build;
        Loaded installed;
        double installStall = 0;
        {
            StallWatch watch;
            installed = loadRules(store, storeFolder, request, build);
            // As the runtime does: the index entry, made on the worker, is
            // written on the disk queue.
            if (!build->indexText.empty()) {
                SerialQueue::disk().submit([path = request.indexFile, text = std::move(build->indexText)] { writeAtomically(text, path); });
            }
            installStall = watch.longest;
        }
        SerialQueue::disk().drain();
        double install = std::chrono::duration<double>(Clock::now() - started).count();
        double firstBlocking = installed.firstList ? std::chrono::duration<double>(*installed.firstList - started).count() : -1;
        if (!installed.error.empty()) {
            state.SkipWithError(installed.error.c_str());
            g_object_unref(store);
            removeRecursively(folder);
            return;
        }
        size_t lists = build->identifiers.size();
        size_t skipped = build->skipped.size();
        build.reset();
        // The program's memory once the install's work ended, as the
        // program leaves it: the lists stay in use, and the worker gives
        // the freed pages back (no trim here beyond the program's own).
        uint64_t unreleased = ProcessMemory::residentSize();
        {
            bool released = false;
            NetRuleCompiler::shared().submit([&released](const std::atomic<bool>&) {
                releaseFreedMemory();
                MainQueue::post([&released] { released = true; });
            });
            MainQueue::runUntil([&] { return released; }, 60);
        }
        uint64_t afterInstall = ProcessMemory::residentSize();
        for (auto* list : installed.lists)
            webkit_user_content_filter_unref(list);

        // A warm start: the index names the lists, the store has them.
        started = Clock::now();
        Loaded warm;
        double warmListsStall = 0;
        double warmPageStall = 0;
        double withRules = 0;
        double listsReady = 0;
        {
            StallWatch watch;
            warm = loadRules(store, storeFolder, request, build);
            // How long a warm start's lists take to be in place: what the
            // first page loads of a start wait for.
            listsReady = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            warmListsStall = watch.longest;
        }
        {
            StallWatch watch;
            withRules = firstPage(warm.lists, pages.port);
            warmPageStall = watch.longest;
        }
        double warmStall = std::max(warmListsStall, warmPageStall);
        double warmStart = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        uint64_t after = ProcessMemory::residentSize();
        state.counters["rules"] = totalRules;
        state.counters["lists"] = static_cast<double>(lists);
        state.counters["skipped"] = static_cast<double>(skipped);
        state.counters["install_s"] = install;
        state.counters["first_blocking_s"] = firstBlocking;
        state.counters["after_install_MB"] = static_cast<double>(afterInstall) / (1 << 20);
        state.counters["after_install_growth_MB"] = (static_cast<double>(afterInstall) - static_cast<double>(before)) / (1 << 20);
        state.counters["unreleased_growth_MB"] = (static_cast<double>(unreleased) - static_cast<double>(before)) / (1 << 20);
        state.counters["install_stall_ms"] = installStall;
        state.counters["warm_from_index"] = build && build->fromIndex ? 1 : 0;
        state.counters["warm_lists_ms"] = listsReady;
        state.counters["warm_added_ms"] = warmStart - plainPage;
        state.counters["warm_page_ms"] = withRules;
        state.counters["plain_page_ms"] = plainPage;
        state.counters["warm_stall_ms"] = warmStall;
        state.counters["warm_lists_stall_ms"] = warmListsStall;
        state.counters["warm_page_stall_ms"] = warmPageStall;
        state.counters["plain_page_stall_ms"] = plainPageStall;
        state.counters["memory_growth_MB"] = (static_cast<double>(after) - static_cast<double>(before)) / (1 << 20);
        for (auto* list : warm.lists)
            webkit_user_content_filter_unref(list);
    }
    g_object_unref(store);
    // The rulesets and the compiled lists run to hundreds of megabytes.
    removeRecursively(folder);
}
BENCHMARK(storeBlocker)->Unit(benchmark::kSecond)->Iterations(1);

// Whether the web process's own matcher could decide a store blocker's
// rules until their lists are compiled: the compact form of every rule
// made, the state text written and read as a web process reads it, and
// requests decided (the page's subresources: a hit near the end of the
// rules, a miss through all of them).
void matcherInPlaceOfLists(benchmark::State& state)
{
    std::vector<nlohmann::json> rules;
    rules.reserve(totalRules);
    for (int number = 0; number < totalRules; ++number)
        rules.push_back(nlohmann::json::parse(generatedRule(number + 1, number)));
    for (auto _ : state) {
        uint64_t before = ProcessMemory::residentSize();
        auto started = Clock::now();
        std::string text = "{\"extensions\":[{\"origin\":\"vantrel-extension://bench\",\"rules\":[";
        size_t carried = 0;
        for (const auto& rule : rules) {
            auto made = carriedRule(rule, "vantrel-extension://bench", {});
            if (!made.rule)
                continue;
            if (carried++)
                text += ',';
            text += made.rule->dump();
        }
        text += "]}],\"observe\":false}";
        double compactSeconds = std::chrono::duration<double>(Clock::now() - started).count();
        started = Clock::now();
        NetRuleMatcher matcher;
        bool read = matcher.load(text);
        double loadSeconds = std::chrono::duration<double>(Clock::now() - started).count();
        uint64_t loaded = ProcessMemory::residentSize();
        CarriedRequest hit { "https://ads299990.tracker" + std::to_string(299990 % 997) + ".com/x.js", "get", "https://site1.fr/", { "script" }, 1 };
        CarriedRequest miss { "https://cdn.ordinaire.fr/app.js", "get", "https://site1.fr/", { "script" }, 1 };
        constexpr int requests = 20;
        started = Clock::now();
        int blocked = 0;
        for (int index = 0; index < requests; ++index)
            blocked += matcher.decide(index % 2 ? miss : hit).block ? 1 : 0;
        double perRequest = std::chrono::duration<double, std::milli>(Clock::now() - started).count() / requests;
        state.counters["rules"] = totalRules;
        state.counters["carried"] = static_cast<double>(carried);
        state.counters["read"] = read ? 1 : 0;
        state.counters["matcher_rules"] = static_cast<double>(matcher.ruleCount());
        state.counters["blocked_of_hits"] = blocked;
        state.counters["compact_form_s"] = compactSeconds;
        state.counters["state_text_MB"] = static_cast<double>(text.size()) / (1 << 20);
        state.counters["matcher_load_s"] = loadSeconds;
        state.counters["matcher_MB"] = (static_cast<double>(loaded) - static_cast<double>(before)) / (1 << 20);
        state.counters["decide_ms_per_request"] = perRequest;
    }
}
BENCHMARK(matcherInPlaceOfLists)->Unit(benchmark::kSecond)->Iterations(1);

// The compact form the web processes decide with while a store blocker's
// lists are compiled: made on the worker from the checked rules of four
// rulesets (250,000 rules; first as an install makes it, from the rulesets'
// files to the form on disk), written to a file, mapped by a web process,
// then a mix of requests decided: trackers of the lists (host rules, path
// rules on their pages, third-party pixels, ad slots) and first-party
// loads of ordinary pages that no rule blocks.
void pendingFormInPlaceOfLists(benchmark::State& state)
{
    constexpr int pendingRules = 250000;
    std::vector<nlohmann::json> rules;
    rules.reserve(pendingRules);
    for (int number = 0; number < pendingRules; ++number)
        rules.push_back(nlohmann::json::parse(generatedRule(number + 1, number)));
    std::vector<CarriedRequest> requests;
    // The tracker requests aim at rules of each shape (the generator's
    // shape is the rule's number modulo 100), with the kinds they name.
    static const std::vector<std::string> kinds[] = { { "script" }, { "image" }, { "sub_frame" }, { "xmlhttprequest" }, { "script" }, { "stylesheet" } };
    for (int index = 0; index < 2000; ++index) {
        int base = ((index * 7919) % (pendingRules / 100)) * 100;
        std::string page = "https://site" + std::to_string(index % 503) + ".fr/article/" + std::to_string(index);
        switch (index % 8) {
        case 0: {
            int number = base + index % 62;
            requests.push_back({ "https://ads" + std::to_string(number) + ".tracker" + std::to_string(number % 997) + ".com/tag.js?id=" + std::to_string(index), "get", page, kinds[number % 6], 1 });
            break;
        }
        case 1: {
            int number = base + 72 + index % 8;
            requests.push_back({ "https://pixel" + std::to_string(number) + ".metrics.net/p.gif?u=" + std::to_string(index), "get", "https://news.example/", { "image" }, 1 });
            break;
        }
        case 2: {
            int number = base + 62 + index % 10;
            std::string site = "https://site" + std::to_string(number % 503) + ".fr/";
            requests.push_back({ site + "media/banner" + std::to_string(number) + "/x/ad/1.png", "get", site, kinds[number % 6], 1 });
            break;
        }
        case 3: {
            int number = base + 80 + index % 6;
            requests.push_back({ "https://api.example.net/v1/feed?x=1&adslot=" + std::to_string(number) + "&sz=300", "get", page, { "xmlhttprequest" }, 1 });
            break;
        }
        case 4:
            requests.push_back({ "https://site" + std::to_string(index % 503) + ".fr/assets/app." + std::to_string(index) + ".js", "get", page, { "script" }, 1 });
            break;
        case 5:
            requests.push_back({ "https://images.site" + std::to_string(index % 503) + ".fr/photos/2026/12/" + std::to_string(index) + "-large.jpg", "get", page, { "image" }, 1 });
            break;
        case 6:
            requests.push_back({ "https://fonts.example.org/css2?family=Inter:wght@400;700&display=swap", "get", page, { "stylesheet" }, 1 });
            break;
        default:
            requests.push_back({ page, "get", page, { "main_frame" }, 1 });
            break;
        }
    }
    auto hostOf = [](const std::string& address) {
        GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED, nullptr);
        std::string host = uri && g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
        if (uri)
            g_uri_unref(uri);
        return host;
    };
    for (auto _ : state) {
        std::string folder = temporaryFolder();
        // An install as the runtime makes it: the rulesets read and checked
        // on the worker, the form made and written; the translation that
        // follows is stopped.
        double formInHand = -1;
        {
            NetRuleBuildRequest request;
            request.origin = "vantrel-extension://bench";
            request.rulesets = writeRulesets(folder, pendingRules);
            std::atomic<bool> stop { false };
            auto installed = Clock::now();
            request.checkedRules = [&](const std::vector<nlohmann::json>& checked, const std::atomic<bool>& cancelled) {
                PendingNetRulesBuilt made = buildPendingNetRules(checked, &cancelled);
                writeAtomically(made.bytes, folder + "/installed-form.bin");
                formInHand = std::chrono::duration<double>(Clock::now() - installed).count();
                stop = true;
            };
            buildNetRules(request, stop);
        }
        auto started = Clock::now();
        PendingNetRulesBuilt built = buildPendingNetRules(rules);
        double buildSeconds = std::chrono::duration<double>(Clock::now() - started).count();
        std::string path = folder + "/pending-net-rules.bin";
        started = Clock::now();
        writeAtomically(built.bytes, path);
        double writeSeconds = std::chrono::duration<double>(Clock::now() - started).count();
        uint64_t before = ProcessMemory::residentSize();
        started = Clock::now();
        auto form = PendingNetRules::open(path);
        double openMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        if (!form) {
            state.SkipWithError("the form could not be opened");
            removeRecursively(folder);
            return;
        }
        int blocked = 0;
        std::vector<int> blockedByKind(8, 0);
        double longest = 0;
        started = Clock::now();
        for (size_t index = 0; index < requests.size(); ++index) {
            auto one = Clock::now();
            const auto& request = requests[index];
            auto verdict = form->decide(request, hostOf(request.url), hostOf(request.pageURL));
            if (verdict && !verdict->allow) {
                ++blocked;
                ++blockedByKind[index % 8];
            }
            longest = std::max(longest, std::chrono::duration<double, std::micro>(Clock::now() - one).count());
        }
        double perRequest = std::chrono::duration<double, std::micro>(Clock::now() - started).count() / static_cast<double>(requests.size());
        uint64_t after = ProcessMemory::residentSize();
        state.counters["rules"] = pendingRules;
        state.counters["in_form"] = static_cast<double>(built.rules);
        state.counters["unindexed"] = static_cast<double>(built.unindexed);
        state.counters["regex_left_to_lists"] = static_cast<double>(built.regexRules);
        state.counters["carried_left_to_module"] = static_cast<double>(built.carriedRules);
        state.counters["install_to_form_s"] = formInHand;
        state.counters["build_s"] = buildSeconds;
        state.counters["write_s"] = writeSeconds;
        state.counters["file_MB"] = static_cast<double>(built.bytes.size()) / (1 << 20);
        state.counters["open_ms"] = openMilliseconds;
        state.counters["decide_us_per_request"] = perRequest;
        state.counters["decide_us_longest"] = longest;
        state.counters["requests"] = static_cast<double>(requests.size());
        state.counters["blocked"] = blocked;
        state.counters["blocked_trackers_of_1000"] = blockedByKind[0] + blockedByKind[1] + blockedByKind[2] + blockedByKind[3];
        state.counters["blocked_first_party_of_1000"] = blockedByKind[4] + blockedByKind[5] + blockedByKind[6] + blockedByKind[7];
        state.counters["mapped_resident_shared_MB"] = (static_cast<double>(after) - static_cast<double>(before)) / (1 << 20);
        form.reset();
        removeRecursively(folder);
    }
}
BENCHMARK(pendingFormInPlaceOfLists)->Unit(benchmark::kSecond)->Iterations(1);

}
}

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--write-extension") {
        vantrel::writeExtension(argv[2], argc >= 4 ? std::max(std::atoi(argv[3]), 1000) : 250000);
        return 0;
    }
    gtk_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
