// The welcome wizard's import step: which browsers it finds in a private
// home, a real Chromium profile imported with a click, one import at a time
// (also across a step left and entered again), a second import's report
// replacing the first, and a folder the system refuses to let us read.
#include "ImportTestSupport.h"
#include "OnboardingTestSupport.h"
#include "RealInput.h"
#include "TestWaits.h"

#include "design/SymbolImage.h"
#include "onboarding/OnboardingImport.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <filesystem>
#include <sys/stat.h>

namespace vantrel::test {
namespace {

using Report = BrowserImporter::Report;

// Joins the raw names with single spaces in the order given, so one string comparison checks both
// which sources are listed and their order: firefox then zen gives "firefox zen", and an empty
// list gives "".
std::string names(const std::vector<SourceBrowser>& sources)
{
    std::string text;
    for (SourceBrowser source : sources)
        text += (text.empty() ? "" : " ") + std::string(rawValue(source));
    return text;
}

class OnboardingImportTest : public ::testing::Test {
protected:
    // Imports through the real importer into the world's fresh stores.
    OnboardingImportModel::Services realServices()
    {
        // The function holds this fixture by pointer for its counter and stores, so a model using
        // it must be gone before the fixture is.
        return OnboardingImportModel::Services { world.places,
            [this](SourceBrowser source, const SourcePlaces& places, const BrowserImporter::Options& options, std::function<void(Report)> completion) {
                // Counted before the importer is called, so a run counts from its start, whatever
                // its report says later.
                ++runs;
                // The order of arguments changes here: the model's service gets the places before
                // the options, while the importer takes the options first.
                BrowserImporter::run(source, options, places, world.targets(), std::move(completion));
            } };
    }

    // Keeps each import waiting until the test finishes it.
    OnboardingImportModel::Services heldServices()
    {
        // The places stay unnamed because no file is read: the import exists only as a stored
        // completion, and the model stays busy until finishHeld calls it.
        return OnboardingImportModel::Services { world.places,
            [this](SourceBrowser source, const SourcePlaces&, const BrowserImporter::Options& options, std::function<void(Report)> completion) {
                ++runs;
                started.push_back(source);
                // Checked at each held start: a tap must ask for an import with all three options
                // on.
                EXPECT_EQ(options, (BrowserImporter::Options { true, true, true }));
                held.push_back(std::move(completion));
            } };
    }

    // Ends the oldest waiting import with the given report. When none is waiting, the assertion
    // records a failure and leaves only this helper, so the calling test goes on.
    void finishHeld(Report report)
    {
        ASSERT_FALSE(held.empty());
        // The completion is moved out and its slot erased before the call, so the list is already
        // in order should the completion lead to another import being held.
        auto completion = std::move(held.front());
        held.erase(held.begin());
        completion(report);
    }

    // A path inside the world's Chromium data folder, so chromium("Default/History") is the
    // history database of the profile "Default".
    std::string chromium(const std::string& relative) { return world.configFolder(joinPath("chromium", relative)); }

