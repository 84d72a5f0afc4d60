// A small server on 127.0.0.1 speaking the local Ollama server's protocol as
// far as the "Narvés" pane uses it: the model list ("api/tags") and a
// streamed pull ("api/pull") that adds the model to the list. The program's
// Ollama address points at it while it lives. A test can make it answer
// late or with a failure, and slow its pulls down.
#pragma once

#include "HttpTestServer.h"

#include "ai/AIEndpoints.h"
#include "ai/OllamaInstaller.h"

#include <string>
#include <vector>

namespace vantrel::test {

class OllamaTestServer {
public:
    explicit OllamaTestServer(std::vector<std::string> models = {});
    ~OllamaTestServer();

    HttpTestServer server;
    std::vector<std::string> models;
    // What the model list answers with: its status and how late.
    int tagsStatus { 200 };
    double tagsDelay { 0 };
    // Seconds between the lines of a pull, and how many progress lines.
    double pullPause { 0.01 };
    int pullSteps { 3 };

    std::vector<HttpTestServer::Request> pulls() const { return server.requestsTo("/api/pull"); }

    // Points the program's Ollama address at a port where nothing listens.
    static void pointAtNothing();
};

// The stand-in Ollama program run as "ollama serve" on a port of its own,
// with the program's Ollama address pointing at it while this lives. A test
// ends it, starts it again, or stops it without closing its port (it then
// takes connections and never answers).
class OllamaProcess {
public:
    explicit OllamaProcess(std::vector<std::string> models);
    ~OllamaProcess();
    OllamaProcess(const OllamaProcess&) = delete;
    OllamaProcess& operator=(const OllamaProcess&) = delete;

    // Starts the program and waits until its server answers.
    [[nodiscard]] bool start();
    // Kills the process and collects it.
    void end();
    // Freezes the process, and lets it go on.
    void freeze();
    void thaw();

private:
    std::vector<std::string> m_models;
    int m_port;
    int m_pid { 0 };
};

// An installer of the tests' own in place of the shared one: it finds no
// Ollama program, so it never starts one.
struct TestInstaller {
    explicit TestInstaller(SettingsStore& settings, const std::string& folder);
    ~TestInstaller();
    OllamaInstaller installer;
};

}
