// The updater: the one object that knows everything about updates of the
// running program — what it is doing, which release it offers, how far a
// download has come, when the feed was last asked, which update screen is
// up, which version the user put aside, which verified install unit waits
// to be installed and which releases were offered so far. Views observe its
// properties; the application calls autoCheckIfDue at launch (and the
// housekeeping once a minute) and finishAtQuit when it quits. Main thread
// only; downloads are hashed, unpacked and verified on a worker thread.
#pragma once

#include "browser/Animation.h"
#include "browser/AutomaticUpdateCheck.h"
#include "platform/Cancellation.h"
#include "platform/Date.h"
#include "platform/Error.h"
#include "platform/Observable.h"
#include "updates/RunningInstall.h"
#include "updates/UpdateFeedConfig.h"
#include "updates/UpdateInfo.h"
#include "updates/UpdateState.h"

#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class Defaults;
class SerialQueue;
class SettingsStore;
class UpdateDownload;

class Updater : public AutomaticUpdateCheck {
public:
    using State = UpdateState;
    using Kind = UpdateKind;
    using Severity = UpdateSeverity;

    // The updater's keys in the user defaults.
    static constexpr const char* lastCheckKey = "lastUpdateCheck";
    static constexpr const char* dismissedKey = "dismissedUpdate";
    static constexpr const char* historyKey = "updateHistory";
    static constexpr const char* justInstalledKey = "justInstalled";
    static constexpr const char* securityPostponedKey = "securityPostponed";
    static constexpr size_t historyLimit = 12;

    // A desktop notification: posted through the process's registered
    // Gio::Application, under its id.
    struct Notification {
        std::string id;
        std::string title;
        std::string body;
    };

    struct Dependencies {
        Defaults& defaults;
        SettingsStore& settings;
        UpdateFeedConfig feed;
        RunningInstall install;
        Clock clock { now };
        // Whether a window of the program has the focus; none: never.
        std::function<bool()> applicationIsActive;
        // Has the browser session written before the program changes.
        std::function<void()> scheduleSessionSave;
        // The process the relaunched program waits for; none: this one.
        std::optional<int> relaunchAfterProcess;
    };

    // The program's updater, created on first use and kept for the run.
    static Updater& shared();

    explicit Updater(Dependencies dependencies);
    ~Updater() override;
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Observed properties. Setting an equal value tells no one.
    Observable<State> state;
    // The newer release on offer.
    Observable<std::optional<UpdateInfo>> info;
    // Download and verification, 0 to 1.
    Observable<double> progress { 0 };
    // The end of the last successful feed fetch.
    Observable<std::optional<Date>> lastCheck;
    // Brings up the major-release screen.
    Observable<bool> showMajorIntro { false };
    // The release just installed, until the what's-new screen closes.
    Observable<std::optional<UpdateInfo>> whatsNew;
    // Brings up the security-restart screen.
    Observable<bool> mandatoryRestart { false };
    // Releases offered so far, newest first, at most 12.
    Observable<std::vector<UpdateInfo>> history;

    // The version the user put aside. Every assignment also writes (or, for
    // none, removes) "dismissedUpdate".
    const std::optional<std::string>& dismissedVersion() const { return m_dismissedVersion.get(); }
    sigc::signal<void()>& dismissedVersionChanged() { return m_dismissedVersion.changed(); }
    void setDismissedVersion(std::optional<std::string> version);

    // Plain fields: the verified install unit waiting to be installed, and
    // whether its installation has begun.
    std::optional<std::string> staged;
    bool applied { false };

    // Whether the small update badge shows; showsBadgeChanged() tells when
    // that answer changes.
    bool showsBadge() const;
    sigc::signal<void()>& showsBadgeChanged() { return m_showsBadgeChanged; }
    // When the next automatic check is due; none before the first check.
    std::optional<Date> nextCheckDate() const;
    // The offered release starts a new major version.
    bool isMajorUpgrade() const;

    // How views should animate the change they are being told about (the
    // major-release and security-restart screens rise with a spring); none
    // outside such a change.
    const std::optional<Animation>& transitionAnimation() const { return m_animation; }

    // The running program's version and build.
    std::string appShortVersion() const { return m_install.appShortVersion(); }
    int64_t appBuildNumber() const { return m_install.appBuildNumber(); }
    const RunningInstall& runningInstall() const { return m_install; }

