/*
 * Checks the rows of the sidebar's tab list against the store they are built from. A test changes
 * a tab or the store, calls flush() where the list has to catch up, then looks rows up again by
 * tab id. How much work the list did is measured by two counters, rowsBuilt() for rows made and
 * updates() for redraws of one row, read before and after the change. The long-list tests build
 * their own list, because they need many tabs in the store before the list is constructed.
 */
#include "SidebarTestSupport.h"

#include "sidebar/FaviconView.h"
#include "sidebar/TabList.h"
#include "sidebar/TabRow.h"
#include "sidebar/TabTree.h"

#include <gtkmm/box.h>

namespace vantrel::test {

// Starts from the tree "A B[C]" with the three rows already built, enough for nesting, sibling and
// parent cases.
class TabRowTest : public SidebarTest {
protected:
    void SetUp() override
    {
        a = addTab("A", "https://a.example/");
        b = addTab("B", "https://b.example/");
        c = addTab("C", "https://c.example/", b);
        list = std::make_unique<TabList>(store);
    }
    // Drops the list while the tabs and the store it was built on still exist.
    void TearDown() override { list.reset(); }

    std::shared_ptr<BrowserTab> a, b, c;
    std::unique_ptr<TabList> list;
};

TEST_F(TabRowTest, oneTitleChangeUpdatesOnlyItsRow)
{
    // The count is static and earlier tests may have built rows too, so it is compared with a
    // reading rather than with a fixed number.
    int builtBefore = TabRow::rowsBuilt();
    int aBefore = list->rowFor(a->id)->updates();
    int bBefore = list->rowFor(b->id)->updates();
    int cBefore = list->rowFor(c->id)->updates();

    c->title.set("Nouveau titre");
    list->flush();

    EXPECT_EQ(list->rowFor(c->id)->titleLabel().get_text(), "Nouveau titre");
    EXPECT_EQ(list->rowFor(c->id)->updates(), cBefore + 1);
    EXPECT_EQ(list->rowFor(a->id)->updates(), aBefore);
    EXPECT_EQ(list->rowFor(b->id)->updates(), bBefore);
    EXPECT_EQ(TabRow::rowsBuilt(), builtBefore);
}

TEST_F(TabRowTest, selectionRedrawsTheTwoRowsItMovesBetween)
{
    store.select(a);
    list->flush();
    // Read after the flush, so the redraw caused by selecting A is not counted against the move to
    // C.
    int aBefore = list->rowFor(a->id)->updates();
    int bBefore = list->rowFor(b->id)->updates();
    int cBefore = list->rowFor(c->id)->updates();

    // No flush follows, so both rows must have changed by the time activate() returns.
    list->rowFor(c->id)->activate();

    EXPECT_TRUE(list->rowFor(c->id)->selected());
    EXPECT_FALSE(list->rowFor(a->id)->selected());
    EXPECT_EQ(list->rowFor(c->id)->level(), ChromeLevel::selected);
    EXPECT_EQ(list->rowFor(a->id)->updates(), aBefore + 1);
    EXPECT_EQ(list->rowFor(c->id)->updates(), cBefore + 1);
    EXPECT_EQ(list->rowFor(b->id)->updates(), bBefore);
}

TEST_F(TabRowTest, muteButtonsFollowTheTab)
{
    auto* row = list->rowFor(a->id);
    EXPECT_EQ(row->muteButton(), nullptr);
    // No flush in this test: the row must add and relabel its button as soon as the tab's value
    // changes.
    a->isPlayingMedia.set(true);
    ASSERT_NE(row->muteButton(), nullptr);
    EXPECT_EQ(row->muteButton()->get_tooltip_text(), "Couper le son");

    click(*row->muteButton());
    EXPECT_TRUE(a->isMuted.get());
    ASSERT_NE(row->muteButton(), nullptr);
    EXPECT_EQ(row->muteButton()->get_tooltip_text(), "Remettre le son");

    click(*row->muteButton());
    EXPECT_FALSE(a->isMuted.get());
}

TEST_F(TabRowTest, audioMarkPrecedence)
{
    struct Case {
        bool focus, muted, playing;
        TabRow::AudioMark mark;
    };
    // Focus wins over muted, and muted over playing. With all three set the mark is focus; with
    // muted and playing it is muted, and a muted tab that plays nothing still shows muted.
    const Case cases[] = {
        { false, false, false, TabRow::AudioMark::none },
        { false, false, true, TabRow::AudioMark::playing },
        { false, true, true, TabRow::AudioMark::muted },
        { false, true, false, TabRow::AudioMark::muted },
        { true, true, true, TabRow::AudioMark::focus },
        { true, false, false, TabRow::AudioMark::focus },
    };
    for (const auto& item : cases) {
        a->isAudioFocus.set(item.focus);
        a->isMuted.set(item.muted);
        a->isPlayingMedia.set(item.playing);
        EXPECT_EQ(TabRow::audioMark(*a), item.mark) << item.focus << item.muted << item.playing;
    }
}

TEST_F(TabRowTest, indentationAndGuideLineFollowTheDepth)
{
    // Padding starts at 6 and grows by 14 a level: depth 3 gives 6 + 3 * 14 = 48.
    const std::pair<int, double> padding[] = { { 0, 6 }, { 1, 20 }, { 2, 34 }, { 3, 48 } };
    for (auto [depth, leading] : padding)
        EXPECT_DOUBLE_EQ(TabRow::leadingPadding(depth), leading) << depth;
    EXPECT_DOUBLE_EQ(TabRow::guideOffset(2), 24);
    EXPECT_EQ(list->rowFor(c->id)->depth(), 1);
}

TEST_F(TabRowTest, dropRules)
{
    auto* rowA = list->rowFor(a->id);
    auto* rowB = list->rowFor(b->id);
    auto* rowC = list->rowFor(c->id);
    // Not a tab id, or an id of nothing: refused, nothing moves.
    EXPECT_FALSE(rowA->acceptDrop("bonjour"));
    // The address of an open tab does not stand for the tab; the text has to be its id.
    EXPECT_FALSE(rowA->acceptDrop("https://b.example/"));
    EXPECT_FALSE(rowA->acceptDrop(Uuid::random().text()));
    // On itself, or on one of its own descendants: refused.
    EXPECT_FALSE(rowB->acceptDrop(b->id.text()));
    // C is inside B, so B under C would cut both off from the tree in a loop.
    EXPECT_FALSE(rowC->acceptDrop(b->id.text()));
    EXPECT_EQ(tree(), "A B[C]");

    // A tab id nests that tab under the row's tab, which expands.
    a->isExpanded.set(false);
    // White space around the id is accepted: the text dropped is a space, the id and a line feed.
    std::string padded = b->id.text();
    padded.insert(0, 1, ' ');
    padded += '\n';
    EXPECT_TRUE(rowA->acceptDrop(padded));
    EXPECT_EQ(tree(), "A[B[C]]");
    // C's row is looked up through A, which was collapsed before the drop; it can exist only if
    // the drop expanded A.
    list->flush();
    ASSERT_NE(list->rowFor(c->id), nullptr);
    EXPECT_EQ(list->rowFor(c->id)->depth(), 2);
    EXPECT_EQ(list->treeCount(), 1u);
}

TEST_F(TabRowTest, collapsedTabsBuildNoRowsForTheirChildren)
{
    b->isExpanded.set(false);
    list->flush();
    EXPECT_EQ(list->rowFor(c->id), nullptr);
    EXPECT_TRUE(list->rowFor(b->id)->disclosureButton().get_visible());

    click(list->rowFor(b->id)->disclosureButton());
    EXPECT_TRUE(b->isExpanded.get());
    list->flush();
    EXPECT_NE(list->rowFor(c->id), nullptr);
    EXPECT_FALSE(list->rowFor(a->id)->disclosureButton().get_visible());
}

TEST_F(TabRowTest, closeButtonAppearsUnderThePointerAndClosesTheTab)
{
    auto* row = list->rowFor(a->id);
    EXPECT_DOUBLE_EQ(row->closeButton().get_opacity(), 0);
    row->setHover(true);
    EXPECT_DOUBLE_EQ(row->closeButton().get_opacity(), 1);
    EXPECT_EQ(row->level(), ChromeLevel::hover);
    click(row->closeButton());
    list->flush();
    // The list is asked again because the old row pointer may be dangling after the flush.
    EXPECT_EQ(list->rowFor(a->id), nullptr);
    EXPECT_EQ(tree().find("A"), std::string::npos);
}

TEST_F(TabRowTest, rowIconIsTheFaviconForWebPagesAndASymbolForInternalPages)
{
    auto page = addTab("Page");
    list->flush();
    EXPECT_EQ(TabRow::internalPageSymbol(InternalPage::thread), "point.3.connected.trianglepath.dotted");
    EXPECT_EQ(TabRow::internalPageSymbol(InternalPage::newTab), "sparkle");
    auto* favicon = dynamic_cast<FaviconView*>(findWidget(*list->rowFor(a->id), [](Gtk::Widget& widget) {
        return dynamic_cast<FaviconView*>(&widget) != nullptr;
    }));
    ASSERT_NE(favicon, nullptr);
    EXPECT_TRUE(favicon->get_visible());
    EXPECT_EQ(favicon->letter(), "A");
}

TEST_F(TabRowTest, storeTreeEditsKeepTheRowsOfTabsThatStay)
{
    // The same pointer before and after shows that the row was kept, not rebuilt with equal
    // content.
    auto* rowA = list->rowFor(a->id);
    auto d = addTab("D", "https://d.example/");
    list->flush();
    EXPECT_EQ(list->rowFor(a->id), rowA);
    ASSERT_NE(list->rowFor(d->id), nullptr);
    // Order on screen follows the store.
    auto* first = list->get_first_child();
    ASSERT_NE(dynamic_cast<TabTree*>(first), nullptr);
    EXPECT_EQ(dynamic_cast<TabTree*>(first)->tab(), a);
}

TEST_F(SidebarTest, aTitleChangeAmongFiveHundredTabsRebuildsNoRowAndRedrawsOne)
{
    std::vector<std::shared_ptr<BrowserTab>> tabs;
    for (int index = 0; index < 500; ++index)
        tabs.push_back(addTab("Onglet " + std::to_string(index), "https://site" + std::to_string(index % 40) + ".example/"));
    TabList list(store);
    // Builds all 500 rows now. Without it the rows past the first pass would not exist yet and the
    // rowFor() calls below would return null.
    list.flush();
    int built = TabRow::rowsBuilt();
    std::vector<int> before;
    for (const auto& tab : tabs)
        before.push_back(list.rowFor(tab->id)->updates());

    tabs[250]->title.set("Changé");
    list.flush();

    EXPECT_EQ(TabRow::rowsBuilt(), built);
    int redrawn = 0;
    // Adds 1 for a row whose counter moved, however far, so the sum is a number of rows and not of
    // redraws.
    for (size_t index = 0; index < tabs.size(); ++index)
        redrawn += list.rowFor(tabs[index]->id)->updates() != before[index];
    EXPECT_EQ(redrawn, 1);
}

}

