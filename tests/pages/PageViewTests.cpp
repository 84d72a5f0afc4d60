/*
 * Tests the internal pages as widgets in real windows, with stores, clock, clipboard and loads
 * supplied by the fixture. A test fills a store, makes the page and shows it, then acts through
 * the page's own methods or fields and checks both the page and the store behind it. Lists fill
 * over several turns of the main loop, so checks on drawn rows wait with runUntil, while checks on
 * data are made at once. The last tests clear browsing data, one of them against a real WebKit
 * session.
 */
#include "PagesTestSupport.h"
#include "TestWaits.h"

#include "design/Gallery.h"
#include "design/QuilmLogoMark.h"
#include "pages/BookmarksPage.h"
#include "pages/BrowsingDataClearing.h"
#include "pages/ClearAllButton.h"
#include "pages/HistoryPage.h"
#include "pages/InternalPageView.h"
#include "pages/KeepCard.h"
#include "pages/LineFeed.h"
#include "pages/LogbookPage.h"
#include "pages/NewTabPage.h"
#include "pages/NotebookView.h"
#include "pages/PersonalNotesColumn.h"
#include "platform/FileSystem.h"
#include "web/ProfileWebsiteData.h"

#include <gtkmm/listview.h>
#include <webkit/webkit.h>

namespace vantrel::test {

using PageViews = PagesTest;

TEST_F(PageViews, theHostShowsThePageOfTheTabsInternalPage)
{
    auto tab = BrowserTab::create({ .internalPage = InternalPage::logbook });
    auto* view = makeInternalPageView(*environment, tab);
    ASSERT_TRUE(view);
    ShownPageWindow shown(*view);
    // The host wraps the page, so the search goes through the whole tree below the view.
    EXPECT_TRUE(findWidget(*view, [](Gtk::Widget& widget) { return dynamic_cast<LogbookPage*>(&widget) != nullptr; }));
    EXPECT_TRUE(showsText(*view, "Aucun onglet fermé pour le moment."));
    // A tab that holds an ordinary address has no internal page, and the result is null.
    EXPECT_FALSE(makeInternalPageView(*environment, BrowserTab::create({ .url = makeURL("https://a.test/") })));
}

TEST_F(PageViews, theNewTabPageGreetsForTheHourAndShowsTheFirstEightFavorites)
{
    clockTime = *parseIso8601("2026-03-02T17:30:00Z"); // 18:30 in Paris, a Monday.
    settings.userName.set("Léa");
    std::vector<Favorite> favorites;
    // Twelve favourites against a limit of eight, each with markup in its title.
    for (int index = 0; index < 12; ++index)
        favorites.push_back(Favorite { Uuid::random(), "<b>Site " + std::to_string(index) + "</b>", makeURL("https://s" + std::to_string(index) + ".test/") });
    browser->favorites.set(favorites);
    auto tab = BrowserTab::create({ .internalPage = InternalPage::newTab });
    tab->store = browser->weakHandle();
    browser->perform(std::nullopt, [&] { browser->insertTab(nullptr, tab); });
    auto* page = Gtk::make_managed<NewTabPage>(*environment, tab);
    ShownPageWindow shown(*page);
    EXPECT_EQ(page->greetingLabel()->get_text(), "Bonsoir, Léa");
    EXPECT_EQ(page->subtitleLabel()->get_text(), "Bonne soirée.");
    // The row has no count of its own here, so its children are walked one by one.
    int tiles = 0;
    for (auto* child = page->favoritesRow().get_first_child(); child; child = child->get_next_sibling())
        ++tiles;
    EXPECT_EQ(tiles, 8);
    EXPECT_TRUE(showsText(*page, "<b>Site 0</b>")) << "outside titles are plain text";
    // showsText compares a whole text, since "Site 0" is contained in the title found just above.
    // It would match here if the tags had been parsed.
    EXPECT_FALSE(showsText(*page, "Site 0"));

    // The logo mark in the top-leading corner: a mark at 34 points that
    // lets the pointer through, shown while the setting asks for it.
    auto* logo = dynamic_cast<QuilmLogoMark*>(findWidget(*page, [](Gtk::Widget& widget) { return dynamic_cast<QuilmLogoMark*>(&widget) != nullptr; }));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->fields().size, 34);
    EXPECT_EQ(logo->fields().grow, 1);
    EXPECT_FALSE(logo->get_can_target());
    EXPECT_TRUE(logo->get_visible());
    EXPECT_EQ(logo->get_halign(), Gtk::Align::START);
    EXPECT_EQ(logo->get_valign(), Gtk::Align::START);
    // The mark follows the setting while the page is open: the same widget is hidden and shown,
    // not made again.
    settings.homeZidore.set(false);
    EXPECT_FALSE(logo->get_visible());
    settings.homeZidore.set(true);