    // Declared first and so destroyed last: completions still held below go before the stores they
    // may refer to.
    ImportWorld world;
    // Imports handed to a service, by whichever model of the test. A tap that is ignored or
    // refused must leave it unchanged.
    int runs { 0 };
    // Filled by the held services only, in the order of the starts; the real services leave it
    // empty.
    std::vector<SourceBrowser> started;
    // One entry for each import not yet finished, oldest first.
    std::vector<std::function<void(Report)>> held;
};

TEST_F(OnboardingImportTest, browsersAreOfferedOnlyWhenTheirDataFolderExistsAndAtMostSix)
{
    // The folder of each source in a private home: the Linux places, and
    // Safari, Arc and Dia only when a folder is given for them.
    const std::vector<std::pair<SourceBrowser, std::string>> linuxFolders {
        { SourceBrowser::chrome, "config/google-chrome" },
        { SourceBrowser::brave, "config/BraveSoftware/Brave-Browser" },
        { SourceBrowser::edge, "config/microsoft-edge" },
        { SourceBrowser::opera, "config/opera" },
        { SourceBrowser::vivaldi, "config/vivaldi" },
        { SourceBrowser::chromium, "config/chromium" },
        { SourceBrowser::firefox, ".mozilla/firefox" },
        { SourceBrowser::zen, ".zen" },
    };
    // One private home to lay out: the folders made in it, whether Safari, Arc and Dia get a
    // folder too, and the sources expected, joined as names() joins them.
    struct Case {
        const char* name;
        std::vector<SourceBrowser> present;
        bool givenMacOnlyFolders;
        const char* expected;
    };
    // The limit of six counts the browsers found, not places in the full list. With the eight
    // Linux folders, Chromium is the sixth found and still shows, while Firefox and Zen drop out.
    // With Safari, Arc and Dia added, the list already ends at Edge.
    const std::vector<Case> cases {
        { "nothing at all, not even Safari", {}, false, "" },
        { "a file where Opera's folder would be", {}, false, "" },
        { "an empty Chrome folder", { SourceBrowser::chrome }, false, "chrome" },
        { "Firefox and Zen", { SourceBrowser::firefox, SourceBrowser::zen }, false, "firefox zen" },
        { "every Linux browser", { SourceBrowser::chrome, SourceBrowser::brave, SourceBrowser::edge, SourceBrowser::opera, SourceBrowser::vivaldi,
                                       SourceBrowser::chromium, SourceBrowser::firefox, SourceBrowser::zen },
            false, "chrome brave edge opera vivaldi chromium" },
        { "all eleven", { SourceBrowser::chrome, SourceBrowser::brave, SourceBrowser::edge, SourceBrowser::opera, SourceBrowser::vivaldi,
                            SourceBrowser::chromium, SourceBrowser::firefox, SourceBrowser::zen },
            true, "safari chrome arc dia brave edge" },
    };
    for (const auto& c : cases) {
        // A new home for each case, so that folders made for one case cannot be found in the next.
        TemporaryFolder home;
        SourcePlaces places { home.path(), home.file("config") };
        for (SourceBrowser source : c.present) {
            // The folder is looked up by source; a source without an entry in the table would get
            // no folder and raise no error here.
            for (const auto& [candidate, relative] : linuxFolders) {
                if (candidate == source)
                    std::filesystem::create_directories(home.file(relative));
            }
        }
        // A file where a browser's folder would be is no browser.
        std::filesystem::create_directories(home.file("config"));
        // The empty file goes into each home without a real Opera folder, so those cases also
        // check that it is not taken for a browser. Where the folder exists, its path is already
        // in use.
        if (!std::filesystem::exists(home.file("config/opera")))
            writeAtomically("", home.file("config/opera"));
        if (c.givenMacOnlyFolders) {
            for (SourceBrowser source : { SourceBrowser::safari, SourceBrowser::arc, SourceBrowser::dia }) {
                std::string folder = home.file(std::string(rawValue(source)));
                std::filesystem::create_directories(folder);
                // These three are found through this map alone in the test: the folder has an
                // arbitrary place in the home, named after the source's raw value.
                places.dataFolders[source] = folder;
            }
        }
        EXPECT_EQ(names(OnboardingImportModel::detect(places)), c.expected) << c.name;
    }
    // A given folder that is not there shows nothing.
    TemporaryFolder home;
    SourcePlaces places { home.path(), home.file("config") };
    places.dataFolders[SourceBrowser::safari] = home.file("Safari");
    EXPECT_EQ(names(OnboardingImportModel::detect(places)), "");
}

// Goes through the real importer, from files on disk to the stores and the row's text, then runs
// it a second time on the same unchanged profile.
TEST_F(OnboardingImportTest, aRealChromiumProfileIsImportedAndItsCountsShown)
{
    makeChromiumProfile(chromium("Default"));
    OnboardingImportModel model(realServices());
    ASSERT_EQ(names(model.browsers()), "chromium");
    EXPECT_EQ(model.status(SourceBrowser::chromium).text, "Cliquez pour importer");
    EXPECT_EQ(model.mark(SourceBrowser::chromium), OnboardingImportModel::Mark::download);

    EXPECT_EQ(model.tap(SourceBrowser::chromium), OnboardingImportModel::TapOutcome::started);
    EXPECT_EQ(model.mark(SourceBrowser::chromium), OnboardingImportModel::Mark::progress);
    // The import reports through its completion, so the test keeps the main loop turning until the
    // model holds a report, instead of reading it right after the tap.
    ASSERT_TRUE(runUntil([&] { return model.report(SourceBrowser::chromium) != nullptr; }, 30));
    EXPECT_FALSE(model.busy());

    // The counts are what the profile's files hold: its bookmarks file and
    // the visible web pages of its history database.
    size_t pages = queryRows(chromium("Default/History"), "SELECT url FROM urls WHERE hidden = 0 AND url LIKE 'http%'").size();
    EXPECT_EQ(world.bookmarks.items.get().size(), 6u);
    EXPECT_EQ(world.history.entries.get().size(), pages);
    auto status = model.status(SourceBrowser::chromium);
    EXPECT_EQ(status.text, "6 signets · " + std::to_string(pages) + " pages");
    EXPECT_FALSE(status.warning);
    EXPECT_TRUE(status.tooltip.empty());
    EXPECT_EQ(model.mark(SourceBrowser::chromium), OnboardingImportModel::Mark::done);
    EXPECT_EQ(world.browser.favorites.get().size(), 4u);

    // Again: the second run's report replaces the first (nothing new now).
    EXPECT_EQ(model.tap(SourceBrowser::chromium), OnboardingImportModel::TapOutcome::started);
    // This wait is on busy() and not on a report: the first run has already left one, so waiting
    // for a report could end before the second run does.
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }, 30));
    // Both nouns are singular because French treats zero as singular, unlike the "6 signets" of
    // the first run.
    EXPECT_EQ(model.status(SourceBrowser::chromium).text, "0 signet · 0 page");
    EXPECT_EQ(runs, 2);
}

