/*
 * Measures idle time and lock state through a chain of asynchronous D-Bus questions, each fallback
 * asked only when the one before gave no usable reply. sample() settles the idle time first, then
 * the lock, gathering both in one shared record that goes to the caller at the end. Watches are
 * counted: the first starts a timer that polls through sample() and emits the signal, and the last
 * one dropped stops it. Sampling callbacks hold only a weak handle to the monitor, so replies that
 * arrive after its destruction are discarded.
 */
#include "platform/IdleMonitor.h"

#include <glib.h>

#include <string>
#include <utility>

namespace vantrel {

namespace {

// A desktop service that does not answer within this is taken as absent.
constexpr int callTimeoutMilliseconds = 2000;

// Microseconds on the monotonic clock of the last input the shell saw;
// the start of the program until then.
gint64& lastInput()
{
    static gint64 time = g_get_monotonic_time();
    return time;
}

using Answer = std::function<void(GVariant* reply)>;

struct Call {
    Answer answer;
};

// Calls a method and gives its reply (null when the service is missing,
// fails or answers another type); the answer runs on the main loop.
void ask(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method, GVariant* parameters,
    const char* replyType, Answer answer)
{
    // Without a bus the answer runs at once, before ask returns. No call takes over the floating
    // parameters, so they are sunk and released here.
    if (!bus) {
        if (parameters)
            g_variant_unref(g_variant_ref_sink(parameters));
        answer(nullptr);
        return;
    }
    // NO_AUTO_START keeps a question from launching a service that is not running. GLib turns a
    // reply of another type into an error, so the answers can unpack without checking.
    g_dbus_connection_call(bus, name, path, interface, method, parameters, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        callTimeoutMilliseconds, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Call> call(static_cast<Call*>(data));
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            call->answer(reply);
            if (reply)
                g_variant_unref(reply);
        },
        new Call { std::move(answer) });
}

}

// The closures of one sample share this record, so it lives until the last of them is gone.
struct IdleMonitor::Pending {
    Sample sample;
    std::function<void(Sample)> done;
};

IdleMonitor::State IdleMonitor::Sample::stateFor(int interval) const
{
    // A lock wins over any idle time. Otherwise, with an interval of 300, 299.9 seconds is active
    // and 300 is idle.
    if (locked)
        return State::locked;
    return idleSeconds >= interval ? State::idle : State::active;
}

const char* IdleMonitor::stateName(State state)
{
    switch (state) {
    case State::active:
        return "active";
    case State::idle:
        return "idle";
    case State::locked:
        return "locked";
    }
    return "active";
}

// Takes its own reference to each bus passed in and marks it as tried, so only a missing one is
// looked up later. A pace of 0 becomes 1.
IdleMonitor::IdleMonitor(GDBusConnection* session, GDBusConnection* system, unsigned pollSeconds)
    : m_session(session ? G_DBUS_CONNECTION(g_object_ref(session)) : nullptr)
    , m_system(system ? G_DBUS_CONNECTION(g_object_ref(system)) : nullptr)
    , m_sessionTried(session != nullptr)
    , m_systemTried(system != nullptr)
    , m_pollSeconds(pollSeconds ? pollSeconds : 1)
    , m_alive(std::make_shared<IdleMonitor*>(this))
{
    lastInput();
}

IdleMonitor::~IdleMonitor()
{
    // Lets the weak handles held by watches and unanswered calls expire; the calls themselves are
    // not cancelled.
    m_alive.reset();
    if (m_timer)
        g_source_remove(m_timer);
    if (m_session)
        g_object_unref(m_session);
    if (m_system)
        g_object_unref(m_system);
}

IdleMonitor& IdleMonitor::shared()
{
    static IdleMonitor* monitor = new IdleMonitor();
    return *monitor;
}

void IdleMonitor::inputSeen()
{
    lastInput() = g_get_monotonic_time();
}

GDBusConnection* IdleMonitor::sessionBus()
{
    // The flag is set before connecting, so a failed attempt leaves null for good rather than
    // blocking again on each sample.
    if (!m_sessionTried) {
        m_sessionTried = true;
        m_session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    }
    return m_session;
}

GDBusConnection* IdleMonitor::systemBus()
{
    if (!m_systemTried) {
        m_systemTried = true;
        m_system = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    }
    return m_system;
}