    browser->privateMode.set(true);
    EXPECT_EQ(page->subtitleLabel()->get_text(), "Rien de ce que vous faites ici ne sera gardé.");
    // Private mode takes the favourites out of the page, so the row has no parent any more.
    EXPECT_FALSE(page->favoritesRow().get_parent());
    EXPECT_EQ(page->pageColorScheme(), ColorScheme::dark);
    EXPECT_TRUE(showsText(*page, "Quitter le privé"));
}

TEST_F(PageViews, typingAnAddressOnTheNewTabPageLoadsItInTheSameTab)
{
    auto tab = BrowserTab::create({ .internalPage = InternalPage::newTab });
    tab->store = browser->weakHandle();
    browser->perform(std::nullopt, [&] { browser->insertTab(nullptr, tab); });
    auto* page = Gtk::make_managed<NewTabPage>(*environment, tab);
    ShownPageWindow shown(*page);
    // Counted after the new-tab tab went in, so an equal count at the end means that the address
    // opened in place.
    size_t tabsBefore = browser->currentTabs().size();
    page->submitSearch();
    EXPECT_TRUE(loads.empty()) << "an empty field does nothing";
    page->searchField()->set_text("example.test");
    page->submitSearch();
    // The tab stops being an internal page and becomes an ordinary one, with the same id and still
    // selected.
    EXPECT_FALSE(tab->internalPage.get());
    ASSERT_TRUE(tab->url.get());
    EXPECT_EQ(tab->url.get()->host(), "example.test");
    EXPECT_EQ(browser->selectedID.get(), tab->id);
    EXPECT_EQ(browser->currentTabs().size(), tabsBefore) << "no new tab";
}

TEST_F(PageViews, theNotebookGroupsKeepsBySiteAndFilters)
{
    notebook->addKeep("Ancien passage", makeURL("https://www.lemonde.test/a"), "Le Monde");
    // The clock moves between the keeps so that they have different times, which decide the order
    // of the groups.
    clockTime += std::chrono::minutes(5);
    notebook->addKeep("<b>gras</b> passage", makeURL("https://wiki.test/b"), "Wiki");
    clockTime += std::chrono::minutes(5);
    notebook->addKeep("Sans adresse", std::nullopt, "");
    auto* view = Gtk::make_managed<NotebookView>(*environment);
    ShownPageWindow shown(*view);
    EXPECT_EQ(view->shownGroups(), std::vector<std::string>({ "Divers", "wiki.test", "lemonde.test" }));
    // The groups are known at once, but the cards are made over later turns, so the card's text is
    // looked for after that.
    ASSERT_TRUE(runUntil([&] { return !view->buildsCards(); }));
    EXPECT_TRUE(runUntil([&] { return showsText(*view, "<b>gras</b> passage"); }));
    view->filterField().set_text("GRAS");
    EXPECT_EQ(view->shownGroups(), std::vector<std::string>({ "wiki.test" }));
    view->filterField().set_text("zzz");
    EXPECT_TRUE(view->shownGroups().empty());
    // A filter that finds nothing is different from an empty notebook, so the hint for the latter
    // stays away.
    EXPECT_FALSE(view->showsEmptyHint());
}

