#include "extensions/NetRuleCompiler.h"

#include "platform/FileSystem.h"
#include "platform/LocaleText.h"
#include "platform/Localize.h"
#include "platform/SerialQueue.h"
#include "platform/StartupTrace.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <malloc.h>
#include <pthread.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_set>

namespace vantrel {

namespace {

using nlohmann::json;

// A ruleset file of a large blocker runs to tens of megabytes.
constexpr size_t maximumRulesetBytes = 64u << 20;
// The index holds the carried rules and the skipped ones of a build.
constexpr size_t maximumIndexBytes = 64u << 20;
// A build of this many rules or more gives its freed memory back to the
// system as it goes.
constexpr size_t largeBuildRules = 10000;
// Changes whenever the translation changes what the same rules decide (not
// when it says the same in fewer WebKit rules: lists already compiled stay
// right, and a start does not compile them again).
constexpr const char* buildVersion = "net-rule-lists.2";

class Digest {
public:
    Digest()
        : m_checksum(g_checksum_new(G_CHECKSUM_SHA256))
    {
    }
    ~Digest() { g_checksum_free(m_checksum); }
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    // Answers false, the digest unfinished, when `cancelled` was set
    // meanwhile: a ruleset's tens of megabytes take a while at the
    // worker's priority on a busy machine.
    bool add(std::string_view text, const std::atomic<bool>* cancelled = nullptr)
    {
        // Each piece is closed by its length, so two splits of one text
        // never give the same digest.
        constexpr size_t piece = 1u << 20;
        for (size_t at = 0; at < text.size(); at += piece) {
            if (cancelled && cancelled->load(std::memory_order_relaxed))
                return false;
            size_t length = std::min(piece, text.size() - at);
            g_checksum_update(m_checksum, reinterpret_cast<const guchar*>(text.data() + at), static_cast<gssize>(length));
        }
        std::string length = "\n" + std::to_string(text.size()) + "\n";
        g_checksum_update(m_checksum, reinterpret_cast<const guchar*>(length.data()), static_cast<gssize>(length.size()));
        return true;
    }
    std::string hex() const { return g_checksum_get_string(m_checksum); }

private:
    GChecksum* m_checksum;
};

std::string listIdentifier(const std::string& origin, const std::string& text, const std::atomic<bool>* cancelled = nullptr)
{
    Digest digest;
    digest.add(origin);
    digest.add(text, cancelled);
    return "vantrel.extension." + digest.hex();
}

// What the file system says of a ruleset file: its device, inode, size and
// times. A replaced or rewritten file gets another; a start whose files
// all have the one a build remembered takes its lists without reading them
// (a large blocker's run to tens of megabytes, which a cold start would
// read from the disk and hash before its first page).
std::string fileStamp(const std::string& path)
{
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return "\x01unreadable";
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":"
        + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_ctim.tv_sec) + "."
        + std::to_string(info.st_ctim.tv_nsec);
}

bool isLift(const json& rule)
{
    const json& action = netRuleFields::member(rule, "action");
    return netRuleFields::member(action, "type") == "ignore-previous-rules";
}

json skippedList(const std::vector<NetRuleTranslation::Skipped>& skipped)
{
    json list = json::array();
    for (const auto& entry : skipped)
        list.push_back(json::array({ entry.ruleID, entry.reason, entry.actionType }));
    return list;
}

// The rules' texts joined by commas, as they stand inside a JSON array.
std::string carriedRulesText(const std::vector<json>& rules)
{
    std::string text;
    for (const auto& rule : rules) {
        if (!text.empty())
            text += ',';
        text += rule.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    return text;
}

// A remembered static build: taken only when every field has its type.
bool readIndexEntry(const json& entry, const std::string& inputDigest, NetRuleBuild& build)
{
    using netRuleFields::member;
    if (member(entry, "input") != inputDigest)
        return false;
    const json& lists = member(entry, "lists");
    const json& carried = member(entry, "carried");
    const json& skipped = member(entry, "skipped");
    const json& counts = member(entry, "counts");
    const json& unreadable = member(entry, "unreadable");
    if (!lists.is_array() || lists.empty() || !carried.is_array() || !skipped.is_array() || !counts.is_object() || !unreadable.is_array()
        || !member(entry, "malformed").is_number_unsigned() || !member(entry, "overLimit").is_number_unsigned())
        return false;
    NetRuleBuild found;
    for (const auto& identifier : lists) {
        if (!identifier.is_string() || identifier.get<std::string>().rfind("vantrel.extension.", 0) != 0)
            return false;
        found.identifiers.push_back(identifier.get<std::string>());
    }
    for (const auto& rule : carried) {
        if (!rule.is_object())
            return false;
        found.carried.push_back(rule);
    }
    for (const auto& entry : skipped) {
        if (!entry.is_array() || entry.size() != 3 || !entry[0].is_number_integer() || !entry[1].is_string() || !entry[2].is_string())
            return false;
        found.skipped.push_back({ entry[0].get<int>(), entry[1].get<std::string>(), entry[2].get<std::string>() });
    }
    for (const auto& [set, count] : counts.items()) {
        if (!count.is_number_unsigned())
            return false;
        found.counts[set] = count.get<size_t>();
    }
    found.unreadable = netRuleFields::strings(unreadable);
    // An entry written before the count was kept: the rules read, less
    // those left out.
    const json& applied = member(entry, "applied");
    if (applied.is_number_unsigned()) {
        found.applied = applied.get<size_t>();
    } else {
        for (const auto& [set, count] : found.counts)
            found.applied += count;
        found.applied -= std::min(found.applied, found.skipped.size());
    }
    found.malformed = member(entry, "malformed").get<size_t>();
    found.overLimit = member(entry, "overLimit").get<size_t>();
    found.inputDigest = inputDigest;
    found.fromIndex = true;
    found.carriedText = carriedRulesText(found.carried);
    build = std::move(found);
    return true;
}

}

namespace {
constexpr const char* carriedRulesFilePrefix = "net-rules-carried-";
}

CarriedRulesFile::~CarriedRulesFile()
{
    SerialQueue::disk().submit([path = m_path] { g_remove(path.c_str()); });
}

std::shared_ptr<const CarriedRulesFile> CarriedRulesFile::write(const std::string& folder, const std::string& stem, const std::string& carriedText)
{
    if (carriedText.empty())
        return nullptr;
    ensurePrivateDirectory(folder);
    std::string path = joinPath(folder, carriedRulesFilePrefix + stem + ".json");
    std::string text;
    text.reserve(carriedText.size() + 2);
    text += '[';
    text += carriedText;
    text += ']';
    if (!writeAtomically(text, path))
        return nullptr;
    return std::make_shared<CarriedRulesFile>(path);
}

void CarriedRulesFile::removeAll(const std::string& folder)
{
    removeRuleFiles(folder, carriedRulesFilePrefix, ".json");
}

void removeRuleFiles(const std::string& folder, const char* prefix, const char* suffix)
{
    GDir* directory = g_dir_open(folder.c_str(), 0, nullptr);
    if (!directory)
        return;
    while (const char* name = g_dir_read_name(directory)) {
        if (g_str_has_prefix(name, prefix) && g_str_has_suffix(name, suffix))
            g_remove(joinPath(folder, name).c_str());
    }
    g_dir_close(directory);
}

NetRulesetRead readNetRuleset(std::string_view text, size_t limit, const std::atomic<bool>* cancelled)
{
    NetRulesetRead read;
    simdjson::padded_string padded(text);
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    simdjson::ondemand::array array;
    if (parser.iterate(padded).get(document) || document.get_array().get(array)) {
        read.readable = false;
        return read;
    }
    // Chrome wants the ids of one ruleset unique.
    std::unordered_set<int> ids;
    for (auto element : array) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            break;
        simdjson::ondemand::value value;
        simdjson::ondemand::object object;
        std::string_view raw;
        if (element.get(value)) {
            read.readable = false;
            break;
        }
        if (auto error = value.get_object().get(object)) {
            if (error != simdjson::INCORRECT_TYPE) {
                read.readable = false;
                break;
            }
            ++read.malformed;
            continue;
        }
        if (object.raw_json().get(raw)) {
            read.readable = false;
            break;
        }
        json rule = json::parse(raw.begin(), raw.end(), nullptr, false);
        if (rule.is_discarded() || checkNetRule(rule)) {
            ++read.malformed;
            continue;
        }
        if (!ids.insert(netRuleFields::member(rule, "id").get<int>()).second) {
            ++read.malformed;
            continue;
        }
        if (read.rules.size() >= limit) {
            ++read.overLimit;
            continue;
        }
        read.rules.push_back(std::move(rule));
    }
    if (!read.readable)
        read.rules.clear();
    return read;
}

