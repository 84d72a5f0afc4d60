/*
 * Checks the major release screen and the security restart panel, first built directly and then
 * raised by the update layer in response to the updater's properties. The fixture registers
 * factories that build both screens with an install callback that only counts, so no test replaces
 * the program. Call makeUpdater before showLayer, which dereferences the updater, and show
 * something in the window before using input. Clicks and animations run in real time on the main
 * loop, while the panel's countdown moves only when a test advances the manual clock.
 */
#include "UpdateViewsTestSupport.h"

#include "RealInput.h"
#include "TestWaits.h"

#include "platform/FileSystem.h"
#include "storage/SettingsStore.h"
#include "updates/MajorReleaseView.h"
#include "updates/SecurityRestartView.h"
#include "updates/UpdateHighlights.h"
#include "updates/UpdateLayer.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/progressbar.h>

#include <algorithm>
#include <cstdlib>

namespace vantrel::test {
namespace {

class ReleaseScreensTest : public UpdateViewsTest {
protected:
    ReleaseScreensTest()
    {
        // The factories are static and capture this fixture, so they outlive it unless the
        // destructor clears them. A layer in a later test would otherwise call into a destroyed
        // object.
        UpdateLayer::Screens::majorRelease = [this](Updater& updater) -> Gtk::Widget* {
            return Gtk::make_managed<MajorReleaseView>(updater, [this] { ++installs; });
        };
        UpdateLayer::Screens::securityRestart = [this](Updater& updater) -> Gtk::Widget* {
            return Gtk::make_managed<SecurityRestartView>(updater, clock.dependencies([this] {
                ++installs;
                // Reads the key at the very moment of the install, because a check made afterwards
                // could not tell whether it was removed before or after.
                keyAtInstall = world->defaults->has(Updater::securityPostponedKey);
            }));
        };
    }
    ~ReleaseScreensTest() override
    {
        // The screens and the updater go before the clock they scheduled on.
        window->unset_child();
        // Lets the main loop run briefly between taking the screens down and destroying the
        // updater they refer to.
        runFor(0.05);
        // The updater belongs to the base class and would by default be destroyed after this
        // class's clock, so it is reset here by hand.
        updater.reset();
        UpdateLayer::Screens::majorRelease = nullptr;
        UpdateLayer::Screens::securityRestart = nullptr;
    }

    UpdateLayer& showLayer()
    {
        auto* overlay = Gtk::make_managed<Gtk::Overlay>();
        // The button stands in for a web page and expands to fill the window, which gives the
        // overlay its full size beneath the layer.
        auto* page = Gtk::make_managed<Gtk::Button>("Page");
        page->set_hexpand(true);
        page->set_vexpand(true);
        overlay->set_child(*page);
        auto* layer = Gtk::make_managed<UpdateLayer>(*updater, *browser, *world->settings);
        overlay->add_overlay(*layer);
        show(*overlay);
        return *layer;
    }

    // Waits until a screen has come in and its entrance is over, so a click
    // lands where the button rests.
    template<typename View>
    View* settled(Gtk::Widget* (UpdateLayer::*which)() const, UpdateLayer& layer)
    {
        View* view = nullptr;
        bool ready = runUntil(
            [&] {
                // The cast gives null both when the layer has no such screen yet and when the
                // widget is of another type, so the wait simply goes on. The screen is looked up
                // again on each pass because it may appear at any time during the wait.
                view = dynamic_cast<View*>((layer.*which)());
                return view && view->get_mapped() && view->appearance() > 0.999;
            },
            10);
        // Null means the screen did not come in or settle in time. Callers assert on the result
        // before they use it.
        return ready && waitUntilResting(*view) ? view : nullptr;
    }

    RealInput& input()
    {
        // Created on first use, since a test has to put its content in the window before the input
        // can take focus. The checks are EXPECT because the ASSERT macros need a function that
        // returns void.
        if (!m_input) {
            m_input = std::make_unique<RealInput>(*window);
            EXPECT_TRUE(m_input->available());
            EXPECT_TRUE(m_input->focus());
        }
        return *m_input;
    }

