/*
 * Drives an Updater through whole checks: whether one is due, what the feed's answer does to
 * state, info and history, and what follows in downloads, raised screens, notifications and the
 * badge. An UpdateWorld supplies the settings, stored defaults, a settable time and the local
 * server, so settings and manifest are put in place before the check runs. Tests that serve a
 * release without a real archive switch automatic downloads off. The notification service is
 * shared, but its list starts empty with each new UpdateWorld, which the expected counts rely on.
 */
#include "UpdateTestSupport.h"
#include "TestWaits.h"

#include "updates/UpdateRefusal.h"

#include <gtest/gtest.h>

namespace vantrel {

namespace {

using test::HttpTestServer;
using test::NotificationService;
using test::UpdateWorld;

using namespace std::chrono_literals;

// Waits for the check's completion callback, which also covers a download or install the check
// starts by itself. That is why callers can expect ready or failed as soon as this returns.
void checkToEnd(Updater& updater, bool silent)
{
    bool done = false;
    updater.check(silent, [&] { done = true; });
    EXPECT_TRUE(test::runUntil([&] { return done; }, 60));
}

// A bare offer with no kind, severity or build. The digest has the length of a SHA-256 in hex but
// belongs to no served file, so this suits only tests that download nothing; the others use
// offerArchive.
UpdateInfo release(const std::string& version)
{
    UpdateInfo info;
    info.version = version;
    info.url = *Url::parse("https://localhost/downloads/Vantrel.zip");
    info.sha256 = std::string(64, 'a');
    return info;
}

}

TEST(UpdateCheck, anAutomaticCheckRunsOnlyWhenOnIdleAndDue)
{
    UpdateWorld world;
    struct Case {
        const char* what;
        bool enabled;
        int64_t intervalHours;
        std::optional<std::chrono::seconds> lastCheckAgo;
        Updater::State state;
        bool runs;
    };
    // The interval has a floor of one hour, so 0 and -5 both act as 1, and reaching the interval
    // exactly counts as due. A last check in the future has a negative age and waits. Checking,
    // downloading and installing block a new check, whereas available, ready and failed do not.
    const Case cases[] = {
        { "no check yet, interval 0", true, 0, std::nullopt, Updater::State::idle(), true },
        { "checks off", false, 1, std::nullopt, Updater::State::idle(), false },
        { "23 h 59 of 24", true, 24, 24h - 1min, Updater::State::idle(), false },
        { "24 h of 24", true, 24, 24h, Updater::State::idle(), true },
        { "interval 0 counts as 1 h: 59 min", true, 0, 59min, Updater::State::upToDate(), false },
        { "interval -5 counts as 1 h: 1 h", true, -5, 1h, Updater::State::upToDate(), true },
        { "last check in the future", true, 1, -2h, Updater::State::idle(), false },
        { "available", true, 1, std::nullopt, Updater::State::available(), true },
        { "ready", true, 1, std::nullopt, Updater::State::ready(), true },
        { "failed", true, 1, std::nullopt, Updater::State::failed("x"), true },
        { "checking", true, 1, std::nullopt, Updater::State::checking(), false },
        { "downloading", true, 1, std::nullopt, Updater::State::downloading(), false },
        { "installing", true, 1, std::nullopt, Updater::State::installing(), false },
    };
    for (const auto& item : cases) {
        world.settings->autoCheckUpdates.set(item.enabled);
        world.settings->updateIntervalHours.set(item.intervalHours);
        auto updater = world.makeUpdater();
        // The age is subtracted from the world's time, so -2h puts the last check two hours ahead.
        if (item.lastCheckAgo)
            updater->lastCheck.set(world.time - *item.lastCheckAgo);
        // The state is set before the handler is connected; otherwise the "checking" case would
        // count its own setup as a started check.
        updater->state.set(item.state);
        bool checked = false;
        // Remembers that checking was seen at least once. The state may have moved on again by the
        // time the test looks, so reading it at the end would miss a short check.
        updater->state.changed().connect([&] { checked = checked || updater->state.get() == Updater::State::checking(); });
        updater->autoCheckIfDue();
        EXPECT_FALSE(checked) << item.what << ": never inside the call";
        // Gives a queued check time to start. The cases that expect none need this wait too, or
        // they would pass before anything could happen.
        ASSERT_TRUE(test::runPast(0.05));
        EXPECT_EQ(checked, item.runs) << item.what;
    }
}

TEST(UpdateCheck, aFeedThatCannotBeReachedIsSilentForTheAutomaticCheck)
{
    UpdateWorld world;
    auto updater = world.makeUpdater();
    // No route is set, so every source fails. The silent check falls back to idle without a word,
    // while the same failure in a check that is not silent, further down, is shown as a message.
    checkToEnd(*updater, true);
    EXPECT_EQ(updater->state.get(), Updater::State::idle());
    EXPECT_FALSE(updater->lastCheck.get()) << "a failed attempt is not recorded";
    checkToEnd(*updater, false);
    EXPECT_EQ(updater->state.get(), Updater::State::failed("Impossible de joindre GitHub pour le moment."));
    EXPECT_FALSE(world.defaults->has(Updater::lastCheckKey));
}

TEST(UpdateCheck, theRunningReleaseOrAnOlderOneIsUpToDate)
{
    UpdateWorld world;
    // Keeps the state at available; an automatic download would move it on before it could be
    // checked.
    world.settings->autoDownloadUpdates.set(false);
    struct Case {
        const char* version;
        std::optional<int64_t> build;
        bool newer;
    };
    // The install unit runs 1.0, build 1.
    const Case cases[] = {
        { "1.0", std::nullopt, false },
        { "1.0", 1, false },
        { "1.0", 0, false },
        { "1.0.0", 5, false },
        { "0.9", 99, false },
        { "1.0", 2, true },
        { "1.0.1", std::nullopt, true },
    };
    for (const auto& item : cases) {
        auto updater = world.makeUpdater();
        auto offered = release("0.5");
        // Plants an earlier offer, so that an up-to-date answer can be seen to leave info alone.
        updater->info.set(offered);
        auto info = release(item.version);
        info.build = item.build;
        world.serveManifest(info);
        // Moves the time on in each pass, so a lastCheck left over from the pass before cannot
        // satisfy the expectations.
        world.time += 1s;
        checkToEnd(*updater, true);
        EXPECT_EQ(updater->lastCheck.get(), world.time);
        // The stored date is cut to whole seconds, whereas the property keeps the exact time.
        EXPECT_EQ(world.defaults->date(Updater::lastCheckKey), wholeSeconds(world.time));
        if (item.newer) {
            EXPECT_EQ(updater->state.get(), Updater::State::available()) << item.version;
            EXPECT_EQ(updater->info.get(), info);
        } else {
            EXPECT_EQ(updater->state.get(), Updater::State::upToDate()) << item.version;
            EXPECT_EQ(updater->info.get(), offered) << "an earlier offer stays";
        }
    }
}

TEST(UpdateCheck, aNewerReleaseIsOfferedRecordedAndAnnouncedOncePerRun)
{
    UpdateWorld world;
    world.settings->autoDownloadUpdates.set(false);
    auto offer = release("1.5");
    offer.title = "Onglets plus rapides";
    world.serveManifest(offer);
    auto updater = world.makeUpdater();
    checkToEnd(*updater, true);
    EXPECT_EQ(updater->state.get(), Updater::State::available());
    EXPECT_EQ(updater->info.get(), offer);
    EXPECT_EQ(updater->history.get(), std::vector<UpdateInfo> { offer });
    EXPECT_FALSE(updater->showMajorIntro.get()) << "1.5 is no new major version";
    // The notification is posted asynchronously and may arrive after the check has ended, so the
    // count is waited for.
    ASSERT_TRUE(test::runUntil([] { return NotificationService::shared().posted().size() == 1; }));

    checkToEnd(*updater, true);
    // Lets pending posts land before counting; without it a second announcement could come too
    // late to be noticed.
    NotificationService::shared().settle();
    EXPECT_EQ(NotificationService::shared().posted().size(), 1u) << "the same offer is announced once";
    EXPECT_EQ(updater->history.get().size(), 1u);

    // After a relaunch the offer starts empty: announced again, not recorded twice.
    auto relaunched = world.makeUpdater();
    // The new updater shares the stored defaults but not the offer held in memory. The history
    // therefore already contains 1.5, while the announcement is due again.
    checkToEnd(*relaunched, true);
    EXPECT_TRUE(test::runUntil([] { return NotificationService::shared().posted().size() == 2; }));
    EXPECT_EQ(relaunched->history.get().size(), 1u);
}

TEST(UpdateCheck, aNewMajorVersionRaisesItsScreenUnlessPutAside)
{
    UpdateWorld world;
    world.settings->autoDownloadUpdates.set(false);
    world.serveManifest(release("2.0"));
    auto updater = world.makeUpdater();
    std::optional<Animation> animation;
    // The animation is available only while the change is being told, so it has to be read inside
    // the handler; after the check it is empty again.
    updater->showMajorIntro.changed().connect([&] { animation = updater->transitionAnimation(); });
    checkToEnd(*updater, true);
    EXPECT_TRUE(updater->isMajorUpgrade());
    EXPECT_TRUE(updater->showMajorIntro.get());
    EXPECT_EQ(animation, Animation::spring(0.7, 0.86));
    EXPECT_FALSE(updater->transitionAnimation());

    // "Plus tard" closes it and puts the version aside; the next check
    // leaves it down.
    updater->dismiss();
    EXPECT_FALSE(updater->showMajorIntro.get());
    // The version is remembered, not just the closing of the screen, so a later check offering 2.0
    // again can recognise it.
    EXPECT_EQ(updater->dismissedVersion(), "2.0");
    EXPECT_EQ(animation, Animation::spring(0.5, 0.86));
    checkToEnd(*updater, true);
    EXPECT_FALSE(updater->showMajorIntro.get());
}

TEST(UpdateCheck, anAutomaticDownloadFollowsTheOfferAndAnnouncesTheReadyRelease)
{
    UpdateWorld world;
    // Here the offer has an archive behind it with a matching digest, so the check can go all the
    // way to a staged release.
    auto offer = world.offerArchive("1.5");
    world.serveManifest(offer);
    auto updater = world.makeUpdater();
    checkToEnd(*updater, true);
    EXPECT_EQ(updater->state.get(), Updater::State::ready());
    EXPECT_TRUE(updater->staged);
    ASSERT_TRUE(test::runUntil([] { return NotificationService::shared().posted().size() == 1; }));
    EXPECT_EQ(NotificationService::shared().posted()[0].id, "vantrel-update-1.5");

    // A failed download announces nothing.
    UpdateWorld other;
    auto broken = other.offerArchive("1.5");
    // The digest is well formed but wrong, so the download itself succeeds and the refusal comes
    // from comparing digests.
    broken.sha256 = std::string(64, 'f');
    other.serveManifest(broken);
    auto second = other.makeUpdater();
    checkToEnd(*second, true);
    EXPECT_EQ(second->state.get(), Updater::State::failed(updateRefusal(UpdateRefusal::digestMismatch).message));
    NotificationService::shared().settle();
    EXPECT_TRUE(NotificationService::shared().posted().empty());
}

TEST(UpdateCheck, securityReleasesInstallThemselvesAndUrgentOnesAskForARestart)
{
    struct Case {
        const char* what;
        std::optional<UpdateKind> kind;
        std::optional<bool> critical;
        std::optional<UpdateSeverity> severity;
        bool autoInstallSecurity;
        bool restart;
    };
    // Either the security kind or the critical flag makes a security release. A stated severity
    // decides about the restart: critical without one asks for it, critical with minor does not.
    // With automatic security installs off, even a major fix asks for no restart.
    const Case cases[] = {
        { "minor security", UpdateKind::security, std::nullopt, UpdateSeverity::minor, true, false },
        { "major security", UpdateKind::security, std::nullopt, UpdateSeverity::major, true, true },
        { "critical, no kind or severity", std::nullopt, true, std::nullopt, true, true },
        { "critical but minor", std::nullopt, true, UpdateSeverity::minor, true, false },
        { "security, automatic installs off", UpdateKind::security, std::nullopt, UpdateSeverity::major, false, false },
    };
    for (const auto& item : cases) {
        UpdateWorld world;
        world.settings->autoDownloadUpdates.set(false);
        world.settings->autoInstallSecurity.set(item.autoInstallSecurity);
        // A security release of a new major version never raises the
        // major-release screen when it installs itself.
        auto offer = world.offerArchive("2.0");
        offer.kind = item.kind;
        offer.critical = item.critical;
        offer.severity = item.severity;
        world.serveManifest(offer);
        auto updater = world.makeUpdater();
        std::optional<Animation> animation;
        updater->mandatoryRestart.changed().connect([&] { animation = updater->transitionAnimation(); });
        checkToEnd(*updater, true);
        EXPECT_EQ(updater->state.get(), Updater::State::ready()) << item.what << ": downloaded even with automatic downloads off";
        EXPECT_EQ(updater->mandatoryRestart.get(), item.restart) << item.what;
        // Without a restart the handler never runs and there is no animation to compare.
        if (item.restart) {
            EXPECT_EQ(animation, Animation::spring(0.6, 0.86));
        }
        // Version 2.0 is a new major version in every case, so only the setting decides whether
        // its screen is raised.
        EXPECT_EQ(updater->showMajorIntro.get(), !item.autoInstallSecurity) << item.what;
        ASSERT_TRUE(test::runUntil([] { return NotificationService::shared().posted().size() == 1; })) << item.what;
        EXPECT_EQ(NotificationService::shared().posted()[0].title, "Correctif de sécurité pour Vantrel") << item.what;
    }
}

TEST(UpdateCheck, theBadgeShowsWhatNeedsTheUsersAttention)
{
    UpdateWorld world;
    auto updater = world.makeUpdater();
    auto feature = release("1.5");
    auto security = release("1.5");
    security.kind = UpdateKind::security;
    struct Case {
        const char* what;
        std::optional<UpdateInfo> info;
        Updater::State state;
        bool restart;
        bool major;
        std::optional<std::string> dismissed;
        bool shows;
    };
    // The badge needs an offer and a state that concerns it. Putting aside goes by version, so
    // "1.4" does not hide an offer of 1.5, and neither a failure nor a security release can be
    // hidden that way. A screen already raised replaces the badge.
    const Case cases[] = {
        { "nothing offered", std::nullopt, Updater::State::failed("x"), false, false, std::nullopt, false },
        { "available", feature, Updater::State::available(), false, false, std::nullopt, true },
        { "downloading", feature, Updater::State::downloading(), false, false, "1.4", true },
        { "ready", feature, Updater::State::ready(), false, false, std::nullopt, true },
        { "put aside", feature, Updater::State::available(), false, false, "1.5", false },
        { "put aside but failed", feature, Updater::State::failed("x"), false, false, "1.5", true },
        { "security put aside", security, Updater::State::installing(), false, false, "1.5", true },
        { "idle", feature, Updater::State::idle(), false, false, std::nullopt, false },
        { "checking", feature, Updater::State::checking(), false, false, std::nullopt, false },
        { "up to date", feature, Updater::State::upToDate(), false, false, std::nullopt, false },
        { "restart screen up", security, Updater::State::ready(), true, false, std::nullopt, false },
        { "major screen up", feature, Updater::State::available(), false, true, std::nullopt, false },
    };
    // One updater serves all cases, so each pass sets all five inputs; one left out would carry
    // over from the case before.
    for (const auto& item : cases) {
        updater->info.set(item.info);
        updater->state.set(item.state);
        updater->mandatoryRestart.set(item.restart);
        updater->showMajorIntro.set(item.major);
        updater->setDismissedVersion(item.dismissed);
        EXPECT_EQ(updater->showsBadge(), item.shows) << item.what;
    }
    // The last case left the major screen up and the badge hidden. Lowering the screen shows the
    // badge, which is the one change told; ready and downloading both keep it shown.
    int told = 0;
    updater->showsBadgeChanged().connect([&] { ++told; });
    updater->showMajorIntro.set(false);
    updater->state.set(Updater::State::ready());
    updater->state.set(Updater::State::downloading());
    EXPECT_EQ(told, 1) << "told when the answer changes, not on every change";
}

TEST(UpdateCheck, theNextCheckIsTheLastPlusTheInterval)
{
    UpdateWorld world;
    auto updater = world.makeUpdater();
    // Without a last check there is nothing to add the interval to, so there is no date.
    EXPECT_FALSE(updater->nextCheckDate());
    updater->lastCheck.set(world.time);
    world.settings->updateIntervalHours.set(6);
    EXPECT_EQ(updater->nextCheckDate(), world.time + 6h);
    // The one-hour floor of the automatic check applies here as well, so the date shown agrees
    // with when a check becomes due.
    world.settings->updateIntervalHours.set(0);
    EXPECT_EQ(updater->nextCheckDate(), world.time + 1h);
    world.settings->autoCheckUpdates.set(false);
    EXPECT_EQ(updater->nextCheckDate(), world.time + 1h) << "whether checks are on does not matter";
}

TEST(UpdateCheck, laterPutsAnOfferAsideExceptASelfInstallingSecurityFix)
{
    UpdateWorld world;
    auto updater = world.makeUpdater();
    updater->dismiss();
    EXPECT_FALSE(updater->dismissedVersion()) << "nothing offered";

    auto security = release("1.5");
    security.critical = true;
    updater->info.set(security);
    // The screen is raised by hand to show that a refused dismissal leaves it up as well as
    // storing no version.
    updater->showMajorIntro.set(true);
    updater->dismiss();
    EXPECT_FALSE(updater->dismissedVersion());
    EXPECT_TRUE(updater->showMajorIntro.get());

    // With automatic installs off the same critical release is an ordinary offer again, and the
    // same call now puts it aside.
    world.settings->autoInstallSecurity.set(false);
    updater->state.set(Updater::State::ready());
    updater->dismiss();
    EXPECT_EQ(updater->dismissedVersion(), "1.5");
    EXPECT_FALSE(updater->showMajorIntro.get());
    EXPECT_EQ(updater->state.get(), Updater::State::ready()) << "the offer and its state stay";
    EXPECT_EQ(updater->info.get(), security);
}

}
