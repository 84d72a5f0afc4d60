// The library panel driven as a person drives it in the real window: its
// shortcut opens it on the Notebook, the sidebar's chip switches it, typing
// filters at once, "Tout effacer" empties the Logbook's file, the switch and
// "Ouvrir en grand" hand the history over to a tab and close the panel; a
// long list shows its first rows at once and fills below them.
#include "LayoutCheck.h"
#include "LiveWindow.h"

#include "design/ChromeIconButton.h"
#include "design/ColorScheme.h"
#include "design/Fonts.h"
#include "design/VnSearchField.h"
#include "design/VnSegmented.h"
#include "library/BookmarkStore.h"
#include "library/HistoryStore.h"
#include "library/LogbookStore.h"
#include "library/NotebookStore.h"
#include "pages/LibraryListSections.h"
#include "pages/LibraryPanel.h"
#include "pages/LibraryRow.h"
#include "pages/PageEnvironment.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "shell/WindowSlots.h"
#include "sidebar/LibraryChip.h"
#include "sidebar/SidebarView.h"

#include <gtest/gtest.h>
#include <gtkmm/text.h>
#include <gtkmm/widgetpaintable.h>

#include <cstdlib>
#include <map>

namespace vantrel::test {
namespace {

// How wide the text drawn in `label`'s line of `segment` is, in pixels of
// the window as drawn: from the first to the last column, right of the
// label's left edge and inside the segment, that holds a pixel far from the
// segment's most common colour.
int drawnTextWidth(Gtk::Widget& segment, Gtk::Label& label)
{
    auto* native = dynamic_cast<Gtk::Widget*>(segment.get_native());
    graphene_rect_t segmentBox, labelBox;
    if (!native || !gtk_widget_compute_bounds(segment.gobj(), native->gobj(), &segmentBox)
        || !gtk_widget_compute_bounds(GTK_WIDGET(label.gobj()), native->gobj(), &labelBox))
        return 0;
    int width = native->get_width(), height = native->get_height();
    auto paintable = Gtk::WidgetPaintable::create(*native);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(GDK_PAINTABLE(paintable->gobj()), GDK_SNAPSHOT(snapshot), width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return 0;
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    auto texture = Glib::wrap(gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(native->gobj())), node, &viewport));
    gsk_render_node_unref(node);
    std::vector<guint8> bytes(static_cast<size_t>(texture->get_width()) * texture->get_height() * 4);
    texture->download(bytes.data(), static_cast<gsize>(texture->get_width()) * 4);
    auto pixel = [&](int x, int y) { return &bytes[(static_cast<size_t>(y) * texture->get_width() + x) * 4]; };

    int x0 = static_cast<int>(labelBox.origin.x), x1 = static_cast<int>(segmentBox.origin.x + segmentBox.size.width);
    int y0 = static_cast<int>(labelBox.origin.y), y1 = static_cast<int>(labelBox.origin.y + labelBox.size.height);
    std::map<unsigned, int> counts;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const guint8* p = pixel(x, y);
            ++counts[(unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2]];
        }
    }
    if (counts.empty())
        return 0;
    unsigned background = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    int first = -1, last = -1;
    for (int x = x0; x < x1; ++x) {
        for (int y = y0; y < y1; ++y) {
            const guint8* p = pixel(x, y);
            int distance = std::abs(int(p[0]) - int((background >> 16) & 0xFF)) + std::abs(int(p[1]) - int((background >> 8) & 0xFF))
                + std::abs(int(p[2]) - int(background & 0xFF));
            if (distance > 48) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return first < 0 ? 0 : last - first + 1;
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

// Ctrl+J on a long list: the panel comes with its first rows, then fills
// below them with every row of the list, in order, while the rows already
// drawn stay where they were.
TEST_F(LibraryPanelRoadsTest, aLongListComesWithItsFirstRowsAndFillsBelowThem)
{
    std::vector<HistoryEntry> visits;
    for (int index = 0; index < 200; ++index)
        visits.push_back(HistoryEntry { Uuid::random(), *Url::parse("https://visit.test/" + std::to_string(index)), "Visite " + std::to_string(index),
            now() - std::chrono::minutes(index) });
    world.history.entries.set(visits);
    std::vector<Bookmark> marks;
    for (int index = 0; index < 320; ++index)
        marks.push_back(Bookmark { Uuid::random(), "Signet " + std::to_string(index), *Url::parse("https://mark.test/" + std::to_string(index)), "", "Vantrel" });
    bookmarks.setItems(marks);
    addTab("Accueil");
    openMainWindow();
    ASSERT_TRUE(input().available());

    struct Case {
        LibrarySection section;
        const char* title;
        size_t rows;
    } cases[] { { LibrarySection::history, "Visite ", 150 }, { LibrarySection::bookmarks, "Signet ", 300 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        world.browser.lastLibrary = c.section;
        ASSERT_TRUE(input().key("ctrl+j"));
        ASSERT_TRUE(runUntil([&] { return panel() != nullptr; }, 5));
        auto* section = dynamic_cast<LibraryListSection*>(panel()->sectionView());
        ASSERT_TRUE(section);
        ASSERT_FALSE(section->rows().empty());
        EXPECT_LT(section->rows().size(), c.rows) << "the rows below the first screenful come after its frame";
        ASSERT_TRUE(waitForFrames(*panel(), 1));
        LibraryRow* first = section->rows().front();
        LibraryRow* last = section->rows().back();
        const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
        graphene_point_t firstAt, lastAt;
        ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(first->gobj()), GTK_WIDGET(panel()->gobj()), &origin, &firstAt));
        ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(last->gobj()), GTK_WIDGET(panel()->gobj()), &origin, &lastAt));
        EXPECT_GE(lastAt.y + last->get_height(), panel()->get_height()) << "the first screenful reaches the panel's bottom";

        ASSERT_TRUE(runUntil([&] { return section->filled(); }, 20)) << section->rows().size();
        ASSERT_TRUE(waitForFrames(*panel(), 2));
        auto rows = section->rows();
        ASSERT_EQ(rows.size(), c.rows);
        for (size_t index = 0; index < rows.size(); ++index)
            ASSERT_EQ(rows[index]->content().title, c.title + std::to_string(index)) << index;
        EXPECT_EQ(rows.front(), first) << "the rows shown first are kept";
        graphene_point_t firstNow, lastNow;
        ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(first->gobj()), GTK_WIDGET(panel()->gobj()), &origin, &firstNow));
        ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(last->gobj()), GTK_WIDGET(panel()->gobj()), &origin, &lastNow));
        EXPECT_EQ(firstNow.y, firstAt.y) << "a row drawn first never moves";
        EXPECT_EQ(lastNow.y, lastAt.y) << "a row drawn first never moves";

        ASSERT_TRUE(input().key("ctrl+j"));
        ASSERT_TRUE(runUntil([&] { return panel() == nullptr; }, 5));
    }
}