std::vector<std::string> splitWebKitRules(const json& rules, size_t perList, const std::atomic<bool>* cancelled)
{
    if (!rules.is_array())
        return {};
    std::vector<std::string> texts;
    std::vector<bool> lifts;
    texts.reserve(rules.size());
    for (const auto& rule : rules) {
        texts.push_back(rule.dump(-1, ' ', false, json::error_handler_t::replace));
        lifts.push_back(isLift(rule));
    }
    return splitWebKitRuleTexts(std::move(texts), lifts, perList, cancelled);
}

std::vector<std::string> splitWebKitRuleTexts(std::vector<std::string>&& rules, const std::vector<bool>& lifts, size_t perList,
    const std::atomic<bool>* cancelled)
{
    std::vector<std::string> texts;
    if (rules.empty() || lifts.size() != rules.size() || perList < 2)
        return texts;
    // Built from the end: each list carries the lifts of the lists after it.
    // Past half a list of them the oldest lifts are left out of earlier
    // lists (no real list comes near). Each rule's text is let go once in
    // its list, so the rules are not held twice.
    std::vector<std::string> laterLifts;
    size_t end = rules.size();
    std::vector<std::string> reversed;
    while (end > 0) {
        size_t copied = std::min(laterLifts.size(), perList / 2);
        size_t room = perList - copied;
        size_t begin = end > room ? end - room : 0;
        size_t size = 2;
        for (size_t index = begin; index < end; ++index)
            size += rules[index].size() + 1;
        for (size_t index = laterLifts.size() - copied; index < laterLifts.size(); ++index)
            size += laterLifts[index].size() + 1;
        std::string text;
        text.reserve(size);
        text += '[';
        std::vector<std::string> liftsHere;
        for (size_t index = begin; index < end; ++index) {
            if (cancelled && (index & 1023) == 0 && cancelled->load(std::memory_order_relaxed))
                return {};
            if (text.size() > 1)
                text += ',';
            text += rules[index];
            if (lifts[index])
                liftsHere.push_back(std::move(rules[index]));
            std::string().swap(rules[index]);
        }
        for (size_t index = laterLifts.size() - copied; index < laterLifts.size(); ++index) {
            text += ',';
            text += laterLifts[index];
        }
        text += ']';
        reversed.push_back(std::move(text));
        // Earlier lists take these before the lifts of later lists.
        liftsHere.insert(liftsHere.end(), std::make_move_iterator(laterLifts.begin()), std::make_move_iterator(laterLifts.end()));
        laterLifts = std::move(liftsHere);
        end = begin;
    }
    texts.assign(std::make_move_iterator(reversed.rbegin()), std::make_move_iterator(reversed.rend()));
    return texts;
}

