// The program's own files whose save the disk refused (full, read-only,
// out of reach), kept in memory until a later write lands. Each store saves
// its whole state, so the newest bytes of a file are all it needs; they are
// written again after every later save that lands and on a timer that waits
// longer after each failure, and the file on disk keeps what it held until
// then (writes replace it in one step). The storage layer stays silent: the
// application listens and tells the person when saving starts failing, once
// more for each file that fails after that, and again when everything kept
// is written. Writes run on the disk queue;
// the listener runs on the main thread only.
#pragma once

#include "platform/FileSystem.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vantrel {

struct SaveFailureReport {
    enum class State {
        // Saves are failing: `paths` are the files whose changes wait and
        // that were not named in an earlier report of these failures.
        failing,
        // Everything kept was written.
        recovered,
    };
    State state { State::failing };
    std::vector<std::string> paths;
    // The system's error number of the first failure (ENOSPC for a full
    // disk).
    int error { 0 };
};

namespace KeptSaves {

// Writes `bytes` to `path` in one step, on the caller's thread (a queue's
// worker, never the main thread). When the disk refuses, the bytes are
// kept in place of any older ones for that path and written later, and the
// first failure since everything was written is reported. A write that
// lands takes any older kept bytes for its path away and writes the others
// again. Writes refused on purpose (the factory reset, a damaged file left
// in place) are not kept. Returns whether the bytes landed now.
bool write(const std::string& bytes, const std::string& path, FileAccess access = FileAccess::ownerOnly);

// Writes everything kept again now, on the disk queue (the quit path asks
// once more before the queue drains).
void retrySoon();

// How many files wait to be written, and which (the quit asks before the
// changes they hold are lost).
size_t waitingCount();
std::vector<std::string> waitingPaths();
// The system's error number of the first failure since everything was
// written; 0 while nothing waits.
int failureError();

// Hands every later report to `listener` on the main thread, and the
// current one (saves failing now, naming every file that waits) on the next
// turn of the main loop. Each file is named once while saves keep failing.
// An empty function stops listening.
void listen(std::function<void(const SaveFailureReport&)> listener);

// The longest wait between two attempts, in seconds; the first comes after
// `firstRetryDelay`.
inline constexpr double firstRetryDelay = 2;
inline constexpr double longestRetryDelay = 60;

}

}
