/*
 * Decides when the feed is asked and turns its answer into state, history, notices and downloads.
 * autoCheckIfDue posts a silent check to the main queue; check fetches, stores the time, compares
 * versions and publishes the offer. It then takes one of three routes: an automatic security
 * update, an ordinary automatic download, or just a notice. Where a download starts, the caller's
 * callback is handed on to it and so runs after it.
 */
#include "updates/Updater.h"

#include "platform/Defaults.h"
#include "platform/MainQueue.h"
#include "storage/SettingsStore.h"
#include "updates/ReleaseFeed.h"
#include "updates/UpdateRefusal.h"

namespace vantrel {

void Updater::autoCheckIfDue()
{
    if (!m_settings.autoCheckUpdates.get())
        return;
    if (state.get().isBusy())
        return;
    // With no earlier check the interval test is skipped and a check starts. With a 6-hour
    // interval, 5 hours give 18000 of 21600 seconds, so nothing happens yet.
    if (const auto& last = lastCheck.get()) {
        // A last check in the future (the clock was set back) waits until
        // that moment plus the interval.
        double elapsed = std::chrono::duration<double>(m_clock() - *last).count();
        if (elapsed < checkIntervalSeconds())
            return;
    }
    // The work carries its own copy of the token, so it can ask whether the updater is gone before
    // it touches this.
    Cancellation lifetime = m_lifetime;
    MainQueue::post([this, lifetime] {
        if (!lifetime.isCancelled())
            check(true);
    });
}

void Updater::fetchLatestRelease(std::function<void(Expected<UpdateInfo>)> done)
{
    ReleaseFeed::fetchLatestRelease(m_feed, m_defaults, appShortVersion(), std::move(done), m_lifetime);
}

void Updater::check(bool silent, std::function<void()> done)
{
    auto finished = [done = std::move(done)] {
        if (done)
            done();
    };
    state.set(State::checking());
    fetchLatestRelease([this, silent, finished](Expected<UpdateInfo> fetched) {
        if (!fetched) {
            // The failed attempt is not recorded: the next launch tries again.
            state.set(silent ? State::idle() : State::failed(unreachableFeedMessage()));
            finished();
            return;
        }
        UpdateInfo release = std::move(*fetched);
        // Stored before the version comparison, so an answer that offers nothing new also restarts
        // the interval.
        lastCheck.set(m_clock());
        m_defaults.setDate(lastCheckKey, *lastCheck.get());

        if (!isNewerRelease(release)) {
            state.set(State::upToDate());
            finished();
            return;
        }
        // Properties may have moved while the feed was asked: read them now.
        bool sameAsOffered = info.get() && info.get()->version == release.version;
        // Must follow the comparison above, which would otherwise find the same version every time
        // and silence the notices.
        info.set(release);
        // A ready state reached while the feed was answering, for instance by a download that
        // finished, is kept.
        if (!state.get().is(State::Case::ready))
            state.set(State::available());
        recordHistory(release);

        if (release.isSecurity() && m_settings.autoInstallSecurity.get()) {
            download([this, release, sameAsOffered, finished](bool isStaged) {
                if (isStaged) {
                    if (!sameAsOffered)
                        notify(release);
                    // The severity decides when there is one; critical counts only without it. A
                    // severity other than major is not urgent, even with critical set.
                    bool urgent = release.severity == UpdateSeverity::major || (!release.severity && release.critical.value_or(false));
                    if (urgent)
                        withAnimation(Animation::spring(0.6, 0.86), [this] { mandatoryRestart.set(true); });
                }
                finished();
            });
            return;
        }

        if (isMajorUpgrade() && dismissedVersion() != release.version)
            withAnimation(Animation::spring(0.7, 0.86), [this] { showMajorIntro.set(true); });

        // A security release gets here only when its automatic install is off; it is still
        // downloaded, whatever the download setting says.
        if (m_settings.autoDownloadUpdates.get() || release.isSecurity()) {
            download([this, release, sameAsOffered, finished](bool isStaged) {
                if (isStaged && !sameAsOffered)
                    notify(release);
                finished();
            });
            return;
        }
        if (!sameAsOffered)
            notify(release);
        finished();
    });
}

}
