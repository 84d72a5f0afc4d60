/*
 * Holds the updater's lasting state and what follows from it: the badge, the put-aside version,
 * the history of offers, the what's-new record and the desktop notices. The constructor loads
 * stored values silently, works out the badge once and only then connects the observables it
 * depends on, so later changes reach updateBadge. Changes meant to be animated run inside
 * withAnimation, which exposes the animation to observers while the change is made. The destructor
 * cuts off callbacks that hold this object before it lets the worker and the staged folder go.
 */
#include "updates/Updater.h"

#include "browser/BrowserStore.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "platform/Resources.h"
#include "platform/SerialQueue.h"
#include "storage/SettingsStore.h"
#include "updates/UpdateDownload.h"
#include "updates/Versions.h"

#include <giomm/application.h>
#include <giomm/notification.h>

#include <algorithm>

namespace vantrel {

Updater& Updater::shared()
{
    // Never destroyed: a download's worker may still be busy at exit, and
    // the quit path has already put everything away (finishAtQuit).
    static auto* updater = new Updater(Dependencies {
        .defaults = Defaults::standard(),
        .settings = SettingsStore::shared(),
        .feed = UpdateFeedConfig::official(),
        .install = RunningInstall::detect(Resources::executablePath()),
        .clock = now,
        .applicationIsActive = [] { return BrowserStore::shared().applicationActive; },
        .scheduleSessionSave = [] { BrowserStore::shared().scheduleSessionSave(); },
        .relaunchAfterProcess = std::nullopt,
    });
    return *updater;
}

Updater::Updater(Dependencies dependencies)
    : m_defaults(dependencies.defaults)
    , m_settings(dependencies.settings)
    , m_feed(std::move(dependencies.feed))
    , m_install(std::move(dependencies.install))
    , m_clock(std::move(dependencies.clock))
    , m_applicationIsActive(std::move(dependencies.applicationIsActive))
    , m_scheduleSessionSave(std::move(dependencies.scheduleSessionSave))
    , m_relaunchAfterProcess(dependencies.relaunchAfterProcess)
{
    // Nothing is written while the stored state loads, except the removal
    // of a record of another version's install.
    lastCheck.setSilently(m_defaults.date(lastCheckKey));
    whatsNew.setSilently(whatsNewAtLaunch());
    m_dismissedVersion.setSilently(m_defaults.string(dismissedKey));
    if (auto stored = m_defaults.data(historyKey)) {
        if (auto list = UpdateInfo::decodeList(*stored))
            history.setSilently(std::move(*list));
    }

    // Computed from the loaded values before anything is connected, so the first emission of
    // showsBadgeChanged marks a real difference from this starting value.
    m_badge = showsBadge();
    for (auto* signal : { &state.changed(), &info.changed(), &showMajorIntro.changed(), &mandatoryRestart.changed(), &m_dismissedVersion.changed() })
        m_badgeInputs.push_back(signal->connect([this] { updateBadge(); }));
}

Updater::~Updater()
{
    // The feed answer and the postponed restart both capture this object, so they are cancelled
    // before anything else is taken down.
    m_lifetime.cancel();
    if (m_cancelSecurityReturn)
        m_cancelSecurityReturn();
    for (auto& connection : m_badgeInputs)
        connection.disconnect();
    if (m_download) {
        m_download->cancel();
        m_download.reset();
    }
    // Pending work (the removal of a cancelled download's folder) runs
    // before the worker stops; a staged unit nobody installed goes too.
    m_worker.reset();
    // A successful install resets m_stagedFolder, so a folder still named here holds a unit that
    // was not put in place.
    if (m_stagedFolder)
        removeRecursively(*m_stagedFolder);
}

void Updater::setDismissedVersion(std::optional<std::string> version)
{
    // The defaults are written before observers are told, so an observer that reads them finds the
    // new value.
    if (version)
        m_defaults.setString(dismissedKey, *version);
    else
        m_defaults.remove(dismissedKey);
    m_dismissedVersion.set(std::move(version));
}

void Updater::updateBadge()
{
    // An input can change without changing the answer: going from available to downloading keeps
    // the badge up, and nothing is emitted.
    bool shows = showsBadge();
    if (shows == m_badge)
        return;
    m_badge = shows;
    m_showsBadgeChanged.emit();
}

bool Updater::showsBadge() const
{
    const auto& offer = info.get();
    if (!offer || mandatoryRestart.get() || showMajorIntro.get())
        return false;
    switch (state.get().value) {
    case State::Case::idle:
    case State::Case::checking:
    case State::Case::upToDate:
        return false;
    // A failure shows the badge even for a version the user put aside, because the dismissal is
    // only compared further down.
    case State::Case::failed:
        return true;
    case State::Case::available:
    case State::Case::downloading:
    case State::Case::installing:
    case State::Case::ready:
        break;
    }
    if (offer->isSecurity())
        return true;
    // Only the exact version is put aside: after dismissing 2.1 the badge stays down for 2.1 and
    // comes back when 2.2 is offered.
    return dismissedVersion() != offer->version;
}

double Updater::checkIntervalSeconds() const
{
    // An interval of zero or less counts as one hour, 3600 seconds; a setting of 6 gives 21600.
    return static_cast<double>(std::max<int64_t>(1, m_settings.updateIntervalHours.get())) * 3600.0;
}

std::optional<Date> Updater::nextCheckDate() const
{
    if (!lastCheck.get())
        return std::nullopt;
    return *lastCheck.get() + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(checkIntervalSeconds()));
}

