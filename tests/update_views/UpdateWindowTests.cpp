/*
 * Runs the update views inside the real browser window, with real clicks. The fixture installs the
 * view slots and an updater over its own update world; a test then sets the updater's state by
 * hand or serves a manifest for it to check, opens the main window and polls until the view has
 * appeared. The views draw from the updater's observable values, and the buttons pressed act back
 * on the updater or on the install, which the tests read afterwards. Slots outlive a test, so the
 * fixture clears them when it goes.
 */
#include "LiveWindow.h"
#include "UpdateViewsTestSupport.h"

#include "design/Gallery.h"
#include "platform/FileSystem.h"
#include "shell/BrowserWindowView.h"
#include "shell/ViewInstallation.h"
#include "shell/WindowSlots.h"
#include "sidebar/SidebarActivity.h"
#include "design/PillButton.h"
#include "updates/InstallPrompt.h"
#include "updates/MajorReleaseView.h"
#include "updates/SecurityRestartView.h"
#include "updates/SidebarUpdateBadge.h"
#include "updates/UpdateBadge.h"
#include "updates/UpdateLayer.h"
#include "updates/UpdaterInstallation.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <cstdlib>

namespace vantrel::test {
namespace {

// Gives the toolkit its display back before the window's world starts it.
struct UpdateToolkit {
    UpdateToolkit() { ensureUpdateViewsToolkit(); }
};

// Bases are constructed in the order they are listed, so UpdateToolkit has to stay before
// LiveWindowTest: swapped, the window's world would start the toolkit while DISPLAY may still be
// missing.
class UpdateWindowTest : private UpdateToolkit, public LiveWindowTest {
protected:
    UpdateWindowTest()
    {
        installSubsystemViews();
        // The lambda looks the updater up at each call instead of holding one, so a test may put a
        // new updater in place before it opens the window. The pointer must be set by the time a
        // view asks for it.
        installUpdateViews([this]() -> Updater& { return *updater; });
        updater = updates.makeUpdater();
    }
    ~UpdateWindowTest() override
    {
        // The slots are static and the functions put there refer to this fixture. Left in place,
        // they would let the next test's window call into an object that no longer exists.
        WindowSlots::installPrompt = nullptr;
        WindowSlots::updateLayer = nullptr;
        UpdateLayer::Screens::majorRelease = nullptr;
        UpdateLayer::Screens::securityRestart = nullptr;
        SidebarActivity::Slots::updateBadge = nullptr;
    }

    template<typename T>
    T* find(Gtk::Widget& root)
    {
        // Gives null when no widget of the type is on screen. A view that exists but is hidden
        // counts as absent, which the waits for a view to go away rely on.
        return dynamic_cast<T*>(findWidget(root, [](Gtk::Widget& widget) { return dynamic_cast<T*>(&widget) && widget.is_drawable(); }));
    }

