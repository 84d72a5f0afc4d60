// The personal notes at the sizes people bring, on the whole program with
// the real pointer and keys: ten thousand notes in the Notebook page's
// column and in the library panel, scrolled to their end; a body of 20,000
// characters (in words, or one unbroken word) and a title of 5,000 in the
// page's editor and in the panel's, which keep to their column with every
// control drawn, reached by the keyboard and named in French.
#include "WholeProgramTest.h"

#include "AccessibleTree.h"
#include "TestWaits.h"

#include "library/NotebookStore.h"
#include "pages/InlineNoteEditor.h"
#include "pages/LibraryNotebook.h"
#include "pages/LibraryPanel.h"
#include "pages/NotebookView.h"
#include "pages/PersonalNotesColumn.h"

#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

namespace vantrel {
namespace {

using test::runUntil;

// Puts the notes back as they were, whatever the road did.
struct NotesTestRestore {
    NotebookStore& notebook { NotebookStore::shared() };
    std::vector<KeepItem> keeps { notebook.keeps.get() };
    std::vector<PersonalNote> notes { notebook.notes.get() };
    ~NotesTestRestore()
    {
        notebook.keeps.set(keeps);
        notebook.notes.set(notes);
    }
};

std::string notesWords(size_t length)
{
    std::string text;
    while (text.size() < length)
        text += "Une longue note écrite mot après mot. ";
    return text;
}

// Ten thousand notes: the first with a title of 5,000 characters without a
// space, the second with four short lines, the others short; the last is
// "Note 9999".
void fillTenThousandNotes(NotebookStore& notebook)
{
    auto start = std::chrono::system_clock::now();
    std::vector<PersonalNote> notes;
    notes.push_back({ Uuid::random(), std::string(5000, 'T'), "un deux", Date(start) });
    notes.push_back({ Uuid::random(), "Quatre lignes", "un\ndeux\ntrois\nquatre", Date(start) });
    for (int i = 2; i < 10000; ++i)
        notes.push_back({ Uuid::random(), "Note " + std::to_string(i), "Corps de la note " + std::to_string(i), Date(start - std::chrono::minutes(i)) });
    notebook.notes.set(std::move(notes));
    notebook.keeps.set({});
}

// The rows drawn now in `root` with the CSS class `rowClass`.
std::vector<Gtk::Widget*> drawnNoteRows(Gtk::Widget& root, const char* rowClass)
{
    std::vector<Gtk::Widget*> rows;
    test::findWidget(root, [&](Gtk::Widget& widget) {
        if (widget.has_css_class(rowClass) && widget.is_drawable())
            rows.push_back(&widget);
        return false;
    });
    return rows;
}

// The box of `widget` in the coordinates of `root`.
Gdk::Rectangle noteBoxIn(Gtk::Widget& widget, Gtk::Widget& root)
{
    double x = 0, y = 0;
    widget.translate_coordinates(root, 0, 0, x, y);
    return Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), widget.get_width(), widget.get_height());
}

// Whether `widget` is drawn wholly inside `frame` (a pixel of rounding aside).
bool drawnInside(Gtk::Widget& widget, Gtk::Widget& frame)
{
    auto box = noteBoxIn(widget, frame);
    return widget.is_drawable() && box.get_x() >= -1 && box.get_y() >= -1 && box.get_x() + box.get_width() <= frame.get_width() + 1
        && box.get_y() + box.get_height() <= frame.get_height() + 1;
}

// Whether `widget` lies within the width of `frame` (rows scrolled out of
// sight lie outside its height).
bool withinWidth(Gtk::Widget& widget, Gtk::Widget& frame)
{
    auto box = noteBoxIn(widget, frame);
    return box.get_x() >= -1 && box.get_x() + box.get_width() <= frame.get_width() + 1;
}

// Scrolls until the end of the list shows and stays there.
bool scrollNotesToEnd(Gtk::ScrolledWindow& scroller)
{
    auto adjustment = scroller.get_vadjustment();
    for (int attempt = 0; attempt < 20; ++attempt) {
        adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
        if (!test::waitForFrames(scroller, 3))
            return false;
        if (adjustment->get_value() >= adjustment->get_upper() - adjustment->get_page_size() - 1)
            return true;
    }
    return false;
}

bool showsNoteLabel(Gtk::Widget& root, const std::string& text)
{
    return test::findWidget(root, [&](Gtk::Widget& widget) {
        auto* label = dynamic_cast<Gtk::Label*>(&widget);
        return label && label->is_drawable() && std::string(label->get_text()) == text;
    }) != nullptr;
}

