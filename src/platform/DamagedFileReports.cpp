#include "platform/DamagedFileReports.h"

#include "platform/FileSystem.h"
#include "platform/MainQueue.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>

#include <cerrno>

#include <glib.h>
#include <unistd.h>

namespace vantrel::DamagedFileReports {

namespace {

using Found = DamagedFileReport::Found;
using Fallback = DamagedFileReport::Fallback;

// The kept file holds at most maximumWaiting reports of two paths each: far
// below this, so a larger file is not one this program wrote.
constexpr uint64_t maximumKeptBytes = 256 * 1024;

struct State {
    std::mutex lock;
    std::vector<DamagedFileReport> waiting;
    // Where the waiting reports are kept between runs; empty until keepIn.
    std::string keptPath;
    std::map<std::string, Fallback> fallbacks;
    // Shared so a delivery already posted still finds the listener it was
    // posted for, or none when listening stopped in between.
    std::shared_ptr<std::function<void(const DamagedFileReport&)>> listener;
};

State& state()
{
    static auto* shared = new State;
    return *shared;
}

const char* foundName(Found found)
{
    switch (found) {
    case Found::damaged:
        return "damaged";
    case Found::link:
        return "link";
    case Found::missing:
        return "missing";
    }
    return "damaged";
}

const char* fallbackName(Fallback fallback)
{
    return fallback == Fallback::pairingClosed ? "pairingClosed" : "startsEmpty";
}

std::string encodeKept(const std::vector<DamagedFileReport>& reports)
{
    auto list = nlohmann::json::array();
    for (const auto& report : reports) {
        nlohmann::json entry { { "path", report.path }, { "found", foundName(report.found) }, { "fallback", fallbackName(report.fallback) } };
        if (report.aside)
            entry["aside"] = *report.aside;
        list.push_back(std::move(entry));
    }
    // A path that is not UTF-8 is kept with its odd bytes replaced: it is
    // only ever shown.
    return nlohmann::json { { "notices", std::move(list) } }.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The reports of a kept file, read field by field; anything of the wrong
// type is skipped.
std::vector<DamagedFileReport> decodeKept(const std::string& text)
{
    std::vector<DamagedFileReport> reports;
    auto document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object() || !document.contains("notices") || !document["notices"].is_array())
        return reports;
    auto textOf = [](const nlohmann::json& entry, const char* key) -> std::optional<std::string> {
        auto found = entry.find(key);
        if (found == entry.end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    };
    for (const auto& entry : document["notices"]) {
        if (reports.size() >= maximumWaiting)
            break;
        if (!entry.is_object())
            continue;
        auto path = textOf(entry, "path");
        if (!path || path->empty())
            continue;
        DamagedFileReport report { *path, textOf(entry, "aside") };
        auto found = textOf(entry, "found").value_or("damaged");
        report.found = found == "link" ? Found::link : found == "missing" ? Found::missing : Found::damaged;
        report.fallback = textOf(entry, "fallback").value_or("") == "pairingClosed" ? Fallback::pairingClosed : Fallback::startsEmpty;
        reports.push_back(std::move(report));
    }
    return reports;
}

// Brings the kept file in line with the waiting reports; the caller holds
// the lock. A few hundred bytes, written only when a file is found damaged
// or a notice is handed over.
void keepWaiting(State& reports)
{
    if (reports.keptPath.empty() || writesRefused())
        return;
    if (reports.waiting.empty()) {
        // Only the name is removed: a link there goes, never its target.
        if (::unlink(reports.keptPath.c_str()) != 0 && errno != ENOENT)
            g_warning("Could not remove %s (%s).", reports.keptPath.c_str(), g_strerror(errno));
        return;
    }
    if (!writeAtomically(encodeKept(reports.waiting), reports.keptPath))
        g_warning("Could not keep the notices of damaged files in %s.", reports.keptPath.c_str());
}

// Posts the waiting reports to the listener; the caller holds the lock.
void deliverWaiting(State& reports)
{
    if (!reports.listener || reports.waiting.empty())
        return;
    MainQueue::post([listener = std::weak_ptr(reports.listener)] {
        std::vector<DamagedFileReport> taken;
        {
            auto& reports = state();
            std::lock_guard guard(reports.lock);
            // Listening stopped or changed: the reports wait for the next one.
            if (listener.expired() || listener.lock() != reports.listener)
                return;
            taken.swap(reports.waiting);
            keepWaiting(reports);
        }
        auto current = listener.lock();
        for (const auto& report : taken) {
            // A listener's fault must not end the main loop.
            try {
                (*current)(report);
            } catch (...) {
            }
        }
    });
}

}

void add(DamagedFileReport report)
{
    auto& reports = state();
    std::lock_guard guard(reports.lock);
    if (reports.waiting.size() >= maximumWaiting)
        return;
    reports.waiting.push_back(std::move(report));
    keepWaiting(reports);
    // One delivery per batch: a second report finds the first still waiting.
    if (reports.waiting.size() == 1)
        deliverWaiting(reports);
}

void listen(std::function<void(const DamagedFileReport&)> listener)
{
    auto& reports = state();
    std::lock_guard guard(reports.lock);
    reports.listener = listener ? std::make_shared<std::function<void(const DamagedFileReport&)>>(std::move(listener)) : nullptr;
    deliverWaiting(reports);
}

std::vector<DamagedFileReport> takeWaiting()
{
    auto& reports = state();
    std::lock_guard guard(reports.lock);
    std::vector<DamagedFileReport> taken;
    taken.swap(reports.waiting);
    keepWaiting(reports);
    return taken;
}

void keepIn(const std::string& path)
{
    if (path.empty()) {
        auto& reports = state();
        std::lock_guard guard(reports.lock);
        reports.keptPath.clear();
        return;
    }
    // Read before the lock: the reader reports nothing, and a damaged kept
    // file only loses its notices (it is replaced below, or removed).
    auto kept = readFileChecked(path, maximumKeptBytes, FinalLink::refuse);
    auto earlier = kept.outcome == FileRead::Outcome::read ? decodeKept(kept.contents) : std::vector<DamagedFileReport>();
    auto& reports = state();
    std::lock_guard guard(reports.lock);
    bool wasEmpty = reports.waiting.empty();
    // The earlier run's notices first, as they happened first.
    earlier.insert(earlier.end(), std::make_move_iterator(reports.waiting.begin()), std::make_move_iterator(reports.waiting.end()));
    if (earlier.size() > maximumWaiting)
        earlier.resize(maximumWaiting);
    reports.waiting = std::move(earlier);
    reports.keptPath = path;
    keepWaiting(reports);
    if (wasEmpty)
        deliverWaiting(reports);
}

void setFallback(const std::string& path, Fallback fallback)
{
    auto& reports = state();
    std::lock_guard guard(reports.lock);
    reports.fallbacks[path] = fallback;
}

Fallback fallbackFor(const std::string& path)
{
    auto& reports = state();
    std::lock_guard guard(reports.lock);
    auto found = reports.fallbacks.find(path);
    return found == reports.fallbacks.end() ? Fallback::startsEmpty : found->second;
}

}
