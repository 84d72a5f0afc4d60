// The minute before a security restart: sixty seconds counted down once a
// second, after which the staged update installs and the program starts
// again. Once per update the restart can be put off by ten minutes (the
// postponement outlives a relaunch in the user defaults). Main thread only;
// the view over it draws the ring and the buttons.
#pragma once

#include "platform/Observable.h"
#include "updates/Updater.h"

#include <functional>

namespace vantrel {


class SecurityRestartCountdown {
public:
    static constexpr int seconds = 60;
    // Runs work after a delay, once or again and again; returns what
    // cancels it.
    using Schedule = std::function<std::function<void()>(double seconds, std::function<void()> work)>;
    static std::function<void()> mainQueueRepeating(double seconds, std::function<void()> work);

    struct Dependencies {
        // The one-second timer and the ten-minute return: the main queue's,
        // or a test's clock.
        Schedule repeating = mainQueueRepeating;
        Schedule after = Updater::mainQueueAfter;
        // Installs the staged update and relaunches; by default the
        // updater's installAndRelaunch(true).
        std::function<void()> install;
    };

    explicit SecurityRestartCountdown(Updater& updater);
    SecurityRestartCountdown(Updater& updater, Dependencies dependencies);
    ~SecurityRestartCountdown();
    SecurityRestartCountdown(const SecurityRestartCountdown&) = delete;
    SecurityRestartCountdown& operator=(const SecurityRestartCountdown&) = delete;

    // Seconds left, 60 down to 0.
    Observable<int> left { seconds };
    // The one postponement was used (read once, when the screen is made).
    bool postponed() const { return m_postponed; }
    bool isRunning() const { return m_running; }

    // The screen shows: the session is saved, then the countdown runs.
    void start();
    // The screen goes: the countdown stops where it is.
    void stop();
    // One second passed.
    void tick();
    // "Dans 10 minutes": once; the screen goes and comes back later.
    void postpone();
    // "Redémarrer maintenant".
    void restartNow();

private:
    void install();

    Updater& m_updater;
    Dependencies m_dependencies;
    bool m_postponed;
    bool m_running { false };
    unsigned m_run { 0 };
    std::function<void()> m_cancelTimer;
};

}
