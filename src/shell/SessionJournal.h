// The session journal: "journal.log" in the application's folder (one for
// every profile), a few lines per session: each launch, a session that ended
// abruptly, each normal quit. Lines are appended on the serial journal queue
// "zelth.log"; past 600 lines the file is cut back to its newest 400.
// The running flag "zelthRunning" in the user defaults tells a launch whether
// the previous session ended through a normal quit.
//
// The journal holds no visited address, page title or password: only the
// fixed lines its callers write.
#pragma once

#include "platform/Date.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vantrel {

class Defaults;
class SerialQueue;

class SessionJournal {
public:
    static constexpr const char* fileName = "journal.log";
    static constexpr const char* runningKey = "zelthRunning";
    static constexpr size_t maximumLines = 600;
    static constexpr size_t keptLines = 400;
    // Far above 600 of the journal's own lines: a larger file is not one the
    // program wrote, and is moved aside unread.
    static constexpr uint64_t maximumFileBytes = 1024 * 1024;
    static constexpr double crashNoticeDelay = 4.0;

    struct Dependencies {
        // The folder that holds "journal.log", created when the file is asked for.
        std::string folder;
        Defaults& defaults;
        SerialQueue& queue;
        Clock clock { now };
    };

    // Over the application's folder, the standard user defaults and the
    // queue "zelth.log"; created on first use, never destroyed.
    static SessionJournal& shared();
    static SerialQueue& journalQueue();

    explicit SessionJournal(Dependencies dependencies);

    SessionJournal(const SessionJournal&) = delete;
    SessionJournal& operator=(const SessionJournal&) = delete;

    // The journal's path, creating its folder.
    std::string filePath() const;

    // Once per process at launch: reads the running flag, sets it and writes
    // it to disk at once, logs `launchText`, and when the previous session
    // did not end with a normal quit logs that too and posts `crashNotice` on
    // the main queue `noticeDelay` seconds later. Returns whether the
    // previous session ended abruptly. Main thread.
    bool start(const std::string& launchText, std::function<void()> crashNotice, double noticeDelay = crashNoticeDelay);

    // At a normal quit: clears the running flag, then logs "Fermeture
    // normale.". Main thread.
    void markNormalQuit();

    // Formats the line now and appends it on the journal queue; any thread.
    void log(const std::string& text);

    // Waits until every line logged so far is on disk, at most
    // `timeoutSeconds`. Returns whether they all are.
    bool drain(double timeoutSeconds) const;

    // The newest `count` non-empty lines joined by line feeds; "(journal
    // vide)" when the file cannot be read.
    std::string tail(size_t count) const;

    // "[2026-03-14T09:26:53Z] text\n".
    static std::string formatLine(Date date, const std::string& text);
    // Appends the line and cuts the file back when it passed the bound.
    // Never truncates otherwise. Runs on the journal queue.
    static void append(const std::string& path, const std::string& line);

    // "0.1.0 (57)": the short version, then the build, "?" for a missing one.
    static std::string versionText(const std::optional<std::string>& shortVersion, const std::optional<std::string>& build);
    // The version text of this build.
    static std::string appVersionString();
    // The system's name: PRETTY_NAME of os-release, else its NAME, else "Linux".
    static std::string systemName(const std::string& osReleasePath = "/etc/os-release");
    // "Lancement de Vantrel 0.1.0 (?) · Debian GNU/Linux 12 (bookworm)".
    static std::string launchLine(const std::string& version, const std::string& system);

private:
    std::string m_folder;
    Defaults& m_defaults;
    SerialQueue& m_queue;
    Clock m_clock;
};

}