    UpdateWorld updates;
    std::unique_ptr<Updater> updater;
};

TEST_F(UpdateWindowTest, theWindowShowsOneBadgeInTheSidebarOrInItsCornerAndAnEmptyLayerLetsClicksThrough)
{
    // The values are set directly, so no feed or check takes part here. 1.1 is a small step from
    // the running 1.0, and the badge is what offers it.
    updater->info.set(sampleRecord("1.1"));
    updater->state.set(UpdateState::available());
    auto& window = openMainWindow();
    // The sidebar is on screen: it shows the badge, the layer does not.
    ASSERT_TRUE(runUntil([&] { return find<SidebarUpdateBadge>(window) && find<UpdateBadge>(window); }, 10));
    auto* layer = find<UpdateLayer>(window);
    ASSERT_NE(layer, nullptr);
    // The layer itself is there but holds no badge while the sidebar shows one, so the user never
    // sees two.
    EXPECT_EQ(layer->badge(), nullptr);
    EXPECT_TRUE(find<SidebarUpdateBadge>(window)->badge());
    if (const char* folder = std::getenv("VANTREL_PICTURES")) {
        runFor(1.0);
        EXPECT_TRUE(writeWidgetPng(window, joinPath(folder, "window-sidebar-badge.png")));
    }

    // Compact mode hides the sidebar: the badge moves to the window's corner.
    world.settings.compactMode.set(true);
    // The badge is created, mapped and sized at different moments. The measurements below need its
    // final size, so the three are waited for together.
    ASSERT_TRUE(runUntil([&] { return layer->badge() && layer->badge()->get_mapped() && layer->badge()->get_width() > 0; }, 10));
    double x = 0, y = 0;
    // Gives the badge's top left corner in the layer's coordinates. The bottom margin is then the
    // layer's height less the badge's lower edge: a layer 700 high with a badge 40 high at y 640
    // leaves 20.
    ASSERT_TRUE(layer->badge()->translate_coordinates(*layer, 0, 0, x, y));
    EXPECT_EQ(x, UpdateLayer::badgeLeading);
    EXPECT_EQ(layer->get_height() - (y + layer->badge()->get_height()), UpdateLayer::badgeBottom);
    if (const char* folder = std::getenv("VANTREL_PICTURES")) {
        runFor(1.0);
        EXPECT_TRUE(writeWidgetPng(window, joinPath(folder, "window-corner-badge.png")));
    }

    // A click on the badge opens its detail; one on the window's content
    // beside it reaches the content.
    ASSERT_TRUE(input().click(layer->badge()->button(), 20, 20));
    EXPECT_TRUE(runUntil([&] { return layer->badge()->isOpen(); }, 5));
    layer->badge()->setOpen(false);
    ASSERT_TRUE(runUntil([&] { return !layer->badge()->isOpen(); }, 5));
    // Closing the detail leaves the badge in place; dismissing the offer is what empties the
    // layer. The click-through check below needs that empty state.
    updater->dismiss();
    ASSERT_TRUE(runUntil([&] { return layer->stack().empty(); }, 5));
    auto tab = addTab("Nouvel onglet");
    world.browser.select(tab);
    // The new tab's page takes the window's middle in the next layouts.
    ASSERT_TRUE(waitForFrames(window, 3));
    // The empty layer is never what a click in the page lands on.
    Gtk::Widget* picked = window.pick(window.get_width() / 2.0, window.get_height() / 2.0);
    ASSERT_NE(picked, nullptr);
    bool insideLayer = false;
    // The pick returns the innermost widget at the point, so its parents are walked to the top:
    // the layer would be found even if one of its descendants had taken the click.
    for (auto* widget = picked; widget; widget = widget->get_parent())
        insideLayer = insideLayer || widget == layer;
    EXPECT_FALSE(insideLayer);
}

TEST_F(UpdateWindowTest, aFeedOfferingANewMajorVersionCoversTheWindowUntilPlusTard)
{
    // The running unit is 1.0; the feed on 127.0.0.1 offers 2.0.
    updates.settings->autoDownloadUpdates.set(false);
    // Replaces the fixture's updater once the preference is set and before the window opens, so
    // the views meet this one from the start.
    updater = updates.makeUpdater();
    UpdateInfo offer = updates.offerArchive("2.0");
    // The highlights go into the record before the manifest is served, so they travel through the
    // feed like the rest of the offer.
    offer.highlights = std::vector<std::string> { "Des espaces qui respirent", "Un bouclier plus sage", "La télé en grand" };
    updates.serveManifest(offer);
    auto& window = openMainWindow();
    // The check finishes through its callback while the main loop runs. The state is read only
    // after that, as it could still change before.
    bool checked = false;
    updater->check(false, [&] { checked = true; });
    ASSERT_TRUE(runUntil([&] { return checked; }, 60));
    ASSERT_TRUE(updater->showMajorIntro.get());

    MajorReleaseView* screen = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
            // Looked up again on every round, because the view does not exist until the window has
            // reacted. Both animation values must be near 1 before sizes are compared, as the view
            // may still be moving until then.
            screen = find<MajorReleaseView>(window);
            return screen && screen->appearance() > 0.999 && screen->rise() > 0.999;
        },
        10));
    // It covers the whole window, over the page and the sidebar.
    auto* layer = find<UpdateLayer>(window);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(screen->get_width(), layer->get_width());
    EXPECT_EQ(screen->get_height(), layer->get_height());
    // A point 40 from the left edge at half height lies where the sidebar is, so finding the
    // screen among the picked widget's parents shows that it covers the sidebar too.
    Gtk::Widget* picked = window.pick(40, window.get_height() / 2.0);
    bool onScreen = false;
    for (auto* widget = picked; widget; widget = widget->get_parent())
        onScreen = onScreen || widget == screen;
    EXPECT_TRUE(onScreen);
    EXPECT_TRUE(showsText(screen->installButton(), "Installer Vantrel 2.0"));
    if (const char* folder = std::getenv("VANTREL_PICTURES")) {
        EXPECT_TRUE(writeWidgetPng(window, joinPath(folder, "window-major-release.png")));
    }

    // The click is sent to a place on the display, so a button still in motion could be missed.
    ASSERT_TRUE(input().waitUntilResting(screen->laterButton()));
    ASSERT_TRUE(input().clickCentre(screen->laterButton()));
    // Searches the window afresh instead of asking the old pointer, which may no longer be valid
    // once the view has been taken away.
    EXPECT_TRUE(runUntil([&] { return !find<MajorReleaseView>(window); }, 10));
    EXPECT_FALSE(updater->showMajorIntro.get());
    // The refusal is stored under the version it was about, here "2.0", and not as a plain yes or
    // no.
    EXPECT_EQ(updates.defaults->string(Updater::dismissedKey), std::optional<std::string>("2.0"));
}