// Many keeps: the list holds each keep once, in its group's order, through
// filters, additions and deletions; only the cards near the screen are made,
// and a card shown anew after scrolling shows its note as stored.
TEST_F(PageViews, theNotebookListsEveryKeepOnceAndMakesOnlyTheCardsOnScreen)
{
    // Odd numbers are "Pomme" and even ones "Poire", 200 of each, spread over seven sites. The
    // clock moves with each keep so that no two share a time.
    for (int i = 0; i < 400; ++i) {
        notebook->addKeep((i % 2 ? "Pomme " : "Poire ") + std::to_string(i), makeURL("https://site" + std::to_string(i % 7) + ".test/"), "Site");
        clockTime += std::chrono::minutes(1);
    }
    auto* view = Gtk::make_managed<NotebookView>(*environment);
    ShownPageWindow shown(*view, 1100, 700);
    // The expected order is worked out from the store on each call, so it stays right after
    // additions and deletions.
    auto storedOrder = [&] {
        std::vector<Uuid> ids;
        for (const auto& group : KeepGroup::groups(notebook->keeps.get())) {
            for (const auto& keep : group.items)
                ids.push_back(keep.id);
        }
        return ids;
    };
    // The order covers the full list at once, even though the cards are still being made.
    EXPECT_EQ(view->shownKeeps(), storedOrder());
    ASSERT_TRUE(view->buildsCards()) << "the list gets its lines over several turns";
    // A filter typed meanwhile holds for the lines listed after it. Each
    // frame lays out only the few cards made for it: idle turns come many
    // times between two frames, and feeding lines on each piled a hundred
    // new cards on one frame.
    size_t cardsAtLastFrame = view->shownCards().size();
    size_t mostCardsInAFrame = 0;
    int frames = 0;
    // A widget has a frame clock once it is realized, so this comes after the window is shown.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view->gobj()));
    ASSERT_NE(clock, nullptr);
    auto counter = [&] {
        size_t cards = view->shownCards().size();
        // The counts are unsigned, so a frame in which cards went away is left out instead of
        // wrapping round to a huge number.
        if (cards > cardsAtLastFrame)
            mostCardsInAFrame = std::max(mostCardsInAFrame, cards - cardsAtLastFrame);
        cardsAtLastFrame = cards;
        ++frames;
    };
    using Counter = decltype(counter);
    // The signal passes the counter's address as its data, and the captureless lambda turns that
    // back into a call.
    gulong painted = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Counter* count) { (*count)(); }), &counter);
    view->filterField().set_text("pomme");
    // The filter applies to the listed keeps at once: half of the 400 are left while cards are
    // still being made.
    EXPECT_EQ(view->shownKeeps().size(), 200u);
    ASSERT_TRUE(runUntil([&] { return !view->buildsCards(); }));
    // The handler points to the local counter, so it is taken off as soon as the counting is over.
    g_signal_handler_disconnect(clock, painted);
    EXPECT_GT(frames, 3) << "the list filled over a few frames";
    EXPECT_LE(mostCardsInAFrame, LineFeed::rowsPerTurn + 1) << "one frame laid out " << mostCardsInAFrame << " new cards";
    EXPECT_LT(view->shownCards().size(), 250u) << "cards are made for the keeps on screen and near it only";
    ASSERT_FALSE(view->shownCards().empty());
    for (auto* card : view->shownCards())
        EXPECT_NE(std::string(card->textLabel().get_text()).find("Pomme"), std::string::npos);

    // A keep added or deleted while the list fills shows once or not at all.
    view->filterField().set_text("");
    // Clearing the filter starts another filling. If it had already ended, the two changes below
    // would not fall in the middle of it.
    ASSERT_TRUE(view->buildsCards());
    // One keep goes and one comes, so the total is 400 again. An equal total alone could hide a
    // double and a gap, which the comparison of order rules out.
    notebook->deleteKeep(notebook->keeps.get().back().id);
    notebook->addKeep("Pomme nouvelle", makeURL("https://site1.test/"), "Site");
    ASSERT_TRUE(runUntil([&] { return !view->buildsCards(); }));
    EXPECT_EQ(view->shownKeeps(), storedOrder()) << "every keep shows once, in its group's order";
    EXPECT_EQ(view->shownKeeps().size(), 400u);
    std::vector<Uuid> cardIDs;
    for (auto* card : view->shownCards())
        cardIDs.push_back(card->keepID());
    // There are fewer cards than keeps, so the comparison stops at the last card and checks a
    // prefix of the list.
    EXPECT_TRUE(std::equal(cardIDs.begin(), cardIDs.end(), view->shownKeeps().begin())) << "the cards follow the keeps' order from the top";

    // A note typed in a card is the store's: the card scrolled out and back
    // (made again, or another card shown for the keep) shows it.
    ASSERT_TRUE(runUntil([&] { return !view->shownCards().empty(); }));
    KeepCard* card = view->shownCards()[0];
    // The id is kept because the card may be reused for another keep, or destroyed, once it is
    // scrolled away.
    Uuid typed = card->keepID();
    card->noteField().get_buffer()->set_text("À relire");
    auto adjustment = view->keepsScroller().get_vadjustment();
    ASSERT_TRUE(runUntil([&] {
        // The end is set again on each try, since the list's height is an estimate that changes as
        // rows are measured. The adjustment limits the value to the last page.
        adjustment->set_value(adjustment->get_upper());
        auto cards = view->shownCards();
        return !cards.empty() && cards.back()->keepID() == view->shownKeeps().back();
    })) << "the list never reached its end";
    adjustment->set_value(0);
    KeepCard* again = nullptr;
    ASSERT_TRUE(runUntil([&] {
        // The keep is found by its id, whichever card now shows it.
        for (auto* shownCard : view->shownCards()) {
            if (shownCard->keepID() == typed)
                again = shownCard;
        }
        return again != nullptr;
    }));
    EXPECT_EQ(std::string(again->noteField().get_buffer()->get_text()), "À relire");
    auto stored = std::find_if(notebook->keeps.get().begin(), notebook->keeps.get().end(), [&](const KeepItem& keep) { return keep.id == typed; });
    ASSERT_NE(stored, notebook->keeps.get().end());
    EXPECT_EQ(stored->note, "À relire");

    // A page closed while it lists its keeps lists no more.
    auto closing = std::make_unique<NotebookView>(*environment);
    ASSERT_TRUE(closing->buildsCards());
    closing.reset();
    // Gives the main loop time to run any turn left behind by the destroyed view, which would then
    // touch freed memory.
    ASSERT_TRUE(runPast(0.1));
}

