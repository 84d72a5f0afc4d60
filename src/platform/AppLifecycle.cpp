#include "platform/AppLifecycle.h"

#include "platform/KeptSaves.h"
#include "platform/SerialQueue.h"
#include "platform/StartupTrace.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace vantrel::AppLifecycle {

namespace {

struct Flush {
    std::string name;
    std::function<void()> work;
    // Writes pending changes and nothing else.
    bool savesOnly { false };
};

std::vector<Flush>& flushes()
{
    static std::vector<Flush> list;
    return list;
}

std::function<void()>& quitHandler()
{
    static std::function<void()> handler;
    return handler;
}

}

void addQuitFlush(std::string name, std::function<void()> flush)
{
    removeQuitFlush(name);
    flushes().push_back({ std::move(name), std::move(flush), false });
}

void addSaveFlush(std::string name, std::function<void()> flush)
{
    removeQuitFlush(name);
    flushes().push_back({ std::move(name), std::move(flush), true });
}

void removeQuitFlush(const std::string& name)
{
    auto& list = flushes();
    std::erase_if(list, [&](const Flush& flush) { return flush.name == name; });
}

namespace {

// Runs the flushes (only those that save, with `savesOnly`), then gives the
// changes a full disk held back one more try and waits for the disk queue.
void runFlushes(bool savesOnly)
{
    // Copy: a flush may register or remove others.
    auto list = flushes();
    for (auto& flush : list) {
        if (savesOnly && !flush.savesOnly)
            continue;
        flush.work();
        if (StartupTrace::enabled())
            StartupTrace::mark("quit flush " + flush.name);
    }
    KeptSaves::retrySoon();
    SerialQueue::disk().drain();
    StartupTrace::mark("disk queue drained");
}

}

void flushForQuit()
{
    runFlushes(false);
}

void saveEverything()
{
    runFlushes(true);
}

void setQuitHandler(std::function<void()> handler)
{
    quitHandler() = std::move(handler);
}

void requestQuit()
{
    if (quitHandler()) {
        quitHandler()();
        return;
    }
    flushForQuit();
    std::exit(0);
}

}
