#include "web/RuleListCompiler.h"

#include "platform/MainQueue.h"
#include "platform/Resources.h"

#include <gio/gio.h>
#include <gio/gunixoutputstream.h>
#include <glib-unix.h>
#include <glib.h>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <set>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#ifndef VANTREL_RULE_LIST_HELPER
#define VANTREL_RULE_LIST_HELPER ""
#endif

namespace vantrel {

namespace {

constexpr const char* helperName = "vantrel-rule-lists";

// The helpers not yet collected, for the quit to kill. A helper leaves the
// set after it ended and before it is collected, under the lock, so its
// process id is never one the system gave to another process meanwhile.
std::mutex runningHelpersLock;
std::set<pid_t>& runningHelpers()
{
    static auto* helpers = new std::set<pid_t>();
    return *helpers;
}
// The longest message read from a helper.
constexpr size_t maximumMessageBytes = 4096;

void finish(const std::function<void(RuleListCompiler::Outcome)>& completion, RuleListCompiler::Outcome outcome) noexcept
{
    try {
        if (completion)
            completion(std::move(outcome));
    } catch (const std::exception& error) {
        g_warning("A compiled rule list could not be taken: %s", error.what());
    } catch (...) {
        g_warning("A compiled rule list could not be taken");
    }
}

}

RuleListCompiler& RuleListCompiler::shared()
{
    // Lives for the whole run: the quit kills the helpers still running
    // (stopAll), and a program killed takes them with it (each asks for
    // its parent's death signal).
    static RuleListCompiler* compiler = new RuleListCompiler();
    return *compiler;
}

std::optional<std::string> RuleListCompiler::helperPath()
{
    std::string executable = Resources::executablePath();
    std::vector<std::string> candidates;
    if (!executable.empty()) {
        char* folder = g_path_get_dirname(executable.c_str());
        candidates.push_back(std::string(folder) + "/../lib/vantrel/" + helperName);
        candidates.push_back(std::string(folder) + "/" + helperName);
        g_free(folder);
    }
    candidates.push_back(VANTREL_RULE_LIST_HELPER);
    for (const auto& candidate : candidates) {
        if (!candidate.empty() && g_file_test(candidate.c_str(), G_FILE_TEST_IS_REGULAR) && g_file_test(candidate.c_str(), G_FILE_TEST_IS_EXECUTABLE))
            return candidate;
    }
    return std::nullopt;
}

unsigned RuleListCompiler::defaultParallelCompiles()
{
    return std::clamp(g_get_num_processors(), 1u, 4u);
}

RuleListCompiler::RuleListCompiler(std::optional<std::string> helper, unsigned parallel)
    : m_helper(std::move(helper))
    , m_parallel(std::max(parallel, 1u))
{
}

void RuleListCompiler::compile(const std::string& storeFolder, const std::string& identifier, std::string text, std::function<void(Outcome)> completion)
{
    if (m_stopped)
        return;
    if (!m_helper) {
        finish(completion, { Outcome::Kind::unavailable, "no helper", std::move(text) });
        return;
    }
    m_waiting.push_back({ storeFolder, identifier, std::move(text), std::move(completion) });
    startWaiting();
}

void RuleListCompiler::stopAll()
{
    m_stopped = true;
    m_waiting.clear();
    std::lock_guard lock(runningHelpersLock);
    for (pid_t pid : runningHelpers())
        kill(pid, SIGKILL);
}

void RuleListCompiler::startWaiting()
{
    if (m_stopped)
        return;
    while (m_running < m_parallel && !m_waiting.empty()) {
        Job job = std::move(m_waiting.front());
        m_waiting.pop_front();
        start(std::move(job));
    }
}

namespace {

// One running helper: its process, the pipe its message comes back on, and
// the completion.
struct Running {
    RuleListCompiler* compiler;
    std::function<void(RuleListCompiler::Outcome)> completion;
    int output { -1 };
};

// The list's text on its way into a helper's standard input.
struct Feeding {
    GOutputStream* stream;
    GBytes* text;
};

// Starts the helper with posix_spawn: it does not copy this process's
// memory map, which a fork of a program holding a large blocker's rules
// does for hundreds of milliseconds on the main thread. Answers the process
// id and our ends of its standard input and output.
std::optional<pid_t> spawnHelper(const char* const argv[], int& input, int& output)
{
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0)
        return std::nullopt;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    // Nothing else of this process reaches the helper.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    int failed = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    if (failed != 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return std::nullopt;
    }
    input = toChild[1];
    output = fromChild[0];
    return pid;
}

