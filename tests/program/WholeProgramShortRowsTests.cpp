// Controls and rows at the sizes people bring, driven with the real pointer
// and keys: the new-tab row's folder button takes its own click, the
// Notebook answers beside passages of 20,000 characters (words or one
// unbroken word) and keeps its cards to a few lines, among thousands of
// keeps scrolls, edits and filters by hand, the notes list and
// the sidebar's notices keep their rows short.
#include "WholeProgramTest.h"

#include "TestWaits.h"

#include "library/NotebookStore.h"
#include "pages/KeepCard.h"
#include "pages/NotebookView.h"
#include "pages/PersonalNotesColumn.h"
#include "sidebar/NewTabRow.h"
#include "sidebar/QuietNotice.h"
#include "sidebar/SidebarView.h"

#include <gtkmm/textview.h>

namespace vantrel {
namespace {

using test::runFor;
using test::runUntil;

size_t shortRowsFolderCount(BrowserStore& store)
{
    size_t count = 0;
    for (const auto& tab : store.currentTabs())
        count += tab->isFolder.get() ? 1 : 0;
    return count;
}

// Puts the keeps and notes back as they were, whatever the road did.
struct ShortRowsNotebookRestore {
    NotebookStore& notebook { NotebookStore::shared() };
    std::vector<KeepItem> keeps { notebook.keeps.get() };
    std::vector<PersonalNote> notes { notebook.notes.get() };
    ~ShortRowsNotebookRestore()
    {
        notebook.keeps.set(keeps);
        notebook.notes.set(notes);
    }
};

// The folder button sits inside the row's face: a click on it makes a
// folder and nothing else, and a click beside it still opens the command
// bar for a new tab.
TEST_F(WholeProgramTest, theNewTabRowsFolderButtonMakesAFolderWhereItIsDrawn)
{
    auto* row = dynamic_cast<NewTabRow*>(sidebarWidget([](Gtk::Widget& widget) { return dynamic_cast<NewTabRow*>(&widget) != nullptr; }));
    ASSERT_TRUE(row);
    size_t before = shortRowsFolderCount(browser());
    backToWindow();
    ASSERT_TRUE(input().moveTo(row->rowButton(), 40, row->rowButton().get_height() / 2.0));
    ASSERT_TRUE(runUntil([&] { return row->hover() && row->folderButton().get_opacity() == 1; }, 10)) << "the folder button never showed";
    ASSERT_TRUE(input().waitUntilResting(row->folderButton()));
    ASSERT_TRUE(input().clickCentre(row->folderButton()));
    ASSERT_TRUE(runUntil([&] { return shortRowsFolderCount(browser()) == before + 1; }, 10)) << "the click made no folder";
    ASSERT_TRUE(test::runPast(0.4));
    EXPECT_FALSE(shown<CommandBarView>()) << "the row took the folder button's click";

    ASSERT_TRUE(input().click(row->rowButton(), 40, row->rowButton().get_height() / 2.0));
    ASSERT_TRUE(runUntil([&] { return shown<CommandBarView>() != nullptr; }, 10)) << "the row's own click opened nothing";
    EXPECT_EQ(shortRowsFolderCount(browser()), before + 1);
    ASSERT_TRUE(input().key("Escape"));
    EXPECT_TRUE(runUntil([&] { return !shown<CommandBarView>(); }, 10));
    for (const auto& tab : browser().currentTabs()) {
        if (tab->isFolder.get() && tab->children.get().empty())
            browser().closeTab(tab);
    }
}

// Passages of 20,000 characters, in words and as one unbroken word, beside
// a short one: the Notebook opens and filters as with short ones, every
// card stays within a few lines, the whole passage is a click away, and
// an empty note field says what it is for.
TEST_F(WholeProgramTest, theNotebookAnswersBesideLongPassagesAndKeepsItsCardsShort)
{
    ShortRowsNotebookRestore restore;
    auto& notebook = NotebookStore::shared();
    std::string sentences;
    while (sentences.size() < 20000)
        sentences += "Un long passage gardé tel quel, mot après mot. ";
    notebook.keeps.set({});
    notebook.addKeep(std::string(20000, 'x'), Url::parse("https://exemple.fr/mot"), "Un mot");
    notebook.addKeep(sentences, Url::parse("https://exemple.fr/long"), "Long");
    notebook.addKeep("Un court passage", Url::parse("https://exemple.fr/court"), "Court");
    PersonalNote lines = notebook.addNote();
    lines.body = "un\ndeux\ntrois\nquatre";
    notebook.updateNote(lines);
    PersonalNote oneLine = notebook.addNote();
    oneLine.body = "un deux";
    notebook.updateNote(oneLine);

    backToWindow();
    // The Notebook in full, as its library section's button opens it.
    browser().showInternalPage(InternalPage::notebook);
    NotebookView* view = nullptr;
    ASSERT_TRUE(runUntil([&] { return (view = shown<NotebookView>()) != nullptr && view->shownCards().size() == 3; }, 30)) << "the Notebook never showed its cards";
    ASSERT_TRUE(test::waitForFrames(*view));
    auto notebookTab = browser().activeTab();

    // The short card is one line; the long ones stop after a few.
    KeepCard* shortCard = nullptr;
    for (auto* card : view->shownCards()) {
        if (card->moreButton() == nullptr)
            shortCard = card;
    }
    ASSERT_TRUE(shortCard);
    int line = shortCard->textLabel().get_height();
    ASSERT_GT(line, 0);
    for (auto* card : view->shownCards()) {
        EXPECT_LE(card->textLabel().get_height(), line * KeepCard::excerptLines) << "a card runs to " << card->textLabel().get_height() << " px";
        EXPECT_LE(card->get_width(), 760);
        EXPECT_TRUE(card->notePlaceholder().is_drawable()) << "the empty note field shows no prompt";
    }

    // The filter answers each key: the unbroken word has no "passage".
    ASSERT_TRUE(input().clickCentre(view->filterField()));
    ASSERT_TRUE(input().type("passage"));
    ASSERT_TRUE(runUntil([&] { return std::string(view->filterField().get_text()) == "passage" && view->shownCards().size() == 2; }, 20)) << "the filter never answered";
    ASSERT_TRUE(input().key("ctrl+a"));
    ASSERT_TRUE(input().key("BackSpace"));
    ASSERT_TRUE(runUntil([&] { return view->shownCards().size() == 3; }, 20));
    ASSERT_TRUE(test::waitForFrames(*view));

    // The whole passage, then back to its beginning. The filter made the
    // cards anew.
    KeepCard* longCard = nullptr;
    shortCard = nullptr;
    for (auto* card : view->shownCards()) {
        if (card->moreButton() && card->textLabel().get_text().raw().starts_with("Un long"))
            longCard = card;
        if (!card->moreButton())
            shortCard = card;
    }
    ASSERT_TRUE(shortCard);
    ASSERT_TRUE(longCard);
    ASSERT_TRUE(input().waitUntilResting(*longCard->moreButton()));
    ASSERT_TRUE(input().clickCentre(*longCard->moreButton()));
    Gtk::TextView* whole = nullptr;
    ASSERT_TRUE(runUntil([&] {
        whole = dynamic_cast<Gtk::TextView*>(test::findWidget(*longCard, [](Gtk::Widget& widget) { return widget.has_css_class("vn-keep-whole") && widget.is_drawable(); }));
        return whole != nullptr;
    }, 20)) << "\"Afficher tout\" showed nothing";
    EXPECT_EQ(std::string(whole->get_buffer()->get_text()), sentences);
    EXPECT_FALSE(longCard->textLabel().get_visible());
    ASSERT_TRUE(input().waitUntilResting(*longCard->moreButton()));
    ASSERT_TRUE(input().clickCentre(*longCard->moreButton()));
    ASSERT_TRUE(runUntil([&] { return longCard->textLabel().is_drawable() && !whole->get_visible(); }, 20));

    // Typing a note hides the prompt.
    ASSERT_TRUE(input().clickCentre(shortCard->noteField()));
    ASSERT_TRUE(input().type("vu"));
    ASSERT_TRUE(runUntil([&] { return std::string(shortCard->noteField().get_buffer()->get_text()) == "vu"; }, 20));
    EXPECT_FALSE(shortCard->notePlaceholder().get_visible());

    // A four-line note body stays in its row's two lines: as high as a
    // one-line body.
    auto& list = view->notesColumn().list();
    auto* first = list.get_first_child();
    ASSERT_TRUE(first && first->get_next_sibling());
    EXPECT_EQ(first->get_height(), first->get_next_sibling()->get_height());

    if (notebookTab)
        browser().closeTab(notebookTab);
}

// Whether `widget` lies within `ancestor`, the focus of a window for one.
bool shortRowsInside(Gtk::Widget* widget, Gtk::Widget& ancestor)
{
    for (; widget; widget = widget->get_parent()) {
        if (widget == &ancestor)
            return true;
    }
    return false;
}

// The card of `view` drawn for the keep whose passage begins with `start`.
KeepCard* shortRowsCard(NotebookView& view, const std::string& start)
{
    for (auto* card : view.shownCards()) {
        if (card->textLabel().get_text().raw().starts_with(start))
            return card;
    }
    return nullptr;
}

// Two thousand keeps, the oldest two of 20,000 characters (in words, and
// one unbroken word): the list goes to its end with the wheel and the keys,
// the whole passage opens where its button is drawn, a note typed in a card
// reaches the store and stays when the card scrolls away, the filter takes
// real keys, Tab goes from the filter through a card to the notes, and no
// card is wider than its column or lies over another.
TEST_F(WholeProgramTest, theNotebookOfThousandsOfKeepsScrollsEditsAndFiltersByHand)
{
    ShortRowsNotebookRestore restore;
    auto& notebook = NotebookStore::shared();
    std::string sentences;
    while (sentences.size() < 20000)
        sentences += "Un long passage gardé tel quel, mot après mot. ";
    auto now = std::chrono::system_clock::now();
    std::vector<KeepItem> keeps;
    for (int i = 0; i < 2000; ++i) {
        keeps.push_back({ Uuid::random(), "Passage court numéro " + std::to_string(i) + ", gardé d'une page de lecture.",
            Url::parse("https://lecture" + std::to_string(i % 25) + ".fr/"), "Lecture", Date(now - std::chrono::minutes(i + 1)), "", "ice" });
    }
    keeps.push_back({ Uuid::random(), sentences, Url::parse("https://long.fr/"), "Long", Date(now - std::chrono::hours(100)), "", "ice" });
    keeps.push_back({ Uuid::random(), std::string(20000, 'x'), Url::parse("https://mot.fr/"), "Un mot", Date(now - std::chrono::hours(101)), "", "ice" });
    keeps.push_back({ Uuid::random(), "Unique zèbre des savanes", Url::parse("https://zebre.fr/"), "Zèbre", Date(now - std::chrono::hours(102)), "", "ice" });
    notebook.keeps.set(keeps);

    backToWindow();
    browser().showInternalPage(InternalPage::notebook);
    NotebookView* view = nullptr;
    ASSERT_TRUE(runUntil([&] { return (view = shown<NotebookView>()) != nullptr && view->shownKeeps().size() == keeps.size() && !view->buildsCards(); }, 60))
        << "the Notebook never listed its keeps";
    ASSERT_TRUE(test::waitForFrames(*view));
    auto notebookTab = browser().activeTab();
    auto& list = view->keepsList();
    auto adjustment = view->keepsScroller().get_vadjustment();

    // What shows lies in its column, one card under the other.
    auto expectCardsInTheirColumn = [&](const std::string& when) {
        SCOPED_TRACE(when);
        std::vector<std::pair<double, double>> spans;
        for (auto* card : view->shownCards()) {
            if (!card->is_drawable())
                continue;
            graphene_rect_t box;
            ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(card->gobj()), GTK_WIDGET(list.gobj()), &box));
            EXPECT_LE(box.size.width, 760.5) << "a card is " << box.size.width << " px wide";
            EXPECT_GE(box.origin.x, 0);
            EXPECT_LE(box.origin.x + box.size.width, list.get_width() + 0.5);
            spans.emplace_back(box.origin.y, box.origin.y + box.size.height);
            // Inside the card, the passage, the note and the footer follow
            // one another.
            double bottom = -1;
            for (auto* row = card->get_first_child() ? card->get_first_child()->get_first_child() : nullptr; row; row = row->get_next_sibling()) {
                graphene_rect_t part;
                if (!row->get_visible() || !gtk_widget_compute_bounds(row->gobj(), GTK_WIDGET(card->gobj()), &part))
                    continue;
                EXPECT_GE(part.origin.y + 0.5, bottom) << "the parts of a card lie over each other";
                EXPECT_LE(part.origin.x + part.size.width, box.size.width + 0.5);
                bottom = part.origin.y + part.size.height;
            }
        }
        std::sort(spans.begin(), spans.end());
        for (size_t index = 1; index < spans.size(); ++index)
            EXPECT_LE(spans[index - 1].second, spans[index].first + 0.5) << "two cards lie over each other";
    };
    expectCardsInTheirColumn("opened");

