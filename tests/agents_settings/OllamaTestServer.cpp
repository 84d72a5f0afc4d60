#include "OllamaTestServer.h"

#include "TestSupport.h"

#include "ai/OllamaBackend.h"
#include "storage/SettingsStore.h"

#include <glib.h>

#include <signal.h>
#include <sys/wait.h>

namespace vantrel::test {

OllamaTestServer::OllamaTestServer(std::vector<std::string> initial)
    : models(std::move(initial))
{
    // The handler reads the fields at each request, so a test can change the models, status or
    // delay between two requests.
    server.route("/api/tags", [this](const HttpTestServer::Request&) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& name : models)
            list.push_back({ { "name", name }, { "size", 1 } });
        auto reply = HttpTestServer::Reply::json(tagsStatus, tagsStatus == 200 ? nlohmann::json { { "models", list } }.dump() : R"({"error":"boom"})");
        reply.headDelay = tagsDelay;
        return reply;
    });
    server.route("/api/pull", [this](const HttpTestServer::Request& request) {
        auto body = request.json();
        std::string name = body.is_object() && body.contains("model") && body["model"].is_string() ? body["model"].get<std::string>() : "";
        std::vector<std::string> lines { "{\"status\":\"pulling manifest\"}\n" };
        // Dividing by one more than the step count keeps progress below the total: three steps
        // give 250, 500 and 750 of 1000, and zero steps give no progress line.
        for (int step = 1; step <= pullSteps; ++step)
            lines.push_back("{\"status\":\"pulling 8eeb52dfb3bb\",\"total\":1000,\"completed\":" + std::to_string(step * 1000 / (pullSteps + 1)) + "}\n");
        lines.push_back("{\"status\":\"verifying sha256 digest\"}\n");
        lines.push_back("{\"status\":\"success\"}\n");
        // The server knows the model from the moment it has it whole.
        if (!name.empty())
            models.push_back(name);
        auto reply = HttpTestServer::Reply::stream(lines);
        reply.chunkDelay = pullPause;
        return reply;
    });
    AIEndpoints endpoints;
    endpoints.ollama = server.url();
    AIEndpoints::replaceForTesting(endpoints);
}

OllamaTestServer::~OllamaTestServer()
{
    AIEndpoints::replaceForTesting(AIEndpoints {});
}

void OllamaTestServer::pointAtNothing()
{
    AIEndpoints endpoints;
    endpoints.ollama = "http://127.0.0.1:" + std::to_string(closedPort());
    AIEndpoints::replaceForTesting(endpoints);
}

OllamaProcess::OllamaProcess(std::vector<std::string> models)
    : m_models(std::move(models))
    , m_port(closedPort())
{
    AIEndpoints endpoints;
    endpoints.ollama = "http://127.0.0.1:" + std::to_string(m_port);
    AIEndpoints::replaceForTesting(endpoints);
}

OllamaProcess::~OllamaProcess()
{
    end();
    AIEndpoints::replaceForTesting(AIEndpoints {});
}

bool OllamaProcess::start()
{
    // A process still running from an earlier start would keep the port, and its pid would be lost
    // below.
    end();
    std::string names;
    for (const auto& name : m_models)
        names += (names.empty() ? "" : ",") + name;
    gchar** environment = g_get_environ();
    // g_get_environ returns a copy, so the tests' own environment is untouched. Each call may
    // reallocate the list, hence the reassignment.
    environment = g_environ_setenv(environment, "OLLAMA_HOST", ("127.0.0.1:" + std::to_string(m_port)).c_str(), TRUE);
    environment = g_environ_setenv(environment, "VANTREL_FAKE_OLLAMA_MODELS", names.c_str(), TRUE);
    environment = g_environ_unsetenv(environment, "VANTREL_FAKE_OLLAMA_MARKER");
    const gchar* argv[] = { VANTREL_FAKE_OLLAMA, "serve", nullptr };
    GPid pid = 0;
    // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib would detach the child and waitpid in end() would
    // have nothing to collect.
    bool started = g_spawn_async(nullptr, const_cast<gchar**>(argv), environment, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr);
    g_strfreev(environment);
    if (!started)
        return false;
    m_pid = pid;
    // Asked again until it answers: the process takes a moment to listen.
    struct Asking {
        bool out { false };
        bool answered { false };
    };
    // Shared with the callback, which may still write here after runUntil has given up and start()
    // has returned.
    auto asking = std::make_shared<Asking>();
    return runUntil([asking] {
        if (!asking->out && !asking->answered) {
            // Set before the call, so that an answer arriving inside it is not overwritten; only
            // one question is out at a time.
            asking->out = true;
            OllamaBackend::isRunning([asking](bool running) {
                asking->answered = running;
                asking->out = false;
            });
        }
        return asking->answered;
    }, 10);
}

void OllamaProcess::end()
{
    // kill with pid 0 would signal the tests' own process group, so a process that was not started
    // or has already ended must stop here.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = 0;
}

void OllamaProcess::freeze()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGSTOP);
}

void OllamaProcess::thaw()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGCONT);
}

namespace {

OllamaInstallerConfig testConfig(const std::string& folder)
{
    OllamaInstallerConfig config;
    config.installFolder = folder + "/Ollama";
    config.logPath = folder + "/ollama.log";
    config.searchSystemPath = false;
    config.pollAttempts = 1;
    return config;
}

}

TestInstaller::TestInstaller(SettingsStore& settings, const std::string& folder)
    : installer(testConfig(folder), settings)
{
    OllamaInstaller::replaceSharedForTesting(&installer);
}

TestInstaller::~TestInstaller()
{
    // Runs before the installer member is destroyed, so the shared pointer does not dangle.
    OllamaInstaller::replaceSharedForTesting(nullptr);
}

}