// The held services stop an import halfway, which gives the test time to tap again and to replace
// the model while the import is still running.
TEST_F(OnboardingImportTest, onlyOneImportRunsAtATimeEvenAcrossAStepEnteredAgain)
{
    // Empty folders are enough: detection asks only for the folder, and the held importer opens no
    // file.
    std::filesystem::create_directories(world.configFolder("google-chrome"));
    std::filesystem::create_directories(world.configFolder("chromium"));
    // On the heap, so that it can be destroyed in the middle of the import, as happens when the
    // user leaves the step.
    auto first = std::make_unique<OnboardingImportModel>(heldServices());
    int changes = 0;
    first->changed().connect([&] { ++changes; });
    ASSERT_EQ(names(first->browsers()), "chrome chromium");

    EXPECT_EQ(first->tap(SourceBrowser::chrome), OnboardingImportModel::TapOutcome::started);
    EXPECT_EQ(first->busy(), SourceBrowser::chrome);
    EXPECT_EQ(first->tap(SourceBrowser::chromium), OnboardingImportModel::TapOutcome::ignoredWhileBusy);
    EXPECT_EQ(first->tap(SourceBrowser::chrome), OnboardingImportModel::TapOutcome::ignoredWhileBusy);
    EXPECT_EQ(runs, 1);

    // Leaving the step and coming back: the new step knows the import runs.
    first.reset();
    // This model has services of its own and never saw the tap, yet it must be busy with Chrome:
    // the running import has to be known outside the model that started it.
    OnboardingImportModel second(heldServices());
    EXPECT_EQ(second.busy(), SourceBrowser::chrome);
    EXPECT_EQ(second.mark(SourceBrowser::chrome), OnboardingImportModel::Mark::progress);
    EXPECT_EQ(second.tap(SourceBrowser::chromium), OnboardingImportModel::TapOutcome::ignoredWhileBusy);
    EXPECT_EQ(runs, 1);

    // The completion was given out by the first model, now destroyed, and its report must still
    // reach the second one. The first two numbers are those the row shows: 120 bookmarks and 3400
    // pages.
    finishHeld(Report { 120, 3400, 2, false, std::string("file is not a database") });
    EXPECT_FALSE(second.busy());
    // The counts show also when the report carries an error.
    EXPECT_EQ(second.status(SourceBrowser::chrome).text, "120 signets · 3400 pages");
    EXPECT_EQ(second.mark(SourceBrowser::chrome), OnboardingImportModel::Mark::done);
    EXPECT_EQ(second.status(SourceBrowser::chromium).text, "Cliquez pour importer");

    EXPECT_EQ(second.tap(SourceBrowser::chromium), OnboardingImportModel::TapOutcome::started);
    finishHeld(Report { 3, 4, 0 });
    // Reports are kept for each source: Chrome's new 7 and 8 replace its 120 and 3400, while
    // Chromium keeps its 3 and 4.
    EXPECT_EQ(second.tap(SourceBrowser::chrome), OnboardingImportModel::TapOutcome::started);
    finishHeld(Report { 7, 8, 0 });
    EXPECT_EQ(second.status(SourceBrowser::chrome).text, "7 signets · 8 pages");
    EXPECT_EQ(second.status(SourceBrowser::chromium).text, "3 signets · 4 pages");
    // Three starts for six taps: the three taps made while busy never reached the service.
    EXPECT_EQ(started, (std::vector<SourceBrowser> { SourceBrowser::chrome, SourceBrowser::chromium, SourceBrowser::chrome }));
    // The one signal comes from the first model's start of Chrome. Its two ignored taps signal
    // nothing, and the second model's changes are not counted here.
    EXPECT_EQ(changes, 1);
}