// At the panel's own width, each section's name shows whole when it is
// chosen: read from the pixels, the text drawn is as wide as the name.
TEST_F(LibraryPanelRoadsTest, eachSectionsNameReadsWholeWhenChosen)
{
    // Pictures for the docs are drawn in the program's own typefaces.
    const char* folder = std::getenv("VANTREL_PICTURES");
    if (folder)
        registerAppFonts();
    addTab("Accueil");
    openMainWindow();
    ASSERT_TRUE(input().available());
    ASSERT_TRUE(input().key("ctrl+j"));
    ASSERT_TRUE(runUntil([&] { return panel() != nullptr; }, 5));
    ASSERT_TRUE(input().waitUntilResting(*panel()));
    EXPECT_EQ(panel()->get_width(), static_cast<int>(BrowserWindowView::sidePanelWidth));
    VnSegmented& sections = panel()->sectionSwitch();
    for (size_t index : { 0u, 1u, 2u, 3u }) {
        SCOPED_TRACE(sections.items()[index].label);
        ASSERT_TRUE(input().clickCentre(sections.segment(index)));
        ASSERT_TRUE(runUntil([&] { return sections.selectedIndex() == index && !sections.isAnimating(); }, 5));
        ASSERT_TRUE(waitForFrames(sections));
        ASSERT_TRUE(sections.isLabelShown(index));
        auto* label = dynamic_cast<Gtk::Label*>(findWidget(sections.segment(index), [](Gtk::Widget& widget) { return dynamic_cast<Gtk::Label*>(&widget) != nullptr; }));
        ASSERT_TRUE(label);
        EXPECT_FALSE(label->get_layout()->is_ellipsized());
        // The whole name as the label's font draws it.
        Pango::Rectangle ink, logical;
        label->create_pango_layout(label->get_text())->get_pixel_extents(ink, logical);
        EXPECT_GE(drawnTextWidth(sections.segment(index), *label), ink.get_width() - 4) << "the name is cut";
        // With VANTREL_PICTURES set, the panel on each section, for the docs.
        if (folder)
            savePicture(*panel(), std::string(folder) + "/library-panel-" + std::to_string(index) + ".png");
    }
}

// The pictures of the sections not chosen, faded and greyed, still stand out
// 3:1 from the switch behind them, on either scheme.
TEST_F(LibraryPanelRoadsTest, theSectionsNotChosenReadOnEitherScheme)
{
    addTab("Accueil");
    openMainWindow();
    ASSERT_TRUE(input().available());
    ASSERT_TRUE(input().key("ctrl+j"));
    ASSERT_TRUE(runUntil([&] { return panel() != nullptr; }, 5));
    ASSERT_TRUE(input().waitUntilResting(*panel()));
    VnSegmented& sections = panel()->sectionSwitch();
    for (auto scheme : { ColorScheme::light, ColorScheme::dark }) {
        bool dark = isDark(scheme);
        SCOPED_TRACE(dark ? "dark" : "light");
        world.settings.appearanceMode.set(dark ? "dark" : "light");
        setColorScheme(mainWindow(), scheme);
        // Each section chosen in turn leaves the three others to measure.
        for (size_t chosen : { 0u, 3u }) {
            ASSERT_TRUE(input().clickCentre(sections.segment(chosen)));
            ASSERT_TRUE(runUntil([&] { return sections.selectedIndex() == chosen && !sections.isAnimating(); }, 5));
            ASSERT_TRUE(waitForFrames(sections));
            for (size_t index = 0; index < sections.items().size(); ++index) {
                if (index == chosen)
                    continue;
                auto ratio = inkContrast(sections.segment(index));
                ASSERT_TRUE(ratio.has_value()) << sections.items()[index].label;
                EXPECT_GE(*ratio, 3.0) << sections.items()[index].label << " reads " << *ratio << ":1";
            }
        }
    }
}

}
}