// The accessible names of `widgets`, as a screen reader reads them.
std::vector<std::string> heardNoteNames(Gtk::Window& window, const std::vector<Gtk::Widget*>& widgets)
{
    std::vector<std::string> names;
    auto tree = test::readAccessibleWindow(window.get_title());
    if (!tree)
        return names;
    test::pairWithWidgets(*tree, window);
    for (auto* widget : widgets) {
        const test::AccessibleNode* node = test::findNode(*tree, *widget);
        names.push_back(node ? node->name : "(absent)");
    }
    return names;
}

class WholeProgramNotesTest : public WholeProgramTest {
protected:
    // Opens the library panel with Ctrl+J on the Notebook's section (it
    // opens on the section last shown) and answers that section once it
    // lists every note and rests, or none.
    LibraryNotebook* openNotebookInPanel()
    {
        backToWindow();
        browser().lastLibrary = LibrarySection::notebook;
        if (!input().key("ctrl+j"))
            return nullptr;
        LibraryNotebook* section = nullptr;
        bool listed = runUntil([&] {
            auto* panel = shown<LibraryPanel>();
            section = panel ? dynamic_cast<LibraryNotebook*>(panel->sectionView()) : nullptr;
            return section && section->filled();
        }, 30);
        if (!listed) {
            ADD_FAILURE() << "the panel never listed the notes: " << (section ? "its section still fills" : "no Notebook section shows");
            return nullptr;
        }
        return test::waitUntilResting(*section) ? section : nullptr;
    }
};

