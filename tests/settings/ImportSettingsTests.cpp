// The import pane on a real window, driven with real pointer events, over
// other browsers' profiles built from the fixtures in a private home.
#include "SettingsTestSupport.h"
#include "TestWaits.h"

#include "ImportTestSupport.h"

#include "library/ImportReaders.h"
#include "settings/ArcImportBanner.h"
#include "settings/ImportBrowserRow.h"
#include "settings/ImportPaneRules.h"
#include "settings/ImportSettings.h"
#include "settings/Row.h"
#include "settings/SettingsCard.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/switch.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

namespace vantrel {
namespace {

using BrowserImporter::PasswordFileImport;
using BrowserImporter::Report;

// Gives each test its own home folder, stores and settings world. Profiles have to be on disk
// before show(), since the tests read the list of browsers right after it. Password files go to a
// recorder with a canned answer.
class ImportSettingsTest : public ::testing::Test {
protected:
    ImportSettingsTest() { test::ensureToolkit(); }
    // Uses EXPECT because ASSERT macros cannot be used in a destructor.
    ~ImportSettingsTest() override
    {
        // The order counts: the window goes first, then the disk queue is drained, so work still
        // queued has finished before the leftover query folders are counted. Counting earlier
        // could report a folder that is still in use.
        shown.reset();
        SerialQueue::disk().drain();
        EXPECT_EQ(test::leftoverQueryFolders(), 0u);
    }

    // The callback notes each path and returns whatever passwordResult holds at the time of the
    // call, so a test can change the answer after show(). It captures the fixture, which therefore
    // has to outlive the pane.
    ImportServices services()
    {
        return ImportServices { places, bookmarks, history, [this](const std::string& path) {
                                   passwordFiles.push_back(path);
                                   return passwordResult;
                               } };
    }

    // May be called several times in one test: each call builds a new pane and replaces the
    // window. `pane` does not own the widget, so it is stale once `shown` is reset.
    ImportSettings& show(int height = 1000)
    {
        pane = Gtk::make_managed<ImportSettings>(world.context, services());
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_child(*pane);
        shown = std::make_unique<test::ShownWidget>(*scroller, 720, height);
        return *pane;
    }

    // The two profiles sit under different roots, one below the config folder and one below the
    // home folder itself, so both lookups are exercised.
    void addChromiumAndFirefox()
    {
        test::makeChromiumProfile(joinPath(places.configHome, "chromium/Default"));
        test::makeFirefoxProfile(joinPath(places.home, ".mozilla/firefox/k2x9q1aa.default-release"));
    }

    // Looks for a row with exactly this title whose trailing widget is a switch. When there is
    // none, the failure is recorded and the first switch is returned, because a function returning
    // a reference cannot use ASSERT macros.
    Gtk::Switch& switchOf(const std::string& title)
    {
        for (auto* row : test::descendants<Row>(*pane)) {
            if (std::string(row->titleLabel().get_text()) == title) {
                if (auto* toggle = dynamic_cast<Gtk::Switch*>(&row->trailing()))
                    return *toggle;
            }
        }
        ADD_FAILURE() << "no switch " << title;
        return *test::descendants<Gtk::Switch>(*pane).front();
    }

    // Focus makes the scroller bring the widget into view, and the fixed pause gives the scroll
    // time to finish. Returning the widget lets the call be nested inside click().
    static Gtk::Widget& reveal(Gtk::Widget& widget)
    {
        widget.grab_focus();
        test::runFor(0.2);
        return widget;
    }

    // The file chooser's window, when one is open.
    static Gtk::Window* openFileChooser()
    {
        // The toolkit lists the windows of this process, so a chooser drawn by another process
        // would not be found here. Hidden windows are passed over, so one that was closed but not
        // yet destroyed does not count as open.
        for (auto* window : Gtk::Window::list_toplevels()) {
            if (GTK_IS_FILE_CHOOSER_DIALOG(window->gobj()) && window->get_visible())
                return window;
        }
        return nullptr;
    }

