// The local engine's state and its one-click setup: whether an Ollama
// server answers, the download of the Ollama release for Linux (HTTPS only,
// checked against the release's published SHA-256 list), its unpacking into
// "Ollama/" in the program's data folder, the start of "ollama serve" (in
// its own process group, logging to the cache folder; it outlives the
// program), the wait for its server and the pull of the recommended model.
// Everything is published as one observable phase. Main thread only.
#pragma once

#include "ai/AIError.h"
#include "platform/Cancellation.h"
#include "platform/MainQueue.h"
#include "platform/Observable.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GTlsDatabase GTlsDatabase;

namespace vantrel {

class SettingsStore;

struct OllamaPhase {
    enum class Kind { unknown, checking, notInstalled, downloading, installing, starting, noModel, pulling, ready, failed };

    Kind kind { Kind::unknown };
    // downloading and pulling: 0 … 1 (a pull may pass 1, as the server says).
    double progress { 0 };
    // pulling: the status text shown; failed: the message.
    std::string text;

    static OllamaPhase of(Kind kind) { return { kind, 0, {} }; }
    static OllamaPhase downloading(double progress) { return { Kind::downloading, progress, {} }; }
    static OllamaPhase pulling(double progress, std::string text) { return { Kind::pulling, progress, std::move(text) }; }
    static OllamaPhase failed(std::string message) { return { Kind::failed, 0, std::move(message) }; }

    friend bool operator==(const OllamaPhase&, const OllamaPhase&) = default;
};

struct OllamaInstallerConfig {
    // The release's download folder (ending in "/") and the list of its
    // digests, both HTTPS.
    std::string releaseURL;
    std::string checksumURL;
    // The archive names this machine can run, in order of preference: the
    // first one the release's digest list names is downloaded from the
    // release folder ("ollama-linux-amd64.tar.zst", then the older
    // "ollama-linux-amd64.tgz").
    std::vector<std::string> archiveNames;
    // Where the release is unpacked ("<data folder>/Ollama") and where the
    // server's output goes. The archive is downloaded beside the install
    // folder, on the disk: the temporary folder may be in memory, and a
    // release is a gigabyte or more.
    std::string installFolder;
    std::string logPath;
    // A larger download (announced or received) is refused before it fills
    // the disk: a release is a few gigabytes at most.
    int64_t largestArchiveBytes { int64_t(6) << 30 };
    // Whether an "ollama" on PATH counts as installed.
    bool searchSystemPath { true };
    // The wait for a started server.
    int pollAttempts { 40 };
    double pollTimeout { 2.0 };
    double pollPause { 0.5 };
    // Certificates trusted besides the system's (tests only).
    std::shared_ptr<GTlsDatabase> trustedCertificates;

    // The real release of this machine's architecture, the program's data
    // and cache folders.
    static OllamaInstallerConfig standard();
};

class OllamaInstaller {
public:
    static OllamaInstaller& shared();
    // Tests put an installer of their own in its place (none restores it).
    static void replaceSharedForTesting(OllamaInstaller* installer);
    OllamaInstaller(OllamaInstallerConfig config, SettingsStore& settings);
    ~OllamaInstaller();
    OllamaInstaller(const OllamaInstaller&) = delete;
    OllamaInstaller& operator=(const OllamaInstaller&) = delete;

    Observable<OllamaPhase> phase { OllamaPhase {} };
    // The models the server listed last.
    Observable<std::vector<std::string>> models;

    // Establishes the phase from the machine: checking, then noModel or
    // ready when a server answers, starting when only the program is there,
    // else notInstalled. Does nothing while downloading or pulling.
    void refresh(std::function<void()> done = {});

    // The setup flow (download and unpack when nothing is installed, start,
    // wait, pull the recommended model when the server has none). Returns at
    // once; refused (false) while a flow already runs.
    bool install();
    bool isInstalling() const { return m_installing; }

    // Pulls a model into the server and makes it the agents' engine.
    void pullModel(const std::string& name, std::function<void()> done = {});

    // The text shown for a pull's status line.
    static std::string pullStatusText(const std::string& status);

    // Follows the server while someone looks at its state (a setup card on
    // screen): while a returned handle lives, asks every `watchInterval`
    // seconds whether it answers, one question at a time and without
    // holding the main thread. A server that comes up while none was found (notInstalled, or
    // failed because it stopped) is refreshed into noModel or ready without a
    // click; one that stops or no longer answers while the phase says it
    // runs (noModel, ready) turns the phase to notInstalled, or, when the
    // program is here to start it again, to failed(stoppedMessage()) with
    // its "Réessayer". Nothing is started on its own: a server stopped on
    // purpose stays stopped. The other phases are busy or say why they
    // failed, and are left alone.
    [[nodiscard]] std::shared_ptr<void> watchForServer();
    static constexpr double watchInterval = 1.5;
    // The failure shown once a running server has stopped.
    static std::string stoppedMessage();
    // Told of each answer a watch got (true: the server answered).
    sigc::signal<void(bool running)>& serverChecked() { return m_serverChecked; }

    // The "ollama" program found: on PATH first, then in the install folder.
    std::optional<std::string> installedProgram() const;
    // The process id of the last server this installer started.
    std::optional<int> startedServer() const { return m_server; }
    const OllamaInstallerConfig& config() const { return m_config; }

    // Told of each model made ready by a pull (the agents post their toast
    // "Narvés prêts"); none does nothing.
    static inline std::function<void(const std::string& model)> modelReady;

private:
    void startAndWait(std::function<void()> done);
    void poll(int attempt, std::function<void()> done);
    void finishStart(std::function<void()> done);
    void download(std::function<void(std::optional<std::string> failure, std::string archivePath)> done);
    void fetchArchive(std::function<void(std::optional<std::string> failure, std::string archivePath)> done);
    void unpack(const std::string& archivePath, const std::string& expectedDigest, std::function<void(std::optional<std::string> failure)> done);
    void afterStart();
    void endInstall();
    void listModels(std::function<void(std::vector<std::string>)> done);
    void watchTick();
    void endWatch();
    void serverStopped();

    OllamaInstallerConfig m_config;
    SettingsStore& m_settings;
    bool m_installing { false };
    std::optional<int> m_server;
    Cancellation m_transfer;
    std::string m_expectedDigest;
    std::string m_archiveName;
    int m_watchers { 0 };
    MainQueueWork m_watchTimer;
    Cancellation m_watchProbe;
    bool m_watchProbing { false };
    sigc::signal<void(bool running)> m_serverChecked;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
