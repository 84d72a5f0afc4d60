#include "platform/MainQueue.h"

#include <glib.h>

#include <exception>
#include <thread>

namespace vantrel {

struct MainQueueWork::State {
    std::function<void()> work;
    bool cancelled { false };
    bool ran { false };
    bool repeats { false };
    guint sourceID { 0 };
};

namespace {

std::thread::id& mainThreadID()
{
    static std::thread::id id = std::this_thread::get_id();
    return id;
}

// Runs one piece of main-loop work. An exception must never cross the main
// loop's C frames (that ends the program): it is logged and the loop goes on.
void runGuarded(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& error) {
        g_warning("Work on the main loop failed: %s", error.what());
    } catch (...) {
        g_warning("Work on the main loop failed.");
    }
}

// Touch the main thread id at load time so the thread that starts the
// program is the one recorded.
[[maybe_unused]] const bool recordMainThread = (mainThreadID(), true);

struct PostedWork {
    std::function<void()> work;
};

gboolean runPosted(gpointer data)
{
    auto* posted = static_cast<PostedWork*>(data);
    runGuarded(posted->work);
    return G_SOURCE_REMOVE;
}

void freePosted(gpointer data)
{
    delete static_cast<PostedWork*>(data);
}

gboolean runScheduled(gpointer data)
{
    auto* holder = static_cast<std::shared_ptr<MainQueueWork::State>*>(data);
    auto state = *holder;
    if (state->cancelled)
        return G_SOURCE_REMOVE;
    state->ran = true;
    // Copy before calling: the work may cancel itself or drop the handle.
    auto work = state->work;
    if (work)
        runGuarded(work);
    if (state->repeats && !state->cancelled)
        return G_SOURCE_CONTINUE;
    state->sourceID = 0;
    return G_SOURCE_REMOVE;
}

void freeScheduled(gpointer data)
{
    delete static_cast<std::shared_ptr<MainQueueWork::State>*>(data);
}

}

void MainQueueWork::cancel()
{
    if (!m_state || m_state->cancelled)
        return;
    m_state->cancelled = true;
    if (m_state->sourceID) {
        g_source_remove(m_state->sourceID);
        m_state->sourceID = 0;
    }
    m_state->work = nullptr;
}

bool MainQueueWork::isCancelled() const
{
    return m_state && m_state->cancelled;
}

bool MainQueueWork::hasRun() const
{
    return m_state && m_state->ran;
}

void MainQueue::post(std::function<void()> work)
{
    // Always "later", even on the main thread, and in posting order.
    g_idle_add_full(G_PRIORITY_DEFAULT, runPosted, new PostedWork { std::move(work) }, freePosted);
}

MainQueueWork MainQueue::postAfter(double delaySeconds, std::function<void()> work)
{
    MainQueueWork handle;
    handle.m_state = std::make_shared<MainQueueWork::State>();
    handle.m_state->work = std::move(work);
    auto interval = static_cast<guint>(std::max(0.0, delaySeconds) * 1000.0 + 0.5);
    handle.m_state->sourceID = g_timeout_add_full(G_PRIORITY_DEFAULT, interval, runScheduled,
        new std::shared_ptr<MainQueueWork::State>(handle.m_state), freeScheduled);
    return handle;
}

MainQueueWork MainQueue::repeating(double intervalSeconds, std::function<void()> work)
{
    MainQueueWork handle;
    handle.m_state = std::make_shared<MainQueueWork::State>();
    handle.m_state->work = std::move(work);
    handle.m_state->repeats = true;
    auto interval = static_cast<guint>(std::max(0.001, intervalSeconds) * 1000.0 + 0.5);
    handle.m_state->sourceID = g_timeout_add_full(G_PRIORITY_DEFAULT, interval, runScheduled,
        new std::shared_ptr<MainQueueWork::State>(handle.m_state), freeScheduled);
    return handle;
}

bool MainQueue::runUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeoutSeconds * G_USEC_PER_SEC);
    GMainContext* context = g_main_context_default();
    while (!done()) {
        if (g_get_monotonic_time() >= deadline)
            return false;
        // Wake at least every 10 ms so the deadline is honoured even when
        // nothing is pending. The wake-up has the lowest priority: on a busy
        // machine an iteration can outlast 10 ms, and a wake-up at the default
        // priority would then be ready on every iteration and starve idle work.
        guint tick = g_timeout_add_full(G_PRIORITY_LOW, 10, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_main_context_iteration(context, TRUE);
        if (GSource* source = g_main_context_find_source_by_id(context, tick))
            g_source_destroy(source);
    }
    return true;
}

void MainQueue::runFor(double seconds)
{
    gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
    runUntil([deadline] { return g_get_monotonic_time() >= deadline; }, seconds + 1.0);
}

bool MainQueue::isMainThread()
{
    return std::this_thread::get_id() == mainThreadID();
}

}
