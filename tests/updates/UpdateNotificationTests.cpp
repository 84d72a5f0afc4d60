/*
 * Checks the texts Updater::notify sends to the desktop and the conditions that keep it silent.
 * Notifications travel over the private bus to the NotificationService, so the tests call settle
 * before they read posted; otherwise one still on its way would look like one never sent. Each
 * UpdateWorld clears the service as it is built, so counts start from zero.
 */
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

namespace vantrel {

namespace {

using test::NotificationService;
using test::UpdateWorld;

// Fills only the three fields a record cannot do without, so that each case adds just what it is
// about.
UpdateInfo notifiedRelease(const std::string& version)
{
    UpdateInfo info;
    info.version = version;
    info.url = *Url::parse("https://localhost/Vantrel.zip");
    info.sha256 = std::string(64, 'a');
    return info;
}

}

TEST(UpdateNotifications, theTitleSaysWhichReleaseIsReadyAndTheBodyWhatItBrings)
{
    UpdateWorld world;
    auto updater = world.makeUpdater();
    struct Case {
        UpdateInfo info;
        const char* title;
        const char* body;
    };
    auto titled = notifiedRelease("2.1");
    titled.title = "Nouveau design";
    titled.notes = "Des notes";
    auto noted = notifiedRelease("2.2");
    noted.notes = "Des notes";
    auto bare = notifiedRelease("2.3");
    auto security = notifiedRelease("2.4");
    security.kind = UpdateKind::security;
    security.title = "Correctif";
    auto critical = notifiedRelease("2.5");
    critical.critical = true;
    // A title wins over notes, as 2.1 shows. A security release has a fixed headline, which moves
    // its own title into the body.
    const std::vector<Case> cases = {
        { titled, "Vantrel 2.1 est prêt", "Nouveau design" },
        { noted, "Vantrel 2.2 est prêt", "Des notes" },
        { bare, "Vantrel 2.3 est prêt", "" },
        { security, "Correctif de sécurité pour Vantrel", "Correctif" },
        { critical, "Correctif de sécurité pour Vantrel", "" },
    };
    for (const auto& item : cases)
        updater->notify(item.info);
    NotificationService::shared().settle();
    const auto& posted = NotificationService::shared().posted();
    // The size is asserted first because the loop indexes both lists together.
    ASSERT_EQ(posted.size(), cases.size());
    for (size_t index = 0; index < cases.size(); ++index) {
        EXPECT_EQ(posted[index].id, "vantrel-update-" + cases[index].info.version);
        EXPECT_EQ(posted[index].title, cases[index].title);
        EXPECT_EQ(posted[index].body, cases[index].body);
    }
}

TEST(UpdateNotifications, nothingIsPostedWhileAWindowHasTheFocusOrWhenTurnedOff)
{
    UpdateWorld world;
    auto updater = world.makeUpdater();
    // Each condition is tried alone: first the focus with the setting on, then the setting off
    // without the focus.
    world.windowActive = true;
    updater->notify(notifiedRelease("2.0"));
    world.windowActive = false;
    world.settings->updateNotifications.set(false);
    updater->notify(notifiedRelease("2.0"));
    NotificationService::shared().settle();
    EXPECT_TRUE(NotificationService::shared().posted().empty());

    world.settings->updateNotifications.set(true);
    // The same release gets through now, so the two silent calls did not mark it as announced.
    updater->notify(notifiedRelease("2.0"));
    NotificationService::shared().settle();
    EXPECT_EQ(NotificationService::shared().posted().size(), 1u);
}

}