// Ten thousand notes: the Notebook page's column opens on them and keeps
// its 300 points, every row one line of title and two of body, the end a
// scroll away; its controls take the pointer and the keys where they are
// drawn. The library panel lists the same notes to their end and opens one
// in its editor.
TEST_F(WholeProgramNotesTest, tenThousandNotesShowScrollAndOpenInTheColumnAndThePanel)
{
    NotesTestRestore restore;
    auto& notebook = NotebookStore::shared();
    fillTenThousandNotes(notebook);

    backToWindow();
    browser().showInternalPage(InternalPage::notebook);
    NotebookView* view = nullptr;
    ASSERT_TRUE(runUntil([&] { return (view = shown<NotebookView>()) != nullptr && view->notesColumn().filled(); }, 30)) << "the notes never showed";
    auto notebookTab = browser().activeTab();
    PersonalNotesColumn& column = view->notesColumn();
    ASSERT_TRUE(test::waitForFrames(column));
    EXPECT_EQ(column.listedNotes(), 10000u);
    EXPECT_EQ(column.get_width() + column.get_margin_start() + column.get_margin_end(), PersonalNotesColumn::width);

    // The long title keeps to one line: every row is as high as the others
    // and as wide as the column; the four lines of the second fold into two.
    auto rows = drawnNoteRows(column.list(), "vn-note-row");
    ASSERT_GE(rows.size(), 3u);
    for (auto* row : rows) {
        EXPECT_EQ(row->get_height(), rows[2]->get_height()) << "a row runs to " << row->get_height() << " px";
        EXPECT_TRUE(withinWidth(*row, column)) << "a row leaves the column";
    }
    EXPECT_EQ(column.listScroller().get_vadjustment()->get_value(), 0) << "the list opened away from its first note";
    test::savePicture(window(), test::picturePath("notes-ten-thousand.png"));

    // The end of the list, a scroll away.
    ASSERT_TRUE(scrollNotesToEnd(column.listScroller()));
    EXPECT_TRUE(runUntil([&] { return showsNoteLabel(column.list(), "Note 9999"); }, 10)) << "the last note never showed";
    column.listScroller().get_vadjustment()->set_value(0);
    ASSERT_TRUE(test::waitForFrames(column, 3));

    // "Nouvelle note" where it is drawn opens the editor on the new note;
    // its controls are drawn inside the column.
    ASSERT_TRUE(input().clickCentre(column.addButton()));
    ASSERT_TRUE(runUntil([&] { return column.showsEditor() && column.backButton() && column.backButton()->is_drawable(); }, 10)) << "no editor opened";
    EXPECT_EQ(notebook.notes.get().size(), 10001u);
    ASSERT_TRUE(test::waitUntilResting(*column.backButton()));
    for (Gtk::Widget* control : std::initializer_list<Gtk::Widget*> { column.backButton(), column.trashButton(), column.titleField(), column.bodyField() })
        EXPECT_TRUE(drawnInside(*control, column)) << G_OBJECT_TYPE_NAME(control->gobj()) << " leaves the column";
    EXPECT_EQ(heardNoteNames(window(), { &column.addButton(), column.backButton(), column.trashButton(), column.titleField(), column.bodyField() }),
        (std::vector<std::string> { "Nouvelle note", "Notes", "Supprimer la note", "Titre", "Texte de la note" }));
    EXPECT_EQ(test::joinedFaults(test::layoutFaults(window())), "");

    // The keyboard: typed into the body, then from the title back to
    // "Notes" with Maj+Tab, which Return presses.
    ASSERT_TRUE(input().clickCentre(*column.bodyField()));
    ASSERT_TRUE(input().type("lu"));
    ASSERT_TRUE(runUntil([&] { return notebook.notes.get().front().body == "lu"; }, 10)) << "typing never reached the note";
    ASSERT_TRUE(input().clickCentre(*column.titleField()));
    ASSERT_TRUE(input().keys({ "shift+Tab", "shift+Tab" }));
    ASSERT_TRUE(runUntil([&] { return column.backButton() && column.backButton()->has_focus(); }, 10)) << "Maj+Tab never reached \"Notes\"";
    ASSERT_TRUE(input().key("Return"));
    ASSERT_TRUE(runUntil([&] { return !column.showsEditor(); }, 10)) << "Return on \"Notes\" left the editor open";

    // The keyboard stays in the list, on the row of the note just left:
    // Space opens it again, and the trash, drawn, deletes it.
    ASSERT_TRUE(runUntil([&] {
        auto* focus = window().get_focus();
        return focus && focus->has_css_class("vn-note-row");
    }, 10)) << "the keyboard left the list";
    ASSERT_TRUE(input().key("space"));
    ASSERT_TRUE(runUntil([&] { return column.showsEditor() && column.trashButton() && column.trashButton()->is_drawable(); }, 10)) << "Space opened no note";
    EXPECT_EQ(std::string(column.titleField()->get_text()), "Nouvelle note");
    ASSERT_TRUE(input().waitUntilResting(*column.trashButton()));
    ASSERT_TRUE(input().clickCentre(*column.trashButton()));
    ASSERT_TRUE(runUntil([&] { return !column.showsEditor() && notebook.notes.get().size() == 10000u; }, 10)) << "the trash deleted nothing";

    // From the header's button, Return adds a note; Maj+Tab from the title
    // reaches the trash, which Space presses; Tab goes on into the rows.
    column.addButton().grab_focus();
    ASSERT_TRUE(input().key("Return"));
    ASSERT_TRUE(runUntil([&] { return column.showsEditor() && column.titleField() && column.titleField()->is_drawable(); }, 10)) << "Return on \"Nouvelle note\" added nothing";
    EXPECT_EQ(notebook.notes.get().size(), 10001u);
    ASSERT_TRUE(input().clickCentre(*column.titleField()));
    ASSERT_TRUE(input().key("shift+Tab"));
    ASSERT_TRUE(runUntil([&] { return column.trashButton() && column.trashButton()->has_focus(); }, 10)) << "Maj+Tab never reached the trash";
    ASSERT_TRUE(input().key("space"));
    ASSERT_TRUE(runUntil([&] { return !column.showsEditor() && notebook.notes.get().size() == 10000u; }, 10)) << "Space on the trash deleted nothing";
    column.addButton().grab_focus();
    ASSERT_TRUE(input().key("Tab"));
    EXPECT_TRUE(runUntil([&] {
        auto* focus = window().get_focus();
        return focus && focus->has_css_class("vn-note-row");
    }, 10)) << "Tab from \"Nouvelle note\" never reached a row";

    // A row where it is drawn opens its note.
    rows = drawnNoteRows(column.list(), "vn-note-row");
    ASSERT_GE(rows.size(), 2u);
    ASSERT_TRUE(input().clickCentre(*rows[1]));
    ASSERT_TRUE(runUntil([&] { return column.showsEditor() && column.titleField(); }, 10)) << "the row opened nothing";
    EXPECT_EQ(std::string(column.titleField()->get_text()), "Quatre lignes");
    ASSERT_TRUE(input().clickCentre(*column.backButton()));
    ASSERT_TRUE(runUntil([&] { return !column.showsEditor(); }, 10));
    if (notebookTab)
        browser().closeTab(notebookTab);

    // The library panel lists the same notes, to their end.
    LibraryNotebook* section = openNotebookInPanel();
    ASSERT_TRUE(section);
    auto* panel = shown<LibraryPanel>();
    EXPECT_LE(section->notesScroller().get_height(), LibraryNotebook::maximumNotesHeight);
    for (auto* card : drawnNoteRows(section->notesList(), "vn-library-note"))
        EXPECT_TRUE(withinWidth(*card, *panel)) << "a card leaves the panel";
    ASSERT_TRUE(scrollNotesToEnd(section->notesScroller()));
    EXPECT_TRUE(runUntil([&] { return showsNoteLabel(section->notesList(), "Note 9999"); }, 10)) << "the last note never showed in the panel";
    test::savePicture(window(), test::picturePath("notes-ten-thousand-panel.png"));

    // Its last card where it is drawn opens the inline editor, whose
    // controls are drawn in the panel, named, and pressed by the keyboard.
    Gtk::Widget* last = test::findWidget(section->notesList(), [](Gtk::Widget& widget) {
        return widget.has_css_class("vn-library-note") && widget.is_drawable() && widget.get_first_child()
            && showsNoteLabel(widget, "Note 9999");
    });
    ASSERT_NE(last, nullptr);
    ASSERT_TRUE(input().waitUntilResting(*last));
    ASSERT_TRUE(input().clickCentre(*last));
    ASSERT_TRUE(runUntil([&] { return section->editor() && section->editor()->doneButton().is_drawable(); }, 10)) << "the card opened no editor";
    InlineNoteEditor& editor = *section->editor();
    ASSERT_TRUE(input().waitUntilResting(editor.doneButton()));
    test::savePicture(window(), test::picturePath("notes-last-open-panel.png"));
    for (Gtk::Widget* control : std::initializer_list<Gtk::Widget*> { &editor.titleField(), &editor.bodyScroller(), &editor.deleteButton(), &editor.doneButton() }) {
        EXPECT_TRUE(drawnInside(*control, *panel)) << G_OBJECT_TYPE_NAME(control->gobj()) << " leaves the panel";
        EXPECT_TRUE(drawnInside(*control, section->notesScroller())) << G_OBJECT_TYPE_NAME(control->gobj()) << " is scrolled out of sight";
    }
    EXPECT_EQ(heardNoteNames(window(), { &editor.titleField(), &editor.bodyField(), &editor.deleteButton(), &editor.doneButton() }),
        (std::vector<std::string> { "Titre", "Texte de la note", "Supprimer", "Terminé" }));
    EXPECT_EQ(test::joinedFaults(test::layoutFaults(window())), "");
    ASSERT_TRUE(input().clickCentre(editor.titleField()));
    ASSERT_TRUE(input().keys({ "End", "x" }));
    ASSERT_TRUE(runUntil([&] { return notebook.notes.get().back().title == "Note 9999x"; }, 10)) << "typing never reached the note";
    editor.doneButton().grab_focus();
    ASSERT_TRUE(input().key("Return"));
    ASSERT_TRUE(runUntil([&] { return section->editor() == nullptr; }, 10)) << "Return on \"Terminé\" left the editor open";
    // The keyboard goes back to the note's card.
    EXPECT_TRUE(runUntil([&] {
        auto* focus = window().get_focus();
        return focus && focus->has_css_class("vn-library-note") && showsNoteLabel(*focus, "Note 9999x");
    }, 10)) << "the keyboard left the notes";
    ASSERT_TRUE(input().key("ctrl+j"));
    EXPECT_TRUE(runUntil([&] { return shown<LibraryPanel>() == nullptr; }, 20));
}