TEST_F(UpdateWindowTest, anUrgentSecurityFixCountsDownOnceDownloadedAndDansDixMinutesPutsItOff)
{
    updater = updates.makeUpdater();
    UpdateInfo offer = updates.offerArchive("1.0.1");
    // The kind and severity are what turn this small step, 1.0 to 1.0.1, into a forced restart.
    // Both must be set before the manifest is served.
    offer.kind = UpdateKind::security;
    offer.severity = UpdateSeverity::major;
    offer.notes = std::nullopt;
    updates.serveManifest(offer);
    auto& window = openMainWindow();
    bool checked = false;
    updater->check(true, [&] { checked = true; });
    ASSERT_TRUE(runUntil([&] { return checked; }, 60));
    ASSERT_TRUE(updater->mandatoryRestart.get());

    SecurityRestartView* screen = nullptr;
    // The assignment comes first in the condition, so the appearance is asked only of a view that
    // was found on this round.
    ASSERT_TRUE(runUntil([&] { return (screen = find<SecurityRestartView>(window)) && screen->appearance() > 0.999; }, 10));
    // By the time the screen is up, one session save has been asked for, ahead of any restart.
    EXPECT_EQ(updates.scheduledSessionSaves, 1);
    EXPECT_TRUE(screen->countdown().isRunning());
    EXPECT_EQ(std::string(screen->footerLabel().get_text()), "Vantrel 1.0.1 · vérifié par empreinte SHA-256");
    if (const char* folder = std::getenv("VANTREL_PICTURES")) {
        EXPECT_TRUE(writeWidgetPng(window, joinPath(folder, "window-security-restart.png")));
    }
    // The button is handed out as a pointer, so it is checked before the lines below dereference
    // it.
    ASSERT_NE(screen->postponeButton(), nullptr);
    ASSERT_TRUE(input().waitUntilResting(*screen->postponeButton()));
    ASSERT_TRUE(input().clickCentre(*screen->postponeButton()));
    EXPECT_TRUE(runUntil([&] { return !find<SecurityRestartView>(window); }, 10));
    EXPECT_FALSE(updater->mandatoryRestart.get());
    EXPECT_TRUE(updates.defaults->boolForKey(Updater::securityPostponedKey));
    // Postponing closes the screen and notes the fact in the preferences, but does not quit the
    // program.
    EXPECT_EQ(updates.quits, 0);
}