// What the helper wrote before it ended (it is in the pipe by then).
std::string readMessage(int output)
{
    std::string message;
    char buffer[1024];
    while (message.size() < maximumMessageBytes) {
        ssize_t count = read(output, buffer, sizeof(buffer));
        if (count <= 0)
            break;
        message.append(buffer, static_cast<size_t>(count));
    }
    message.resize(std::min(message.size(), maximumMessageBytes));
    return message;
}

// What a helper's end says, from its exit status (none when it could not
// be collected) and the message it left; closes the message's pipe.
RuleListCompiler::Outcome outcomeOf(std::optional<int> status, int output)
{
    RuleListCompiler::Outcome outcome;
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) {
        outcome = { RuleListCompiler::Outcome::Kind::stored };
    } else {
        std::string message = readMessage(output);
        if (message.empty() || !g_utf8_validate(message.data(), static_cast<gssize>(message.size()), nullptr))
            message = status && WIFEXITED(*status) ? "the rule list helper failed" : "the rule list helper stopped";
        outcome = { RuleListCompiler::Outcome::Kind::refused, message };
    }
    close(output);
    return outcome;
}

}

void RuleListCompiler::start(Job job)
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A helper that ends before it read the whole list must not end
        // the program with SIGPIPE: the write fails and the outcome says so.
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            signal(SIGPIPE, SIG_IGN);
    });
    const char* argv[] = { m_helper->c_str(), job.storeFolder.c_str(), job.identifier.c_str(), nullptr };
    int input = -1;
    int output = -1;
    auto pid = spawnHelper(argv, input, output);
    if (!pid) {
        g_warning("The rule list helper did not start: %s", g_strerror(errno));
        finish(job.completion, { Outcome::Kind::unavailable, "the helper did not start", std::move(job.text) });
        return;
    }
    ++m_running;
    {
        std::lock_guard lock(runningHelpersLock);
        runningHelpers().insert(*pid);
    }
    // The message is read once the helper ended; a process it left behind
    // holding the pipe must not block that read.
    g_unix_set_fd_nonblocking(output, TRUE, nullptr);
    // Written as the pipe takes it, never waiting on this thread. The bytes
    // own the text: no copy.
    g_unix_set_fd_nonblocking(input, TRUE, nullptr);
    auto* text = new std::string(std::move(job.text));
    auto* feeding = new Feeding { g_unix_output_stream_new(input, TRUE),
        g_bytes_new_with_free_func(text->data(), text->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, text) };
    gsize size = 0;
    const void* data = g_bytes_get_data(feeding->text, &size);
    g_output_stream_write_all_async(
        feeding->stream, data, size, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Feeding> feeding(static_cast<Feeding*>(data));
            // A helper that ended early ends the write too; its exit says why.
            g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
            g_output_stream_close(feeding->stream, nullptr, nullptr);
            g_object_unref(feeding->stream);
            g_bytes_unref(feeding->text);
        },
        feeding);
    auto* running = new Running { this, std::move(job.completion), output };
    // Back on the main thread once the helper was collected.
    static constexpr auto landed = [](Running* ended, Outcome outcome) {
        std::unique_ptr<Running> running(ended);
        RuleListCompiler* compiler = running->compiler;
        --compiler->m_running;
        finish(running->completion, std::move(outcome));
        compiler->startWaiting();
    };
    // The helper is waited for on a thread of its own: the kernel's work
    // for a process that ended (its /proc entries, for one) falls on the
    // thread that collects it, at times over a hundred milliseconds for a
    // helper that ran WebKit's threads, which must not be the main thread.
    try {
        std::thread([pid = *pid, running] {
            // Waited for first without collecting it: it leaves the set
            // of helpers to kill while its id is still its own.
            siginfo_t info {};
            while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
            }
            {
                std::lock_guard lock(runningHelpersLock);
                runningHelpers().erase(pid);
            }
            int status = 0;
            pid_t ended = -1;
            do {
                ended = waitpid(pid, &status, 0);
            } while (ended < 0 && errno == EINTR);
            Outcome outcome = outcomeOf(ended == pid ? std::optional<int>(status) : std::nullopt, running->output);
            MainQueue::post([running, outcome = std::move(outcome)]() mutable { landed(running, std::move(outcome)); });
        }).detach();
    } catch (const std::system_error&) {
        // No thread to wait with: the main loop collects the helper.
        g_child_watch_add(*pid, [](GPid pid, gint status, gpointer data) {
            {
                std::lock_guard lock(runningHelpersLock);
                runningHelpers().erase(pid);
            }
            g_spawn_close_pid(pid);
            auto* running = static_cast<Running*>(data);
            landed(running, outcomeOf(status, running->output));
        }, running);
    }
}

}
