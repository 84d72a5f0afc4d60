/*
 * Puts the security restart off and brings it back: the postponement is stored, the screen comes
 * down, and delayed work raises it again unless it is cancelled first.
 */
#include "updates/Updater.h"

#include "platform/Defaults.h"
#include "platform/MainQueue.h"

namespace vantrel {

std::function<void()> Updater::mainQueueAfter(double seconds, std::function<void()> work)
{
    MainQueueWork pending = MainQueue::postAfter(seconds, std::move(work));
    return [pending]() mutable { pending.cancel(); };
}

bool Updater::securityRestartPostponed() const
{
    return m_defaults.boolForKey(securityPostponedKey);
}

void Updater::postponeSecurityRestart(const Delayed& after)
{
    // Stored before the screen comes down, so observers of that change already find the restart
    // postponed.
    m_defaults.setBool(securityPostponedKey, true);
    withAnimation(Animation::spring(0.4, 0.825), [this] { mandatoryRestart.set(false); });
    // One return at a time: a second postponement replaces the first's.
    if (m_cancelSecurityReturn)
        m_cancelSecurityReturn();
    // The work captures this, so the destructor calls the canceller kept here.
    m_cancelSecurityReturn = after(securityPostponement, [this] {
        withAnimation(Animation::spring(0.6, 0.86), [this] { mandatoryRestart.set(true); });
    });
}

void Updater::clearSecurityPostponement()
{
    m_defaults.remove(securityPostponedKey);
}

void Updater::requestSessionSave()
{
    if (m_scheduleSessionSave)
        m_scheduleSessionSave();
}

}