TEST_F(UpdateWindowTest, aWindowRunFromADownloadOffersTheInstallAndInstallerMovesTheProgramAndStartsIt)
{
    std::string marker = updates.folder.file("started");
    // The started program writes its own path into the file named here. The variable must be set
    // before the click, since a new process gets its environment when it is launched.
    setenv("VANTREL_TEST_STARTED", marker.c_str(), 1);
    std::string download = ensureDirectory(updates.folder.file("Téléchargements"));
    std::string source = joinPath(download, "Vantrel");
    // The -a option keeps file modes and links, so the program in the copy can still be run.
    runProgram({ "cp", "-a", updates.bundle, source });
    std::string destination = RunningInstall::applicationsDestination(updates.folder.file("home"));
    int saves = 0;
    // Takes the place of the slot the fixture installed. The lambda holds this test's locals by
    // reference, so the window has to be opened and used while they are in scope.
    WindowSlots::installPrompt = [&](std::function<void()> dismiss) -> Gtk::Widget* {
        return Gtk::make_managed<InstallPrompt>(std::move(dismiss),
            ApplicationsInstall::Dependencies {
                .source = source,
                .destination = destination,
                .desktopEntry = updates.folder.file("applications/studio.quilm.Vantrel.desktop"),
                .shippedDesktopEntry = "",
                .scheduleSessionSave = [&] { ++saves; },
                .relaunchAfterProcess = endedProcess(),
            },
            false);
    };
    auto& window = openMainWindow(1200, 780, true);
    InstallPrompt* prompt = nullptr;
    ASSERT_TRUE(runUntil([&] { return (prompt = find<InstallPrompt>(window)) && prompt->get_width() > 0; }, 10));
    // The mark on its way, at the top of its arc.
    ASSERT_TRUE(runUntil([&] { return prompt->t() > 0.45 && prompt->t() < 0.7; }, 10));
    if (const char* folder = std::getenv("VANTREL_PICTURES")) {
        EXPECT_TRUE(writeWidgetPng(window, joinPath(folder, "window-install-prompt.png")));
    }
    ASSERT_TRUE(input().waitUntilResting(prompt->installButton()));
    ASSERT_TRUE(input().clickCentre(prompt->installButton()));
    // Quitting is waited for first, and the save count and the copied unit are read straight
    // after, so both must be done by then. The marker gets a wait of its own because another
    // process writes it.
    ASSERT_TRUE(runUntil([&] { return updates.quits == 1; }, 30));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(UpdateWorld::unitVersion(destination), "1.0");
    EXPECT_TRUE(directoryExists(source)) << "the downloaded copy stays where it is";
    EXPECT_TRUE(runUntil([&] { return fileExists(marker); }, 20));
    EXPECT_EQ(readFile(marker), RunningInstall::executableIn(destination) + "\n");
    unsetenv("VANTREL_TEST_STARTED");
}

TEST_F(UpdateWindowTest, plusTardTakesTheInstallOfferAwayFromTheWindow)
{
    WindowSlots::installPrompt = [](std::function<void()> dismiss) -> Gtk::Widget* {
        // Empty dependencies are enough here, as the test presses only the button that declines
        // and no copy is started.
        return Gtk::make_managed<InstallPrompt>(std::move(dismiss), ApplicationsInstall::Dependencies {}, true);
    };
    auto& window = openMainWindow(1200, 780, true);
    InstallPrompt* prompt = nullptr;
    ASSERT_TRUE(runUntil([&] { return (prompt = find<InstallPrompt>(window)) && prompt->get_width() > 0; }, 10));
    ASSERT_TRUE(input().waitUntilResting(prompt->laterButton()));
    ASSERT_TRUE(input().clickCentre(prompt->laterButton()));
    EXPECT_TRUE(runUntil([&] { return !find<InstallPrompt>(window); }, 10));
}

}
}
