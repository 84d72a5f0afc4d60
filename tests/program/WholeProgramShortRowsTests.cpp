// Controls and rows at the sizes people bring, driven with the real pointer
// and keys: the new-tab row's folder button takes its own click, the
// Notebook answers beside passages of 20,000 characters (words or one
// unbroken word) and keeps its cards to a few lines, the notes list and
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