    // The wheel turns the list.
    ASSERT_TRUE(input().moveTo(list, list.get_width() / 2.0, list.get_height() / 2.0));
    for (int turn = 0; turn < 5; ++turn)
        ASSERT_TRUE(input().click(list, list.get_width() / 2.0, list.get_height() / 2.0, 5));
    EXPECT_TRUE(runUntil([&] { return adjustment->get_value() > 0; }, 10)) << "the wheel never moved the list";

    // The keys take the list to its end: Tab from the filter into the
    // first card shown, then End.
    for (int turn = 0; turn < 10 && adjustment->get_value() > 0; ++turn)
        ASSERT_TRUE(input().click(list, list.get_width() / 2.0, list.get_height() / 2.0, 4));
    ASSERT_TRUE(runUntil([&] { return adjustment->get_value() == 0 && view->filterField().is_drawable(); }, 10)) << "the wheel never took the list back";
    ASSERT_TRUE(input().waitUntilResting(view->filterField()));
    ASSERT_TRUE(input().clickCentre(view->filterField()));
    ASSERT_TRUE(runUntil([&] { return shortRowsInside(window().get_focus(), view->filterField()); }, 10));
    // From the filter, Tab reaches the first card's controls.
    Gtk::Widget* link = nullptr;
    for (int press = 0; press < 6 && !link; ++press) {
        ASSERT_TRUE(input().key("Tab"));
        runFor(0.1);
        auto* focus = window().get_focus();
        auto cards = view->shownCards();
        ASSERT_FALSE(cards.empty());
        ASSERT_TRUE(shortRowsInside(focus, *cards[0])) << "Tab left the first card";
        if (focus == cards[0]->linkButton())
            link = focus;
    }
    ASSERT_TRUE(link) << "Tab never reached the link of the first card";
    ASSERT_TRUE(input().key("Page_Down"));
    EXPECT_TRUE(runUntil([&] { return adjustment->get_value() > 0; }, 10)) << "Page_Down never moved the list";
    ASSERT_TRUE(input().key("End"));
    KeepCard* longCard = nullptr;
    ASSERT_TRUE(runUntil([&] { return (longCard = shortRowsCard(*view, "Un long")) != nullptr && longCard->is_drawable(); }, 20))
        << "the list never reached its end";
    ASSERT_TRUE(test::waitUntilResting(*view));
    expectCardsInTheirColumn("at the end");