    // Needs a browser that was found: browserRow() gives null for the others, and the pointer is
    // not checked here.
    std::string status(SourceBrowser source) { return pane->browserRow(source)->statusLabel().get_text(); }
    bool idle() const { return !pane->busy().has_value(); }

    // The order of these members matters: `places` reads `home`, and both stores read the folder
    // of `world`, so those two have to be declared first.
    test::SettingsWorld world;
    test::TemporaryFolder home;
    SourcePlaces places { home.path(), home.file("config") };
    BookmarkStore bookmarks { { world.folder.path() } };
    HistoryStore history { { world.folder.path() } };
    std::vector<std::string> passwordFiles;
    PasswordFileImport passwordResult;
    ImportSettings* pane { nullptr };
    std::unique_ptr<test::ShownWidget> shown;
};

TEST(ImportPaneTexts, everyCountAgreesWithItsNumber)
{
    using BrowserImporter::PasswordFileImport;
    // The text is held as a std::string because the functions under test return temporaries. The
    // expected side can stay a pointer to a literal.
    struct Case {
        std::string shown;
        const char* expected;
    };
    // The zero cases pin the French rule that 0 takes the singular: "0 signet" but "2
    // identifiants". An empty optional becomes an empty string and so shows as a plain mismatch.
    for (const auto& item : {
             Case { ImportPaneRules::passwordResultText(PasswordFileImport { .saved = 1, .refused = 0 }), "1 identifiant importé" },
             Case { ImportPaneRules::passwordResultText(PasswordFileImport { .saved = 2, .refused = 1 }), "2 identifiants importés, 1 refusé par le trousseau" },
             Case { ImportPaneRules::summarySubtitle(1, 1).value_or(""), "1 signet · 1 page d'historique" },
             Case { ImportPaneRules::summarySubtitle(0, 3).value_or(""), "0 signet · 3 pages d'historique" },
         })
        EXPECT_EQ(item.shown, item.expected);
}

TEST_F(ImportSettingsTest, aNewUserSeesTheBrowsersFoundAndImportsThemAllWithOneToast)
{
    addChromiumAndFirefox();
    show();
    EXPECT_EQ(pane->browsers(), (std::vector<SourceBrowser> { SourceBrowser::chromium, SourceBrowser::firefox }));
    EXPECT_EQ(status(SourceBrowser::chromium), "Prêt à importer");
    EXPECT_EQ(status(SourceBrowser::firefox), "Prêt à importer");
    // A browser without a profile has no row at all, so callers have to expect null.
    EXPECT_EQ(pane->browserRow(SourceBrowser::safari), nullptr);
    EXPECT_EQ(pane->importedBookmarksCard(), nullptr);

    // While a browser is read, nothing else may start and its row spins.
    std::vector<bool> importAllStates;
    // Notes the state after each change of the property. Exactly {false, true} is expected later,
    // so the button must stay disabled between the two browsers instead of flickering on when the
    // first one ends.
    pane->importAllButton().property_sensitive().signal_changed().connect(
        [&] { importAllStates.push_back(pane->importAllButton().get_sensitive()); });
    // A set, so a row that spins more than once still counts once. The handler looks at the
    // visibility because the signal also fires when the spinner hides.
    std::set<SourceBrowser> spun;
    for (auto source : pane->browsers()) {
        auto& row = *pane->browserRow(source);
        // `row` is bound to the widget and not to the loop variable, so capturing it by reference
        // stays valid after the loop.
        row.spinner().property_visible().signal_changed().connect([&row, &spun, source] {
            if (row.spinner().get_visible())
                spun.insert(source);
        });
    }
    ASSERT_TRUE(test::input::click(pane->importAllButton()));
    // Being idle is not enough, as the pane is also idle before the click has been taken in. The
    // two reports show that both imports ran.
    ASSERT_TRUE(test::runUntil([&] { return idle() && pane->reports().size() == 2; }, 30));
    EXPECT_EQ(importAllStates, (std::vector<bool> { false, true }));
    EXPECT_EQ(spun.size(), 2u);

    EXPECT_EQ(status(SourceBrowser::chromium), "Importé : 6 signets · 6 pages d'historique · 4 Essentiels");
    EXPECT_EQ(status(SourceBrowser::firefox), "Importé : 6 signets · 4 pages d'historique · 3 Essentiels");
    EXPECT_EQ(pane->browserRow(SourceBrowser::firefox)->importButton().get_label(), "Réimporter");
    // One notice for two browsers. The check is fatal because the next line takes the front
    // element.
    ASSERT_EQ(world.browser.notices.get().size(), 1u);
    const Toast& toast = world.browser.notices.get().front().toast;
    EXPECT_EQ(toast.title, "Import terminé");
    // The toast adds up both rows: 6 + 6 bookmarks make 12, and 6 + 4 history pages make 10.
    EXPECT_EQ(toast.subtitle, "12 signets · 10 pages d'historique");
    EXPECT_EQ(toast.actionLabel, "Voir");

    // The stores hold what the browsers' databases hold.
    EXPECT_EQ(bookmarks.items.get().size(), 12u);
    EXPECT_EQ(history.entries.get().size(), 10u);
    ASSERT_NE(pane->importedBookmarksCard(), nullptr);

    // Again: nothing new, and no second toast.
    ASSERT_TRUE(test::input::click(pane->browserRow(SourceBrowser::chromium)->importButton()));
    // The report of the first run is still there, so its presence would prove nothing. The changed
    // status text marks the end of the second run.
    ASSERT_TRUE(test::runUntil([&] { return idle() && status(SourceBrowser::chromium) == "Rien de nouveau : tout est déjà dans Vantrel."; }, 30));
    // Leaves time for a late toast to arrive; checking at once could pass before it was posted.
    ASSERT_TRUE(test::runPast(0.2));
    EXPECT_EQ(world.browser.notices.get().size(), 1u);
    ASSERT_TRUE(test::input::click(pane->importAllButton()));
    // Waits on the Firefox row because the Chromium row already shows this text from the step
    // before.
    ASSERT_TRUE(test::runUntil([&] { return idle() && status(SourceBrowser::firefox) == "Rien de nouveau : tout est déjà dans Vantrel."; }, 30));
    ASSERT_TRUE(test::runPast(0.2));
    EXPECT_EQ(world.browser.notices.get().size(), 1u);
}

TEST_F(ImportSettingsTest, aFlatpakFirefoxProfileIsFoundAndImported)
{
    // Firefox installed from Flathub keeps its profiles in its sandbox.
    test::makeFirefoxProfile(joinPath(places.home, ".var/app/org.mozilla.firefox/.mozilla/firefox/f1a7pak0.default-release"));
    show();
    // The sandbox folder is the one profile in this home, so the entry can come from nowhere else.
    EXPECT_EQ(pane->browsers(), (std::vector<SourceBrowser> { SourceBrowser::firefox }));
    EXPECT_EQ(status(SourceBrowser::firefox), "Prêt à importer");
    ASSERT_TRUE(test::input::click(pane->browserRow(SourceBrowser::firefox)->importButton()));
    ASSERT_TRUE(test::runUntil([&] { return pane->reports().contains(SourceBrowser::firefox) && idle(); }, 30));
    EXPECT_EQ(status(SourceBrowser::firefox), "Importé : 6 signets · 4 pages d'historique · 3 Essentiels");
}

TEST_F(ImportSettingsTest, theToastsViewOpensTheBookmarksPageAndLeavesTheWindowOpen)
{
    addChromiumAndFirefox();
    show();
    ASSERT_TRUE(test::input::click(pane->browserRow(SourceBrowser::firefox)->importButton()));
    ASSERT_TRUE(test::runUntil([&] { return !world.browser.notices.get().empty(); }, 30));
    // Runs the action of the toast directly instead of clicking a drawn one.
    world.browser.notices.get().front().toast.action();
    auto active = world.browser.activeTab();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->internalPage.get(), InternalPage::bookmarks);
    // Unlike the buttons that open these pages from the pane, the action of the toast leaves the
    // window visible.
    EXPECT_TRUE(shown->window().get_visible());
}

TEST_F(ImportSettingsTest, theButtonsFollowTheSwitches)
{
    addChromiumAndFirefox();
    show();
    auto& importAll = pane->importAllButton();
    auto& importFirefox = pane->browserRow(SourceBrowser::firefox)->importButton();
    struct Step {
        const char* press;
        bool enabled;
    };
    // The bar's sites come only with the bookmarks: they alone start nothing.
    const Step steps[] = {
        { "Signets", true },
        { "Historique", false },
        { "Historique", true },
        { "Historique", false },
        { "Barre de favoris → Essentiels", false },
        { "Signets", true },
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(test::input::click(reveal(switchOf(step.press))));
        // The buttons are read once and not polled, so the click needs a moment to take effect
        // first.
        test::runFor(0.1);
        EXPECT_EQ(importAll.get_sensitive(), step.enabled) << step.press;
        EXPECT_EQ(importFirefox.get_sensitive(), step.enabled) << step.press;
    }
    // The state left by the six presses: bookmarks on, history off, bar off.
    EXPECT_EQ(pane->options(), (BrowserImporter::Options { true, false, false }));
}

TEST_F(ImportSettingsTest, aDatabaseTheSystemRefusesShowsWhyInsteadOfALock)
{
    addChromiumAndFirefox();
    // Has to name the same profile folder that addChromiumAndFirefox() fills. Mode 0 then removes
    // the read right from the file while the profile itself can still be found.
    std::string database = joinPath(places.home, ".mozilla/firefox/k2x9q1aa.default-release/places.sqlite");
    ::chmod(database.c_str(), 0);
    test::FilePermissionsApply permissions;
    show();
    // Nothing is known to be locked before an import tries.
    EXPECT_EQ(status(SourceBrowser::firefox), "Prêt à importer");
    ASSERT_TRUE(test::input::click(pane->browserRow(SourceBrowser::firefox)->importButton()));
    ASSERT_TRUE(test::runUntil([&] { return pane->reports().contains(SourceBrowser::firefox); }, 30));
    EXPECT_EQ(status(SourceBrowser::firefox), "Lecture refusée par le système : vérifiez les droits de ses fichiers, puis réimportez");
    EXPECT_TRUE(pane->browserRow(SourceBrowser::firefox)->statusLabel().has_css_class("vn-import-warning"));
    // The button stays usable after the refusal, so the import can be tried again once the rights
    // are corrected.
    EXPECT_TRUE(pane->browserRow(SourceBrowser::firefox)->importButton().get_sensitive());
    EXPECT_EQ(test::findLabel(*pane, "Accès complet au disque…"), nullptr);
}

TEST_F(ImportSettingsTest, withoutOtherBrowsersThePaneSaysSoAndOffersNoImport)
{
    show();
    EXPECT_TRUE(pane->browsers().empty());
    // Fatal because the label is dereferenced on the next line.
    ASSERT_NE(pane->noBrowserLabel(), nullptr);
    EXPECT_EQ(std::string(pane->noBrowserLabel()->get_text()), "Aucun autre navigateur trouvé sur cet ordinateur.");
    EXPECT_FALSE(pane->importAllButton().get_sensitive());
    EXPECT_EQ(pane->arcBanner(), nullptr);
}

TEST_F(ImportSettingsTest, clearingImportedBookmarksKeepsThePersonsOwn)
{
    addChromiumAndFirefox();
    // Stored before the pane is built. The card for imported bookmarks stays absent with this one
    // in the store, so it is not counted as imported.
    bookmarks.merge(std::vector<Bookmark> { { Uuid::random(), "Le mien", *Url::parse("https://mine.example/"), "Vantrel", "Vantrel" } });
    show();
    EXPECT_EQ(pane->importedBookmarksCard(), nullptr);
    ASSERT_TRUE(test::input::click(pane->browserRow(SourceBrowser::chromium)->importButton()));
    ASSERT_TRUE(test::runUntil([&] { return pane->importedBookmarksCard() != nullptr; }, 30));
    // The card can appear while the import is still running, so the end is waited for separately
    // before anything is cleared.
    ASSERT_TRUE(test::runUntil([&] { return idle(); }, 30)) << "the import never ended";
    // The store now holds 1 + 6 = 7 bookmarks, but the card counts the 6 imported ones.
    ASSERT_TRUE(test::findLabel(*pane->importedBookmarksCard(), "6 signets"));

    // The button is reached through a pointer, which the wait for the card above makes usable.
    ASSERT_TRUE(test::input::click(reveal(*pane->clearImportedButton())));
    ASSERT_TRUE(test::runUntil([&] { return pane->importedBookmarksCard() == nullptr; }, 5));
    ASSERT_EQ(bookmarks.items.get().size(), 1u);
    EXPECT_EQ(bookmarks.items.get().front().title, "Le mien");
    // Reads the file back once pending writes are done, to show that the removal reached the disk
    // too. A missing or undecodable file gives an empty list, which fails the size check below
    // instead of crashing.
    auto written = decodeBookmarks(test::readAfterWrites(bookmarks.filePath()).value_or("")).value_or(std::vector<Bookmark>());
    EXPECT_EQ(written.size(), 1u);
}

TEST_F(ImportSettingsTest, seeMyBookmarksAndHistoryOpenTheirPagesAndCloseTheWindow)
{
    // Pointers to member functions let one loop press either button. They name the accessor and
    // not a widget, since each turn works on a new pane.
    const std::pair<Gtk::Button& (ImportSettings::*)(), InternalPage> cases[] = {
        { &ImportSettings::showBookmarksButton, InternalPage::bookmarks },
        { &ImportSettings::showHistoryButton, InternalPage::history },
    };
    for (const auto& [button, page] : cases) {
        // A new window on each turn, because the press under test closes the previous one.
        show();
        ASSERT_TRUE(test::input::click((pane->*button)()));
        ASSERT_TRUE(test::runUntil([&] { return !shown->window().get_visible(); }, 5));
        auto active = world.browser.activeTab();
        ASSERT_TRUE(active);
        EXPECT_EQ(active->internalPage.get(), page);
        shown.reset();
    }
    // Each page once: the second press of a page selects the open one.
    size_t pages = 0;
    // The condition is a bool, so each matching tab adds 1. One tab for each page gives 2.
    for (const auto& tab : world.browser.allTabs())
        pages += tab->internalPage.get() == InternalPage::bookmarks || tab->internalPage.get() == InternalPage::history;
    EXPECT_EQ(pages, 2u);
}

TEST_F(ImportSettingsTest, aPasswordFileChosenIsImportedAndItsResultShown)
{
    show();
    // Can be set after show(), since the callback reads it when a file is imported.
    passwordResult = { 3, 0 };
    ASSERT_TRUE(test::input::click(reveal(pane->choosePasswordFileButton())));
    ASSERT_TRUE(pane->passwordChooser());
    // The chooser's own window: the path typed in its location field.
    Gtk::Window* dialog = nullptr;
    // The assignment inside the condition looks the dialog up again on each poll, and being mapped
    // is required because keys are sent to it next.
    ASSERT_TRUE(test::runUntil([&] { return (dialog = openFileChooser()) && dialog->get_mapped(); }, 10));
    std::string file = test::importFixture("chrome-passwords.csv");
    test::runFor(0.5);
    // In the toolkit's chooser this shortcut opens the location field, so a full path can be typed
    // instead of browsing folders.
    ASSERT_TRUE(test::input::key(*dialog, "ctrl+l"));
    ASSERT_TRUE(test::input::type(*dialog, file));
    test::runFor(0.3);
    ASSERT_TRUE(test::input::key(*dialog, "Return"));
    ASSERT_TRUE(test::runUntil([&] { return !passwordFiles.empty(); }, 10));
    // Compares the whole list, which shows that the path arrived unchanged and was handed over
    // once.
    EXPECT_EQ(passwordFiles, (std::vector<std::string> { file }));
    EXPECT_EQ(std::string(pane->passwordResultLabel().get_text()), "3 identifiants importés");
    // The class that colours the result is on the parent of the label, not on the label itself.
    EXPECT_TRUE(pane->passwordResultLabel().get_parent()->has_css_class("vn-import-success"));
    // The file stays where it was.
    EXPECT_TRUE(fileExists(file));

    // Escape cancels and changes nothing.
    ASSERT_TRUE(test::input::click(reveal(pane->choosePasswordFileButton())));
    ASSERT_TRUE(test::runUntil([&] { return (dialog = openFileChooser()) && dialog->get_mapped(); }, 10));
    test::runFor(0.3);
    ASSERT_TRUE(test::input::key(*dialog, "Escape"));
    // The pane drops its chooser when the dialog is cancelled, which is the sign that the
    // cancellation was handled.
    ASSERT_TRUE(test::runUntil([&] { return !pane->passwordChooser(); }, 10));
    ASSERT_TRUE(test::runPast(0.2));
    // Still the one path from the first import: the pause above would have let a wrongly sent
    // second one arrive.
    EXPECT_EQ(passwordFiles.size(), 1u);

    passwordResult = { 0, 0 };
    // Goes straight to the import step without the chooser, as only the text and style of the
    // result matter here.
    pane->importPasswordFile(file);
    EXPECT_EQ(std::string(pane->passwordResultLabel().get_text()), "Aucun identifiant reconnu dans ce fichier");
    EXPECT_TRUE(pane->passwordResultLabel().get_parent()->has_css_class("vn-import-warning"));
}

TEST_F(ImportSettingsTest, arcsSidebarIsOfferedWhenThereIsOneAndImportedByItsButton)
{
    // Has to be set before show(), because the banner is expected as soon as the pane exists.
    places.arcSidebar = test::importFixture("arc-StorableSidebar.json");
    show();
    ASSERT_NE(pane->arcBanner(), nullptr);
    auto& banner = *pane->arcBanner();
    EXPECT_EQ(banner.button().get_label(), "Importer mes espaces Arc");
    ASSERT_TRUE(test::input::click(banner.button()));
    ASSERT_TRUE(test::runUntil([&] { return banner.button().get_label() == "Refaire"; }, 5));
    EXPECT_EQ(std::string(banner.detailLabel().get_text()), "Fait : 2 espaces, 4 onglets, 2 Essentiels. Bienvenue chez vous.");
    // The import brought 2 workspaces, so the other 2 were in the world beforehand.
    EXPECT_EQ(world.browser.workspaces.get().size(), 4u);
    ASSERT_TRUE(test::input::click(banner.button()));
    // A second run must add no workspace. The comma ends the prefix right after the zero count,
    // and the rest of the sentence is left unchecked.
    ASSERT_TRUE(test::runUntil([&] { return std::string(banner.detailLabel().get_text()).starts_with("Fait : 0 espace,"); }, 5));
}

TEST_F(ImportSettingsTest, leavingThePaneDuringAnImportStillMergesIt)
{
    addChromiumAndFirefox();
    show();
    ASSERT_TRUE(test::input::click(pane->browserRow(SourceBrowser::chromium)->importButton()));
    // Destroys the window and its pane right after the click, so the merge has to finish without
    // them.
    shown.reset();
    // The pane went with the window, so the pointer is cleared instead of being left dangling.
    pane = nullptr;
    // With no pane left to ask whether it is idle, the store itself is polled. History is then
    // checked without another wait, so it has to be merged by the time the bookmarks are seen.
    ASSERT_TRUE(test::runUntil([&] { return bookmarks.items.get().size() == 6; }, 30));
    EXPECT_EQ(history.entries.get().size(), 6u);
}

TEST(ImportPaneRules, statusLineTable)
{
    using ImportPaneRules::statusText;
    // Wraps the values in an optional, so a case without a report has to say std::nullopt itself.
    // By default there is no refused access and no error.
    auto report = [](int bookmarks, int history, int essentials, bool access = false, std::optional<std::string> error = std::nullopt) {
        return std::optional<Report>(Report { bookmarks, history, essentials, access, std::move(error) });
    };
    struct Case {
        bool locked;
        std::optional<Report> report;
        const char* text;
        bool warning;
    };
    // The rows pin which fact wins. A refusal hides the counts, even with 3 bookmarks read. An
    // error text shows when nothing was imported, but gives way to the counts once 2 bookmarks
    // came in. A report replaces the text for a locked browser, though the warning style stays.
    const Case cases[] = {
        { true, std::nullopt, "Lecture refusée par le système : vérifiez les droits de ses fichiers, puis revenez ici.", true },
        { false, std::nullopt, "Prêt à importer", false },
        { false, report(3, 0, 0, true), "Lecture refusée par le système : vérifiez les droits de ses fichiers, puis réimportez", true },
        { true, report(0, 0, 0), "Rien de nouveau : tout est déjà dans Vantrel.", true },
        { false, report(0, 0, 0, false, "Base illisible"), "Base illisible", false },
        { false, report(2, 0, 0, false, "Base illisible"), "Importé : 2 signets · 0 page d'historique", false },
        { false, report(0, 0, 2), "Importé : 0 signet · 0 page d'historique · 2 Essentiels", false },
        { false, report(0, 0, 0), "Rien de nouveau : tout est déjà dans Vantrel.", false },
        { false, report(3, 0, 2), "Importé : 3 signets · 0 page d'historique · 2 Essentiels", false },
        { false, report(3, 0, 0), "Importé : 3 signets · 0 page d'historique", false },
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(statusText(testCase.locked, testCase.report), testCase.text);
        // The style is worked out apart from the text: the same "Rien de nouveau" line is a
        // warning when locked and plain otherwise.
        EXPECT_EQ(ImportPaneRules::statusIsWarning(testCase.locked, testCase.report), testCase.warning) << testCase.text;
    }
}

TEST(ImportPaneRules, summaryAndPasswordResults)
{
    // Two zeros give no subtitle at all, while a single zero is spelled out next to the other
    // count.
    EXPECT_EQ(ImportPaneRules::summarySubtitle(0, 0), std::nullopt);
    EXPECT_EQ(ImportPaneRules::summarySubtitle(10, 0), "10 signets · 0 page d'historique");
    EXPECT_EQ(ImportPaneRules::summarySubtitle(0, 1), "0 signet · 1 page d'historique");
    EXPECT_TRUE(ImportPaneRules::canImport({ true, false, false }, false));
    // A true second argument blocks the import even with all three options on.
    EXPECT_FALSE(ImportPaneRules::canImport({ true, true, true }, true));
    // The bar's sites alone are not enough to start an import, which is the rule the buttons of
    // the pane follow too.
    EXPECT_FALSE(ImportPaneRules::canImport({ false, false, true }, false));

    // Each pair is saved, then refused. With nothing saved, the refused count decides: {0, 4}
    // blames the keyring, while {0, 0} says that the file held nothing recognised.
    const std::pair<PasswordFileImport, const char*> results[] = {
        { { 3, 0 }, "3 identifiants importés" },
        { { 2, 1 }, "2 identifiants importés, 1 refusé par le trousseau" },
        { { 0, 4 }, "Le trousseau a refusé ces identifiants : déverrouillez-le, puis réessayez" },
        { { 0, 0 }, "Aucun identifiant reconnu dans ce fichier" },
    };
    for (const auto& [result, text] : results)
        EXPECT_EQ(ImportPaneRules::passwordResultText(result), text);
    // Empty braces start the counts at zero, and each noun then takes the singular.
    EXPECT_EQ(ImportPaneRules::arcDetailText(BrowserImporter::ArcImportCounts {}), "Fait : 0 espace, 0 onglet, 0 Essentiel. Bienvenue chez vous.");
}

}
}