bool Updater::isMajorUpgrade() const
{
    if (!info.get())
        return false;
    return majorVersion(appShortVersion()) < majorVersion(info.get()->version);
}

bool Updater::isNewerRelease(const UpdateInfo& release) const
{
    if (isNewerVersion(release.version, appShortVersion()))
        return true;
    // For equal versions the build decides, and a missing build counts as 0. With build 41
    // running, an offered 42 is newer, while an offer without a build is not.
    return release.version == appShortVersion() && appBuildNumber() < release.build.value_or(0);
}

void Updater::withAnimation(Animation animation, const std::function<void()>& change)
{
    // The previous value is put back rather than cleared, so a change nested inside another leaves
    // the outer animation in force.
    auto previous = m_animation;
    m_animation = animation;
    change();
    m_animation = previous;
}

std::optional<UpdateInfo> Updater::whatsNewAtLaunch()
{
    auto stored = m_defaults.data(justInstalledKey);
    if (!stored)
        return std::nullopt;
    auto record = UpdateInfo::decodeText(*stored);
    if (!record)
        return std::nullopt;
    if (record->version == appShortVersion())
        return record;
    // installAndRelaunch stores the record before it replaces the unit, so a replacement that
    // failed leaves one for a version that is not running. It is dropped here.
    m_defaults.remove(justInstalledKey);
    return std::nullopt;
}

void Updater::clearWhatsNew()
{
    whatsNew.set(std::nullopt);
}

void Updater::closeWhatsNew()
{
    // While the record stays, the next launch of this version would show the card again;
    // clearWhatsNew alone does not remove it.
    m_defaults.remove(justInstalledKey);
    withAnimation(Animation::spring(0.5, 0.88), [this] { clearWhatsNew(); });
}

void Updater::recordHistory(const UpdateInfo& release)
{
    const auto& current = history.get();
    // The version alone identifies an entry, so a newer build of a listed version is not added.
    if (std::any_of(current.begin(), current.end(), [&](const UpdateInfo& entry) { return entry.version == release.version; }))
        return;
    auto list = current;
    list.insert(list.begin(), release);
    // Each call adds one entry, so dropping one keeps the limit: 12 plus the new one makes 13, and
    // the oldest, at the back, goes.
    if (list.size() > historyLimit)
        list.pop_back();
    history.set(list);
    if (auto text = UpdateInfo::encodeList(list))
        m_defaults.setData(historyKey, *text);
}

void Updater::notify(const UpdateInfo& release)
{
    if (!m_settings.updateNotifications.get())
        return;
    // The update views already show the offer in a window that has the focus.
    if (m_applicationIsActive && m_applicationIsActive())
        return;
    Notification notification;
    // The id carries the version: a second notice for the same release replaces the first on the
    // desktop instead of adding to it.
    notification.id = "vantrel-update-" + release.version;
    notification.title = release.isSecurity() ? L("Correctif de sécurité pour Vantrel") : formatL("Vantrel %@ est prêt", { release.version });
    notification.body = release.title ? *release.title : release.notes.value_or("");
    postNotification(notification);
}

void Updater::postNotification(const Notification& notification)
{
    auto application = Gio::Application::get_default();
    // Only a registered, primary instance can speak to the desktop.
    if (!application || !application->is_registered() || application->is_remote())
        return;
    auto message = Gio::Notification::create(notification.title);
    message->set_body(notification.body);
    application->send_notification(notification.id, message);
}

void Updater::dismiss()
{
    const auto& offer = info.get();
    if (!offer)
        return;
    // A security release that installs automatically cannot be put aside; the call changes
    // nothing.
    if (offer->isSecurity() && m_settings.autoInstallSecurity.get())
        return;
    // Copied because offer refers into info, which an observer of the changes below could replace.
    std::string version = offer->version;
    withAnimation(Animation::spring(0.5, 0.86), [&] {
        setDismissedVersion(version);
        showMajorIntro.set(false);
    });
}

SerialQueue& Updater::worker()
{
    // Created on first request. finishAtQuit looks at m_worker directly, so quitting does not
    // create a queue just to drain it.
    if (!m_worker)
        m_worker = std::make_unique<SerialQueue>("studio.quilm.update");
    return *m_worker;
}

}