    // The whole passage where its button is drawn.
    ASSERT_TRUE(longCard->moreButton());
    ASSERT_TRUE(input().waitUntilResting(*longCard->moreButton()));
    ASSERT_TRUE(input().clickCentre(*longCard->moreButton()));
    ASSERT_TRUE(runUntil([&] { return longCard->showsWholeText() && !longCard->textLabel().get_visible(); }, 20)) << "\"Afficher tout\" showed nothing";
    ASSERT_TRUE(test::waitUntilResting(*view));
    expectCardsInTheirColumn("a whole passage shown");

    // A note typed in the unbroken word's card reaches the store.
    KeepCard* wordCard = shortRowsCard(*view, "xxxx");
    ASSERT_TRUE(wordCard);
    Uuid wordID = wordCard->keepID();
    ASSERT_TRUE(input().waitUntilResting(wordCard->noteField()));
    ASSERT_TRUE(input().clickCentre(wordCard->noteField()));
    ASSERT_TRUE(input().type("relu"));
    auto storedNote = [&](const Uuid& id) {
        for (const auto& keep : notebook.keeps.get()) {
            if (keep.id == id)
                return keep.note;
        }
        return std::string("(gone)");
    };
    ASSERT_TRUE(runUntil([&] { return storedNote(wordID) == "relu"; }, 20)) << "the note never reached the store: " << storedNote(wordID);

