// Turns an extension's declarativeNetRequest rules into the texts of WebKit
// content rule lists, on one worker thread of its own: the static rulesets
// are read as a stream (simdjson), checked in linear time, translated and
// cut into lists WebKit accepts. The static rulesets make lists of their
// own, apart from the dynamic and session rules, so a change of the ones
// recompiles only their lists. A build of static rulesets is remembered in
// the extension's data folder by the digest of what it read, so a start
// with unchanged rulesets takes the lists WebKit already compiled without
// reading a rule (nor a file, when the file system says the files are the
// ones it read). GTK-free; the runtime hands the texts to WebKit.
#pragma once

#include "extensions/DeclarativeNetRules.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vantrel {

namespace NetRuleListLimits {
// WebKit's content extension parser refuses a longer list ("Too many rules
// in JSON array").
inline constexpr size_t webKitRulesPerList = 150000;
// The rules put in one list: well under WebKit's limit, so that the work
// WebKit does on the calling thread for each list stays short and a
// change rebuilds lists of a bounded size.
inline constexpr size_t rulesPerList = 30000;
}

// The checked rules of one ruleset file.
struct NetRulesetRead {
    std::vector<nlohmann::json> rules;
    // Rules refused by the checks (malformed, or an id seen before).
    size_t malformed { 0 };
    // Rules past the limit of rules per ruleset.
    size_t overLimit { 0 };
    // False when the text is no JSON array of rules.
    bool readable { true };
};

// Reads a ruleset's text one rule at a time, keeping at most `limit`
// checked rules; ids are compared through a hash set.
NetRulesetRead readNetRuleset(std::string_view text, size_t limit, const std::atomic<bool>* cancelled = nullptr);

// Cuts a translated list (WebKit's JSON array, lowest precedence first)
// into texts of at most `perList` rules each. WebKit lets the last
// matching rule of one list decide; a rule that lifts earlier ones
// ("ignore-previous-rules") also goes at the end of every earlier list, so
// the lists together decide as the one long list would.
// A set `cancelled` stops it early.
std::vector<std::string> splitWebKitRules(const nlohmann::json& rules, size_t perList = NetRuleListLimits::rulesPerList,
    const std::atomic<bool>* cancelled = nullptr);
// The same for rules already written out, with whether each one lifts
// the rules before it; each rule's text is let go once in its list.
std::vector<std::string> splitWebKitRuleTexts(std::vector<std::string>&& rules, const std::vector<bool>& lifts,
    size_t perList = NetRuleListLimits::rulesPerList, const std::atomic<bool>* cancelled = nullptr);

// A file of carried rules (a JSON array) written for the web processes,
// which read it themselves: a store blocker's run to megabytes, which the
// program would otherwise copy into every message on its main thread. The
// file leaves the disk once the last build or part holding it lets go.
class CarriedRulesFile {
public:
    explicit CarriedRulesFile(std::string path)
        : m_path(std::move(path))
    {
    }
    ~CarriedRulesFile();
    CarriedRulesFile(const CarriedRulesFile&) = delete;
    CarriedRulesFile& operator=(const CarriedRulesFile&) = delete;
    const std::string& path() const { return m_path; }

    // Writes the rules' text (as NetRuleBuild::carriedText holds it) into
    // `folder` under a name of `stem`; none when it could not be written.
    static std::shared_ptr<const CarriedRulesFile> write(const std::string& folder, const std::string& stem, const std::string& carriedText);
    // Removes the files of this kind in `folder` (left by a program that
    // ended without removing them).
    static void removeAll(const std::string& folder);

private:
    std::string m_path;
};

// Removes the files of `folder` whose names begin with `prefix` and end
// with `suffix`.
void removeRuleFiles(const std::string& folder, const char* prefix, const char* suffix);

// What one build of an extension's rules asks for.
struct NetRuleBuildRequest {
    enum class Part { staticRules, changingRules };
    Part part { Part::staticRules };
    // "vantrel-extension://<host>".
    std::string origin;
    // Static rulesets: the enabled ones, in manifest order, with their file
    // (empty when it lies outside the extension) and the rules switched off.
    struct Ruleset {
        std::string id;
        std::string file;
        std::set<int> disabled;
    };
    std::vector<Ruleset> rulesets;
    // Dynamic and session rules, already checked.
    std::vector<nlohmann::json> rules;
    // Whether a redirect may name the extension's file (a copy the worker
    // may call).
    std::function<bool(const std::string&)> webAccessible;
    bool withoutRegexRules { false };
    // Where the static build is remembered; what else the build depends on
    // (the manifest's text, for one).
    std::string indexFile;
    std::string salt;
    // Given every checked rule of a static build that reads its rulesets
    // (none for a build found in the index), on the worker, before the
    // translation: what lets requests be decided while the lists compile.
    // A set `cancelled` asks it to stop.
    std::function<void(const std::vector<nlohmann::json>& rules, const std::atomic<bool>& cancelled)> checkedRules;
};