// One refused file in one of two profiles is enough to mark the whole browser as refused. The test
// follows it from the first run, through a tap that is turned away, to a run that succeeds.
TEST_F(OnboardingImportTest, aFolderTheSystemRefusesIsNamedAndATapImportsNothingUntilItIsReadable)
{
    makeChromiumProfile(chromium("Default"));
    makeChromiumProfile(chromium("Profile 1"), false);
    std::string refused = chromium("Profile 1/History");
    ::chmod(refused.c_str(), 0);
    FilePermissionsApply permissions;

    OnboardingImportModel model(realServices());
    // Nothing is known to be refused before the system has refused.
    EXPECT_EQ(model.status(SourceBrowser::chromium).text, "Cliquez pour importer");
    EXPECT_FALSE(model.status(SourceBrowser::chromium).warning);
    ASSERT_EQ(model.tap(SourceBrowser::chromium), OnboardingImportModel::TapOutcome::started);
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }, 30));

    auto status = model.status(SourceBrowser::chromium);
    EXPECT_EQ(status.text, "Autoriser l'accès au disque");
    EXPECT_TRUE(status.warning);
    // The folder named is the profile holding the refused file, neither the file itself nor the
    // browser's data folder.
    EXPECT_EQ(model.refusedFolder(SourceBrowser::chromium), chromium("Profile 1"));
    EXPECT_NE(status.tooltip.find("« " + chromium("Profile 1") + " »"), std::string::npos) << status.tooltip;
    // The run has ended, but the row goes back to the download mark instead of done, since the
    // import still has to be made.
    EXPECT_EQ(model.mark(SourceBrowser::chromium), OnboardingImportModel::Mark::download);

    // Still refused: the tap starts nothing.
    EXPECT_EQ(model.tap(SourceBrowser::chromium), OnboardingImportModel::TapOutcome::refused);
    EXPECT_FALSE(model.busy());
    // Still one run: the refusal is found before the service is called.
    EXPECT_EQ(runs, 1);

    // The rights given back, the next tap imports.
    ::chmod(refused.c_str(), 0644);
    // The same model is used and nothing tells it that the rights have changed, so the tap itself
    // must look at the files again.
    EXPECT_EQ(model.tap(SourceBrowser::chromium), OnboardingImportModel::TapOutcome::started);
    ASSERT_TRUE(runUntil([&] { return !model.busy(); }, 30));
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(model.refusedFolder(SourceBrowser::chromium));
    EXPECT_FALSE(model.status(SourceBrowser::chromium).warning);
    EXPECT_EQ(model.mark(SourceBrowser::chromium), OnboardingImportModel::Mark::done);
}