    ManualClock clock;
    int installs { 0 };
    // Starts as true so that a later check for false passes only if an install really ran and
    // found the key gone.
    bool keyAtInstall { true };

private:
    std::unique_ptr<RealInput> m_input;
};

// Starts from a sample record for version 2.0 and replaces just the three texts. A missing value
// and an empty list are different inputs, and the tests use both.
UpdateInfo withContent(std::optional<std::string> title, std::optional<std::vector<std::string>> highlights, std::optional<std::string> notes)
{
    UpdateInfo info = sampleRecord("2.0");
    info.title = std::move(title);
    info.highlights = std::move(highlights);
    info.notes = std::move(notes);
    return info;
}

TEST_F(ReleaseScreensTest, theMajorScreenShowsTheTitleOrTheVersionThenHighlightsOrNotesOrNothing)
{
    makeUpdater();
    struct Case {
        const char* name;
        std::optional<UpdateInfo> info;
        std::string headline;
        bool highlights;
        bool notes;
    };
    // Highlights win over notes when both are given, and an empty list counts as no highlights, so
    // the second case falls through to the notes. Without a record the version is empty, which
    // leaves the trailing space in "Vantrel ".
    const Case cases[] = {
        { "title and highlights", withContent("Le grand printemps", std::vector<std::string> { "Un", "Deux" }, "Notes"), "Le grand printemps", true, false },
        { "empty highlights, notes", withContent(std::nullopt, std::vector<std::string> {}, "Plus rapide"), "Vantrel 2.0", false, true },
        { "neither", withContent(std::nullopt, std::nullopt, std::nullopt), "Vantrel 2.0", false, false },
        { "no record", std::nullopt, "Vantrel ", false, false },
    };
    for (const auto& item : cases) {
        updater->info.set(item.info);
        auto* view = Gtk::make_managed<MajorReleaseView>(*updater);
        show(*view);
        EXPECT_EQ(std::string(view->headlineLabel().get_text()), item.headline) << item.name;
        EXPECT_EQ(view->highlights() != nullptr, item.highlights) << item.name;
        EXPECT_EQ(view->notesLabel() != nullptr, item.notes) << item.name;
        EXPECT_EQ(showsText(view->installButton(), item.info ? "Installer Vantrel 2.0" : "Installer Vantrel "), true) << item.name;
        EXPECT_FALSE(view->progressBar().get_visible()) << item.name;
        // The wallpaper is part of the program; the screen is dark whatever
        // the window's scheme.
        EXPECT_TRUE(view->hasWallpaper());
        EXPECT_TRUE(view->has_css_class("vn-dark"));
        if (item.highlights)
            picture("major-release");
        // The managed view goes with its place in the window, so the next case starts from a new
        // view built on the new record.
        window->unset_child();
    }
}

TEST_F(ReleaseScreensTest, plusTardPutsTheMajorReleaseAsideUnlessItIsASecurityFixThatInstallsItself)
{
    makeUpdater();
    auto& layer = showLayer();
    UpdateInfo security = withContent(std::nullopt, std::nullopt, "Correctif");
    security.kind = UpdateKind::security;
    updater->info.set(security);
    updater->state.set(UpdateState::available());
    // The record and state are set first, so the screen finds them in place when this property
    // brings it up.
    updater->showMajorIntro.set(true);
    auto* view = settled<MajorReleaseView>(&UpdateLayer::majorRelease, layer);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(input().waitUntilResting(view->laterButton()));
    ASSERT_TRUE(input().clickCentre(view->laterButton()));
    // A security fix installed on its own cannot be put off: the screen stays.
    ASSERT_TRUE(runPast(0.3));
    EXPECT_TRUE(updater->showMajorIntro.get());
    // The same pointer shows that the screen stayed up, and was not closed and built again.
    EXPECT_EQ(layer.majorRelease(), view);

    // The same view is clicked again after only this setting has changed, so the setting is read
    // at the press and not fixed when the screen is built.
    world->settings->autoInstallSecurity.set(false);
    ASSERT_TRUE(input().waitUntilResting(view->laterButton()));
    ASSERT_TRUE(input().clickCentre(view->laterButton()));
    EXPECT_TRUE(runUntil([&] { return !updater->showMajorIntro.get() && layer.stack().empty(); }, 10));
    // Putting the release aside records its version, here "2.0", as the dismissed one.
    EXPECT_EQ(world->defaults->string(Updater::dismissedKey), std::optional<std::string>("2.0"));
    EXPECT_EQ(installs, 0);
}

TEST_F(ReleaseScreensTest, aSecondInstallPressWhileTheDownloadRunsStartsNothingMore)
{
    // Set before the updater exists, so that the download is started by the press and not by the
    // updater itself.
    world->settings->autoDownloadUpdates.set(false);
    makeUpdater();
    // A verified archive served slowly, so the download is still running
    // when the second press comes.
    ArchiveRequest request;
    std::string archive = world->folder.file("slow.zip");
    // The digest goes into the offer below and has to match the served archive, otherwise the
    // download would not reach the install.
    std::string digest = makeUpdateArchive(request, world->key, archive);
    HttpTestServer::Reply reply;
    reply.headers = { { "Content-Type", "application/zip" } };
    reply.body = readFile(archive).value_or("");
    // Long enough for two clicks, in a slower (sanitized) build too.
    const char* scale = std::getenv("VANTREL_TEST_TIMEOUT_SCALE");
    // The scale can lengthen the delay but not shorten it: 3 gives 6 seconds, while 0.5, an unset
    // variable or text that is no number gives 2 seconds.
    reply.headDelay = 2.0 * std::max(1.0, scale ? std::atof(scale) : 1.0);
    world->server.route("/downloads/slow.zip", reply);
    UpdateInfo offer = withContent("Vantrel 2.0", std::nullopt, "Plus rapide");
    offer.url = *Url::parse(world->archiveURL("/downloads/slow.zip"));
    offer.sha256 = digest;
    updater->info.set(offer);
    updater->state.set(UpdateState::available());
    updater->showMajorIntro.set(true);
    auto& layer = showLayer();
    auto* view = settled<MajorReleaseView>(&UpdateLayer::majorRelease, layer);
    ASSERT_NE(view, nullptr);

    ASSERT_TRUE(input().waitUntilResting(view->installButton()));
    ASSERT_TRUE(input().clickCentre(view->installButton()));
    ASSERT_TRUE(runUntil([&] { return updater->isDownloading(); }, 5));
    EXPECT_TRUE(showsText(view->installButton(), "Préparation…"));
    EXPECT_TRUE(view->progressBar().get_visible());
    ASSERT_TRUE(input().waitUntilResting(view->installButton()));
    ASSERT_TRUE(input().clickCentre(view->installButton()));
    // Guards the test itself. Had the download already ended, the second press would be an
    // ordinary new one and would prove nothing about presses during a download.
    ASSERT_TRUE(updater->isDownloading()) << "the second press came after the download";
    ASSERT_TRUE(runUntil([&] { return installs > 0; }, 60));
    // The second press started no second install, even a moment later.
    ASSERT_TRUE(runPast(0.3));
    EXPECT_EQ(installs, 1);
    // Counting requests as well as installs catches a second download that ends in a single
    // install.
    EXPECT_EQ(world->server.requestsTo("/downloads/slow.zip").size(), 1u);
    // The install callback only counts, so the updater stays ready and the button gets its first
    // label back.
    EXPECT_EQ(updater->state.get(), UpdateState::ready());
    EXPECT_TRUE(showsText(view->installButton(), "Installer Vantrel 2.0"));
    EXPECT_FALSE(view->progressBar().get_visible());
}

TEST_F(ReleaseScreensTest, theSecurityPanelShowsNotesOrTheFixedMessageAtMostThreeHighlightsAndTheVersion)
{
    makeUpdater();
    const std::string fixed = "Une faille vient d'être corrigée. Vos onglets sont enregistrés : Vantrel redémarre et vous les retrouverez tels quels.";
    struct Case {
        const char* name;
        std::optional<UpdateInfo> info;
        std::string message;
        size_t highlights;
        std::string footer;
    };
    // Five highlights are cut to three. With no notes the panel falls back to the fixed message,
    // and with no record the footer keeps two spaces where the version would stand.
    const Case cases[] = {
        { "notes and five highlights", withContent(std::nullopt, std::vector<std::string> { "1", "2", "3", "4", "5" }, "Faille du lecteur PDF corrigée."),
            "Faille du lecteur PDF corrigée.", 3, "Vantrel 2.0 · vérifié par empreinte SHA-256" },
        { "no notes, empty highlights", withContent(std::nullopt, std::vector<std::string> {}, std::nullopt), fixed, 0,
            "Vantrel 2.0 · vérifié par empreinte SHA-256" },
        { "no record", std::nullopt, fixed, 0, "Vantrel  · vérifié par empreinte SHA-256" },
    };
    for (const auto& item : cases) {
        updater->info.set(item.info);
        auto* view = Gtk::make_managed<SecurityRestartView>(*updater, clock.dependencies([] {}));
        show(*view);
        EXPECT_EQ(std::string(view->messageLabel().get_text()), item.message) << item.name;
        // The panel may have no highlights widget at all, which counts here as zero lines.
        EXPECT_EQ(view->highlights() ? view->highlights()->lines().size() : 0u, item.highlights) << item.name;
        EXPECT_EQ(std::string(view->footerLabel().get_text()), item.footer) << item.name;
        // The clock is not advanced in this test, so each new panel shows the full 60 seconds and
        // a full ring, however long the window takes to appear.
        EXPECT_EQ(std::string(view->numberLabel().get_text()), "60") << item.name;
        EXPECT_DOUBLE_EQ(view->ring().fraction(), 1) << item.name;
        if (item.highlights == 3)
            picture("security-restart");
        window->unset_child();
    }
}

TEST_F(ReleaseScreensTest, dansDixMinutesHidesThePanelWhichReturnsTenMinutesLaterWithoutItThenCountsDownToTheInstall)
{
    makeUpdater();
    updater->info.set(withContent(std::nullopt, std::nullopt, std::nullopt));
    auto& layer = showLayer();
    updater->mandatoryRestart.set(true);
    auto* view = settled<SecurityRestartView>(&UpdateLayer::securityRestart, layer);
    ASSERT_NE(view, nullptr);
    // The session save is scheduled when the panel comes up, well before the restart, so the tabs
    // are already covered if the countdown runs out.
    EXPECT_EQ(world->scheduledSessionSaves, 1);
    clock.advance(20);
    EXPECT_EQ(std::string(view->numberLabel().get_text()), "40");
    // The ring shows the share of time left: after 20 of 60 seconds, 40 / 60 or about 0.67.
    EXPECT_NEAR(view->ring().fraction(), 40 / 60.0, 1e-9);
    picture("security-restart-counting");
    ASSERT_NE(view->postponeButton(), nullptr);
    ASSERT_TRUE(input().waitUntilResting(*view->postponeButton()));
    ASSERT_TRUE(input().clickCentre(*view->postponeButton()));
    ASSERT_TRUE(runUntil([&] { return layer.stack().empty(); }, 10));
    EXPECT_FALSE(updater->mandatoryRestart.get());
    // The postponement is stored in the defaults, and this is the key that the install callback
    // looks for later.
    EXPECT_TRUE(world->defaults->boolForKey(Updater::securityPostponedKey));

    clock.advance(Updater::securityPostponement);
    ASSERT_TRUE(updater->mandatoryRestart.get());
    // The first panel has left the layer, so the old pointer must not be used and the new panel
    // has to be looked up.
    view = settled<SecurityRestartView>(&UpdateLayer::securityRestart, layer);
    ASSERT_NE(view, nullptr);
    // Only one postponement is allowed: the returning panel has no such button and starts again
    // from 60.
    EXPECT_EQ(view->postponeButton(), nullptr);
    EXPECT_EQ(std::string(view->numberLabel().get_text()), "60");
    EXPECT_TRUE(showsText(view->restartButton(), "Redémarrer maintenant"));

    // Stops one second short to pin the boundary: nothing is installed after 59 seconds, and the
    // install comes exactly at 60.
    clock.advance(59);
    EXPECT_EQ(installs, 0);
    clock.advance(1);
    EXPECT_EQ(std::string(view->numberLabel().get_text()), "0");
    EXPECT_DOUBLE_EQ(view->ring().fraction(), 0);
    EXPECT_EQ(installs, 1);
    // The key was set when the panel was put off, so false here means it was removed before the
    // install began. A restart therefore does not carry the old postponement over.
    EXPECT_FALSE(keyAtInstall);
    // The install failed (it is a stand-in): the panel stays at 0 and the
    // button still restarts.
    clock.advance(3);
    // Time running on past zero does not fire the install again; only a press does.
    EXPECT_EQ(installs, 1);
    ASSERT_TRUE(input().waitUntilResting(view->restartButton()));
    ASSERT_TRUE(input().clickCentre(view->restartButton()));
    EXPECT_TRUE(runUntil([&] { return installs == 2; }, 5));
}

TEST_F(ReleaseScreensTest, redemarrerMaintenantInstallsAtOnceOverTheMajorScreen)
{
    makeUpdater();
    updater->info.set(withContent("Vantrel 2.0", std::vector<std::string> { "Un" }, std::nullopt));
    updater->showMajorIntro.set(true);
    updater->mandatoryRestart.set(true);
    // Both properties are already set when the layer is built, so it has to raise both screens
    // from their current values and not from a change.
    auto& layer = showLayer();
    auto* view = settled<SecurityRestartView>(&UpdateLayer::securityRestart, layer);
    ASSERT_NE(view, nullptr);
    // Both screens are up, the security panel on top; a click lands on it.
    ASSERT_EQ(layer.stack().size(), 2u);
    // The last entry of the stack is the topmost screen, the one that receives the click.
    EXPECT_EQ(layer.stack().back(), view);
    picture("security-over-major");
    ASSERT_TRUE(input().waitUntilResting(view->restartButton()));
    ASSERT_TRUE(input().clickCentre(view->restartButton()));
    EXPECT_TRUE(runUntil([&] { return installs == 1; }, 5));
}

}
}