namespace vantrel::test {

TEST_F(SidebarTest, aLongListBuildsTheFirstScreenfulAtOnceAndTheRestWhenIdle)
{
    std::vector<std::shared_ptr<BrowserTab>> tabs;
    for (int index = 0; index < 100; ++index)
        tabs.push_back(addTab("Onglet " + std::to_string(index), "https://site" + std::to_string(index) + ".example/"));
    // Read before the list is made, because the constructor already builds the first rows.
    int builtBefore = TabRow::rowsBuilt();
    TabList list(store);

    // The first rows are there before the first frame, in order; the rest
    // are not built yet.
    EXPECT_EQ(TabRow::rowsBuilt() - builtBefore, static_cast<int>(TabList::rowsPerPass));
    EXPECT_NE(list.rowFor(tabs.front()->id), nullptr);
    EXPECT_NE(list.rowFor(tabs[TabList::rowsPerPass - 1]->id), nullptr);
    EXPECT_EQ(list.rowFor(tabs[TabList::rowsPerPass]->id), nullptr);

    // The idle main loop builds the others, and the order is the store's.
    ASSERT_TRUE(runUntil([&] { return list.rowFor(tabs.back()->id) != nullptr; }, 20));
    EXPECT_EQ(TabRow::rowsBuilt() - builtBefore, 100);
    size_t position = 0;
    // position ends as the number of children, so the check after the loop also catches a list
    // that stops short.
    for (auto* child = list.get_first_child(); child; child = child->get_next_sibling(), ++position) {
        auto* tree = dynamic_cast<TabTree*>(child);
        ASSERT_NE(tree, nullptr);
        ASSERT_LT(position, tabs.size());
        EXPECT_EQ(tree->tab(), tabs[position]);
    }
    EXPECT_EQ(position, tabs.size());
}

TEST_F(SidebarTest, flushingALongListBuildsEveryRowAndAnEditMidwayKeepsTheOrder)
{
    std::vector<std::shared_ptr<BrowserTab>> tabs;
    for (int index = 0; index < 70; ++index)
        tabs.push_back(addTab("Onglet " + std::to_string(index), "https://site" + std::to_string(index) + ".example/"));
    TabList list(store);
    // A tab closed while the list is still being built.
    store.closeTab(tabs[40]);
    list.flush();
    std::vector<std::shared_ptr<BrowserTab>> shown;
    for (auto* child = list.get_first_child(); child; child = child->get_next_sibling())
        shown.push_back(dynamic_cast<TabTree*>(child)->tab());
    auto expected = tabs;
    expected.erase(expected.begin() + 40);
    // The pointers are compared, in order: the 69 tabs from 0 to 39 and from 41 to 69.
    EXPECT_EQ(shown, expected);
}

}
