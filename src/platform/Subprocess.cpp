/*
 * Starts programs through GLib and hands back a bare process id. Both overloads build a
 * null-terminated array of pointers into the caller's strings, take an environment from
 * userEnvironment(), spawn, and free that environment whether or not the spawn worked. The second
 * overload adds variables, a log and a new session.
 */
#include "platform/Subprocess.h"

#include "platform/FileSystem.h"
#include "platform/UserLanguages.h"

#include <glib.h>

#include <fcntl.h>
#include <unistd.h>

namespace vantrel::Subprocess {

std::optional<int> spawnDetached(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return std::nullopt;
    // The pointers borrow the strings of argv, so nothing here is copied or freed. argv[0] is not
    // looked up in PATH, as no flag asks for it.
    std::vector<gchar*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const auto& argument : argv)
        arguments.push_back(const_cast<gchar*>(argument.c_str()));
    arguments.push_back(nullptr);
    GPid pid = 0;
    gchar** environment = userEnvironment();
    // No DO_NOT_REAP: GLib leaves the child to init once we are gone.
    bool started = g_spawn_async(nullptr, arguments.data(), environment,
        static_cast<GSpawnFlags>(G_SPAWN_STDIN_FROM_DEV_NULL), nullptr, nullptr, &pid, nullptr);
    g_strfreev(environment);
    if (!started)
        return std::nullopt;
    return static_cast<int>(pid);
}

namespace {

// Runs in the child between fork and exec, where only async-signal-safe calls such as setsid() are
// allowed.
void startOwnSession(gpointer)
{
    setsid();
}

}

std::optional<int> spawnDetached(const std::vector<std::string>& argv, const DetachedOptions& options)
{
    if (argv.empty())
        return std::nullopt;
    std::vector<gchar*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const auto& argument : argv)
        arguments.push_back(const_cast<gchar*>(argument.c_str()));
    arguments.push_back(nullptr);
    gchar** environment = userEnvironment();
    // g_environ_setenv may move the array, so its result must replace the old pointer. With a
    // repeated name the last pair wins.
    for (const auto& [name, value] : options.environment)
        environment = g_environ_setenv(environment, name.c_str(), value.c_str(), TRUE);
    int output = -1;
    if (options.logPath)
        output = openOwnFileForWriting(*options.logPath, O_APPEND);
    // Reached without a log path and also when the log cannot be opened: a missing log does not
    // keep the program from starting.
    if (output < 0)
        output = open("/dev/null", O_WRONLY | O_CLOEXEC);
    GPid pid = 0;
    gboolean started = g_spawn_async_with_fds(nullptr, arguments.data(), environment,
        static_cast<GSpawnFlags>(G_SPAWN_STDIN_FROM_DEV_NULL), startOwnSession, nullptr, &pid, -1, output, output, nullptr);
    // The child holds its own duplicates by now.
    if (output >= 0)
        close(output);
    g_strfreev(environment);
    if (!started)
        return std::nullopt;
    return static_cast<int>(pid);
}

}
