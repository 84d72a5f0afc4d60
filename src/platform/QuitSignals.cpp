/*
 * Turns the watched signals into a callback on the GLib main loop. The handler sets a flag and
 * writes one byte to a pipe; a high-priority source on the read end empties the pipe, clears the
 * flag and calls the function given to watch. The source owns that function, while the pipe
 * outlives each watch.
 */
#include "platform/QuitSignals.h"

#include <glib-unix.h>
#include <glib.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace vantrel::QuitSignals {

namespace {

constexpr int watched[] = { SIGTERM, SIGINT, SIGHUP };

// Made once and never closed: a handler running on another thread as the
// watch stops still writes to the pipe it knew.
int wakePipe[2] = { -1, -1 };
guint source = 0;
std::atomic<bool> asked { false };
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void onSignal(int)
{
    // The handler may interrupt code that is about to read errno, and write can change it.
    int saved = errno;
    asked.store(true);
    char byte = 1;
    // Full (signals faster than the main loop reads them): one is enough.
    [[maybe_unused]] ssize_t written = write(wakePipe[1], &byte, 1);
    errno = saved;
}

gboolean onReadable(int descriptor, GIOCondition, gpointer data)
{
    char bytes[64];
    // The read end does not block, so the loop ends once the pipe is empty: three signals that
    // came together give one call.
    while (read(descriptor, bytes, sizeof bytes) > 0) {
    }
    asked.store(false);
    // An exception must not travel up through GLib's C frames.
    try {
        (*static_cast<std::function<void()>*>(data))();
    } catch (const std::exception& error) {
        g_warning("The quit asked by a signal failed: %s", error.what());
    }
    return G_SOURCE_CONTINUE;
}

}

void watch(std::function<void()> quit)
{
    stopWatching();
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        g_warning("No pipe for the quit signals (%s): they end the program at once.", g_strerror(errno));
        wakePipe[0] = wakePipe[1] = -1;
        return;
    }
    source = g_unix_fd_add_full(G_PRIORITY_HIGH, wakePipe[0], G_IO_IN, onReadable, new std::function<void()>(std::move(quit)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : watched)
        sigaction(signal, &action, nullptr);
}

bool pending()
{
    return asked.load();
}

void stopWatching()
{
    if (!source)
        return;
    // The default actions come back before the source goes, so no signal is caught with nothing
    // left to read it.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : watched)
        sigaction(signal, &action, nullptr);
    g_source_remove(source);
    source = 0;
}

}