NetRuleBuild buildNetRules(const NetRuleBuildRequest& request, const std::atomic<bool>& cancelled)
{
    NetRuleBuild build;
    std::vector<json> rules;
    NetRuleTranslation translation;
    // Only the program's end stops a build: the rules and their
    // translation go with the process instead of being freed one by one.
    auto stopped = [&] {
        keepUntilExit(std::make_shared<std::vector<json>>(std::move(rules)));
        keepUntilExit(std::make_shared<json>(std::move(translation.webKitRules)));
        build.cancelled = true;
    };
    if (request.part == NetRuleBuildRequest::Part::staticRules) {
        auto describe = [&request](Digest& digest) {
            digest.add(buildVersion);
            digest.add(request.salt);
            digest.add(request.origin);
            digest.add(request.withoutRegexRules ? "without-regex" : "with-regex");
        };
        auto disabledText = [](const NetRuleBuildRequest::Ruleset& set) {
            std::string disabled;
            for (int id : set.disabled)
                disabled += std::to_string(id) + ",";
            return disabled;
        };
        json stored;
        if (!request.indexFile.empty()) {
            auto text = readRegularFile(request.indexFile, maximumIndexBytes);
            stored = text ? json::parse(*text, nullptr, false) : json();
        }
        // Files unchanged since the remembered build: its lists, unread.
        Digest stampDigest;
        describe(stampDigest);
        for (const auto& set : request.rulesets) {
            stampDigest.add(set.id);
            stampDigest.add(fileStamp(set.file));
            stampDigest.add(disabledText(set));
        }
        std::string stamp = stampDigest.hex();
        const json& storedInput = netRuleFields::member(stored, "input");
        if (netRuleFields::member(stored, "stamp") == stamp && storedInput.is_string() && readIndexEntry(stored, storedInput.get<std::string>(), build)) {
            build.inputStamp = stamp;
            return build;
        }
        build.inputStamp = stamp;

        Digest digest;
        describe(digest);
        std::vector<std::optional<std::string>> texts;
        for (const auto& set : request.rulesets) {
            auto text = set.file.empty() ? std::nullopt : readRegularFile(set.file, maximumRulesetBytes);
            digest.add(set.id);
            digest.add(text ? std::string_view(*text) : std::string_view("\x01unreadable"), &cancelled);
            digest.add(disabledText(set));
            texts.push_back(std::move(text));
            if (cancelled.load(std::memory_order_relaxed)) {
                stopped();
                return build;
            }
        }
        build.inputDigest = digest.hex();
        // The same rules in files touched since: the remembered lists still
        // hold.
        if (readIndexEntry(stored, build.inputDigest, build)) {
            build.inputStamp = stamp;
            return build;
        }
        size_t room = NetRuleLimits::staticRules;
        for (size_t index = 0; index < request.rulesets.size(); ++index) {
            const auto& set = request.rulesets[index];
            if (cancelled.load(std::memory_order_relaxed))
                break;
            if (!texts[index]) {
                build.unreadable.push_back(set.id);
                build.counts[set.id] = 0;
                continue;
            }
            auto read = readNetRuleset(*texts[index], room, &cancelled);
            texts[index].reset();
            if (cancelled.load(std::memory_order_relaxed)) {
                keepUntilExit(std::make_shared<std::vector<json>>(std::move(read.rules)));
                break;
            }
            if (!read.readable)
                build.unreadable.push_back(set.id);
            build.malformed += read.malformed;
            build.overLimit += read.overLimit;
            build.counts[set.id] = read.rules.size();
            room -= read.rules.size();
            for (auto& rule : read.rules) {
                if (!set.disabled.count(netRuleFields::member(rule, "id").get<int>()))
                    rules.push_back(std::move(rule));
            }
        }
        StartupTrace::mark("network rules: rulesets read");
        if (request.checkedRules && !cancelled.load(std::memory_order_relaxed))
            request.checkedRules(rules, cancelled);
        StartupTrace::mark("network rules: blocking form written");
    } else {
        rules = request.rules;
    }
    if (cancelled.load(std::memory_order_relaxed)) {
        stopped();
        return build;
    }
    // Each rule is let go as it is translated, and WebKit's rules are kept
    // as text: the rule objects of a store blocker's rulesets and of their
    // translation are never all held at once.
    size_t checked = rules.size();
    translation = translateNetRulesToText(std::move(rules), request.origin, request.withoutRegexRules, request.webAccessible, &cancelled);
    if (cancelled.load(std::memory_order_relaxed)) {
        stopped();
        return build;
    }
    StartupTrace::mark("network rules: translated");
    build.applied = checked - std::min(checked, translation.skipped.size());
    rules.clear();
    rules.shrink_to_fit();
    // The rule objects of a large build are gone: their pages go back to
    // the system before the lists' texts are made, which would otherwise
    // come on top of them.
    if (checked >= largeBuildRules)
        releaseFreedMemory();
    build.carried = std::move(translation.carried);
    build.skipped = std::move(translation.skipped);
    build.texts = splitWebKitRuleTexts(std::move(translation.webKitTexts), translation.webKitLifts, NetRuleListLimits::rulesPerList, &cancelled);
    if (cancelled.load(std::memory_order_relaxed)) {
        stopped();
        return build;
    }
    std::vector<std::string>().swap(translation.webKitTexts);
    std::vector<bool>().swap(translation.webKitLifts);
    for (const auto& text : build.texts) {
        if (cancelled.load(std::memory_order_relaxed)) {
            build.cancelled = true;
            return build;
        }
        build.identifiers.push_back(listIdentifier(request.origin, text, &cancelled));
    }
    if (request.part == NetRuleBuildRequest::Part::staticRules && !build.identifiers.empty())
        build.indexText = netRuleIndexEntry(build).dump(-1, ' ', false, json::error_handler_t::replace);
    build.carriedText = carriedRulesText(build.carried);
    return build;
}

