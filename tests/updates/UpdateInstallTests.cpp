/*
 * Runs whole installs: a release is offered, downloaded, staged and swapped with the unit in a
 * temporary Applications folder, through finishAtQuit or installAndRelaunch. Results are read from
 * the disk, as the versions of the unit in place and of those in the Trash, and from the counters
 * and stored keys of UpdateWorld. A second Updater made on the same world plays the next start,
 * because it reads the same preferences and whatever unit now lies in place. The Trash is shared
 * by the whole test program, so a test that looks into it empties it first.
 */
#include "UpdateTestSupport.h"

#include "platform/FileSystem.h"
#include "updates/UpdateRefusal.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <dirent.h>
#include <cstdlib>

namespace vantrel {

namespace {

using test::NotificationService;
using test::UpdateWorld;

// The desktop Trash keeps the trashed items under files, apart from its own records, so that
// listing this folder gives units only.
std::string trashFiles()
{
    return joinPath(joinPath(g_get_user_data_dir(), "Trash"), "files");
}

// The versions of the units in the Trash, by name.
std::map<std::string, std::string> trashedUnits()
{
    std::map<std::string, std::string> units;
    // After emptyTrash there is no such folder. The open then fails and the map stays empty, which
    // is the answer the tests expect for a Trash that received nothing.
    if (DIR* directory = opendir(trashFiles().c_str())) {
        while (dirent* entry = readdir(directory)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                units[name] = UpdateWorld::unitVersion(joinPath(trashFiles(), name));
        }
        closedir(directory);
    }
    return units;
}

void emptyTrash()
{
    // The records go along with the files. One left behind could make the next unit land under
    // another name than the Vantrel that the quit test looks for.
    removeRecursively(joinPath(g_get_user_data_dir(), "Trash"));
}

// Returns an updater whose release is already staged. Without an install of its own it runs as the
// unit of the world.
std::unique_ptr<Updater> readyUpdater(UpdateWorld& world, const std::string& version = "2.0", std::optional<RunningInstall> install = std::nullopt)
{
    auto updater = world.makeUpdater(install);
    auto offer = world.offerArchive(version);
    offer.notes = "Plus rapide";
    // The offer is set by hand, so no manifest has to be served and no check runs before the
    // download.
    updater->info.set(offer);
    bool done = false;
    // The result passed to the callback is ignored, since the state compared below tells whether a
    // unit is ready.
    updater->download([&](bool) { done = true; });
    EXPECT_TRUE(test::runUntil([&] { return done; }, 60));
    EXPECT_EQ(updater->state.get(), Updater::State::ready());
    return updater;
}

}

TEST(UpdateInstall, theProgramInsideAUnitKnowsItsUnitVersionAndWhetherItMayReplaceIt)
{
    UpdateWorld world;
    // Detection starts from the program's own path, two levels below the unit, and has to climb to
    // the folder that holds the information file.
    auto install = RunningInstall::detect(joinPath(world.bundle, "bin/vantrel"));
    ASSERT_TRUE(install.bundlePath);
    // The temporary folder may be reached through a symbolic link, so the expected path is
    // resolved before it is compared. The buffer comes from malloc and is freed here.
    char* real = realpath(world.bundle.c_str(), nullptr);
    EXPECT_EQ(*install.bundlePath, real);
    free(real);
    EXPECT_TRUE(install.userWritable);
    EXPECT_EQ(install.appShortVersion(), "1.0");
    EXPECT_EQ(install.appBuildNumber(), 1);
    EXPECT_FALSE(install.offersInstallPrompt(world.folder.path())) << "it lies in Applications";

    // A folder whose information file names another program is no unit.
    writeAtomically(R"({"identifier":"org.example.Other","version":"9.0"})", joinPath(world.bundle, "vantrel-bundle.json"));
    EXPECT_FALSE(RunningInstall::detect(joinPath(world.bundle, "bin/vantrel")).bundlePath);
    EXPECT_FALSE(RunningInstall::forBundle(world.bundle));
}

TEST(UpdateInstall, aNewUserGetsTheReleaseCheckedAnnouncedAndInstalledAtQuit)
{
    emptyTrash();
    UpdateWorld world;
    auto offer = world.offerArchive("2.0");
    offer.title = "Vantrel plus rapide";
    world.serveManifest(offer);

    // Start: the automatic check runs, the release is downloaded and
    // verified, and with no window in front one notification says so.
    auto updater = world.makeUpdater();
    // A new world stores no check date, so the automatic check counts as due.
    updater->autoCheckIfDue();
    ASSERT_TRUE(test::runUntil([&] { return updater->state.get() == Updater::State::ready(); }, 60));
    ASSERT_TRUE(test::runUntil([] { return !NotificationService::shared().posted().empty(); }));
    // The wait above ends at the first notification. Settling brings in any second one still under
    // way, without which the count of one would prove little.
    NotificationService::shared().settle();
    ASSERT_EQ(NotificationService::shared().posted().size(), 1u);
    const auto& posted = NotificationService::shared().posted()[0];
    EXPECT_EQ(posted.application, "studio.quilm.VantrelUpdateTests");
    EXPECT_EQ(posted.id, "vantrel-update-2.0");
    EXPECT_EQ(posted.title, "Vantrel 2.0 est prêt");
    EXPECT_EQ(posted.body, "Vantrel plus rapide");
    EXPECT_EQ(UpdateWorld::unitVersion(world.bundle), "1.0") << "nothing moves before the quit";

    // Quit: the folder holds the new version, the old one is in the Trash.
    world.defaults->setBool(Updater::securityPostponedKey, true);
    // The postponed flag was set just before, so its absence below shows that the install removes
    // it.
    updater->finishAtQuit();
    EXPECT_EQ(UpdateWorld::unitVersion(world.bundle), "2.0");
    EXPECT_EQ(trashedUnits(), (std::map<std::string, std::string> { { "Vantrel", "1.0" } }));
    EXPECT_TRUE(world.workingFolders().empty());
    EXPECT_EQ(world.scheduledSessionSaves, 1);
    EXPECT_FALSE(world.defaults->has(Updater::securityPostponedKey));
    EXPECT_EQ(world.quits, 0) << "no relaunch at quit";
    EXPECT_TRUE(updater->applied);
    EXPECT_TRUE(updater->staged) << "kept, though installed";

    // The next start runs 2.0 and keeps what was just installed.
    auto next = world.makeUpdater();
    // This updater reads the unit from the disk again and so runs as 2.0. The stored record names
    // 2.0 as well and is therefore kept.
    EXPECT_EQ(next->appShortVersion(), "2.0");
    EXPECT_EQ(next->whatsNew.get(), offer);
    EXPECT_TRUE(world.defaults->has(Updater::justInstalledKey));
}

TEST(UpdateInstall, anInstallRunsOnceAndNothingHappensWithoutAStagedUnit)
{
    emptyTrash();
    UpdateWorld world;
    auto idle = world.makeUpdater();
    // With nothing staged, both ways of installing must return before they save the session or
    // write the record for the next start.
    idle->installAndRelaunch(true);
    idle->finishAtQuit();
    EXPECT_FALSE(idle->applied);
    EXPECT_EQ(world.scheduledSessionSaves, 0);
    EXPECT_FALSE(world.defaults->has(Updater::justInstalledKey));
    EXPECT_EQ(UpdateWorld::unitVersion(world.bundle), "1.0");

    auto updater = readyUpdater(world);
    // Only the first of these three calls may swap the units. A second swap would show as another
    // session save or as a second unit in the Trash.
    updater->installAndRelaunch(false);
    updater->installAndRelaunch(false);
    updater->finishAtQuit();
    EXPECT_EQ(world.scheduledSessionSaves, 1);
    EXPECT_EQ(UpdateWorld::unitVersion(world.bundle), "2.0");
    EXPECT_EQ(trashedUnits().size(), 1u);
}

TEST(UpdateInstall, theRecordKeptForTheNextStartIsTheReleaseInstalledNotALaterOffer)
{
    emptyTrash();
    UpdateWorld world;
    auto updater = readyUpdater(world, "2.0");
    // Copied now, because the check below replaces the offer held in info.
    auto staged = *updater->info.get();
    // A later check offers 2.1 while 2.0 waits: the download only reports
    // the unit already staged.
    auto newer = world.offerArchive("2.1");
    world.serveManifest(newer);
    bool done = false;
    updater->check(true, [&] { done = true; });
    ASSERT_TRUE(test::runUntil([&] { return done; }, 60));
    EXPECT_EQ(updater->info.get(), newer);
    EXPECT_EQ(updater->state.get(), Updater::State::ready());
    // The record must come from the staged 2.0. One taken from info would name 2.1, and the next
    // start, running 2.0, would drop it as the record of another version.
    updater->finishAtQuit();
    EXPECT_EQ(UpdateWorld::unitVersion(world.bundle), "2.0");
    auto next = world.makeUpdater();
    EXPECT_EQ(next->whatsNew.get(), staged);
}

TEST(UpdateInstall, aMoveThatFailsBringsTheOldUnitBack)
{
    emptyTrash();
    UpdateWorld world;
    auto updater = readyUpdater(world);
    // The staged unit disappears before it can be moved in.
    removeRecursively(*updater->staged);
    // The old unit must end under its own name in Applications. Left in the Trash, it would be
    // safe but the user would have no program to start.
    updater->installAndRelaunch(false);
    EXPECT_EQ(UpdateWorld::unitVersion(world.bundle), "1.0");
    ASSERT_TRUE(updater->state.get().is(Updater::State::Case::failed));
    // Only the fixed opening is compared; the reason after the colon is left free and printed when
    // the check fails.
    EXPECT_TRUE(updater->state.get().message.starts_with("Impossible de remplacer Vantrel : ")) << updater->state.get().message;
    EXPECT_FALSE(updater->applied) << "a new attempt may run";
    EXPECT_TRUE(trashedUnits().empty());

    // The record written before the move is dropped at the next start,
    // which still runs 1.0.
    EXPECT_TRUE(world.defaults->has(Updater::justInstalledKey));
    auto next = world.makeUpdater();
    EXPECT_FALSE(next->whatsNew.get());
    EXPECT_FALSE(world.defaults->has(Updater::justInstalledKey));
}

TEST(UpdateInstall, aProgramTheSystemInstalledPointsToThePackageManagerAndNothingMoves)
{
    emptyTrash();
    UpdateWorld world;
    // Run from the build tree: no install unit at all.
    auto outside = readyUpdater(world, "2.0", RunningInstall::outsideBundle());
    std::string staged = *outside->staged;
    // Downloading and staging work without a unit to replace, so the refusal comes at this step
    // and turns the ready state into a failed one.
    outside->finishAtQuit();
    EXPECT_EQ(outside->state.get(), Updater::State::failed(systemInstallMessage()));
    // The text is spelled out too, since a comparison with systemInstallMessage alone would pass
    // whatever that function returned.
    EXPECT_EQ(outside->state.get().message,
        "Vantrel a été installé par le système : mettez-le à jour avec le gestionnaire de paquets de votre distribution.");
    EXPECT_FALSE(outside->applied);
    EXPECT_EQ(world.scheduledSessionSaves, 0);
    EXPECT_FALSE(world.defaults->has(Updater::justInstalledKey));
    EXPECT_EQ(UpdateWorld::unitVersion(world.bundle), "1.0");
    EXPECT_TRUE(trashedUnits().empty());

    // A unit the user may not replace is treated the same.
    auto locked = *RunningInstall::forBundle(world.bundle);
    // The flag is turned off by hand because file permissions would not hold back a test run as
    // root.
    locked.userWritable = false;
    auto updater = readyUpdater(world, "2.0", locked);
    updater->installAndRelaunch(true);
    EXPECT_EQ(updater->state.get(), Updater::State::failed(systemInstallMessage()));
    EXPECT_EQ(UpdateWorld::unitVersion(world.bundle), "1.0");
    // A relaunch was asked for, but a refused install must leave the running program open.
    EXPECT_EQ(world.quits, 0);
}

TEST(UpdateInstall, installingWithRelaunchStartsTheNewProgramThenQuits)
{
    emptyTrash();
    UpdateWorld world;
    std::string marker = world.folder.file("started");
    // The started program inherits this variable, and the script from sampleProgram writes its own
    // path into the file it names. It has to be set before the install launches anything.
    setenv("VANTREL_TEST_STARTED", marker.c_str(), 1);
    auto updater = readyUpdater(world);
    updater->installAndRelaunch(true);
    // The quit handler of the world only counts, which is why the test can go on after the quit.
    EXPECT_EQ(world.quits, 1);
    EXPECT_EQ(UpdateWorld::unitVersion(world.bundle), "2.0");
    // The started program writes its line after the file exists: the whole
    // line is waited for.
    ASSERT_TRUE(test::runUntil([&] { return readFile(marker).value_or("").ends_with("\n"); }, 20));
    // The path is the one of the unit in place, so the new program was started from its final
    // folder and not from where it was staged.
    EXPECT_EQ(readFile(marker), joinPath(world.bundle, "bin/vantrel") + "\n");
    unsetenv("VANTREL_TEST_STARTED");
    // The quit that follows installs nothing more.
    updater->finishAtQuit();
    EXPECT_EQ(world.scheduledSessionSaves, 1);
}

}