    // Back at the top with the keys, the filter takes real keys: the note
    // is found, and the typed card shows it again.
    ASSERT_TRUE(input().key("shift+Tab"));
    ASSERT_TRUE(input().key("Home"));
    ASSERT_TRUE(runUntil([&] { return view->filterField().is_drawable(); }, 20)) << "the list never went back to its top";
    ASSERT_TRUE(input().waitUntilResting(view->filterField()));
    ASSERT_TRUE(input().clickCentre(view->filterField()));
    ASSERT_TRUE(input().type("RELU"));
    ASSERT_TRUE(runUntil([&] { return view->shownKeeps() == std::vector<Uuid>({ wordID }) && view->shownCards().size() == 1; }, 20))
        << "the filter never answered: \"" << view->filterField().get_text() << "\", " << view->shownKeeps().size() << " keeps, " << view->shownCards().size() << " cards";
    EXPECT_EQ(view->shownGroups(), std::vector<std::string>({ "mot.fr" }));
    EXPECT_EQ(std::string(view->shownCards()[0]->noteField().get_buffer()->get_text()), "relu");
    ASSERT_TRUE(input().key("ctrl+a"));
    ASSERT_TRUE(input().type("SAVANES"));
    ASSERT_TRUE(runUntil([&] { return view->shownKeeps().size() == 1 && view->shownKeeps()[0] == keeps.back().id; }, 20)) << "the filter never answered";
    ASSERT_TRUE(input().key("ctrl+a"));
    ASSERT_TRUE(input().type("zebre"));
    ASSERT_TRUE(runUntil([&] { return view->shownKeeps().empty(); }, 20)) << "an unaccented filter found an accented passage";
    EXPECT_TRUE(view->shownGroups().empty());
    EXPECT_FALSE(view->showsEmptyHint());

