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

}

}
