// How long the person has left the computer alone, and whether the screen
// is locked, as the desktop tells it over D-Bus: the idle time from GNOME's
// Mutter (org.gnome.Mutter.IdleMonitor) or else the freedesktop screen
// saver (org.freedesktop.ScreenSaver GetSessionIdleTime), else the time
// since the program last saw input; the lock from GNOME's or the
// freedesktop screen saver (GetActive), else logind's session LockedHint.
// Polls only while someone watches. Main thread only.
#pragma once

#include <gio/gio.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class IdleMonitor {
public:
    enum class State { active, idle, locked };

    struct Sample {
        // Seconds without input.
        double idleSeconds { 0 };
        bool locked { false };
        // The state for a detection interval in seconds.
        State stateFor(int interval) const;
    };

    // `session` is the bus of the desktop's services and `system` logind's;
    // none takes the session's and the machine's buses when first asked.
    // `pollSeconds` is the pace of the watch.
    explicit IdleMonitor(GDBusConnection* session = nullptr, GDBusConnection* system = nullptr, unsigned pollSeconds = 2);
    ~IdleMonitor();

    IdleMonitor(const IdleMonitor&) = delete;
    IdleMonitor& operator=(const IdleMonitor&) = delete;

    // The process's monitor on the desktop's buses.
    static IdleMonitor& shared();

    // The shell calls this on every key or pointer input it sees: the idle
    // time counts from it when the desktop tells none.
    static void inputSeen();

    // Asks the desktop; `done` is called once on the main loop.
    void sample(std::function<void(Sample)> done);

    // While at least one watch is held, samples are taken every
    // `pollSeconds` and reach `sampled`.
    class Watch;
    std::shared_ptr<Watch> watch();
    bool watching() const { return m_watchers > 0; }
    sigc::signal<void(const Sample&)>& sampled() { return m_sampled; }

    static const char* stateName(State state);

private:
    struct Pending;
    GDBusConnection* sessionBus();
    GDBusConnection* systemBus();
    void unwatch();
    void poll();

    GDBusConnection* m_session { nullptr };
    GDBusConnection* m_system { nullptr };
    bool m_sessionTried { false };
    bool m_systemTried { false };
    unsigned m_pollSeconds;
    unsigned m_watchers { 0 };
    guint m_timer { 0 };
    bool m_polling { false };
    sigc::signal<void(const Sample&)> m_sampled;
    std::shared_ptr<IdleMonitor*> m_alive;
};

class IdleMonitor::Watch {
public:
    explicit Watch(IdleMonitor& monitor);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

private:
    std::weak_ptr<IdleMonitor*> m_monitor;
};

}
