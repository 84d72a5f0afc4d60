#include "OllamaTestServer.h"

#include "storage/SettingsStore.h"

namespace vantrel::test {

OllamaTestServer::OllamaTestServer(std::vector<std::string> initial)
    : models(std::move(initial))
{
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
    OllamaInstaller::replaceSharedForTesting(nullptr);
}

}
