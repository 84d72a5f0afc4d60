#include "web/RuleListCompiler.h"

#include "platform/Resources.h"

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <exception>
#include <memory>

#ifndef VANTREL_RULE_LIST_HELPER
#define VANTREL_RULE_LIST_HELPER ""
#endif

namespace vantrel {

namespace {

constexpr const char* helperName = "vantrel-rule-lists";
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
    // Lives for the whole run: helpers still running at exit finish their
    // list and end on their own.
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
    if (!m_helper) {
        finish(completion, { Outcome::Kind::unavailable, "no helper", std::move(text) });
        return;
    }
    m_waiting.push_back({ storeFolder, identifier, std::move(text), std::move(completion) });
    startWaiting();
}

void RuleListCompiler::startWaiting()
{
    while (m_running < m_parallel && !m_waiting.empty()) {
        Job job = std::move(m_waiting.front());
        m_waiting.pop_front();
        start(std::move(job));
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
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(argv, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE), &error);
    if (!process) {
        g_warning("The rule list helper did not start: %s", error ? error->message : "?");
        if (error)
            g_error_free(error);
        finish(job.completion, { Outcome::Kind::unavailable, "the helper did not start", std::move(job.text) });
        return;
    }
    ++m_running;
    // The text goes to the helper without a copy: the bytes own it.
    auto* text = new std::string(std::move(job.text));
    GBytes* input = g_bytes_new_with_free_func(text->data(), text->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, text);
    struct Pending {
        RuleListCompiler* compiler;
        std::function<void(Outcome)> completion;
    };
    auto* pending = new Pending { this, std::move(job.completion) };
    g_subprocess_communicate_async(
        process, input, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            auto* process = G_SUBPROCESS(source);
            GBytes* output = nullptr;
            GError* error = nullptr;
            Outcome outcome;
            if (!g_subprocess_communicate_finish(process, result, &output, nullptr, &error)) {
                outcome = { Outcome::Kind::refused, std::string("the rule list helper failed: ") + (error ? error->message : "?") };
            } else if (g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0) {
                outcome = { Outcome::Kind::stored };
            } else {
                std::string message;
                if (output) {
                    gsize size = 0;
                    const char* bytes = static_cast<const char*>(g_bytes_get_data(output, &size));
                    message.assign(bytes ? bytes : "", std::min<size_t>(size, maximumMessageBytes));
                }
                if (message.empty() || !g_utf8_validate(message.data(), static_cast<gssize>(message.size()), nullptr))
                    message = g_subprocess_get_if_exited(process) ? "the rule list helper failed" : "the rule list helper stopped";
                outcome = { Outcome::Kind::refused, message };
            }
            if (error)
                g_error_free(error);
            if (output)
                g_bytes_unref(output);
            g_object_unref(process);
            RuleListCompiler* compiler = pending->compiler;
            --compiler->m_running;
            finish(pending->completion, std::move(outcome));
            compiler->startWaiting();
        },
        pending);
    g_bytes_unref(input);
}

}
