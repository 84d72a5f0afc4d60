// What the updater's tests share: a certificate authority made with openssl
// for HTTPS servers on 127.0.0.1, signing keys and update archives made by
// the release script, zip archives written entry by entry (for hostile
// ones), a desktop notification service on a private D-Bus, and a world
// with its own preferences, settings, install unit and feed server.
#pragma once

#include "HttpTestServer.h"
#include "TestSupport.h"

#include "platform/Date.h"
#include "platform/Defaults.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"
#include "updates/SecurityRestartCountdown.h"
#include "updates/UpdateFeedConfig.h"
#include "updates/Updater.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GTlsCertificate GTlsCertificate;

namespace vantrel::test {

// Runs a program; throws with its output when it fails. Returns its
// standard output.
std::string runProgram(const std::vector<std::string>& argv);

// A certificate authority of the test run and a server certificate it
// signed for "localhost" and 127.0.0.1. Made once per test program.
class TestAuthority {
public:
    static TestAuthority& shared();
    GTlsCertificate* serverCertificate() const { return m_server; }
    // The authority as a database, for UpdateFeedConfig::trustedCertificates.
    std::shared_ptr<GTlsDatabase> database() const { return m_database; }

private:
    TestAuthority();
    GTlsCertificate* m_server { nullptr };
    std::shared_ptr<GTlsDatabase> m_database;
};

// An Ed25519 signing key made by the release script.
struct SigningKey {
    std::string path;
    // The 32 bytes to pin.
    std::string publicKey;

    static SigningKey make(const std::string& folder, const std::string& name);
};

// The release script's path.
std::string bundleScript();

struct ArchiveRequest {
    std::string version { "2.0" };
    std::string build { "7" };
    std::string identifier { "studio.quilm.Vantrel" };
    // The program's content: relative path → bytes (an executable when it
    // starts with "#!").
    std::map<std::string, std::string> files;
};

// The content of a small program: bin/vantrel (a script that writes its
// own path into $VANTREL_TEST_STARTED when it runs) and a resource.
std::map<std::string, std::string> sampleProgram(const std::string& version);

// Makes a signed archive with the release script; returns its SHA-256.
std::string makeUpdateArchive(const ArchiveRequest& request, const SigningKey& key, const std::string& archivePath, const std::optional<std::string>& unitOut = std::nullopt);

// Writes a zip archive entry by entry: each relative name with its bytes
// (a name ending in "/" is a folder), or a symbolic link.
struct UpdateZipEntry {
    std::string name;
    std::string bytes;
    unsigned mode { 0644 };
    std::optional<std::string> linkTarget;
};
void writeZip(const std::string& path, const std::vector<UpdateZipEntry>& entries);
// Every file and folder under `folder`, named from `prefix`, in a zip.
void zipFolder(const std::string& folder, const std::string& prefix, const std::string& path);

// A notification service (org.gtk.Notifications) on a private D-Bus session
// bus started for this test program, and the program's registered
// application that posts to it.
class NotificationService {
public:
    struct Posted {
        std::string application;
        std::string id;
        std::string title;
        std::string body;
    };

    static NotificationService& shared();
    const std::vector<Posted>& posted() const { return m_posted; }
    // Waits until everything the application sent so far has arrived.
    void settle();
    void clear()
    {
        settle();
        m_posted.clear();
    }

private:
    NotificationService();
    static void methodCall(void* connection, const char* sender, const char* path, const char* interface, const char* method, void* parameters, void* invocation, void* data);
    std::vector<Posted> m_posted;
};

// One updater's surroundings: preferences and settings in a temporary
// folder, an install unit "Vantrel" at version 1.0 in its "Applications"
// folder, an HTTPS feed server and a clock the test moves.
class UpdateWorld {
public:
    UpdateWorld();
    ~UpdateWorld();

    TemporaryFolder folder;
    std::unique_ptr<Defaults> defaults;
    FixedAppearance appearance { false };
    std::unique_ptr<SettingsStore> settings;
    HttpTestServer server;
    SigningKey key;
    std::string applications;
    std::string bundle;
    Date time;
    bool windowActive { false };
    int scheduledSessionSaves { 0 };
    int quits { 0 };
    std::vector<Updater::Notification> notifications;
    // Notifications go through the real application to the D-Bus service
    // instead of being recorded here.
    bool notifyThroughDesktop { false };

    // The feed of this world: raw-file and release hosts on the server as
    // "localhost", archives official only there.
    UpdateFeedConfig feed() const;
    std::unique_ptr<Updater> makeUpdater(std::optional<RunningInstall> install = std::nullopt);

    // Serves `info` as the first repository's manifest.
    void serveManifest(const UpdateInfo& info, const std::string& repository = "quilm-test/vantrel");
    // Makes a signed archive of `request`, serves it and returns the offer
    // that points to it.
    UpdateInfo offerArchive(const ArchiveRequest& request, const std::string& path = "/downloads/Vantrel.zip");
    UpdateInfo offerArchive(const std::string& version = "2.0");
    std::string archiveURL(const std::string& path) const { return server.url("localhost", path); }

    // The "QuilmUpdate-…" folders beside the install unit.
    std::vector<std::string> workingFolders() const;
    // The version written in the unit at `path` ("" when unreadable).
    static std::string unitVersion(const std::string& path);
};

// The id of a process that has ended: a relaunched program told to wait
// for it starts at once.
int endedProcess();

// A clock the test moves by hand: the countdown's one-second timer and the
// postponement's delayed return run when their time comes, never on their
// own.
class ManualClock {
public:
    SecurityRestartCountdown::Dependencies dependencies(std::function<void()> install)
    {
        return {
            .repeating = [this](double interval, std::function<void()> work) { return add(interval, std::move(work), true); },
            .after = [this](double delay, std::function<void()> work) { return add(delay, std::move(work), false); },
            .install = std::move(install),
        };
    }

    // Moves the time on, one whole second at a time.
    void advance(double seconds)
    {
        double end = m_now + seconds;
        while (m_now < end) {
            m_now += 1;
            for (size_t i = 0; i < m_timers.size(); ++i) {
                if (m_timers[i].done || m_timers[i].due > m_now)
                    continue;
                if (m_timers[i].repeating)
                    m_timers[i].due += m_timers[i].interval;
                else
                    m_timers[i].done = true;
                auto work = m_timers[i].work;
                work();
            }
        }
    }

    size_t delayedCount() const
    {
        return static_cast<size_t>(std::count_if(m_timers.begin(), m_timers.end(), [](const Timer& timer) { return !timer.repeating; }));
    }

private:
    struct Timer {
        double interval;
        double due;
        std::function<void()> work;
        bool repeating;
        bool done { false };
    };

    std::function<void()> add(double interval, std::function<void()> work, bool repeating)
    {
        m_timers.push_back(Timer { interval, m_now + interval, std::move(work), repeating });
        size_t index = m_timers.size() - 1;
        return [this, index] { m_timers[index].done = true; };
    }

    double m_now { 0 };
    std::vector<Timer> m_timers;
};

}
