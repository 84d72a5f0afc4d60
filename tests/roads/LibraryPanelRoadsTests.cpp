// The library panel driven as a person drives it in the real window: its
// shortcut opens it on the Notebook, the sidebar's chip switches it, typing
// filters at once, "Tout effacer" empties the Logbook's file, the switch and
// "Ouvrir en grand" hand the history over to a tab and close the panel.
#include "LiveWindow.h"

#include "design/ChromeIconButton.h"
#include "design/VnSearchField.h"
#include "design/VnSegmented.h"
#include "library/BookmarkStore.h"
#include "library/LogbookStore.h"
#include "library/NotebookStore.h"
#include "pages/LibraryListSections.h"
#include "pages/LibraryPanel.h"
#include "pages/PageEnvironment.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "shell/WindowSlots.h"
#include "sidebar/LibraryChip.h"
#include "sidebar/SidebarView.h"

#include <gtest/gtest.h>
#include <gtkmm/text.h>

namespace vantrel::test {
namespace {

Gtk::Widget* findWidget(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match)
{
    if (match(root))
        return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* found = findWidget(*child, match))
            return found;
    }
    return nullptr;
}

class LibraryPanelRoadsTest : public LiveWindowTest {
protected:
    LibraryPanelRoadsTest()
        : m_sidebar(WindowSlots::sidebar)
        , m_panel(WindowSlots::libraryPanel)
    {
        WindowSlots::sidebar = [](BrowserStore& browser, SettingsStore& settings, bool floating) -> Gtk::Widget* {
            return Gtk::make_managed<SidebarView>(browser, settings, floating);
        };
        WindowSlots::libraryPanel = [this](BrowserStore&, SettingsStore&) -> Gtk::Widget* { return Gtk::make_managed<LibraryPanel>(environment); };
    }
    ~LibraryPanelRoadsTest() override
    {
        WindowSlots::sidebar = m_sidebar;
        WindowSlots::libraryPanel = m_panel;
        SerialQueue::disk().drain();
    }

    LibraryPanel* panel() { return dynamic_cast<LibraryPanel*>(view().sidePanel()); }

    NotebookStore notebook { { world.folder.path() } };
    LogbookStore logbook { { world.folder.path(), now, &world.browser } };
    BookmarkStore bookmarks { { world.folder.path(), &world.browser } };
    PageEnvironment environment { .browser = world.browser, .settings = world.settings, .history = world.history, .notebook = notebook,
        .bookmarks = bookmarks, .logbook = logbook };

private:
    decltype(WindowSlots::sidebar) m_sidebar;
    decltype(WindowSlots::libraryPanel) m_panel;
};

TEST_F(LibraryPanelRoadsTest, aPersonOpensSwitchesSearchesClearsAndOpensInFull)
{
    logbook.entries.set({ LogbookEntry { Uuid::random(), "Recette de crêpes", Url::parse("https://food.test/"), now(), {} },
        LogbookEntry { Uuid::random(), "Article", Url::parse("https://news.test/"), now(), {} } });
    world.history.entries.set({ HistoryEntry { Uuid::random(), *Url::parse("https://visit.test/"), "Visite", now() } });
    addTab("Accueil");
    openMainWindow();
    ASSERT_TRUE(input().available());

    // "Ouvrir / fermer la Bibliothèque" opens the panel on the Notebook.
    ASSERT_TRUE(input().key("ctrl+j"));
    ASSERT_TRUE(runUntil([&] { return panel() != nullptr; }, 5));
    EXPECT_EQ(panel()->section(), LibrarySection::notebook);
    EXPECT_EQ(world.browser.library.get(), LibrarySection::notebook);
    LibraryPanel* shownPanel = panel();

    // The sidebar's Logbook chip switches the same panel.
    auto* chip = findWidget(*view().sidebarSlot(), [](Gtk::Widget& widget) {
        return dynamic_cast<LibraryChip*>(&widget) && std::string(widget.get_tooltip_text()) == "Logbook";
    });
    ASSERT_TRUE(chip);
    ASSERT_TRUE(input().waitUntilResting(*chip));
    ASSERT_TRUE(input().clickCentre(*chip));
    ASSERT_TRUE(runUntil([&] { return panel() && panel()->section() == LibrarySection::logbook; }, 5));
    EXPECT_EQ(panel(), shownPanel);
    auto* section = dynamic_cast<LibraryListSection*>(panel()->sectionView());
    ASSERT_TRUE(section);
    ASSERT_TRUE(runUntil([&] { return section->rows().size() == 2; }, 3));

    // Typing filters at every key.
    ASSERT_TRUE(input().clickCentre(panel()->searchField().entry()));
    ASSERT_TRUE(input().type("cr"));
    EXPECT_TRUE(runUntil([&] { return panel()->query() == "cr" && section->rows().size() == 1; }, 3)) << panel()->query();

    // "Tout effacer" empties the whole Logbook and its file.
    Gtk::Widget* clear = findWidget(*section, [](Gtk::Widget& widget) { return widget.has_css_class("vn-library-clear"); });
    ASSERT_TRUE(clear);
    ASSERT_TRUE(input().clickCentre(*clear));
    ASSERT_TRUE(runUntil([&] { return logbook.entries.get().empty(); }, 3));
    SerialQueue::disk().drain();
    EXPECT_EQ(readFile(logbook.filePath()), std::optional<std::string>("[]"));

    // The switch goes to the history, "Ouvrir en grand" opens it in a tab.
    ASSERT_TRUE(input().clickCentre(panel()->sectionSwitch().segment(2)));
    ASSERT_TRUE(runUntil([&] { return panel()->section() == LibrarySection::history; }, 3));
    EXPECT_EQ(panel()->query(), "");
    ASSERT_TRUE(input().clickCentre(panel()->fullPageButton()));
    ASSERT_TRUE(runUntil([&] { return view().sidePanel() == nullptr; }, 5)) << "the panel closes";
    auto active = world.browser.activeTab();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->internalPage.get(), InternalPage::history);
    EXPECT_FALSE(world.browser.library.get());
    EXPECT_EQ(world.browser.lastLibrary, LibrarySection::history);
}

}
}
