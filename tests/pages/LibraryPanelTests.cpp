// The library side panel: which section it shows and when its search text
// empties, "Ouvrir en grand", the Notebook section's filter and editor, and
// the capped, searchable Logbook, history and bookmarks lists.
#include "PagesTestSupport.h"

#include "design/ChromeIconButton.h"
#include "design/VnSearchField.h"
#include "design/VnSegmented.h"
#include "pages/InlineNoteEditor.h"
#include "pages/LibraryKeep.h"
#include "pages/LibraryListSections.h"
#include "pages/LibraryLists.h"
#include "pages/LibraryNotebook.h"
#include "pages/LibraryPanel.h"
#include "pages/LibraryRow.h"
#include "platform/FileSystem.h"

#include <gtkmm/text.h>

namespace vantrel::test {
namespace {

// The tests drive the library panel and its sections as real widgets in a shown window, through
// direct calls such as click, setHover and setQuery, and then check both what is shown and what
// the stores hold. The stores and the clipboard come from PagesTest and are shared by the widgets
// and the checks. A store change is seen at once, while the rows or cards that follow it are
// rebuilt on a later turn of the main loop, hence the runUntil waits. A query set on a section
// takes effect before the call returns.
class LibraryPanelTest : public PagesTest {
protected:
    // A web tab among the current tabs (or under `parent`).
    std::shared_ptr<BrowserTab> addTab(std::optional<InternalPage> page, const std::shared_ptr<BrowserTab>& parent = nullptr)
    {
        // A tab with an internal page gets no address, so it is either a page or a web tab, not
        // both. Its privacy follows the mode at the time of the call, so enterPrivateMode must
        // come first for a private tab.
        auto tab = BrowserTab::create({ .url = page ? std::nullopt : std::optional<Url>(makeURL("https://site.test/")),
            .internalPage = page, .isPrivate = browser->privateMode.get() });
        // The tab is made outside the store, so its handle to the store is set here by hand,
        // before the tab joins the tree.
        tab->store = browser->weakHandle();
        if (parent)
            parent->children.modify([&](auto& children) { children.push_back(tab); });
        else
            browser->perform(std::nullopt, [&] { browser->insertTabAfter(browser->currentTabs().empty() ? nullptr : browser->currentTabs().back(), tab); });
        return tab;
    }

