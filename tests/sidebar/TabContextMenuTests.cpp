/*
 * Checks the context menu of a tab at three levels: the list items() computes from the tab's
 * state, the effect of run() on the store, and the menu built from them as a widget. The list is a
 * matter of the tab alone, so its tests need no window content. The commands are run directly with
 * a store and a tab, and the results are read from the store or through tree(). One last test goes
 * through the widget's own actions to see that they reach the same commands.
 */
#include "SidebarTestSupport.h"

#include "sidebar/TabContextMenu.h"

#include <algorithm>

namespace vantrel::test {

namespace {

// An item that opens a section gets a "| " prefix, so one comparison covers the wording, the order
// and the separators.
std::vector<std::string> labels(const BrowserTab& tab)
{
    std::vector<std::string> out;
    for (const auto& item : TabContextMenu::items(tab))
        out.push_back((item.startsSection ? "| " : "") + item.label);
    return out;
}

bool hasItem(const BrowserTab& tab, TabContextMenu::Command command)
{
    auto items = TabContextMenu::items(tab);
    return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.command == command; });
}

}

using Command = TabContextMenu::Command;

class TabContextMenuTest : public SidebarTest { };

TEST_F(TabContextMenuTest, aWebPageOffersEveryItemInOrder)
{
    auto tab = addTab("Site", "https://site.example/");
    // Comparing the full list means that adding, renaming or moving an item has to be repeated
    // here.
    EXPECT_EQ(labels(*tab), (std::vector<std::string> {
                                "Nouveau sous-onglet",
                                "Dupliquer en session isolée (fantôme)",
                                "Ajouter aux favoris",
                                "Ajouter aux signets",
                                "| Ouvrir dans le volet droit",
                                "Focus Audio (basse consommation)",
                                "Media Pin",
                                "Couper le son",
                                "Mettre dans un nouveau dossier",
                                "Suspendre (libérer la mémoire)",
                                "| Copier le lien",
                                "Fermer sans Logbook",
                                "Fermer",
                            }));
    // The closing item comes last and is the one marked as destructive.
    EXPECT_TRUE(TabContextMenu::items(*tab).back().destructive);
}

TEST_F(TabContextMenuTest, itemsFollowTheKindAndStateOfTheTab)
{
    auto internal = addTab("Nouvel onglet");
    EXPECT_FALSE(hasItem(*internal, Command::suspend));
    EXPECT_FALSE(hasItem(*internal, Command::copyLink));
    // Without the link the separator before the closing items stays.
    auto items = TabContextMenu::items(*internal);
    // The separator is normally carried by the link item. When that item is missing, the next one
    // has to take it over, or the closing items would run into the section above.
    auto closing = std::find_if(items.begin(), items.end(), [](const auto& item) { return item.command == Command::closeWithoutLogbook; });
    ASSERT_NE(closing, items.end());
    EXPECT_TRUE(closing->startsSection);

    auto suspended = addTab("Dort", "https://dort.example/");
    suspended->isSuspended.set(true);
    // A suspended tab cannot be suspended again, but it still has an address to copy.
    EXPECT_FALSE(hasItem(*suspended, Command::suspend));
    EXPECT_TRUE(hasItem(*suspended, Command::copyLink));

    auto loud = addTab("Son", "https://son.example/");
    loud->isMuted.set(true);
    loud->isAudioFocus.set(true);
    auto loudLabels = labels(*loud);
    // The same commands stay in the menu with the opposite wording: a muted tab offers to bring
    // the sound back, and a focused one to leave the focus.
    EXPECT_NE(std::find(loudLabels.begin(), loudLabels.end(), "Remettre le son"), loudLabels.end());
    EXPECT_NE(std::find(loudLabels.begin(), loudLabels.end(), "Quitter le Focus Audio"), loudLabels.end());
}

TEST_F(TabContextMenuTest, muteTogglesWithoutSelecting)
{
    auto first = addTab("Un", "https://un.example/");
    auto second = addTab("Deux", "https://deux.example/");
    store.select(first);
    // The command acts on the tab it is given, not on the selected one, and running it twice
    // brings the sound back.
    TabContextMenu::run(Command::toggleMute, store, second);
    EXPECT_TRUE(second->isMuted.get());
    EXPECT_EQ(store.selectedID.get(), first->id);
    TabContextMenu::run(Command::toggleMute, store, second);
    EXPECT_FALSE(second->isMuted.get());
}

