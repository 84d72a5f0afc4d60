#include "platform/Subprocess.h"

#include <glib.h>

namespace vantrel::Subprocess {

std::optional<int> spawnDetached(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return std::nullopt;
    std::vector<gchar*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const auto& argument : argv)
        arguments.push_back(const_cast<gchar*>(argument.c_str()));
    arguments.push_back(nullptr);
    GPid pid = 0;
    // No DO_NOT_REAP: GLib leaves the child to init once we are gone.
    if (!g_spawn_async(nullptr, arguments.data(), nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_STDIN_FROM_DEV_NULL), nullptr, nullptr, &pid, nullptr))
        return std::nullopt;
    return static_cast<int>(pid);
}

}