struct NetRuleBuild {
    // The lists' texts and the identifiers they are compiled under (the
    // digest of their text). A build found in the index has identifiers and
    // no texts: the lists are taken from WebKit's store.
    std::vector<std::string> texts;
    std::vector<std::string> identifiers;
    std::vector<nlohmann::json> carried;
    // The carried rules as JSON text, the rules one after another with
    // commas and without the array's brackets (empty when there are
    // none): made on the worker, so the program only joins texts to send
    // them, where copying and writing out thousands of rules would hold
    // its main thread.
    std::string carriedText;
    // The same rules in a file for the web processes, once the worker
    // wrote it (the text is then left empty).
    std::shared_ptr<const CarriedRulesFile> carriedFile;
    std::vector<NetRuleTranslation::Skipped> skipped;
    size_t malformed { 0 };
    size_t overLimit { 0 };
    std::vector<std::string> unreadable;
    // Rules read per ruleset.
    std::map<std::string, size_t> counts;
    // The rules the build applies: those read and not switched off, less
    // the ones left out.
    size_t applied { 0 };
    // The digest of what a static build read, and of what the file system
    // says of its files; the index keeps both.
    std::string inputDigest;
    std::string inputStamp;
    // A static build's index entry as text (netRuleIndexEntry), made on the
    // worker so the main thread neither copies nor writes out the carried
    // rules; empty for a build found in the index and for one without
    // lists.
    std::string indexText;
    bool fromIndex { false };
    bool cancelled { false };
};

// Reads, checks, translates and cuts: the whole build, for the worker.
NetRuleBuild buildNetRules(const NetRuleBuildRequest& request, const std::atomic<bool>& cancelled);
// The index entry of a finished static build (without its texts).
nlohmann::json netRuleIndexEntry(const NetRuleBuild& build);

// The French line the extensions pane shows for rules an extension brought
// that the program does not apply; empty when every rule is applied.
std::string netRulesLeftOutText(const std::string& extensionName, const std::vector<NetRuleTranslation::Skipped>& skipped, size_t malformed,
    size_t overLimit, const std::vector<std::string>& unreadable);
// The row's line on an extension's network rules: being read, the lists
// ready out of how many, then the rules in effect.
enum class NetRulesStage { reading, compiling, ready };
std::string netRulesProgressText(NetRulesStage stage, size_t listsReady, size_t listsTotal, size_t applied);
// The pane's line when WebKit refused an extension's rules.
std::string netRulesRefusedText(const std::string& extensionName, const std::string& engineMessage);

// The worker thread the builds run on, in the order given. stop() (the
// program's quit) tells the running build to stop; destroying the compiler
// waits for that a short while only: a build stops within a few thousand
// rules, but letting go of what it held can take longer on a busy machine,
// and the program's end must not wait for it.
class NetRuleCompiler {
public:
    NetRuleCompiler();
    ~NetRuleCompiler();
    NetRuleCompiler(const NetRuleCompiler&) = delete;
    NetRuleCompiler& operator=(const NetRuleCompiler&) = delete;

    static NetRuleCompiler& shared();
    // Stops the shared compiler's work when it was made; makes nothing.
    static void stopShared();
    // Whether the shared compiler's worker, once stopped, has ended (or
    // was never made), waiting at most `wait` for it.
    static bool sharedWorkerEndedWithin(std::chrono::milliseconds wait);

    // Runs `work` on the worker; `cancelled` turns true when the program
    // ends.
    void submit(std::function<void(const std::atomic<bool>& cancelled)> work);
    // Drops the builds not started and tells the running one to stop.
    void stop();

    // The longest the destructor waits for the worker.
    static constexpr std::chrono::milliseconds stopWait { 800 };

private:
    // What the worker uses, shared with it: a worker left behind at exit
    // still finds it.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable ended;
        std::deque<std::function<void(const std::atomic<bool>&)>> pending;
        std::atomic<bool> stopping { false };
        bool finished { false };
    };
    static void run(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
};

// Gives the memory the program freed back to the system (glibc keeps freed
// pages of its heaps otherwise): after an install, the hundreds of
// thousands of rule objects and the lists' texts are gone, and their pages
// must not stay counted against the program.
void releaseFreedMemory();

}
