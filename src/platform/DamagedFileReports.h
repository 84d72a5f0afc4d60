// The store files the program found damaged and moved out of its way, held
// until the window can tell the person. The storage layer stays silent and
// only records here; the application listens and shows one notice per
// report. Safe to report from any thread; the listener runs on the main
// thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct DamagedFileReport {
    // Where the damaged file was.
    std::string path;
    // Where it is now; none when it could not be moved, in which case it is
    // kept where it is and the store does not save over it in this run.
    std::optional<std::string> aside;
    // What stood in the file's place.
    enum class Found {
        damaged,
        // A symbolic link, moved aside without being followed.
        link,
        // Nothing: a file that was kept there before has been removed.
        missing,
    };
    Found found { Found::damaged };
    // How the program goes on without the file.
    enum class Fallback {
        // The store starts from its fallback, empty.
        startsEmpty,
        // The pairing of new phones with the remote stays closed until the
        // person reopens it at the computer.
        pairingClosed,
    };
    Fallback fallback { Fallback::startsEmpty };

    friend bool operator==(const DamagedFileReport&, const DamagedFileReport&) = default;
};

namespace DamagedFileReports {

// The most reports held while nobody listens: a start meets a handful of
// store files, and one report per file is enough to tell the person.
inline constexpr size_t maximumWaiting = 64;

// Records one report. With a listener it reaches the listener on a later
// turn of the main loop, never inside the caller (a store being built).
void add(DamagedFileReport report);

// Hands every later report to `listener`, and the waiting ones too, on the
// next turns of the main loop. An empty function stops listening; the
// reports then wait again.
void listen(std::function<void(const DamagedFileReport&)> listener);

// The waiting reports, removed (tests, and a listener installed late).
std::vector<DamagedFileReport> takeWaiting();

// From now on the reports not yet handed to a listener are also kept in the
// file at `path` (written atomically, the owner's alone), and those a
// previous run left there wait again: a notice given while nobody could
// show it (the person quit during the welcome) is told at a later start.
// A report leaves the file once a listener has it. An empty path stops
// keeping (the file stays as it is).
void keepIn(const std::string& path);
// The kept file's name in the application's folder.
inline constexpr const char* keptFileName = "pending-notices.json";

// How the program goes on without the file at `path`, for the reports of
// that file (by default its store starts empty). Set by the file's owner
// before it first reads the file.
void setFallback(const std::string& path, DamagedFileReport::Fallback fallback);
DamagedFileReport::Fallback fallbackFor(const std::string& path);

}

}