TEST_F(PageViews, editingANoteChangesOnlyTheNoteOfTheStoredKeep)
{
    notebook->addKeep("Passage", makeURL("https://a.test/"), "A");
    auto* view = Gtk::make_managed<NotebookView>(*environment);
    ShownPageWindow shown(*view);
    ASSERT_EQ(view->shownCards().size(), 1u);
    KeepCard* card = view->shownCards()[0];
    // Another view changes the passage's colour meanwhile.
    KeepItem elsewhere = notebook->keeps.get()[0];
    elsewhere.color = "rose";
    notebook->updateKeep(elsewhere);
    card->noteField().get_buffer()->set_text("Ma note");
    EXPECT_EQ(notebook->keeps.get()[0].note, "Ma note");
    // The card writes its note onto the keep as it is stored now. Writing back the copy it was
    // made with would undo the colour.
    EXPECT_EQ(notebook->keeps.get()[0].color, "rose");
    // The store's change comes back to the view that caused it. A new card at that point would
    // take the caret away from the person typing.
    EXPECT_EQ(view->shownCards()[0], card) << "typing keeps the same card";
}

TEST_F(PageViews, twoNoteEditorsNeverOverwriteEachOthersField)
{
    // Two views of one notebook side by side, each with its own open editor.
    auto* first = Gtk::make_managed<NotebookView>(*environment);
    auto* second = Gtk::make_managed<NotebookView>(*environment);
    auto* both = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    both->append(*first);
    both->append(*second);
    ShownPageWindow shown(*both, 1600, 700);
    first->notesColumn().addNote();
    ASSERT_TRUE(first->notesColumn().showsEditor());
    // The second view opens the note by its id, so both editors are on the same one.
    second->selectedNote().set(notebook->notes.get()[0].id);
    ASSERT_TRUE(second->notesColumn().showsEditor());
    // Each editor changes a different field. If either saved the whole note from its own copy, the
    // second write would erase the title.
    first->notesColumn().titleField()->set_text("Courses");
    second->notesColumn().bodyField()->get_buffer()->set_text("Pain, lait");
    EXPECT_EQ(notebook->notes.get()[0].title, "Courses");
    EXPECT_EQ(notebook->notes.get()[0].body, "Pain, lait");
    first->notesColumn().goBack();
    // Back in the list, the first column shows the title as it was stored.
    EXPECT_TRUE(showsText(first->notesColumn(), "Courses"));
    first->notesColumn().addNote();
    // Deleting removes the note that was just added and closes the editor, which leaves the first
    // one.
    first->notesColumn().deleteOpenNote();
    EXPECT_EQ(notebook->notes.get().size(), 1u);
    EXPECT_FALSE(first->notesColumn().showsEditor());
}

