/*
 * Checks the move of a downloaded unit into the user's Applications folder: when it is offered,
 * how the copy replaces an older one, what a failed copy leaves behind, and how the desktop entry
 * is rewritten. The tests work on real folders inside an UpdateWorld's temporary folder, with
 * units copied from the world's own bundle and given another version. The last test runs the whole
 * sequence, from the copy to the started program, and then lets a second install fail.
 */
#include "UpdateTestSupport.h"

#include "platform/FileSystem.h"
#include "updates/ApplicationsInstall.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>

namespace vantrel {

namespace {

using test::UpdateWorld;

// Sorted because readdir gives names in no set order, so the result can be compared with a fixed
// list. A folder that cannot be opened gives an empty list.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* directory = opendir(folder.c_str())) {
        while (dirent* entry = readdir(directory)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(directory);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A copy of the world's unit somewhere a download lands, at `version`.
std::string downloadedUnit(UpdateWorld& world, const std::string& folder, const std::string& version)
{
    std::string parent = ensureDirectory(world.folder.file(folder));
    std::string unit = joinPath(parent, "Vantrel");
    test::runProgram({ "cp", "-a", world.bundle, unit });
    std::string info = joinPath(unit, "vantrel-bundle.json");
    std::string text = readFile(info).value_or("");
    // The quotes are part of the search, so a longer value such as "1.0.1" does not match. The
    // five characters replaced are the three of 1.0 and its two quotes; for 2.0 the file then
    // holds "2.0", quoted as before. Only the first match changes.
    size_t at = text.find("\"1.0\"");
    if (at != std::string::npos)
        text.replace(at, 5, "\"" + version + "\"");
    writeAtomically(text, info, FileAccess::shared);
    return unit;
}


}

TEST(ApplicationsInstall, theMoveIsOfferedOnlyForASealedUnitOutsideTheApplicationsFolderAndTheSystemsPlaces)
{
    UpdateWorld world;
    auto sealed = *RunningInstall::forBundle(world.bundle);
    struct Case {
        std::optional<std::string> unit;
        bool offered;
    };
    const Case cases[] = {
        { "/home/ana/Applications/Vantrel", false },
        { "/opt/Vantrel", false },
        { "/usr/lib/vantrel/Vantrel", false },
        { "/media/ana/CLE/Vantrel", true },
        { "/run/media/ana/CLE/Vantrel", true },
        { "/home/ana/Téléchargements/Vantrel", true },
        // A build tree runs outside any unit.
        { std::nullopt, false },
    };
    for (const auto& item : cases) {
        // Starts from an install without a unit and sets the path alone, so the answer depends on
        // that path and the home folder passed in.
        RunningInstall install = RunningInstall::outsideBundle();
        install.bundlePath = item.unit;
        EXPECT_EQ(install.offersInstallPrompt("/home/ana"), item.offered) << item.unit.value_or("(build tree)");
    }
    // The world's unit lies in an "Applications" folder of its own, which is
    // not the user's: it is offered, being sealed; without its seal it is not.
    EXPECT_TRUE(ApplicationsInstall::shouldOffer(sealed, "/home/ana"));
    // The same unit is now judged with the world's folder as home. Its Applications folder thus
    // becomes the user's own, and there is nothing left to move.
    EXPECT_FALSE(ApplicationsInstall::shouldOffer(sealed, world.folder.path()));
    // The install object stays the same and only the file on disk goes, so the changed answer
    // shows that the seal is looked up at the time of the question.
    std::remove(joinPath(world.bundle, "vantrel-seal.json").c_str());
    EXPECT_FALSE(ApplicationsInstall::shouldOffer(sealed, "/home/ana"));
    // This test program runs from its build tree.
    EXPECT_FALSE(ApplicationsInstall::shouldOfferForRunningProgram());
}

TEST(ApplicationsInstall, theCopyIsCompleteBeforeItReplacesTheOldOneWhichGoesOnlyThen)
{
    UpdateWorld world;
    std::string source = downloadedUnit(world, "Downloads", "2.0");
    std::string home = world.folder.file("home");
    std::string destination = RunningInstall::applicationsDestination(home);

    // No Applications folder yet: it is made.
    ASSERT_EQ(ApplicationsInstall::copyUnit(source, destination), std::nullopt);
    EXPECT_EQ(UpdateWorld::unitVersion(destination), "2.0");
    struct stat status {};
    ASSERT_EQ(stat(RunningInstall::executableIn(destination).c_str(), &status), 0);
    // The owner's execute bit has to survive the copy, or the installed program could not be
    // started.
    EXPECT_TRUE(status.st_mode & S_IXUSR) << "the program stays executable";
    // The exact list also shows that no temporary folder used during the copy stays behind.
    EXPECT_EQ(namesIn(joinPath(home, "Applications")), std::vector<std::string> { "Vantrel" });

    // An older copy is replaced, never merged into, and nothing is left
    // beside the new one.
    writeAtomically("old", joinPath(destination, "left-by-1.0"), FileAccess::shared);
    // Uses another folder than the first download: cp would put its copy inside a Vantrel folder
    // that already exists instead of making a new one.
    std::string newer = downloadedUnit(world, "Downloads-3", "3.0");
    ASSERT_EQ(ApplicationsInstall::copyUnit(newer, destination), std::nullopt);
    EXPECT_EQ(UpdateWorld::unitVersion(destination), "3.0");
    // The stray file was in the old copy only. Had the new files been laid over the old ones, it
    // would still be here.
    EXPECT_FALSE(fileExists(joinPath(destination, "left-by-1.0")));
    EXPECT_EQ(namesIn(joinPath(home, "Applications")), std::vector<std::string> { "Vantrel" });
    // The running copy stays where it is.
    EXPECT_EQ(UpdateWorld::unitVersion(newer), "3.0");
}

TEST(ApplicationsInstall, aCopyThatFailsLeavesTheOldCopyWhereItWasAndNoPartOfTheNewOne)
{
    UpdateWorld world;
    std::string home = world.folder.file("home");
    std::string destination = RunningInstall::applicationsDestination(home);
    // The copy already in place is 1.5, a version none of the sources below is made with, so any
    // part of a failed copy would be noticed.
    ASSERT_EQ(ApplicationsInstall::copyUnit(downloadedUnit(world, "First", "1.5"), destination), std::nullopt);

    struct Case {
        const char* name;
        std::function<std::string()> source;
    };
    const Case cases[] = {
        // Something in the folder that is neither a file nor a folder.
        { "a pipe inside", [&] {
             std::string unit = downloadedUnit(world, "Piped", "2.0");
             // A pipe cannot be copied by reading it: opening one with no writer would wait
             // without end. The unit is otherwise complete, so the pipe is what makes the copy
             // fail.
             mkfifo(joinPath(unit, "pipe").c_str(), 0600);
             return unit;
         } },
        { "a missing source", [&] { return world.folder.file("nowhere/Vantrel"); } },
        { "the destination itself", [&] { return destination; } },
    };
    for (const auto& item : cases) {
        // The source is made here, just before its copy. For the last case the source and the
        // destination are one folder, where clearing the old copy would destroy the new one too.
        auto failure = ApplicationsInstall::copyUnit(item.source(), destination);
        ASSERT_TRUE(failure) << item.name;
        EXPECT_FALSE(failure->message.empty()) << item.name;
        EXPECT_EQ(UpdateWorld::unitVersion(destination), "1.5") << item.name;
        EXPECT_EQ(namesIn(joinPath(home, "Applications")), std::vector<std::string> { "Vantrel" }) << item.name;
    }
}

TEST(ApplicationsInstall, theDesktopEntryStartsTheInstalledProgramWhateverItsPathHolds)
{
    // Two groups have an Exec line with different arguments, so the test sees that both are
    // rewritten and that each keeps its own.
    const std::string shipped = "[Desktop Entry]\nName=Vantrel\nExec=vantrel %U\nTryExec=vantrel\nIcon=web-browser\n\n"
                                "[Desktop Action new-window]\nExec=vantrel --new-window\n";
    struct Case {
        std::string path;
        std::string exec;
    };
    const Case cases[] = {
        { "/home/ana/Applications/Vantrel/bin/vantrel", R"(Exec="/home/ana/Applications/Vantrel/bin/vantrel")" },
        { "/home/a b/x", R"(Exec="/home/a b/x")" },
        // Quotes, dollars, back quotes and backslashes never reach a shell
        // as anything but the path; "%" is no field code.
        { "/home/$USER`id`\"x\\y%z/v", R"(Exec="/home/\\$USER\\`id\\`\\"x\\\\y%%z/v")" },
    };
    // Two layers of escaping meet in Exec. Inside the quotes a dollar gets one backslash, and the
    // entry file's own string rule doubles it, so $ is written \\$. A backslash in the path
    // becomes two, then four. A percent sign is doubled, since a single one would start a field
    // code.
    for (const auto& item : cases) {
        std::string entry = ApplicationsInstall::pointedDesktopEntry(shipped, item.path);
        EXPECT_NE(entry.find(item.exec + " %U\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find(item.exec + " --new-window\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find("Icon=web-browser\n"), std::string::npos);
    }
    // TryExec holds a plain path without quotes, so only the file's string rule applies: /a\b is
    // written with two backslashes, not four.
    EXPECT_NE(ApplicationsInstall::pointedDesktopEntry(shipped, "/a\\b").find("TryExec=/a\\\\b\n"), std::string::npos);
}

TEST(ApplicationsInstall, installingCopiesPointsTheEntrySavesTheSessionStartsTheCopyAndQuits)
{
    UpdateWorld world;
    std::string source = downloadedUnit(world, "Downloads", "2.0");
    std::string home = world.folder.file("home");
    std::string entryPath = world.folder.file("applications/studio.quilm.Vantrel.desktop");
    std::string shipped = world.folder.file("shipped.desktop");
    writeAtomically("[Desktop Entry]\nName=Vantrel\nExec=vantrel %U\n", shipped, FileAccess::shared);
    std::string marker = world.folder.file("started");
    setenv("VANTREL_TEST_STARTED", marker.c_str(), 1);

    int saves = 0;
    ApplicationsInstall::Dependencies dependencies {
        .source = source,
        .destination = RunningInstall::applicationsDestination(home),
        .desktopEntry = entryPath,
        .shippedDesktopEntry = shipped,
        .scheduleSessionSave = [&] { ++saves; },
        .relaunchAfterProcess = test::endedProcess(),
    };
    ApplicationsInstall install(dependencies);
    // Stays empty until the callback runs, which lets the wait tell an install still going on from
    // one that reported false.
    std::optional<bool> result;
    install.install([&](bool installed) { result = installed; });
    // A second press while the copy runs starts nothing.
    install.install([&](bool) { ADD_FAILURE() << "a second install ran"; });
    ASSERT_TRUE(test::runUntil([&] { return result.has_value(); }, 30));
    EXPECT_TRUE(*result);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(world.quits, 1);
    std::string executable = RunningInstall::executableIn(dependencies.destination);
    // Compares the whole file: the program's name gives way to the quoted path, while %U and the
    // other lines stay as they were shipped.
    EXPECT_EQ(readFile(entryPath), "[Desktop Entry]\nName=Vantrel\nExec=\"" + executable + "\" %U\n");
    // The marker may be seen when it exists but is not fully written. The final newline tells that
    // the line is complete.
    ASSERT_TRUE(test::runUntil([&] { return readFile(marker).value_or("").ends_with("\n"); }, 20)) << "the moved program did not start";
    EXPECT_EQ(readFile(marker), executable + "\n");
    unsetenv("VANTREL_TEST_STARTED");

    // A failed copy says so and starts nothing.
    std::remove(marker.c_str());
    dependencies.source = world.folder.file("gone/Vantrel");
    ApplicationsInstall failing(dependencies);
    // Clears the first install's answer, or the wait below would end at once on the old value.
    result.reset();
    failing.install([&](bool installed) { result = installed; });
    ASSERT_TRUE(test::runUntil([&] { return result.has_value(); }, 30));
    EXPECT_FALSE(*result);
    // The counts are those of the first install: the failed one has neither quit the program nor
    // asked for another session save.
    EXPECT_EQ(world.quits, 1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(UpdateWorld::unitVersion(dependencies.destination), "2.0");
}

}