TEST_F(TabContextMenuTest, newChildTabInheritsGhostAndPrivateAndIsSelected)
{
    // Built by hand because addTab() cannot set the ghost flag; the store handle therefore has to
    // be set here as well.
    auto ghost = BrowserTab::create({ .url = Url::parse("https://fantome.example/"), .title = "F", .isGhost = true });
    ghost->store = store.weakHandle();
    store.setCurrentTabs({ ghost });
    // Collapsed first, so that the check below proves the command opens the parent; otherwise the
    // new, selected child would be out of sight.
    ghost->isExpanded.set(false);

    TabContextMenu::run(Command::newChildTab, store, ghost);

    ASSERT_EQ(ghost->children.get().size(), 1u);
    auto child = ghost->children.get().front();
    EXPECT_TRUE(child->isGhost);
    // The two flags are carried over separately: the parent is a ghost but not private, and so is
    // the child.
    EXPECT_FALSE(child->isPrivate);
    EXPECT_TRUE(ghost->isExpanded.get());
    EXPECT_EQ(store.selectedID.get(), child->id);
    EXPECT_EQ(child->internalPage.get(), InternalPage::newTab);
    EXPECT_TRUE(store.commandBar.get().has_value());
}

TEST_F(TabContextMenuTest, moveToNewFolderTakesANestedTabOutOfItsParent)
{
    auto parent = addTab("P", "https://p.example/");
    auto nested = addTab("N", "https://n.example/", parent);
    TabContextMenu::run(Command::moveToNewFolder, store, nested);
    // The folder goes to the front of the top level with N inside. P shows no brackets because its
    // list of children is now empty.
    EXPECT_EQ(tree(), "Nouveau dossier[N] P");
    EXPECT_TRUE(store.currentTabs().front()->isFolder.get());
    // A folder is itself a tab, with the thread page as its content.
    EXPECT_EQ(store.currentTabs().front()->internalPage.get(), InternalPage::thread);
}

TEST_F(TabContextMenuTest, openInRightPaneNeverShowsATabInBothPanes)
{
    auto left = addTab("Gauche", "https://gauche.example/");
    auto other = addTab("Autre", "https://autre.example/");
    auto third = addTab("Trois", "https://trois.example/");
    store.select(left);

    // Split closed: it opens and shows the tab on the right.
    TabContextMenu::run(Command::openInRightPane, store, other);
    EXPECT_EQ(store.secondaryID.get(), other->id);
    // Opening the split leaves the left pane, which is the selected tab, where it was.
    EXPECT_EQ(store.selectedID.get(), left->id);

    // Split open: the tab takes the right pane's place.
    TabContextMenu::run(Command::openInRightPane, store, third);
    EXPECT_EQ(store.secondaryID.get(), third->id);

    // The left tab moves to the right; it is never on both sides.
    TabContextMenu::run(Command::openInRightPane, store, left);
    EXPECT_EQ(store.secondaryID.get(), left->id);
    // The left pane must pick some other tab once its own has moved. Which one it picks is left
    // open here.
    EXPECT_NE(store.selectedID.get(), left->id);
}

TEST_F(TabContextMenuTest, favoritesAndClosingCallTheStore)
{
    auto tab = addTab("Fav", "https://fav.example/page");
    auto keep = addTab("Reste");
    TabContextMenu::run(Command::addFavorite, store, tab);
    ASSERT_EQ(store.favorites.get().size(), 1u);
    EXPECT_EQ(store.favorites.get().front().url.absoluteString(), "https://fav.example/page");

    TabContextMenu::run(Command::closeWithoutLogbook, store, tab);
    // This close is checked straight away, whereas the plain one below is first given the main
    // loop's queued work.
    EXPECT_EQ(store.tabWithID(tab->id), nullptr);
    TabContextMenu::run(Command::close, store, keep);
    settle();
    // Searches for the title only, so it does not matter what the store shows once the last tab is
    // closed.
    EXPECT_EQ(tree().find("Reste"), std::string::npos);
}

TEST_F(TabContextMenuTest, mediaPinOnAnInternalPageAsksForAWebPage)
{
    auto page = addTab("Nouvel onglet");
    TabContextMenu::run(Command::mediaPin, store, page);
    ASSERT_FALSE(store.toasts.get().empty());
    // An internal page has no media to pin, so the command answers with a message instead of doing
    // nothing in silence.
    EXPECT_EQ(store.toasts.get().back().title, "Ouvrez d'abord une page web.");
}

TEST_F(TabContextMenuTest, theBuiltMenuRunsItsActions)
{
    auto tab = addTab("Site", "https://site.example/");
    Gtk::Box owner;
    // The menu's actions are reached through the owner. Their names count from zero, so
    // "tabmenu.c0" is the first item and "tabmenu.c7" the eighth; inserting an item before it
    // shifts the number.
    auto* menu = TabContextMenu::build(owner, store, tab);
    ASSERT_NE(menu, nullptr);
    // "Couper le son" is the eighth item.
    owner.activate_action("tabmenu.c7");
    EXPECT_TRUE(tab->isMuted.get());
    // The menu was attached to the owner by hand, and GTK expects such a child to be detached
    // before its parent is destroyed at the end of the test.
    menu->unparent();
}

}