    // The record under "justInstalled" when it is the running version;
    // another version's record is removed.
    std::optional<UpdateInfo> whatsNewAtLaunch();
    void clearWhatsNew();
    // The what's-new card was closed: "justInstalled" goes for good, then
    // the card (with a spring).
    void closeWhatsNew();

    // Whether a download is really checked before it installs: its SHA-256
    // digest always, and the signature of its unit against a pinned key.
    // A build that pins no key refuses every download, and says nothing of
    // a verification.
    bool verifiesDigestAndSignature() const { return m_feed.publicKey.size() == 32; }

    // Starts an automatic check when checks are on, none is under way and
    // the interval has passed; returns at once.
    void autoCheckIfDue() override;
    // Asks the feed and acts on the answer; `done` runs when the check and
    // whatever it started (a download) are over.
    void check(bool silent, std::function<void()> done = {});
    void fetchLatestRelease(std::function<void(Expected<UpdateInfo>)> done);
    // Adds a release to the history (once per version) and stores it.
    void recordHistory(const UpdateInfo& release);

    // Downloads and verifies the offered release; `done` says whether a
    // verified unit is staged. A call while a download runs joins it.
    void download(std::function<void(bool staged)> done = {});
    bool isDownloading() const { return m_download != nullptr; }

    // Puts the staged unit in place of the running one, then, with
    // `relaunch`, starts the new program and quits.
    void installAndRelaunch(bool relaunch);
    // The quit's part: installs a ready update without relaunching, and
    // leaves no download or unused staged unit behind.
    void finishAtQuit();

    void notify(const UpdateInfo& release);
    // "Plus tard": puts the offered version aside.
    void dismiss();

    // The security restart. How long "Dans 10 minutes" puts it off.
    static constexpr double securityPostponement = 600;
    // Runs work once after a delay (the main queue's, or a test's clock);
    // returns what cancels it.
    using Delayed = std::function<std::function<void()>(double seconds, std::function<void()> work)>;
    static std::function<void()> mainQueueAfter(double seconds, std::function<void()> work);
    // Whether the one postponement of the restart has been used.
    bool securityRestartPostponed() const;
    // Stores the postponement, takes the restart screen away and raises it
    // again after `securityPostponement` seconds (through `after`). That
    // return is cancelled only when the updater goes.
    void postponeSecurityRestart(const Delayed& after = mainQueueAfter);
    // The countdown ran out: the postponement is forgotten.
    void clearSecurityPostponement();
    // Has the browser session written before the program changes.
    void requestSessionSave();

    // The release is newer than the running program (by version, or by
    // build for the same version).
    bool isNewerRelease(const UpdateInfo& release) const;

private:
    void withAnimation(Animation animation, const std::function<void()>& change);
    void finishDownload(const UpdateInfo& release, Expected<std::string> result);
    void updateBadge();
    std::string workingParent() const;
    double checkIntervalSeconds() const;
    SerialQueue& worker();
    void postNotification(const Notification& notification);

    Defaults& m_defaults;
    SettingsStore& m_settings;
    UpdateFeedConfig m_feed;
    RunningInstall m_install;
    Clock m_clock;
    std::function<bool()> m_applicationIsActive;
    std::function<void()> m_scheduleSessionSave;
    std::optional<int> m_relaunchAfterProcess;

    Observable<std::optional<std::string>> m_dismissedVersion;
    std::optional<Animation> m_animation;
    bool m_badge { false };
    sigc::signal<void()> m_showsBadgeChanged;
    std::vector<sigc::connection> m_badgeInputs;

    std::unique_ptr<SerialQueue> m_worker;
    std::shared_ptr<UpdateDownload> m_download;
    std::vector<std::function<void(bool)>> m_downloadWaiters;
    // The working folder of the staged unit, removed once it is installed
    // or at quit, and the release the unit is (a later check may offer a
    // newer one while this one waits).
    std::optional<std::string> m_stagedFolder;
    std::optional<UpdateInfo> m_stagedRelease;
    // Cancelled when the updater goes: no feed answer reaches it after.
    Cancellation m_lifetime;
    // The postponed security restart's return.
    std::function<void()> m_cancelSecurityReturn;
};

}