TEST_F(PageViews, theHistoryPageListsDaysSearchesAndClearsTheLastHour)
{
    clockTime = *parseIso8601("2026-03-02T10:00:00Z");
    // With the clock at 10:00 the last hour begins at 09:00, and two visits sit exactly on that
    // limit and one second before it.
    history->entries.set({
        historyEntry("https://new.test/", "<b>Nouvelle</b>", "2026-03-02T09:30:00Z"),
        historyEntry("https://edge.test/", "Pile une heure", "2026-03-02T09:00:00Z"),
        historyEntry("https://old.test/", "Une heure et une seconde", "2026-03-02T08:59:59Z"),
        historyEntry("https://yesterday.test/", "Hier", "2026-03-01T12:00:00Z"),
    });
    auto* page = Gtk::make_managed<HistoryPage>(*environment);
    ShownPageWindow shown(*page);
    ASSERT_EQ(page->days().size(), 2u);
    EXPECT_EQ(page->items()->get_n_items(), 6u) << "two day titles and four visits";
    // The rows get their widgets after the page is shown, so the texts are waited for, while the
    // item count above is right at once.
    EXPECT_TRUE(runUntil([&] { return showsText(*page, "<b>Nouvelle</b>") && showsText(*page, "lundi 2 mars"); }, 3)) << "the page never showed its texts";
    EXPECT_TRUE(showsText(*page, "<b>Nouvelle</b>"));
    EXPECT_TRUE(showsText(*page, "lundi 2 mars"));

    page->searchField().set_text("HIER");
    ASSERT_EQ(page->days().size(), 1u);
    EXPECT_EQ(page->days()[0].entries[0].title, "Hier");
    page->searchField().set_text("");

    // The limit itself is included: 09:30 and 09:00 go, 08:59:59 stays.
    page->clearRange(HistoryPage::Range::lastHour);
    std::vector<std::string> left;
    for (const auto& entry : history->entries.get())
        left.push_back(entry.title);
    EXPECT_EQ(left, std::vector<std::string>({ "Une heure et une seconde", "Hier" }));
    // Two visits are left on two days, each with its day title, so four items.
    EXPECT_EQ(page->items()->get_n_items(), 4u);

    // The visit at 08:59:59 is from today and goes too; yesterday's stays.
    page->clearRange(HistoryPage::Range::today);
    ASSERT_EQ(history->entries.get().size(), 1u);
    EXPECT_EQ(history->entries.get()[0].title, "Hier");
}

TEST_F(PageViews, openingAHistoryEntryMakesAFirstSelectedTab)
{
    // Private mode is on before the entry is opened, so the tab made for it has to be private.
    browser->privateMode.set(true);
    auto entry = historyEntry("https://open.test/", "Ouvrir", "2026-03-02T09:30:00Z");
    history->entries.set({ entry });
    auto* page = Gtk::make_managed<HistoryPage>(*environment);
    ShownPageWindow shown(*page);
    page->open(entry);
    auto tab = browser->activeTab();
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->isPrivate);
    // The tab goes to the front of the list and becomes the active one, and the address is loaded
    // once.
    EXPECT_EQ(browser->currentTabs().front(), tab);
    EXPECT_EQ(loads, std::vector<std::string>({ "https://open.test/" }));
}

TEST_F(PageViews, bookmarkChipsFilterByFolderAndDeleteAllShowsTheEmptyState)
{
    bookmarks->setItems({
        Bookmark { Uuid::random(), "Alpha", makeURL("https://alpha.test/"), "Travail", "Chrome" },
        Bookmark { Uuid::random(), "Beta", makeURL("https://beta.test/"), "", "Firefox" },
        Bookmark { Uuid::random(), "Gamma", makeURL("https://gamma.test/"), "travail", "Chrome" },
    });
    auto* page = Gtk::make_managed<BookmarksPage>(*environment);
    ShownPageWindow shown(*page);
    std::vector<std::string> chips;
    // The first label of a chip is its folder name.
    for (auto* chip : page->chips())
        chips.push_back(labelTexts(*chip).at(0));
    EXPECT_EQ(chips, std::vector<std::string>({ "Tous", "Sans dossier", "Travail", "travail" }));
    EXPECT_EQ(page->rows().size(), 3u);
    EXPECT_EQ(page->countLabel()->get_text(), "3 signets");
    // The second chip stands for the bookmarks without a folder, which is Beta alone.
    click(*page->chips()[1]);
    ASSERT_EQ(page->rows().size(), 1u);
    EXPECT_TRUE(showsText(*page->rows()[0], "Beta"));

    // nullopt takes the folder filter off again.
    page->chooseFolder(std::nullopt);
    page->addToFavorites(bookmarks->items.get()[0]);
    // Adding the same bookmark a second time must not make a second favourite.
    page->addToFavorites(bookmarks->items.get()[0]);
    EXPECT_EQ(browser->favorites.get().size(), 1u);
    page->copyLink(bookmarks->items.get()[0]);
    EXPECT_EQ(clipboard, std::vector<std::string>({ "https://alpha.test/" }));

    page->deleteAll();
    EXPECT_TRUE(page->showsEmptyState());
    EXPECT_TRUE(showsText(*page, "Aucun signet pour l'instant"));
    // The file holds an empty list once pending writes are through, so the deletion is on disk and
    // not just on the page.
    EXPECT_EQ(readAfterWrites(bookmarks->filePath()), "[]");
}