json netRuleIndexEntry(const NetRuleBuild& build)
{
    json counts = json::object();
    for (const auto& [set, count] : build.counts)
        counts[set] = count;
    return { { "input", build.inputDigest }, { "stamp", build.inputStamp }, { "lists", build.identifiers }, { "carried", build.carried }, { "skipped", skippedList(build.skipped) },
        { "counts", counts }, { "applied", build.applied }, { "malformed", build.malformed }, { "overLimit", build.overLimit }, { "unreadable", build.unreadable } };
}

std::string netRulesLeftOutText(const std::string& extensionName, const std::vector<NetRuleTranslation::Skipped>& skipped, size_t malformed,
    size_t overLimit, const std::vector<std::string>& unreadable)
{
    struct Kind {
        const char* actionType;
        const char* one;
        const char* many;
    };
    static const Kind kinds[] = {
        { "redirect", "règle de redirection non prise en charge", "règles de redirection non prises en charge" },
        { "modifyHeaders", "règle de modification d'en-têtes non prise en charge", "règles de modification d'en-têtes non prises en charge" },
        { "block", "règle de blocage non prise en charge", "règles de blocage non prises en charge" },
        { "allow", "règle d'autorisation non prise en charge", "règles d'autorisation non prises en charge" },
        { "upgradeScheme", "règle de passage en HTTPS non prise en charge", "règles de passage en HTTPS non prises en charge" },
    };
    std::map<std::string, size_t> byKind;
    for (const auto& entry : skipped)
        ++byKind[entry.actionType == "allowAllRequests" ? std::string("allow") : entry.actionType];
    std::vector<std::string> parts;
    auto add = [&parts](size_t count, const char* one, const char* many) {
        if (count)
            parts.push_back(formattedInteger(static_cast<int64_t>(count)) + " " + L(count == 1 ? one : many));
    };
    for (const auto& kind : kinds)
        add(byKind[kind.actionType], kind.one, kind.many);
    add(malformed, "règle mal formée", "règles mal formées");
    if (overLimit) {
        parts.push_back(formatL(overLimit == 1 ? "%@ règle au-delà de la limite de %@" : "%@ règles au-delà de la limite de %@",
            { formattedInteger(static_cast<int64_t>(overLimit)), formattedInteger(NetRuleLimits::staticRules) }));
    }
    add(unreadable.size(), "liste de règles illisible", "listes de règles illisibles");
    if (parts.empty())
        return {};
    std::string joined;
    for (size_t index = 0; index < parts.size(); ++index) {
        if (index > 0)
            joined += index + 1 == parts.size() ? " et " : ", ";
        joined += parts[index];
    }
    return formatL("« %@ » n'applique pas toutes ses règles : %@.", { extensionName, joined });
}