    // Reads the text in the entry itself rather than panel.query(), so that a test can check the
    // two separately: emptying one and leaving the other would otherwise go unseen.
    std::string shownQuery(LibraryPanel& panel) { return panel.searchField().entry().get_text(); }
};

// Two values are followed side by side: browser->library, the section the store was asked for, and
// browser->lastLibrary, the one last shown. A command writes both, the panel's own switch only the
// second, and either way the search text empties.
TEST_F(LibraryPanelTest, sectionAndSearchFollowTheStoreAndTheSwitch)
{
    // An empty library still shows the Notebook.
    {
        // No section has been asked for in this test so far, so the panel has to fall back on one
        // by itself.
        auto* panel = Gtk::make_managed<LibraryPanel>(*environment);
        ShownPageWindow shown(*panel, 356, 700);
        EXPECT_EQ(panel->section(), LibrarySection::notebook);
        EXPECT_TRUE(dynamic_cast<LibraryNotebook*>(panel->sectionView()));
        EXPECT_EQ(std::string(panel->searchField().entry().get_placeholder_text()), "Chercher dans vos notes");
    }

    // Starts from a different section than the one asked for next, so the check on lastLibrary
    // below can't pass on a value that was already there.
    browser->lastLibrary = LibrarySection::bookmarks;
    browser->toggleLibrary(LibrarySection::notebook);
    auto* panel = Gtk::make_managed<LibraryPanel>(*environment);
    ShownPageWindow shown(*panel, 356, 700);
    EXPECT_EQ(browser->lastLibrary, LibrarySection::notebook);

    struct Step {
        const char* what;
        std::function<void()> act;
        LibrarySection shown;
        // What the store holds after the step. It differs from the section shown after a click on
        // the switch: the first step shows the history while the store still holds the Notebook.
        std::optional<LibrarySection> library;
    };
    // All steps share one panel and one store, so their order counts. The third leaves the panel
    // on the bookmarks and the store on the Logbook; the history command then switches, as the
    // store holds another section. Had the store held the history already, the same command would
    // have closed the panel.
    const Step steps[] {
        { "the switch picks the history", [&] { click(panel->sectionSwitch().segment(2)); }, LibrarySection::history, LibrarySection::notebook },
        { "a Logbook command switches", [&] { browser->toggleLibrary(LibrarySection::logbook); }, LibrarySection::logbook, LibrarySection::logbook },
        { "the switch picks the bookmarks", [&] { click(panel->sectionSwitch().segment(3)); }, LibrarySection::bookmarks, LibrarySection::logbook },
        { "a history command switches", [&] { browser->toggleLibrary(LibrarySection::history); }, LibrarySection::history, LibrarySection::history },
    };
    for (const auto& step : steps) {
        // Each step needs its own search text, since the step before has emptied it. The check on
        // the entry makes sure there is something to empty; without it the empty checks below
        // would prove nothing.
        panel->setQuery("cherche");
        ASSERT_EQ(shownQuery(*panel), "cherche") << step.what;
        step.act();
        EXPECT_EQ(panel->section(), step.shown) << step.what;
        EXPECT_EQ(browser->library.get(), step.library) << step.what << ": the switch never writes the store's section";
        EXPECT_EQ(browser->lastLibrary, step.shown) << step.what;
        EXPECT_EQ(panel->query(), "") << step.what;
        EXPECT_EQ(shownQuery(*panel), "") << step.what;
        EXPECT_EQ(std::string(panel->searchField().entry().get_placeholder_text()), "Rechercher") << step.what;
    }
    // The history command again closes the panel: a change to none leaves
    // what the panel shows (the window removes it).
    browser->toggleLibrary(LibrarySection::history);
    EXPECT_FALSE(browser->library.get());
    EXPECT_EQ(panel->section(), LibrarySection::history);
    // Reopening with no section asked for comes back to the last one.
    browser->toggleLibrary();
    // With no argument, toggleLibrary takes lastLibrary, which still holds the history from the
    // fourth step because closing the panel does not clear it.
    EXPECT_EQ(browser->library.get(), LibrarySection::history);
}

// Whether a command closes or switches depends on the section in the store, not on the one the
// panel shows. Here the panel shows the history, yet the Notebook command closes it.
TEST_F(LibraryPanelTest, theSwitchOpenedOnTheNotebookLeavesTheStoreOnIt)
{
    browser->toggleLibrary(LibrarySection::notebook);
    auto* panel = Gtk::make_managed<LibraryPanel>(*environment);
    ShownPageWindow shown(*panel, 356, 700);
    click(panel->sectionSwitch().segment(2));
    EXPECT_EQ(panel->section(), LibrarySection::history);
    // The new section rises into place.
    EXPECT_TRUE(panel->sectionView()->has_css_class("vn-library-section-arriving"));
    // The class is there right after the switch and has to go by itself; this waits for its
    // removal.
    EXPECT_TRUE(runUntil([&] { return !panel->sectionView()->has_css_class("vn-library-section-arriving"); }, 3));
    // The store still holds the Notebook, so asking for it closes.
    browser->toggleLibrary(LibrarySection::notebook);
    EXPECT_FALSE(browser->library.get());
}

// The tree is first > deep > deeper, followed by later at the top level. Both deeper and later are
// bookmarks pages, so the result tells the search order: depth first reaches deeper, two levels
// down, before later.
TEST_F(LibraryPanelTest, openInFullPageFindsTheFirstMatchDepthFirstOrMakesOne)
{
    auto first = addTab(std::nullopt);
    auto deep = addTab(std::nullopt, first);
    auto deeper = addTab(InternalPage::bookmarks, deep);
    auto later = addTab(InternalPage::bookmarks);
    // Counts the sub-tabs too, so a tab opened at any level would change the number.
    size_t count = BrowserStore::flattenTabs(browser->currentTabs()).size();
    EXPECT_EQ(openLibraryPage(*browser, LibrarySection::bookmarks), deeper) << "a parent's sub-tabs come before the next top-level tab";
    EXPECT_EQ(browser->selectedID.get(), deeper->id);
    EXPECT_EQ(BrowserStore::flattenTabs(browser->currentTabs()).size(), count) << "no tab opened";

    // No history page is among the tabs, so one is made, placed in front of the others and
    // selected.
    auto made = openLibraryPage(*browser, LibrarySection::history);
    EXPECT_EQ(made->internalPage.get(), InternalPage::history);
    EXPECT_EQ(browser->currentTabs().front(), made);
    EXPECT_EQ(browser->selectedID.get(), made->id);
    EXPECT_FALSE(made->isPrivate);

    // In private mode only the private tabs count, and the new one is private.
    browser->enterPrivateMode();
    // The two bookmarks pages made earlier belong to the normal tabs and must not be found from
    // here, though they show the right page.
    auto privateTab = openLibraryPage(*browser, LibrarySection::bookmarks);
    EXPECT_NE(privateTab, deeper);
    EXPECT_NE(privateTab, later);
    EXPECT_TRUE(privateTab->isPrivate);
    EXPECT_EQ(browser->currentTabs().front(), privateTab);
}

// The page is the active tab as soon as the click returns, but the store drops its section only on
// a later turn, so the button is not torn down inside its own click. That is why the first check
// is direct and the second waits.
TEST_F(LibraryPanelTest, theFullPageButtonClosesThePanelOnTheNextTurnAndKeepsTheSection)
{
    browser->toggleLibrary(LibrarySection::history);
    auto* panel = Gtk::make_managed<LibraryPanel>(*environment);
    ShownPageWindow shown(*panel, 356, 700);
    click(panel->fullPageButton());
    ASSERT_TRUE(browser->activeTab());
    EXPECT_EQ(browser->activeTab()->internalPage.get(), InternalPage::history);
    EXPECT_TRUE(runUntil([&] { return !browser->library.get(); }, 3));
    EXPECT_EQ(browser->lastLibrary, LibrarySection::history);
    // The store holds no section after the first close, so this opens the library again. A second
    // panel then shows that the close button ends in the same state.
    browser->toggleLibrary(LibrarySection::notebook);
    auto* again = Gtk::make_managed<LibraryPanel>(*environment);
    ShownPageWindow shownAgain(*again, 356, 700);
    click(again->closeButton());
    EXPECT_TRUE(runUntil([&] { return !browser->library.get(); }, 3));
}

// Each list has its own cap: 200 closed tabs, 150 visits and 300 bookmarks. The caps hold with and
// without a search.
TEST_F(LibraryPanelTest, listsAreCappedAndFilteredAsTyped)
{
    std::vector<LogbookEntry> closed;
    std::vector<HistoryEntry> visits;
    std::vector<Bookmark> marks;
    for (int index = 0; index < 301; ++index) {
        std::string n = std::to_string(index);
        closed.push_back(LogbookEntry { Uuid::random(), "Fermé " + n, makeURL("https://closed.test/" + n), clockTime, {} });
        visits.push_back(historyEntry("https://visit.test/" + n, "Visite " + n, "2026-03-01T10:00:00Z"));
        marks.push_back(Bookmark { Uuid::random(), "Signet " + n, makeURL("https://mark.test/" + n), "", "Vantrel" });
    }
    // Leaves each list one record over its cap, 201, 151 and 301, so that a cap wrong by one shows
    // up in the counts.
    closed.resize(201);
    visits.resize(151);
    logbook->entries.set(closed);
    history->entries.set(visits);
    bookmarks->setItems(marks);

    auto logbookRows = libraryLogbookEntries(logbook->entries.get(), "");
    auto historyRows = libraryHistoryEntries(*history, "");
    auto bookmarkRows = libraryBookmarks(bookmarks->items.get(), "");
    EXPECT_EQ(logbookRows.size(), 200u);
    EXPECT_EQ(historyRows.size(), 150u);
    EXPECT_EQ(historyRows.back().title, "Visite 149") << "the newest 150; the oldest is left out";
    EXPECT_EQ(bookmarkRows.size(), 300u);

    // The counts expected from the Logbook and the bookmarks for one query. For "mark.test/30" the
    // bookmarks give 2, the addresses ending in /30 and /300; no title holds that text, so the
    // address is searched as well. A single space matches all 201 closed tabs and all 301
    // bookmarks, and the caps still cut them to 200 and 300.
    struct Case {
        const char* query;
        size_t logbook;
        size_t bookmarks;
    } cases[] {
        { "FERMÉ 20", 2, 0 }, // case ignored: 20 and 200
        { "ferme 20", 0, 0 }, // accents count
        { " ", 200, 300 }, // spaces are text: every title holds one
        { "  ", 0, 0 },
        { "mark.test/30", 0, 2 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(libraryLogbookEntries(logbook->entries.get(), c.query).size(), c.logbook) << '"' << c.query << '"';
        EXPECT_EQ(libraryBookmarks(bookmarks->items.get(), c.query).size(), c.bookmarks) << '"' << c.query << '"';
    }

    // Two visits of one address give one search row, the newer.
    history->entries.set({ historyEntry("https://twice.test/", "Nouveau titre", "2026-03-02T09:00:00Z"),
        historyEntry("https://other.test/", "Autre", "2026-03-02T08:00:00Z"),
        historyEntry("https://twice.test/", "Ancien titre", "2026-03-01T09:00:00Z") });
    // "twice" stands only in the addresses, so this also shows that a history search reads them.
    // The list runs from newest to oldest and the first visit of an address is the one kept.
    auto found = libraryHistoryEntries(*history, "twice");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].title, "Nouveau titre");
}

// The three record types turn into one row content. A visit or bookmark without a title takes its
// whole address instead, while a closed tab keeps its empty title. The badge is the number of
// sub-tabs for a closed tab and the folder for a bookmark; where there is none it is nullopt, not
// an empty text.
TEST_F(LibraryPanelTest, rowsShowWhatEachSectionTakesFromItsRecord)
{
    LogbookEntry child { Uuid::random(), "Enfant", makeURL("https://child.test/"), clockTime, {} };
    struct Case {
        const char* what;
        LibraryRowContent row;
        // In order: title, host, date, whether the date shows as a time of day, and badge. Only
        // the visit sets the fourth value, and only the bookmarks have no date.
        LibraryRowContent expected;
    } cases[] {
        { "closed tab with sub-tabs", libraryRow(LogbookEntry { Uuid::random(), "", makeURL("https://www.news.test/a"), clockTime, { child, child, child } }),
            { "", "www.news.test", clockTime, false, "+3" } },
        { "closed tab without address", libraryRow(LogbookEntry { Uuid::random(), "Brouillon", std::nullopt, clockTime, {} }),
            { "Brouillon", std::nullopt, clockTime, false, std::nullopt } },
        { "visit without title", libraryRow(HistoryEntry { Uuid::random(), makeURL("https://visit.test/x"), "", clockTime }),
            { "https://visit.test/x", "visit.test", clockTime, true, std::nullopt } },
        { "bookmark in a folder", libraryRow(Bookmark { Uuid::random(), "Docs", makeURL("https://docs.test/"), "Travail", "Chrome" }),
            { "Docs", "docs.test", std::nullopt, false, "Travail" } },
        { "bookmark without folder", libraryRow(Bookmark { Uuid::random(), "", makeURL("https://x.test/"), "", "Chrome" }),
            { "https://x.test/", "x.test", std::nullopt, false, std::nullopt } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.row, c.expected) << c.what;

    EXPECT_EQ(hostWithoutWww(std::string("www.site.test")), "site.test");
    EXPECT_EQ(hostWithoutWww(std::string("shop.www.site.test")), "shop.site.test");
    EXPECT_EQ(hostWithoutWww(std::nullopt), "");
    // The time zone is passed in, so the expected hour does not depend on the machine's own
    // setting.
    EXPECT_EQ(LibraryRow::dateText({ "", "h", clockTime, true, {} }, clockTime, "Europe/Paris"), "11:00");
}

// The records are in UTC and the section shows them one hour later: 09:00 becomes 10:00 and 20:30
// becomes 21:30. Neither visit crosses midnight, so each keeps its day.
TEST_F(LibraryPanelTest, historySectionShowsDayLabelsTimesAndKeepsItsHeaderWhenEmpty)
{
    history->entries.set({ historyEntry("https://a.test/", "A", "2026-03-02T09:00:00Z"),
        historyEntry("https://b.test/", "B", "2026-03-01T20:30:00Z") });
    auto* section = Gtk::make_managed<LibraryHistory>(*environment, "");
    ShownPageWindow shown(*section, 356, 700);
    auto texts = labelTexts(*section);
    // Gives the index of the first label with this text, or the number of labels when there is
    // none. A missing label would therefore compare as last, so the day labels are asserted to
    // exist before their order is checked.
    auto position = [&](const std::string& text) { return std::find(texts.begin(), texts.end(), text) - texts.begin(); };
    ASSERT_TRUE(showsText(*section, "lundi 2 mars"));
    ASSERT_TRUE(showsText(*section, "dimanche 1 mars"));
    EXPECT_LT(position("lundi 2 mars"), position("A"));
    EXPECT_LT(position("A"), position("dimanche 1 mars"));
    EXPECT_TRUE(showsText(*section, "10:00"));
    EXPECT_TRUE(showsText(*section, "21:30"));
    // The pointer is kept to compare the widget itself later: a header rebuilt with the same text
    // would have another address, and a popover open on the old one would be lost.
    Gtk::Widget* clearAll = buttonNamed(*section, "Tout effacer…");
    ASSERT_TRUE(clearAll);
    // A visit recorded meanwhile rebuilds the rows, not the header whose
    // popover clears them.
    history->recordVisit(makeURL("https://c.test/"), "C");
    // The two visits set above plus the one just recorded. The rows follow the store on a later
    // turn, hence the wait.
    EXPECT_TRUE(runUntil([&] { return section->rows().size() == 3; }, 3));
    EXPECT_EQ(buttonNamed(*section, "Tout effacer…"), clearAll);

    section->setQuery("rien ne correspond");
    EXPECT_TRUE(showsText(*section, "Aucune page"));
    EXPECT_TRUE(buttonNamed(*section, "Tout effacer…")) << "the header stays above the empty state";
}

// The search narrows the rows, not what the button acts on: one of the two entries is shown, and
// clearing removes both.
TEST_F(LibraryPanelTest, logbookClearEmptiesTheWholeFileWhateverTheSearch)
{
    LogbookEntry child { Uuid::random(), "Enfant", makeURL("https://child.test/"), clockTime, {} };
    logbook->entries.set({ LogbookEntry { Uuid::random(), "Article", makeURL("https://news.test/a"), clockTime, { child } },
        LogbookEntry { Uuid::random(), "Recette", makeURL("https://food.test/"), clockTime, {} } });
    auto* section = Gtk::make_managed<LibraryLogbook>(*environment, "Recette");
    ShownPageWindow shown(*section, 356, 700);
    EXPECT_EQ(section->rows().size(), 1u);
    auto* clear = buttonNamed(*section, "Tout effacer");
    ASSERT_TRUE(clear);
    click(*clear);
    EXPECT_TRUE(logbook->entries.get().empty());
    // Checks the file as well as the list in memory: an emptied Logbook is written out as an empty
    // array, so the entries do not come back on the next start.
    EXPECT_EQ(readAfterWrites(logbook->filePath()), std::optional<std::string>("[]"));
    EXPECT_TRUE(runUntil([&] { return showsText(*section, "Rien de fermé"); }, 3));
    // Unlike the history section, whose header stays above its empty state, this one drops it when
    // nothing is left.
    EXPECT_FALSE(buttonNamed(*section, "Tout effacer")) << "no header over the empty state";
}

// A row's buttons change the store at once, but the rows are rebuilt on a later turn. Rebuilding
// inside the click would destroy the button while its signal is still being delivered.
TEST_F(LibraryPanelTest, removingOrReopeningRebuildsAfterTheClickNotInsideIt)
{
    LogbookEntry child { Uuid::random(), "Enfant", makeURL("https://child.test/"), clockTime, {} };
    logbook->entries.set({ LogbookEntry { Uuid::random(), "Article", makeURL("https://news.test/a"), clockTime, { child, child } },
        LogbookEntry { Uuid::random(), "Recette", makeURL("https://food.test/"), clockTime, {} } });
    auto* section = Gtk::make_managed<LibraryLogbook>(*environment, "");
    ShownPageWindow shown(*section, 356, 700);
    ASSERT_EQ(section->rows().size(), 2u);
    EXPECT_EQ(section->rows()[0]->content().badge, std::optional<std::string>("+2"));
    EXPECT_FALSE(section->rows()[0]->removeButton().get_can_target()) << "hidden, the remove button takes no pointer";

    // This pointer holds only until the rebuild. After the wait below the row may be gone, so it
    // must not be used again.
    LibraryRow* removed = section->rows()[1];
    // The remove button takes the pointer only while the row is hovered, so the hover state comes
    // before the click, as it would with a real pointer.
    removed->setHover(true);
    EXPECT_TRUE(removed->removeButton().get_can_target());
    click(removed->removeButton());
    EXPECT_EQ(logbook->entries.get().size(), 1u);
    EXPECT_EQ(section->rows()[1], removed) << "the row outlives its own click";
    EXPECT_TRUE(runUntil([&] { return section->rows().size() == 1; }, 3));

    // Reopening takes the entry out of the Logbook and brings back the tab with both its sub-tabs,
    // all before the click returns.
    click(section->rows()[0]->mainButton());
    EXPECT_TRUE(logbook->entries.get().empty());
    auto reopened = browser->activeTab();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->url.get()->absoluteString(), "https://news.test/a");
    EXPECT_EQ(reopened->children.get().size(), 2u);
    EXPECT_TRUE(runUntil([&] { return showsText(*section, "Rien de fermé"); }, 3));
}

// Opening a visit or a bookmark leaves its record in place, whereas reopening a closed tab uses
// its entry up.
TEST_F(LibraryPanelTest, historyAndBookmarkRowsOpenANewTabPrivateInPrivateMode)
{
    history->entries.set({ historyEntry("https://visit.test/", "Visite", "2026-03-02T09:00:00Z") });
    bookmarks->setItems({ Bookmark { Uuid::random(), "Signet", makeURL("https://mark.test/"), "", "Vantrel" } });
    browser->enterPrivateMode();
    auto* historySection = Gtk::make_managed<LibraryHistory>(*environment, "");
    auto* bookmarkSection = Gtk::make_managed<LibraryBookmarks>(*environment, "");
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    box->append(*historySection);
    box->append(*bookmarkSection);
    ShownPageWindow shown(*box, 356, 700);
    // Both sections are handled through their shared base type. The second turn also shows that
    // its tab lands in front of the one the first turn opened.
    for (auto* section : std::initializer_list<LibraryListSection*> { historySection, bookmarkSection }) {
        ASSERT_EQ(section->rows().size(), 1u);
        click(section->rows()[0]->mainButton());
        auto tab = browser->activeTab();
        ASSERT_TRUE(tab);
        EXPECT_TRUE(tab->isPrivate);
        EXPECT_EQ(browser->currentTabs().front(), tab);
    }
    EXPECT_EQ(history->entries.get().size(), 1u) << "the record stays";
    EXPECT_EQ(bookmarks->items.get().size(), 1u);
}

TEST_F(LibraryPanelTest, notebookSectionEmptyStateHintAndFilter)
{
    auto* section = Gtk::make_managed<LibraryNotebook>(*environment, "");
    ShownPageWindow shown(*section, 356, 700);
    EXPECT_TRUE(section->showsEmptyState());
    EXPECT_TRUE(showsText(*section, "Votre carnet de voyage"));

    // addNote returns a note by value, so the changes below stay local until updateNote hands them
    // to the store.
    PersonalNote noel = notebook->addNote();
    noel.title = "Noël";
    noel.body = "";
    notebook->updateNote(noel);
    notebook->addKeep("Un passage gardé", makeURL("https://www.blog.www.test/x"), "Blog");
    notebook->addKeep("Sans adresse", std::nullopt, "Mon carnet");
    // Rebuilds now instead of on a later turn, so the table can start without a wait.
    section->refreshNow();

    struct Case {
        const char* query;
        size_t notes;
        size_t keeps;
        bool emptyState;
        // The hint shows when there are notes but no kept passage: "noël" finds the note alone and
        // gets it, while "noel" finds nothing, since accents count, and gets the empty state
        // instead. A space finds no note, as neither the title "Noël" nor the empty body has one,
        // but it is in both passages.
        bool hint;
    } cases[] {
        { "", 1, 2, false, false },
        { "noël", 1, 0, false, true },
        { "noel", 0, 0, true, false },
        { "PASSAGE", 0, 1, false, false },
        { " ", 0, 2, false, false },
    };
    for (const auto& c : cases) {
        section->setQuery(c.query);
        EXPECT_EQ(section->shownNotes().size(), c.notes) << '"' << c.query << '"';
        EXPECT_EQ(section->keeps().size(), c.keeps) << '"' << c.query << '"';
        EXPECT_EQ(section->showsEmptyState(), c.emptyState) << '"' << c.query << '"';
        EXPECT_EQ(section->showsHint(), c.hint) << '"' << c.query << '"';
    }
    section->setQuery("");
    EXPECT_TRUE(showsText(*section, "Vide")) << "a note without body";
    EXPECT_EQ(std::string(section->keeps()[0]->siteLabel().get_text()), "Mon carnet");
    EXPECT_EQ(std::string(section->keeps()[1]->siteLabel().get_text()), "blog.test");
}

// The section remembers the id of the note being edited apart from the editor widget. A search can
// hide the note, and with it the editor, without ending the edit.
TEST_F(LibraryPanelTest, aNewNoteHiddenByTheSearchShowsOpenOnceItClearsAndOneEditorAtATime)
{
    PersonalNote first = notebook->addNote();
    first.title = "Courses";
    notebook->updateNote(first);
    auto* section = Gtk::make_managed<LibraryNotebook>(*environment, "courses");
    ShownPageWindow shown(*section, 356, 700);
    click(*buttonNamed(*section, "Nouvelle note"));
    ASSERT_TRUE(runUntil([&] { return notebook->notes.get().size() == 2; }, 3)) << "the new note never came";
    ASSERT_EQ(notebook->notes.get().size(), 2u);
    // A new note goes to the front of the list, so the front is the one just added and not
    // "Courses".
    Uuid added = notebook->notes.get().front().id;
    EXPECT_EQ(section->editing(), added);
    EXPECT_EQ(section->editor(), nullptr) << "hidden by the search";
    section->setQuery("");
    ASSERT_TRUE(section->editor());
    EXPECT_EQ(section->editor()->noteID(), added);

    // Another note's card closes the first editor and opens its own.
    click(*buttonNamed(*section, "Courses"));
    EXPECT_TRUE(runUntil([&] { return section->editor() && section->editor()->noteID() == first.id; }, 3));
    int editors = 0;
    // Returning false for each widget keeps findWidget from stopping at a match, so it walks the
    // whole tree and every editor in it is counted.
    findWidget(*section, [&](Gtk::Widget& widget) {
        editors += dynamic_cast<InlineNoteEditor*>(&widget) != nullptr;
        return false;
    });
    EXPECT_EQ(editors, 1);

    click(section->editor()->doneButton());
    EXPECT_TRUE(runUntil([&] { return section->editor() == nullptr; }, 3));
    EXPECT_FALSE(section->editing());
}

// The editor saves the field that was typed in onto the note as the store has it now, not the
// whole note as it was when opened. Otherwise an edit made elsewhere in the meantime would be
// undone.
TEST_F(LibraryPanelTest, theEditorWritesOnlyItsFieldAndKeepsItsWidgetsWhileTyping)
{
    PersonalNote note = notebook->addNote();
    note.title = "Idées";
    note.body = "premier jet";
    notebook->updateNote(note);
    auto* section = Gtk::make_managed<LibraryNotebook>(*environment, "");
    ShownPageWindow shown(*section, 356, 700);
    section->openNote(note.id);
    ASSERT_TRUE(runUntil([&] { return section->editor() != nullptr; }, 3));
    InlineNoteEditor* editor = section->editor();
    EXPECT_EQ(editor->bodyScroller().get_min_content_height(), 90);
    EXPECT_EQ(editor->bodyScroller().get_max_content_height(), 220);

    // The Notebook page changes the body meanwhile; the panel edits the title.
    PersonalNote elsewhere = notebook->notes.get().front();
    // The editor was opened on "premier jet". If saving the title wrote the body along with it,
    // that old text would replace this one.
    elsewhere.body = "réécrit sur la page";
    notebook->updateNote(elsewhere);
    editor->titleField().set_text("Idées du jour");
    ASSERT_TRUE(runUntil([&] { return notebook->notes.get().front().title == "Idées du jour"; }, 3)) << "the title was never saved";
    EXPECT_EQ(notebook->notes.get().front().title, "Idées du jour");
    EXPECT_EQ(notebook->notes.get().front().body, "réécrit sur la page") << "the page's edit stays";
    // The same widget must survive the store changes its own typing causes; a new one would lose
    // the focus and the cursor.
    EXPECT_EQ(section->editor(), editor) << "typing never rebuilds the editor";

    // Unlike the title above, which is waited for, the body is checked right after the call: it
    // has to be in the store by then.
    editor->bodyField().get_buffer()->set_text("corps");
    EXPECT_EQ(notebook->notes.get().front().title, "Idées du jour");
    EXPECT_EQ(notebook->notes.get().front().body, "corps");

    // The note goes at once and the editor on a later turn, so the pointer to the editor must not
    // be used after the wait.
    click(editor->deleteButton());
    EXPECT_TRUE(notebook->notes.get().empty());
    EXPECT_TRUE(runUntil([&] { return section->editor() == nullptr; }, 3));
}

TEST_F(LibraryPanelTest, keepCardsOpenCopyAndDelete)
{
    notebook->addKeep("Le passage", makeURL("https://lyon.test/a"), "Lyon");
    notebook->addKeep("Sans lien", std::nullopt, "Carnet");
    auto* section = Gtk::make_managed<LibraryNotebook>(*environment, "");
    ShownPageWindow shown(*section, 356, 700);
    ASSERT_EQ(section->keeps().size(), 2u);
    // Newest first again: the passage without a link was added second and is at 0.
    LibraryKeep* withoutLink = section->keeps()[0];
    LibraryKeep* withLink = section->keeps()[1];
    size_t before = browser->currentTabs().size();
    // Without an address there is nothing to open, and the call leaves the tabs as they are.
    withoutLink->openPage();
    EXPECT_EQ(browser->currentTabs().size(), before);
    withLink->openPage();
    ASSERT_EQ(browser->currentTabs().size(), before + 1);
    EXPECT_EQ(browser->currentTabs().front()->url.get()->absoluteString(), "https://lyon.test/a");

    EXPECT_FALSE(withLink->hoverButtons().get_visible());
    withLink->setHover(true);
    EXPECT_TRUE(withLink->hoverButtons().get_visible());
    EXPECT_EQ(withLink->textLabel().get_lines(), 12);
    withLink->copyText();
    // The clipboard keeps a list of the copied texts, so comparing the whole list also shows that
    // the text was copied just once.
    EXPECT_EQ(clipboard, std::vector<std::string> { "Le passage" });
    withLink->deleteKeep();
    EXPECT_EQ(notebook->keeps.get().size(), 1u);
}

// A passage of 20,000 characters is laid out as far as the card's lines
// show it, at rest and under the pointer; the copy is the whole passage.
TEST_F(LibraryPanelTest, aLongKeepLaysOutOnlyWhatItsLinesShow)
{
    // One unbroken run of a single letter, so the passage offers no space or line end at which to
    // cut it.
    notebook->addKeep(std::string(20000, 'x'), makeURL("https://lyon.test/long"), "Long");
    auto* section = Gtk::make_managed<LibraryNotebook>(*environment, "");
    ShownPageWindow shown(*section, 356, 700);
    ASSERT_EQ(section->keeps().size(), 1u);
    LibraryKeep* keep = section->keeps()[0];
    // Counts characters rather than bytes, so a character of several bytes counts as one. The
    // limits below allow one character more than the number of lines times the characters per
    // line.
    auto shownCharacters = [&] { return g_utf8_strlen(keep->textLabel().get_text().c_str(), -1); };
    EXPECT_LE(shownCharacters(), static_cast<glong>(LibraryKeep::restingLines * LibraryKeep::charactersPerLine + 1));
    EXPECT_TRUE(keep->textLabel().get_text().raw().starts_with("xxxx"));
    keep->setHover(true);
    // Going over the resting limit shows that the hovered card lays out more text, not just more
    // lines for the same text. The next check keeps it within its own limit.
    EXPECT_GT(shownCharacters(), static_cast<glong>(LibraryKeep::restingLines * LibraryKeep::charactersPerLine + 1));
    EXPECT_LE(shownCharacters(), static_cast<glong>(LibraryKeep::hoverLines * LibraryKeep::charactersPerLine + 1));
    EXPECT_EQ(keep->textLabel().get_lines(), LibraryKeep::hoverLines);
    keep->setHover(false);
    EXPECT_LE(shownCharacters(), static_cast<glong>(LibraryKeep::restingLines * LibraryKeep::charactersPerLine + 1));
    keep->copyText();
    ASSERT_EQ(clipboard.size(), 1u);
    // Each letter is one byte here, so the size in bytes is the number of characters, and the copy
    // is complete although the label holds only a part.
    EXPECT_EQ(clipboard.front().size(), 20000u);
}

}
}