void IdleMonitor::sample(std::function<void(Sample)> done)
{
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    std::weak_ptr<IdleMonitor*> alive = m_alive;
    GDBusConnection* session = sessionBus();
    GDBusConnection* system = systemBus();
    // Each step keeps its own reference to the buses it may still need.
    auto keep = [](GDBusConnection* bus) {
        return std::shared_ptr<GDBusConnection>(bus ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr, [](GDBusConnection* held) {
            if (held)
                g_object_unref(held);
        });
    };
    auto sessionHeld = keep(session);
    auto systemHeld = keep(system);

    // Every path ends here once; done is skipped if the monitor is gone.
    auto finish = [pending, alive] {
        if (alive.lock())
            pending->done(pending->sample);
    };
    auto lockedBy = [pending, sessionHeld, systemHeld, finish] {
        auto fromLogin = [pending, systemHeld, finish] {
            ask(systemHeld.get(), "org.freedesktop.login1", "/org/freedesktop/login1/session/auto", "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", "org.freedesktop.login1.Session", "LockedHint"), "(v)", [pending, finish](GVariant* reply) {
                    if (reply) {
                        GVariant* value = nullptr;
                        g_variant_get(reply, "(v)", &value);
                        // The reply type only promises a variant, so the boxed value is checked
                        // before it is read as a boolean.
                        if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
                            pending->sample.locked = g_variant_get_boolean(value);
                        if (value)
                            g_variant_unref(value);
                    }
                    finish();
                });
        };
        ask(sessionHeld.get(), "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "GetActive", nullptr, "(b)",
            [pending, sessionHeld, finish, fromLogin](GVariant* reply) {
                if (reply) {
                    gboolean active = FALSE;
                    g_variant_get(reply, "(b)", &active);
                    pending->sample.locked = active;
                    // Any reply is final, even "not locked"; only a missing one moves on to the
                    // next service.
                    return finish();
                }
                ask(sessionHeld.get(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "GetActive",
                    nullptr, "(b)", [pending, finish, fromLogin](GVariant* reply) {
                        if (!reply)
                            return fromLogin();
                        gboolean active = FALSE;
                        g_variant_get(reply, "(b)", &active);
                        pending->sample.locked = active;
                        finish();
                    });
            });
    };
    // Both services count in milliseconds.
    ask(session, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core", "org.gnome.Mutter.IdleMonitor", "GetIdletime", nullptr,
        "(t)", [pending, sessionHeld, lockedBy](GVariant* reply) {
            if (reply) {
                guint64 milliseconds = 0;
                g_variant_get(reply, "(t)", &milliseconds);
                pending->sample.idleSeconds = static_cast<double>(milliseconds) / 1000.0;
                return lockedBy();
            }
            ask(sessionHeld.get(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                "GetSessionIdleTime", nullptr, "(u)", [pending, lockedBy](GVariant* reply) {
                    if (reply) {
                        guint32 milliseconds = 0;
                        g_variant_get(reply, "(u)", &milliseconds);
                        pending->sample.idleSeconds = static_cast<double>(milliseconds) / 1000.0;
                    } else {
                        // The monotonic clock counts microseconds, hence 1e6: 3000000 since the
                        // last input gives 3 seconds.
                        pending->sample.idleSeconds = static_cast<double>(g_get_monotonic_time() - lastInput()) / 1e6;
                    }
                    lockedBy();
                });
        });
}

IdleMonitor::Watch::Watch(IdleMonitor& monitor)
    : m_monitor(monitor.m_alive)
{
    if (monitor.m_watchers++ == 0 && !monitor.m_timer) {
        // The timer holds a plain pointer to the monitor, so the destructor must remove it.
        monitor.m_timer = g_timeout_add_seconds(monitor.m_pollSeconds, [](gpointer data) -> gboolean {
            static_cast<IdleMonitor*>(data)->poll();
            return G_SOURCE_CONTINUE;
        }, &monitor);
        monitor.poll();
    }
}

IdleMonitor::Watch::~Watch()
{
    // A watch may outlive the monitor; then there is nothing to count down.
    if (auto monitor = m_monitor.lock())
        (*monitor)->unwatch();
}

std::shared_ptr<IdleMonitor::Watch> IdleMonitor::watch()
{
    return std::make_shared<Watch>(*this);
}

void IdleMonitor::unwatch()
{
    // Clearing m_timer lets a later watch start a new one.
    if (m_watchers && --m_watchers == 0 && m_timer) {
        g_source_remove(m_timer);
        m_timer = 0;
    }
}

void IdleMonitor::poll()
{
    // One question at a time: a slow service does not pile them up.
    if (m_polling)
        return;
    // Set before sampling, because without any bus the answer arrives inside the call and clears
    // the flag there; set afterwards, it would stay on and stop all later polls.
    m_polling = true;
    std::weak_ptr<IdleMonitor*> alive = m_alive;
    sample([alive](Sample taken) {
        auto monitor = alive.lock();
        if (!monitor)
            return;
        (*monitor)->m_polling = false;
        // The last watch may have gone while the question was out; its sample is then dropped.
        if ((*monitor)->m_watchers)
            (*monitor)->m_sampled.emit(taken);
    });
}

}