std::string netRulesProgressText(NetRulesStage stage, size_t listsReady, size_t listsTotal, size_t applied)
{
    switch (stage) {
    case NetRulesStage::reading:
        return L("Blocage en préparation : lecture des règles…");
    case NetRulesStage::compiling:
        return formatL(listsReady <= 1 ? "Blocage en préparation : %@ liste prête sur %@" : "Blocage en préparation : %@ listes prêtes sur %@",
            { formattedInteger(static_cast<int64_t>(listsReady)), formattedInteger(static_cast<int64_t>(listsTotal)) });
    case NetRulesStage::ready:
        if (applied == 0)
            return L("Aucune règle de blocage en vigueur");
        return formatL(applied == 1 ? "%@ règle de blocage en vigueur" : "%@ règles de blocage en vigueur", { formattedInteger(static_cast<int64_t>(applied)) });
    }
    return {};
}

std::string netRulesRefusedText(const std::string& extensionName, const std::string& engineMessage)
{
    return formatL("« %@ » : WebKit a refusé ses règles réseau, elles ne bloquent rien (%@).", { extensionName, engineMessage });
}

NetRuleCompiler::NetRuleCompiler()
    : m_shared(std::make_shared<Shared>())
    , m_worker([shared = m_shared] { run(shared); })
{
}

