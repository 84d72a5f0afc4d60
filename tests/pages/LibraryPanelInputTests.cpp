// The library panel under a person's pointer and keys: a row's remove button
// shows under the pointer and removes its row, a row's click reopens the
// closed tab, "Nouvelle note" opens an editor that takes typing, "Terminé"
// closes it, a kept passage copies or opens, and "Fermer" closes the panel.
#include "PagesTestSupport.h"
#include "RealInput.h"
#include "TestWaits.h"

#include "design/ChromeIconButton.h"
#include "pages/InlineNoteEditor.h"
#include "pages/LibraryKeep.h"
#include "pages/LibraryListSections.h"
#include "pages/LibraryNotebook.h"
#include "pages/LibraryPanel.h"
#include "pages/LibraryRow.h"

namespace vantrel::test {
namespace {

using LibraryPanelInputTest = PagesTest;

TEST_F(LibraryPanelInputTest, rowsNotesAndCloseUnderRealPointerAndKeys)
{
    LogbookEntry child { Uuid::random(), "Enfant", makeURL("https://child.test/"), clockTime, {} };
    logbook->entries.set({ LogbookEntry { Uuid::random(), "Article", makeURL("https://news.test/a"), clockTime, { child } },
        LogbookEntry { Uuid::random(), "Recette", makeURL("https://food.test/"), clockTime, {} } });
    browser->toggleLibrary(LibrarySection::logbook);
    auto* panel = Gtk::make_managed<LibraryPanel>(*environment);
    ShownPageWindow shown(*panel, 356, 700);
    RealInput input(shown.window());
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    auto* section = dynamic_cast<LibraryListSection*>(panel->sectionView());
    ASSERT_TRUE(section);
    ASSERT_EQ(section->rows().size(), 2u);

    // The pointer over the second row shows its remove button, which removes it.
    LibraryRow* row = section->rows()[1];
    ASSERT_TRUE(runUntil([&] { return row->get_width() > 0; }, 3));
    ASSERT_TRUE(input.moveTo(*row, 40, LibraryRow::height / 2.0));
    ASSERT_TRUE(runUntil([&] { return row->hover() && row->removeButton().get_can_target(); }, 3));
    ASSERT_TRUE(input.clickCentre(row->removeButton()));
    ASSERT_TRUE(runUntil([&] { return logbook->entries.get().size() == 1 && section->rows().size() == 1; }, 3));

    // A click on the remaining row reopens the tab with its sub-tab.
    ASSERT_TRUE(input.click(section->rows()[0]->mainButton(), 60, LibraryRow::height / 2.0));
    ASSERT_TRUE(runUntil([&] { return logbook->entries.get().empty(); }, 10));
    ASSERT_TRUE(browser->activeTab());
    EXPECT_EQ(browser->activeTab()->children.get().size(), 1u);

    // "Nouvelle note" opens the editor; what is typed lands in the note.
    panel->showSection(LibrarySection::notebook);
    auto* notebookView = dynamic_cast<LibraryNotebook*>(panel->sectionView());
    ASSERT_TRUE(notebookView);
    Gtk::Widget* add = buttonNamed(*notebookView, "Nouvelle note");
    ASSERT_TRUE(add);
    ASSERT_TRUE(runUntil([&] { return add->get_width() > 0; }, 3));
    ASSERT_TRUE(input.clickCentre(*add));
    ASSERT_TRUE(runUntil([&] { return notebookView->editor() && notebookView->editor()->get_width() > 0; }, 3));
    InlineNoteEditor* editor = notebookView->editor();
    ASSERT_TRUE(input.clickCentre(editor->bodyField()));
    ASSERT_TRUE(input.type("lait oeufs"));
    EXPECT_TRUE(runUntil([&] { return !notebook->notes.get().empty() && notebook->notes.get().front().body == "lait oeufs"; }, 3))
        << (notebook->notes.get().empty() ? std::string("no note") : notebook->notes.get().front().body);
    EXPECT_EQ(notebook->notes.get().front().title, "Nouvelle note");
    EXPECT_EQ(notebookView->editor(), editor) << "typing keeps the editor";
    ASSERT_TRUE(input.clickCentre(editor->doneButton()));
    ASSERT_TRUE(runUntil([&] { return notebookView->editor() == nullptr; }, 3));
    EXPECT_TRUE(showsText(*notebookView, "lait oeufs"));

    // The note's card opens it again; its trash deletes it.
    Gtk::Widget* card = findWidget(*notebookView, [](Gtk::Widget& widget) { return widget.has_css_class("vn-library-note"); });
    ASSERT_TRUE(card);
    ASSERT_TRUE(runUntil([&] { return card->get_width() > 0; }, 3));
    ASSERT_TRUE(input.clickCentre(*card));
    ASSERT_TRUE(runUntil([&] { return notebookView->editor() && notebookView->editor()->get_width() > 0; }, 3));
    ASSERT_TRUE(input.clickCentre(notebookView->editor()->deleteButton()));
    ASSERT_TRUE(runUntil([&] { return notebook->notes.get().empty() && !notebookView->editor(); }, 3));

    // A kept passage: "Copier" under the pointer copies without opening the
    // page; a click elsewhere on the card opens it.
    notebook->addKeep("Le passage gardé", makeURL("https://lyon.test/a"), "Lyon");
    ASSERT_TRUE(runUntil([&] { return notebookView->keeps().size() == 1 && notebookView->keeps()[0]->get_width() > 0; }, 3));
    LibraryKeep* keep = notebookView->keeps()[0];
    size_t tabs = browser->currentTabs().size();
    ASSERT_TRUE(input.moveTo(*keep, 30, 20));
    ASSERT_TRUE(runUntil([&] { return keep->hoverButtons().get_visible() && keep->hoverButtons().get_width() > 0; }, 3));
    Gtk::Widget* copy = buttonNamed(*keep, "Copier");
    ASSERT_TRUE(copy);
    ASSERT_TRUE(input.clickCentre(*copy));
    ASSERT_TRUE(runUntil([&] { return !clipboard.empty(); }, 3));
    EXPECT_EQ(clipboard.back(), "Le passage gardé");
    ASSERT_TRUE(runPast(0.2));
    EXPECT_EQ(browser->currentTabs().size(), tabs) << "the copy button's click is not the card's";
    ASSERT_TRUE(input.click(keep->textLabel(), 10, 8));
    ASSERT_TRUE(runUntil([&] { return browser->currentTabs().size() == tabs + 1; }, 3));
    EXPECT_EQ(browser->currentTabs().front()->url.get()->absoluteString(), "https://lyon.test/a");

    // "Fermer".
    ASSERT_TRUE(input.clickCentre(panel->closeButton()));
    EXPECT_TRUE(runUntil([&] { return !browser->library.get(); }, 3));
}

TEST_F(LibraryPanelInputTest, aNewNoteTakesTheKeyboardAndANoteLeftEmptyIsNotKept)
{
    browser->toggleLibrary(LibrarySection::notebook);
    auto* panel = Gtk::make_managed<LibraryPanel>(*environment);
    ShownPageWindow shown(*panel, 356, 700);
    RealInput input(shown.window());
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    auto* notebookView = dynamic_cast<LibraryNotebook*>(panel->sectionView());
    ASSERT_TRUE(notebookView);
    Gtk::Widget* add = buttonNamed(*notebookView, "Nouvelle note");
    ASSERT_TRUE(add);
    ASSERT_TRUE(runUntil([&] { return add->get_width() > 0; }, 3));

    // Typing at once goes into the new note, not to the button: a space
    // makes no second note.
    ASSERT_TRUE(input.clickCentre(*add));
    ASSERT_TRUE(runUntil([&] { return notebookView->editor() && notebookView->editor()->bodyField().has_focus(); }, 3));
    ASSERT_TRUE(input.type("pain et fromage"));
    EXPECT_TRUE(runUntil([&] { return notebook->notes.get().size() == 1 && notebook->notes.get().front().body == "pain et fromage"; }, 3))
        << notebook->notes.get().size();
    ASSERT_TRUE(input.clickCentre(notebookView->editor()->doneButton()));
    ASSERT_TRUE(runUntil([&] { return notebookView->editor() == nullptr; }, 3));
    ASSERT_EQ(notebook->notes.get().size(), 1u);

    // A new note left empty goes when the editor closes.
    add = buttonNamed(*notebookView, "Nouvelle note");
    ASSERT_TRUE(add);
    ASSERT_TRUE(input.clickCentre(*add));
    ASSERT_TRUE(runUntil([&] { return notebookView->editor() && notebookView->editor()->get_width() > 0; }, 3));
    ASSERT_EQ(notebook->notes.get().size(), 2u);
    ASSERT_TRUE(input.clickCentre(notebookView->editor()->doneButton()));
    ASSERT_TRUE(runUntil([&] { return notebookView->editor() == nullptr; }, 3));
    EXPECT_EQ(notebook->notes.get().size(), 1u);
    EXPECT_EQ(notebook->notes.get().front().body, "pain et fromage");
}

}
}
