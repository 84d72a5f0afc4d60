/*
 * Counts left down once a second and installs the staged update when it reaches 0. start arms a
 * repeating timer whose ticks lower left; the last one stops the timer, clears the postponement in
 * the updater and installs. postpone stops the count and leaves the later return to the updater.
 * stop keeps the value of left, so a later start goes on from there.
 */
#include "updates/SecurityRestartCountdown.h"

#include "platform/MainQueue.h"

namespace vantrel {

std::function<void()> SecurityRestartCountdown::mainQueueRepeating(double seconds, std::function<void()> work)
{
    MainQueueWork timer = MainQueue::repeating(seconds, std::move(work));
    return [timer]() mutable { timer.cancel(); };
}

SecurityRestartCountdown::SecurityRestartCountdown(Updater& updater)
    : SecurityRestartCountdown(updater, Dependencies {})
{
}

SecurityRestartCountdown::SecurityRestartCountdown(Updater& updater, Dependencies dependencies)
    : m_updater(updater)
    , m_dependencies(std::move(dependencies))
    , m_postponed(updater.securityRestartPostponed())
{
}

SecurityRestartCountdown::~SecurityRestartCountdown()
{
    stop();
}

void SecurityRestartCountdown::start()
{
    m_updater.requestSessionSave();
    stop();
    // Once the count has reached 0, showing the screen again still saves the session but arms no
    // timer.
    if (left.get() <= 0)
        return;
    m_running = true;
    // A tick of an earlier run (already stopped) counts nothing.
    unsigned run = ++m_run;
    m_cancelTimer = m_dependencies.repeating(1.0, [this, run] {
        if (run == m_run)
            tick();
    });
}

void SecurityRestartCountdown::stop()
{
    m_running = false;
    // The raised number disowns the old callback: a tick from run 3 that still arrives finds m_run
    // at 4 and counts nothing.
    ++m_run;
    if (m_cancelTimer)
        m_cancelTimer();
    m_cancelTimer = nullptr;
}

void SecurityRestartCountdown::tick()
{
    if (!m_running)
        return;
    left.set(left.get() - 1);
    if (left.get() > 0)
        return;
    // The number shows 0 before anything installs; a failed install leaves
    // it there with no timer, and "Redémarrer maintenant" still works.
    stop();
    m_updater.clearSecurityPostponement();
    install();
}

void SecurityRestartCountdown::postpone()
{
    if (m_postponed)
        return;
    stop();
    m_postponed = true;
    m_updater.postponeSecurityRestart(m_dependencies.after);
}

void SecurityRestartCountdown::restartNow()
{
    install();
}

void SecurityRestartCountdown::install()
{
    if (m_dependencies.install)
        m_dependencies.install();
    else
        m_updater.installAndRelaunch(true);
}

}
