// Compiles WebKit content rule lists in helper processes
// ("vantrel-rule-lists"), a few at once. WebKit reads a list's JSON on the
// thread that asks for the compile, seconds for a store blocker's list, and
// compiles one list after another; in helpers the program's main thread
// only hands the text over, and the lists of one extension compile side by
// side. The caller then loads the stored list from its own filter store.
// Main thread only.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace vantrel {

class RuleListCompiler {
public:
    struct Outcome {
        enum class Kind {
            // The list is in the store under its identifier.
            stored,
            // WebKit refused the list (or its helper stopped): `message`.
            refused,
            // No helper could run: the caller compiles the list itself.
            unavailable,
        };
        Kind kind { Kind::unavailable };
        std::string message {};
        // The list's text, given back when no helper ran.
        std::string unsentText {};
    };

    static RuleListCompiler& shared();
    // The helper program, when there is one next to the program (installed
    // or built).
    static std::optional<std::string> helperPath();

    explicit RuleListCompiler(std::optional<std::string> helper = helperPath(), unsigned parallel = defaultParallelCompiles());
    RuleListCompiler(const RuleListCompiler&) = delete;
    RuleListCompiler& operator=(const RuleListCompiler&) = delete;

    bool available() const { return m_helper.has_value(); }
    // Compiles `text` under `identifier` into the store at `storeFolder`;
    // `completion` runs on the main thread. Compiles wait their turn past
    // the helpers already running.
    void compile(const std::string& storeFolder, const std::string& identifier, std::string text, std::function<void(Outcome)> completion);

    // Helpers running at once: one per processor, at most four.
    static unsigned defaultParallelCompiles();

    // The program's quit: the helpers running are killed (their lists are
    // not stored, WebKit writes a list whole or not at all) and the
    // compiles waiting are dropped without an answer. Later compiles are
    // refused as if no helper could run.
    void stopAll();
    // The helpers running now (a test's view of what quitting leaves).
    size_t runningCount() const { return m_running; }

private:
    struct Job {
        std::string storeFolder;
        std::string identifier;
        std::string text;
        std::function<void(Outcome)> completion;
    };
    void startWaiting();
    void start(Job job);

    std::optional<std::string> m_helper;
    unsigned m_parallel;
    unsigned m_running { 0 };
    std::deque<Job> m_waiting;
    bool m_stopped { false };
};

}
