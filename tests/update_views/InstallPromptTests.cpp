/*
 * Shows the install prompt in a test window and checks its looping flight, then the path of a copy
 * that fails. The fixture prepares one set of install dependencies inside the test's own folder,
 * and the prompt is built from them, so a test that needs another source has to change them before
 * it calls showPrompt. Two counters record the callbacks for session saves and dismissal, which
 * lets a test tell how far an install went.
 */
#include "UpdateViewsTestSupport.h"

#include "RealInput.h"

#include "design/PillButton.h"
#include "platform/FileSystem.h"
#include "updates/InstallPrompt.h"

#include <gtkmm/label.h>

#include <sys/stat.h>

namespace vantrel::test {
namespace {

class InstallPromptTest : public UpdateViewsTest {
protected:
    InstallPromptTest()
    {
        home = world->folder.file("home");
        dependencies = ApplicationsInstall::Dependencies {
            .source = world->bundle,
            .destination = RunningInstall::applicationsDestination(home),
            .desktopEntry = world->folder.file("applications/studio.quilm.Vantrel.desktop"),
            .shippedDesktopEntry = "",
            .scheduleSessionSave = [this] { ++saves; },
            .relaunchAfterProcess = std::nullopt,
        };
    }

    InstallPrompt& showPrompt(bool reduceMotion)
    {
        // The prompt is managed, so the window's widget tree owns it. The returned reference is
        // good only while the prompt stays in the window.
        auto* prompt = Gtk::make_managed<InstallPrompt>([this] { ++dismissals; }, dependencies, reduceMotion);
        show(*prompt);
        return *prompt;
    }

    std::string home;
    ApplicationsInstall::Dependencies dependencies;
    int saves { 0 };
    int dismissals { 0 };
};

TEST_F(InstallPromptTest, theMarkFliesIntoTheFolderAgainAndAgainOrRestsThereWithReducedMotion)
{
    auto& still = showPrompt(true);
    // With reduced motion the prompt starts at the end of the flight, t = 1, where the mark has
    // faded out and the folder is slightly enlarged.
    EXPECT_DOUBLE_EQ(still.t(), 1);
    auto end = InstallPrompt::Icon::pose(1);
    EXPECT_EQ(end.opacity, 0);
    EXPECT_DOUBLE_EQ(end.folderScale, 1.08);
    picture("install-prompt-still");
    window->unset_child();

    auto& moving = showPrompt(false);
    // The flight runs, ends, and starts again.
    ASSERT_TRUE(runUntil([&] { return moving.t() > 0.2 && moving.t() < 0.8; }, 5));
    ASSERT_TRUE(runUntil([&] { return moving.t() > 0.999; }, 5));
    // Having been above 0.999, t can fall below 0.5 only if the flight starts over.
    ASSERT_TRUE(runUntil([&] { return moving.t() < 0.5; }, 5));
    auto start = InstallPrompt::Icon::pose(0);
    EXPECT_DOUBLE_EQ(start.x, -110);
    EXPECT_DOUBLE_EQ(start.scale, 1);
    EXPECT_DOUBLE_EQ(InstallPrompt::Icon::pose(0.5).y, -60);
}

TEST_F(InstallPromptTest, aFailedCopyKeepsTheInstalledCopySaysSoInOrangeAndPlusTardCloses)
{
    // An older copy is installed; the download holds a pipe no copy takes.
    ASSERT_EQ(ApplicationsInstall::copyUnit(world->bundle, dependencies.destination), std::nullopt);
    std::string download = ensureDirectory(world->folder.file("Downloads"));
    dependencies.source = joinPath(download, "Vantrel");
    // The download is a full copy of the working bundle, so the pipe added next is the one thing
    // that can make the copy fail.
    runProgram({ "cp", "-a", world->bundle, dependencies.source });
    ASSERT_EQ(mkfifo(joinPath(dependencies.source, "pipe").c_str(), 0600), 0);
    // This file exists only in the installed copy. Finding it after the failure shows that the
    // destination was neither replaced nor emptied.
    writeAtomically("kept", joinPath(dependencies.destination, "kept"), FileAccess::shared);

    auto& prompt = showPrompt(true);
    EXPECT_FALSE(prompt.failureLabel().get_visible());
    EXPECT_TRUE(showsText(prompt.installButton(), "Installer"));
    RealInput input(*window);
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    ASSERT_TRUE(input.waitUntilResting(prompt.installButton()));
    ASSERT_TRUE(input.clickCentre(prompt.installButton()));
    ASSERT_TRUE(runUntil([&] { return prompt.failed(); }, 30));
    EXPECT_FALSE(prompt.moving());
    EXPECT_TRUE(prompt.failureLabel().get_visible());
    EXPECT_TRUE(showsText(prompt.installButton(), "Installer"));
    EXPECT_EQ(readFile(joinPath(dependencies.destination, "kept")), "kept");
    // A failed copy has to stop before the session save and the quit, or the user would lose the
    // running program with nothing new installed.
    EXPECT_EQ(world->quits, 0);
    EXPECT_EQ(saves, 0);
    picture("install-prompt-failed");

    ASSERT_TRUE(input.waitUntilResting(prompt.laterButton()));
    ASSERT_TRUE(input.clickCentre(prompt.laterButton()));
    EXPECT_TRUE(runUntil([&] { return dismissals == 1; }, 5));
}

}
}