TEST_F(OnboardingImportTest, theUnreadableFolderIsTheFirstOneTheSystemRefuses)
{
    FilePermissionsApply permissions;
    struct Case {
        const char* name;
        // Takes the rights away and returns the folder that must be named, or nothing when all
        // stays readable.
        std::function<std::optional<std::string>()> arrange;
    };
    const std::vector<Case> cases {
        { "everything readable", [&] { return std::optional<std::string>(); } },
        { "the data folder", [&] {
             ::chmod(world.configFolder("chromium").c_str(), 0);
             // A refused data folder is named itself, since the profiles inside it cannot be
             // reached.
             return std::optional(world.configFolder("chromium"));
         } },
        { "a profile folder", [&] {
             ::chmod(chromium("Default").c_str(), 0);
             return std::optional(chromium("Default"));
         } },
        { "a profile's database", [&] {
             ::chmod(chromium("Default/History").c_str(), 0);
             // A refused database is reported as its profile folder, the same answer as when the
             // folder itself is refused.
             return std::optional(chromium("Default"));
         } },
    };
    for (const auto& c : cases) {
        makeChromiumProfile(chromium("Default"));
        auto expected = c.arrange();
        EXPECT_EQ(OnboardingImportModel::unreadableFolder(SourceBrowser::chromium, world.places), expected) << c.name;
        ::chmod(world.configFolder("chromium").c_str(), 0755);
        ::chmod(chromium("Default").c_str(), 0755);
        ::chmod(chromium("Default/History").c_str(), 0644);
        // The rights are given back from the outside in, because nothing inside a folder without
        // rights can be reached, and all before this removal, which has to enter the folders. The
        // next case then builds a fresh profile.
        removeRecursively(world.configFolder("chromium"));
    }
    // Firefox: a profile whose places database is refused.
    makeFirefoxProfile(world.homeFolder(".mozilla/firefox/k2.default-release"));
    ::chmod(world.homeFolder(".mozilla/firefox/k2.default-release/places.sqlite").c_str(), 0);
    EXPECT_EQ(OnboardingImportModel::unreadableFolder(SourceBrowser::firefox, world.places), world.homeFolder(".mozilla/firefox/k2.default-release"));
    ::chmod(world.homeFolder(".mozilla/firefox/k2.default-release/places.sqlite").c_str(), 0644);
    // With the rights back the same call finds nothing: the answer comes from the disk each time,
    // not from an earlier refusal.
    EXPECT_EQ(OnboardingImportModel::unreadableFolder(SourceBrowser::firefox, world.places), std::nullopt);
}

// Unlike Chromium's refused profile, which shows only after a run, this refusal must show on a new
// model before any tap.
TEST_F(OnboardingImportTest, aRefusedSafariBookmarksFileIsKnownAtOnceAndATapStartsNothing)
{
    std::string safari = world.homeFolder("Safari");
    std::filesystem::create_directories(safari);
    writeAtomically("bplist00", joinPath(safari, "Bookmarks.plist"));
    // Set before the model is made, since the services are built from these places.
    world.places.dataFolders[SourceBrowser::safari] = safari;
    ::chmod(joinPath(safari, "Bookmarks.plist").c_str(), 0);
    FilePermissionsApply permissions;

    OnboardingImportModel model(heldServices());
    ASSERT_EQ(names(model.browsers()), "safari");
    EXPECT_EQ(model.status(SourceBrowser::safari).text, "Autoriser l'accès au disque");
    EXPECT_EQ(model.refusedFolder(SourceBrowser::safari), safari);
    EXPECT_EQ(model.tap(SourceBrowser::safari), OnboardingImportModel::TapOutcome::refused);
    EXPECT_EQ(runs, 0);
    ::chmod(joinPath(safari, "Bookmarks.plist").c_str(), 0644);
}

// The step as drawn, clicked with the real pointer.
class OnboardingImportViewTest : public OnboardingImportTest {
protected:
    // The toolkit has to be ready before the first widget is made, so this happens before a test
    // can call show().
    OnboardingImportViewTest() { ensureToolkit(); }

    // Called after the test has laid out its profiles and rights, so that the step finds them when
    // it is built. A failed assertion here leaves only this helper.
    void show()
    {
        // Managed, so the widget belongs to its container and the pointer kept here is only
        // borrowed.
        view = Gtk::make_managed<OnboardingImport>(realServices());
        view->set_size_request(420, -1);
        shown = std::make_unique<ShownOnboardingWindow>(*view, 560, 520);
        // On the onboarding's dark ground, as in the wizard.
        shown->window().add_css_class("vn-onboarding");
        input = std::make_unique<RealInput>(shown->window());
        ASSERT_TRUE(input->focus());
    }