    // One card left: Tab goes from the filter through it to the notes.
    ASSERT_TRUE(input().key("ctrl+a"));
    ASSERT_TRUE(input().type("Unique"));
    ASSERT_TRUE(runUntil([&] { return view->shownCards().size() == 1; }, 20));
    ASSERT_TRUE(test::waitForFrames(*view));
    bool inCard = false;
    bool inNotes = false;
    for (int press = 0; press < 8 && !inNotes; ++press) {
        ASSERT_TRUE(input().key("Tab"));
        runFor(0.1);
        auto* focus = window().get_focus();
        inCard = inCard || shortRowsInside(focus, *view->shownCards()[0]);
        inNotes = shortRowsInside(focus, view->notesColumn());
    }
    EXPECT_TRUE(inCard) << "Tab skipped the card";
    EXPECT_TRUE(inNotes) << "Tab never reached the notes";
    view->filterField().set_text("");
    ASSERT_TRUE(runUntil([&] { return view->shownKeeps().size() == keeps.size(); }, 20));
    expectCardsInTheirColumn("filter cleared");

    if (notebookTab)
        browser().closeTab(notebookTab);
}

// A notice whose subtitle is one long word keeps the sidebar at its width
// and its card to two lines.
TEST_F(WholeProgramTest, aNoticeWithALongWordKeepsTheSidebarsWidth)
{
    for (const auto& toast : browser().toasts.get())
        browser().dismissToast(toast.id);
    ASSERT_TRUE(runUntil([&] { return browser().toasts.get().empty() && !shown<QuietNotice>(); }, 10));
    auto* sidebar = sidebarWidget([](Gtk::Widget& widget) { return dynamic_cast<SidebarView*>(&widget) != nullptr; });
    ASSERT_TRUE(sidebar);
    ASSERT_TRUE(test::waitUntilResting(*sidebar));
    int width = sidebar->get_width();
    browser().showToast(Toast { .icon = "checkmark", .title = "Gardé dans le Notebook", .subtitle = std::string(400, 'm'), .duration = 20 });
    QuietNotice* notice = nullptr;
    ASSERT_TRUE(runUntil([&] { return (notice = dynamic_cast<QuietNotice*>(sidebarWidget([](Gtk::Widget& widget) { return dynamic_cast<QuietNotice*>(&widget) != nullptr; }))) != nullptr; }, 10));
    ASSERT_TRUE(test::waitUntilResting(*notice));
    EXPECT_EQ(sidebar->get_width(), width);
    EXPECT_LE(notice->get_width(), width);
    EXPECT_LE(notice->get_height(), 80) << "the notice runs to " << notice->get_height() << " px";
    for (const auto& toast : browser().toasts.get())
        browser().dismissToast(toast.id);
}

}
}
