/*
 * Copies the toolkit's log messages into whichever watch is current and forwards the log on
 * unchanged. A shared pointer names that watch: the constructor sets it, the destructor clears it,
 * and the writer only forwards while it is null. The level the watch was made with decides whether
 * warnings are kept beside criticals.
 */
#include "CriticalWatch.h"

#include <glib.h>

#include <cstring>
#include <mutex>

namespace vantrel::test {

namespace {

CriticalWatch* current = nullptr;

GLogWriterOutput write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
{
    GLogLevelFlags watched = current && current->level() == CriticalWatch::Level::warning
        ? GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)
        : G_LOG_LEVEL_CRITICAL;
    if (current && (level & watched)) {
        std::string domain;
        std::string message;
        for (gsize index = 0; index < count; ++index) {
            const GLogField& field = fields[index];
            if (!field.value)
                continue;
            // A negative length marks a null-terminated string; otherwise the length bounds the
            // copy, since no terminating zero is promised.
            std::string value = field.length < 0 ? std::string(static_cast<const char*>(field.value))
                                                 : std::string(static_cast<const char*>(field.value), static_cast<size_t>(field.length));
            if (std::strcmp(field.key, "GLIB_DOMAIN") == 0)
                domain = value;
            else if (std::strcmp(field.key, "MESSAGE") == 0)
                message = value;
        }
        // Only the toolkit's own: the web engine's and the test's messages
        // have their own checks.
        if (domain.empty() || domain.rfind("GLib", 0) == 0 || domain == "Gtk" || domain == "Gdk" || domain == "Gsk")
            current->record((domain.empty() ? std::string("(none)") : domain) + ": " + message);
    }
    return g_log_writer_default(level, fields, count, data);
}

}

CriticalWatch::CriticalWatch(Level level)
    : m_level(level)
{
    static std::once_flag installed;
    std::call_once(installed, [] { g_log_set_writer_func(&write, nullptr, nullptr); });
    current = this;
}

CriticalWatch::~CriticalWatch()
{
    // A watch that dies after a newer one took over must leave the newer one's pointer alone.
    if (current == this)
        current = nullptr;
}

std::string CriticalWatch::lines() const
{
    std::string text;
    for (const auto& line : m_seen)
        text += line + "\n";
    return text;
}

}