NetRuleCompiler::~NetRuleCompiler()
{
    stop();
    if (!m_worker.joinable())
        return;
    bool finished = false;
    {
        std::unique_lock lock(m_shared->mutex);
        finished = m_shared->ended.wait_for(lock, stopWait, [this] { return m_shared->finished; });
    }
    // A worker still letting go of a large build ends with the process; it
    // holds its own share of the state, and a stopped build touches
    // nothing else.
    if (finished)
        m_worker.join();
    else
        m_worker.detach();
    StartupTrace::mark(finished ? "rules worker joined" : "rules worker left running");
}

void NetRuleCompiler::stop()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->pending.clear();
    }
    m_shared->wake.notify_all();
}

namespace {
std::atomic<NetRuleCompiler*> sharedCompiler { nullptr };
}

void NetRuleCompiler::stopShared()
{
    if (NetRuleCompiler* compiler = sharedCompiler.load())
        compiler->stop();
}

bool NetRuleCompiler::sharedWorkerEndedWithin(std::chrono::milliseconds wait)
{
    NetRuleCompiler* compiler = sharedCompiler.load();
    if (!compiler)
        return true;
    std::unique_lock lock(compiler->m_shared->mutex);
    return compiler->m_shared->ended.wait_for(lock, wait, [compiler] { return compiler->m_shared->finished; });
}

NetRuleCompiler& NetRuleCompiler::shared()
{
    // The statics a build uses are made first, so that they outlive the
    // worker: at exit it is stopped and joined before they go.
    static NetRuleCompiler& compiler = []() -> NetRuleCompiler& {
        std::vector<json> sample = {
            { { "id", 1 }, { "action", { { "type", "block" } } }, { "condition", { { "urlFilter", "||example.com^" }, { "resourceTypes", { "script" } } } } },
            { { "id", 2 }, { "action", { { "type", "allow" } } }, { "condition", { { "regexFilter", "^https://a\\.example/.*" } } } },
            { { "id", 3 }, { "action", { { "type", "redirect" }, { "redirect", { { "url", "https://example.com/" } } } } }, { "condition", { { "urlFilter", "x" } } } },
        };
        for (const auto& rule : sample)
            (void)checkNetRule(rule);
        (void)translateNetRules(sample, "vantrel-extension://warm");
        (void)readNetRuleset("[]", 1);
        (void)formattedInteger(1);
        static NetRuleCompiler made;
        sharedCompiler = &made;
        return made;
    }();
    return compiler;
}

void NetRuleCompiler::submit(std::function<void(const std::atomic<bool>&)> work)
{
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->stopping)
            return;
        m_shared->pending.push_back(std::move(work));
    }
    m_shared->wake.notify_one();
}

void NetRuleCompiler::run(std::shared_ptr<Shared> shared)
{
    // The worker keeps the ordinary priority: the first pages of a start
    // wait for the form of rules it reads, and the quit for it to stop. A
    // lower one left it a few hundredths of a core on a machine whose every
    // core was busy, and the pages waited past their bound. It is one
    // thread: the main thread keeps its share.
    pthread_setname_np(pthread_self(), "vantrel-rules");
    for (;;) {
        std::function<void(const std::atomic<bool>&)> work;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stopping || !shared->pending.empty(); });
            if (shared->stopping)
                break;
            work = std::move(shared->pending.front());
            shared->pending.pop_front();
        }
        try {
            work(shared->stopping);
        } catch (const std::exception& error) {
            g_warning("A build of network rules failed: %s", error.what());
        }
        // What the build held goes with it.
        work = nullptr;
    }
    std::lock_guard lock(shared->mutex);
    shared->finished = true;
    shared->ended.notify_all();
}

void releaseFreedMemory()
{
    malloc_trim(0);
}

}