TEST_F(PageViews, reopeningFromTheLogbookRebuildsTheSubTabs)
{
    LogbookEntry child { Uuid::random(), "Enfant", makeURL("https://child.test/"), clockTime, {} };
    // The child is stored inside its parent's entry, which is how the logbook keeps the shape of
    // the closed tabs.
    LogbookEntry parent { Uuid::random(), "<i>Parent</i>", makeURL("https://parent.test/"), clockTime - std::chrono::minutes(1), { child } };
    logbook->entries.set({ parent });
    auto* page = Gtk::make_managed<LogbookPage>(*environment);
    ShownPageWindow shown(*page);
    EXPECT_TRUE(showsText(*page, "<i>Parent</i>"));
    EXPECT_TRUE(showsText(*page, "· 1 sous-onglet"));
    EXPECT_TRUE(showsText(*page, "· fermé il y a 1 minute"));
    EXPECT_TRUE(page->clearButton().get_sensitive());
    auto* reopen = buttonNamed(*page, "Rouvrir");
    ASSERT_TRUE(reopen);
    click(*reopen);
    // Reopening takes the entry out of the logbook, so it cannot be reopened twice.
    EXPECT_TRUE(logbook->entries.get().empty());
    auto tab = browser->activeTab();
    ASSERT_TRUE(tab);
    // The count is asserted first because the next line reads the first child.
    ASSERT_EQ(tab->children.get().size(), 1u);
    EXPECT_EQ(tab->children.get()[0]->url.get()->absoluteString(), "https://child.test/");
    // The button follows the store: it was active with one entry and is disabled now that none is
    // left.
    EXPECT_FALSE(page->clearButton().get_sensitive());
    EXPECT_TRUE(showsText(*page, "Aucun onglet fermé pour le moment."));

    // Positions in the picker follow the order of the policy options, so 2 is the third one,
    // never.
    page->policyPicker().set_selected(2);
    EXPECT_EQ(settings.logbookPolicy.get(), LogbookPolicy::never);
}

TEST(LogbookPageText, subTabCountsTakeThePluralFromTwo)
{
    // No sub-tabs gives an empty text, so the row shows nothing about them.
    EXPECT_EQ(LogbookPage::subTabText(0), "");
    EXPECT_EQ(LogbookPage::subTabText(1), "· 1 sous-onglet");
    EXPECT_EQ(LogbookPage::subTabText(2), "· 2 sous-onglets");
}

TEST_F(PageViews, theClearingPopoverOpensTickedAndDisablesEffacerWhenEmpty)
{
    auto* button = Gtk::make_managed<ClearAllButton>(*environment);
    ShownPageWindow shown(*button, 400, 300);
    button->open();
    // The choices are waited for, since the popover may need a few turns of the main loop before
    // they are ticked.
    EXPECT_TRUE(runUntil([&] {
        for (size_t index = 0; index < 4; ++index) {
            if (!button->choice(index).get_active())
                return false;
        }
        return true;
    }, 3)) << "the choices were never all on";
    for (size_t index = 0; index < 4; ++index) {
        EXPECT_TRUE(button->choice(index).get_active());
        button->choice(index).set_active(false);
    }
    // With the four choices off there is nothing to clear, so the confirm button is disabled.
    EXPECT_FALSE(button->confirmButton().get_sensitive());
    click(button->cancelButton());
    // Opening again starts from ticked choices, although they were all unticked when the popover
    // was cancelled.
    button->open();
    EXPECT_TRUE(button->choice(0).get_active()) << "choices are not remembered";
    button->close();
    // Lets the popover finish closing before its window is destroyed.
    runFor(0.1);
}