// A body of 20,000 characters, in words or as one unbroken word, under a
// title of 5,000 without a space: the page's editor keeps to the column
// with its buttons drawn and its body scrolling, the row keeps its lines,
// and the panel's editor keeps to its height; typing reaches the note.
TEST_F(WholeProgramNotesTest, aLongNoteKeepsItsEditorsInTheirColumns)
{
    NotesTestRestore restore;
    auto& notebook = NotebookStore::shared();
    struct Case {
        const char* name;
        std::string body;
    } cases[] {
        { "words", notesWords(20000) },
        { "unbroken", std::string(20000, 'w') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notebook.keeps.set({});
        // The other note's body runs to two lines too.
        notebook.notes.set({ PersonalNote { Uuid::random(), std::string(5000, 'T'), c.body, Date(std::chrono::system_clock::now()) },
            PersonalNote { Uuid::random(), "Courte", notesWords(300), Date(std::chrono::system_clock::now()) } });

        backToWindow();
        browser().showInternalPage(InternalPage::notebook);
        NotebookView* view = nullptr;
        ASSERT_TRUE(runUntil([&] { return (view = shown<NotebookView>()) != nullptr && view->notesColumn().filled(); }, 30));
        auto notebookTab = browser().activeTab();
        PersonalNotesColumn& column = view->notesColumn();
        ASSERT_TRUE(test::waitForFrames(column));
        auto rows = drawnNoteRows(column.list(), "vn-note-row");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0]->get_height(), rows[1]->get_height()) << "the long note's row runs to " << rows[0]->get_height() << " px";

        ASSERT_TRUE(input().clickCentre(*rows[0]));
        ASSERT_TRUE(runUntil([&] { return column.showsEditor() && column.bodyField() && column.bodyField()->is_drawable(); }, 10));
        ASSERT_TRUE(test::waitUntilResting(*column.backButton()));
        EXPECT_EQ(column.get_width() + column.get_margin_start() + column.get_margin_end(), PersonalNotesColumn::width);
        for (Gtk::Widget* control : std::initializer_list<Gtk::Widget*> { column.backButton(), column.trashButton(), column.titleField() })
            EXPECT_TRUE(drawnInside(*control, column)) << G_OBJECT_TYPE_NAME(control->gobj()) << " leaves the column";
        EXPECT_LE(column.titleField()->get_height(), 2 * column.backButton()->get_height()) << "the title field grew";
        // The body scrolls inside the column, which stays in the window.
        auto* bodyScroller = column.bodyField()->get_parent();
        ASSERT_NE(bodyScroller, nullptr);
        EXPECT_TRUE(drawnInside(*bodyScroller, column));
        EXPECT_TRUE(drawnInside(column, window()));
        EXPECT_EQ(test::joinedFaults(test::layoutFaults(window())), "");
        test::savePicture(window(), test::picturePath(std::string("notes-long-body-") + c.name + ".png"));

        ASSERT_TRUE(input().clickCentre(*column.bodyField()));
        ASSERT_TRUE(input().keys({ "ctrl+Home", "a" }));
        ASSERT_TRUE(runUntil([&] { return notebook.notes.get().front().body == "a" + c.body; }, 10)) << "typing never reached the note";
        ASSERT_TRUE(input().clickCentre(*column.titleField()));
        ASSERT_TRUE(input().keys({ "End", "z" }));
        ASSERT_TRUE(runUntil([&] { return notebook.notes.get().front().title == std::string(5000, 'T') + "z"; }, 10)) << "typing never reached the title";
        EXPECT_TRUE(drawnInside(*column.trashButton(), column));
        ASSERT_TRUE(input().clickCentre(*column.backButton()));
        ASSERT_TRUE(runUntil([&] { return !column.showsEditor(); }, 10));
        if (notebookTab)
            browser().closeTab(notebookTab);

        // The panel's editor: its body at most 220 high, everything in the
        // panel.
        LibraryNotebook* section = openNotebookInPanel();
        ASSERT_TRUE(section);
        auto* panel = shown<LibraryPanel>();
        auto cards = drawnNoteRows(section->notesList(), "vn-library-note");
        ASSERT_EQ(cards.size(), 2u);
        EXPECT_EQ(cards[0]->get_height(), cards[1]->get_height()) << "the long note's card runs to " << cards[0]->get_height() << " px";
        ASSERT_TRUE(input().clickCentre(*cards[0]));
        ASSERT_TRUE(runUntil([&] { return section->editor() && section->editor()->doneButton().is_drawable(); }, 10));
        InlineNoteEditor& editor = *section->editor();
        ASSERT_TRUE(input().waitUntilResting(editor.doneButton()));
        EXPECT_LE(editor.bodyScroller().get_height(), InlineNoteEditor::maximumBodyHeight);
        for (Gtk::Widget* control : std::initializer_list<Gtk::Widget*> { &editor.titleField(), &editor.bodyScroller(), &editor.deleteButton(), &editor.doneButton() })
            EXPECT_TRUE(drawnInside(*control, *panel)) << G_OBJECT_TYPE_NAME(control->gobj()) << " leaves the panel";
        EXPECT_EQ(test::joinedFaults(test::layoutFaults(window())), "");
        test::savePicture(window(), test::picturePath(std::string("notes-long-body-panel-") + c.name + ".png"));
        ASSERT_TRUE(input().clickCentre(editor.bodyField()));
        ASSERT_TRUE(input().keys({ "ctrl+Home", "b" }));
        ASSERT_TRUE(runUntil([&] { return notebook.notes.get().front().body == "ba" + c.body; }, 10)) << "typing never reached the note";
        ASSERT_TRUE(input().clickCentre(editor.doneButton()));
        ASSERT_TRUE(runUntil([&] { return section->editor() == nullptr; }, 10));
        backToWindow();
        ASSERT_TRUE(input().key("ctrl+j"));
        ASSERT_TRUE(runUntil([&] { return shown<LibraryPanel>() == nullptr; }, 20));
    }
}

}
}