    // Does nothing unless a picture folder is set, so no check may depend on it.
    void photograph(const std::string& name)
    {
        if (!pictureFolder().empty())
            picture(shown->window(), pictureFolder() + "/" + name + ".png");
    }

    OnboardingImport* view { nullptr };
    std::unique_ptr<ShownOnboardingWindow> shown;
    // Declared after the window and so destroyed before it, as it was made for that window.
    std::unique_ptr<RealInput> input;
};

TEST_F(OnboardingImportViewTest, clickingARowImportsItAndTheRowSaysHowMuch)
{
    makeChromiumProfile(chromium("Default"));
    // An empty folder is enough for a second row, which must stay untouched while Chromium is
    // imported.
    std::filesystem::create_directories(world.homeFolder(".mozilla/firefox"));
    show();
    ASSERT_EQ(view->rows().size(), 2u);
    EXPECT_EQ(view->noBrowserLabel(), nullptr);
    auto* row = view->row(SourceBrowser::chromium);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameLabel().get_text(), "Chromium");
    EXPECT_EQ(row->statusLabel().get_text(), "Cliquez pour importer");
    EXPECT_FALSE(row->hasAppIcon());
    EXPECT_EQ(row->get_height(), OnboardingImportRow::height);
    EXPECT_EQ(view->footnote().get_text(), "Mots de passe : Réglages › Importer, à partir d'un fichier CSV.");
    photograph("import-step-waiting");

    ASSERT_TRUE(input->clickCentre(*row));
    ASSERT_TRUE(runUntil([&] { return view->model().report(SourceBrowser::chromium) != nullptr; }, 30));
    // The row pointer was taken before the click: the import must update this same row, not put a
    // new one in its place.
    EXPECT_EQ(row->statusLabel().get_text(), "6 signets · 6 pages");
    EXPECT_EQ(row->markSymbol().symbolName(), "checkmark.circle.fill");
    EXPECT_TRUE(row->markSymbol().get_visible());
    // The spinner and the mark share the row's state: once the import is done, the mark shows and
    // the spinner is hidden.
    EXPECT_FALSE(row->spinner().get_visible());
    EXPECT_EQ(view->row(SourceBrowser::firefox)->statusLabel().get_text(), "Cliquez pour importer");
    photograph("import-step-done");
}

TEST_F(OnboardingImportViewTest, aRefusedRowNamesTheFolderInItsTooltipAndAClickImportsNothing)
{
    makeChromiumProfile(chromium("Default"));
    ::chmod(chromium("Default/History").c_str(), 0);
    FilePermissionsApply permissions;
    show();
    auto* row = view->row(SourceBrowser::chromium);
    ASSERT_TRUE(input->clickCentre(*row));
    // Waits for both, so that the second click below meets a model at rest and is turned away for
    // the refusal, not for being busy.
    ASSERT_TRUE(runUntil([&] { return view->model().report(SourceBrowser::chromium) != nullptr && !view->model().busy(); }, 30));
    EXPECT_EQ(row->statusLabel().get_text(), "Autoriser l'accès au disque");
    EXPECT_TRUE(row->statusLabel().has_css_class("vn-onboarding-import-warning"));
    EXPECT_NE(row->get_tooltip_text().find(chromium("Default")), std::string::npos);
    photograph("import-step-refused");

    ASSERT_TRUE(input->clickCentre(*row));
    // A refused source is not read again on a second click.
    ASSERT_TRUE(runPast(0.3));
    // The one run is that of the first click. Nothing signals a click without effect, so the test
    // lets some time pass before it counts.
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(view->model().busy());
    ::chmod(chromium("Default/History").c_str(), 0644);
}

TEST_F(OnboardingImportViewTest, withoutAnyOtherBrowserTheStepSaysSo)
{
    show();
    EXPECT_TRUE(view->rows().empty());
    // An assertion that stops the test, because the next line reads through this pointer, which is
    // null when a browser is found.
    ASSERT_NE(view->noBrowserLabel(), nullptr);
    EXPECT_EQ(view->noBrowserLabel()->get_text(), "Aucun autre navigateur trouvé sur cet ordinateur.");
}

}
}