TEST_F(PageViews, onlyTheLogbookTickedEmptiesItAndToastsAtOnce)
{
    logbook->entries.set({ LogbookEntry { Uuid::random(), "A", makeURL("https://a.test/"), clockTime, {} } });
    history->entries.set({ historyEntry("https://a.test/", "A", "2026-03-02T09:00:00Z") });
    bool finished = false;
    // The fourth flag is the logbook. Nothing here has to wait for WebKit, so the callback runs
    // before clear returns and the flag can be checked without running the main loop.
    BrowsingDataClearing::clear(*environment, { false, false, false, true }, [&](bool ok) { finished = ok; });
    EXPECT_TRUE(finished);
    EXPECT_TRUE(logbook->entries.get().empty());
    // The history was not chosen and keeps its entry.
    EXPECT_EQ(history->entries.get().size(), 1u);
    ASSERT_FALSE(browser->toasts.get().empty());
    EXPECT_EQ(browser->toasts.get().back().title, "C'est effacé");
}

TEST_F(PageViews, clearingCookiesRemovesThemFromThePersistentSession)
{
    // The session stores its data in the test's own folder, so no real profile is touched.
    WebKitNetworkSession* session = makePersistentNetworkSession(folder.file("site-data"), folder.file("site-cache"));
    // The environment asks for the session through a function, so clearing finds this one when it
    // runs.
    environment->networkSession = [session] { return session; };
    WebKitCookieManager* cookies = webkit_network_session_get_cookie_manager(session);
    // An age of 3,600 seconds makes this a persistent cookie that does not expire during the test.
    SoupCookie* cookie = soup_cookie_new("vantrel", "1", "127.0.0.1", "/", 3600);
    bool added = false;
    webkit_cookie_manager_add_cookie(cookies, cookie, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer flag) {
            *static_cast<bool*>(flag) = webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        },
        &added);
    // The cookie is freed as soon as the request is made, since the pending call does not rely on
    // this copy.
    soup_cookie_free(cookie);
    ASSERT_TRUE(runUntil([&] { return added; }, 20));

    auto countCookies = [&] {
        // Empty until the answer comes, so a count of zero is not mistaken for no answer.
        std::optional<int> count;
        webkit_cookie_manager_get_all_cookies(cookies, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
                *static_cast<std::optional<int>*>(data) = static_cast<int>(g_list_length(list));
                // The caller owns both the list and its cookies, so both are freed here.
                g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            },
            &count);
        EXPECT_TRUE(runUntil([&] { return count.has_value(); }, 20)) << "the cookies were never counted";
        // Without an answer the result is -1, which equals neither of the counts expected below.
        return count.value_or(-1);
    };
    // Makes sure the cookie is really there; otherwise the zero at the end would prove nothing.
    ASSERT_EQ(countCookies(), 1);

    history->entries.set({ historyEntry("https://a.test/", "A", "2026-03-02T09:00:00Z") });
    std::optional<bool> finished;
    // The default choices include the history and the cookies, as the checks below show.
    BrowsingDataClearing::clear(*environment, {}, [&](bool ok) { finished = ok; });
    // The history is emptied before clear returns, while the website data is removed
    // asynchronously and has to be waited for.
    EXPECT_TRUE(history->entries.get().empty());
    EXPECT_EQ(readAfterWrites(history->filePath()), "[]") << "written at once";
    ASSERT_TRUE(runUntil([&] { return finished.has_value(); }, 20));
    EXPECT_TRUE(*finished);
    EXPECT_EQ(countCookies(), 0);
    EXPECT_EQ(browser->toasts.get().back().title, "C'est effacé");
    // Releases the test's reference now that the cookies have been counted for the last time.
    g_object_unref(session);
}

TEST_F(PageViews, withoutANetworkSessionTheToastReportsTheFailure)
{
    std::optional<bool> finished;
    // The second flag needs the network session, which this test does not set. The callback comes
    // at once, with false.
    BrowsingDataClearing::clear(*environment, { false, true, false, false }, [&](bool ok) { finished = ok; });
    ASSERT_TRUE(finished.has_value());
    EXPECT_FALSE(*finished);
    // A failed clearing gets a toast of its own, so the user is not told that the data is gone.
    EXPECT_EQ(browser->toasts.get().back().title, "Effacement incomplet");
}

}
