#include "platform/KeptSaves.h"

#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace vantrel::KeptSaves {

namespace {

struct Kept {
    std::string bytes;
    FileAccess access { FileAccess::ownerOnly };
};

struct State {
    // Held over each write too: a store written from another queue than the
    // disk queue must not have older kept bytes land after its newer ones.
    std::mutex lock;
    std::map<std::string, Kept> kept;
    // Saves failed since everything was last written.
    bool failing { false };
    int firstError { 0 };
    // The files already named to the listener since saves began failing:
    // each is named once, however often its saves fail again.
    std::set<std::string> named;
    bool reportScheduled { false };
    double nextDelay { firstRetryDelay };
    bool retryScheduled { false };
    std::shared_ptr<std::function<void(const SaveFailureReport&)>> listener;
};

State& state()
{
    static auto* shared = new State;
    return *shared;
}

// Hands the report to the listener on the main loop; the caller holds the
// lock.
void deliver(State& saves, SaveFailureReport report, double delay = 0)
{
    if (!saves.listener)
        return;
    auto send = [listener = std::weak_ptr(saves.listener), report = std::move(report)] {
        auto current = listener.lock();
        if (!current)
            return;
        // A listener's fault must not end the main loop.
        try {
            (*current)(report);
        } catch (...) {
        }
    };
    if (delay > 0)
        MainQueue::postAfter(delay, std::move(send));
    else
        MainQueue::post(std::move(send));
}

// Names to the listener the files that wait and were not named yet, if
// any; the caller holds the lock.
void deliverUnnamed(State& saves)
{
    SaveFailureReport report { SaveFailureReport::State::failing, {}, saves.firstError };
    for (const auto& [path, kept] : saves.kept) {
        if (saves.named.insert(path).second)
            report.paths.push_back(path);
    }
    if (!report.paths.empty())
        deliver(saves, std::move(report));
}

// Told a moment later, with every file that failed in the meantime (a
// change often touches several stores at once); the caller holds the lock.
void scheduleFailureReport(State& saves)
{
    if (!saves.listener || saves.reportScheduled)
        return;
    saves.reportScheduled = true;
    MainQueue::postAfter(1.0, [] {
        auto& saves = state();
        std::lock_guard guard(saves.lock);
        saves.reportScheduled = false;
        if (saves.failing)
            deliverUnnamed(saves);
    });
}

void retryKept();

// One attempt waits on the timer at a time; each failed round waits twice
// as long, up to the longest wait. The caller holds the lock.
void scheduleRetry(State& saves)
{
    if (saves.retryScheduled || saves.kept.empty())
        return;
    saves.retryScheduled = true;
    double delay = saves.nextDelay;
    saves.nextDelay = std::min(saves.nextDelay * 2, longestRetryDelay);
    MainQueue::postAfter(delay, [] { SerialQueue::disk().submit(retryKept); });
}

// Writes the kept bytes again; the caller holds the lock.
void writeKept(State& saves)
{
    for (auto item = saves.kept.begin(); item != saves.kept.end();) {
        int error = writeAtomicallyOrError(item->second.bytes, item->first, item->second.access);
        // Written, or refused on purpose since (the factory reset began).
        if (error == 0 || error == ECANCELED)
            item = saves.kept.erase(item);
        else
            ++item;
    }
    if (!saves.kept.empty() || !saves.failing)
        return;
    saves.failing = false;
    saves.named.clear();
    saves.nextDelay = firstRetryDelay;
    g_message("Every change kept in memory is saved again.");
    deliver(saves, SaveFailureReport { SaveFailureReport::State::recovered, {}, saves.firstError });
}

void retryKept()
{
    auto& saves = state();
    std::lock_guard guard(saves.lock);
    saves.retryScheduled = false;
    writeKept(saves);
    scheduleRetry(saves);
}

}

bool write(const std::string& bytes, const std::string& path, FileAccess access)
{
    auto& saves = state();
    std::lock_guard guard(saves.lock);
    int error = writeAtomicallyOrError(bytes, path, access);
    if (error == 0) {
        saves.kept.erase(path);
        // Room again, or the folder back: what waits follows at once.
        if (!saves.kept.empty())
            writeKept(saves);
        return true;
    }
    // Refused on purpose: nothing to keep, nothing to tell. A folder that is
    // gone was taken away on purpose too (a profile deleted, a store's
    // folder removed with it): nothing would bring it back to write into.
    if (error == ECANCELED)
        return false;
    if (error == ENOENT) {
        g_warning("Could not save %s: its folder is gone.", path.c_str());
        return false;
    }
    saves.kept[path] = Kept { bytes, access };
    g_warning("Could not save %s (%s): the change is kept in memory and written again later.", path.c_str(), g_strerror(error));
    if (!saves.failing) {
        saves.failing = true;
        saves.firstError = error;
    }
    // A file that was not named yet is, whether it is the first to fail or
    // one that failed after the others were told.
    if (!saves.named.contains(path))
        scheduleFailureReport(saves);
    scheduleRetry(saves);
    return false;
}

void retrySoon()
{
    SerialQueue::disk().submit(retryKept);
}

size_t waitingCount()
{
    auto& saves = state();
    std::lock_guard guard(saves.lock);
    return saves.kept.size();
}

std::vector<std::string> waitingPaths()
{
    auto& saves = state();
    std::lock_guard guard(saves.lock);
    std::vector<std::string> paths;
    for (const auto& [path, kept] : saves.kept)
        paths.push_back(path);
    return paths;
}

int failureError()
{
    auto& saves = state();
    std::lock_guard guard(saves.lock);
    return saves.failing ? saves.firstError : 0;
}

void listen(std::function<void(const SaveFailureReport&)> listener)
{
    auto& saves = state();
    std::lock_guard guard(saves.lock);
    saves.listener = listener ? std::make_shared<std::function<void(const SaveFailureReport&)>>(std::move(listener)) : nullptr;
    // A new listener hears of every file that waits.
    saves.named.clear();
    if (saves.listener && saves.failing)
        deliverUnnamed(saves);
}

}
