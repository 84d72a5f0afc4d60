/*
 * Checks the whole sidebar view: which sections show, how the navigation row looks, where a
 * dropped tab lands and what the library chips do. makeView() builds the view, shows it and
 * flushes it, so tests start from a settled state. They then change settings, tabs or shortcut
 * labels and read the widgets back. Some changes are expected to show at once, while changes to
 * the active tab are followed by another flush().
 */
#include "SidebarTestSupport.h"

#include "design/ChromeIconButton.h"
#include "design/ShortcutLabels.h"
#include "design/SymbolImage.h"
#include "library/LogbookStore.h"
#include "library/NotebookStore.h"
#include "sidebar/EssentialsGrid.h"
#include "sidebar/LibraryChip.h"
#include "sidebar/LibraryShortcuts.h"
#include "sidebar/SidebarActivity.h"
#include "sidebar/SidebarView.h"
#include "sidebar/WorkspaceHeader.h"

namespace vantrel::test {

class SidebarViewTest : public SidebarTest {
protected:
    NotebookStore notebook { { world.folder.path() } };
    LogbookStore logbook { { world.folder.path() } };

    // The view is managed and belongs to the window once shown, so the pointer is good only while
    // it stays the window's child.
    SidebarView* makeView(bool floating = false)
    {
        auto* view = Gtk::make_managed<SidebarView>(store, world.settings, floating, &notebook, &logbook);
        show(*view, 290, 760);
        view->flush();
        return view;
    }
};

TEST_F(SidebarViewTest, eachSectionHidesWithItsSetting)
{
    auto* view = makeView();
    struct Case {
        const char* setting;
        // A reference, so that set() reaches the setting the view listens to and not a copy.
        Preference<bool>& preference;
        std::function<Gtk::Widget&()> section;
    };
    const std::vector<Case> cases {
        { "showEssentials", world.settings.showEssentials, [&]() -> Gtk::Widget& { return view->essentials(); } },
        { "showSpaceHeader", world.settings.showSpaceHeader, [&]() -> Gtk::Widget& { return view->header(); } },
        { "showActivity", world.settings.showActivity, [&]() -> Gtk::Widget& { return view->activity(); } },
        { "showLibraryChips", world.settings.showLibraryChips, [&]() -> Gtk::Widget& { return view->libraryShortcuts(); } },
        { "showTabTools", world.settings.showTabTools, [&]() -> Gtk::Widget& { return view->toolsRow(); } },
        { "showHomeButton", world.settings.showHomeButton, [&]() -> Gtk::Widget& { return view->homeButton(); } },
        { "showNavButtons", world.settings.showNavButtons, [&]() -> Gtk::Widget& { return *view->backButton().get_parent(); } },
    };
    for (const auto& item : cases) {
        EXPECT_TRUE(item.section().get_visible()) << item.setting;
        // There is no flush between the change and the check, so visibility has to follow the
        // setting at once. It is switched back on before the next case, which keeps the cases
        // independent.
        item.preference.set(false);
        EXPECT_FALSE(item.section().get_visible()) << item.setting;
        item.preference.set(true);
        EXPECT_TRUE(item.section().get_visible()) << item.setting;
    }
    // The extension bar takes no room while it holds nothing.
    EXPECT_FALSE(view->extensionBarSlot().get_visible());
}

TEST_F(SidebarViewTest, theExtensionBarShowsWhileItHasButtonsAndTheSettingIsOn)
{
    auto* view = makeView();
    auto* bar = Gtk::make_managed<Gtk::Box>();
    bar->set_visible(false);
    view->setExtensionBar(*bar);
    struct Case {
        bool barVisible;
        bool setting;
        // True only when both others are: a visible bar with the setting off stays hidden, as {
        // true, false } shows. The last row repeats the second after both were off, to see the
        // slot come back.
        bool shown;
    } cases[] = { { false, true, false }, { true, true, true }, { true, false, false }, { false, false, false }, { true, true, true } };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.barVisible) + " " + std::to_string(test.setting));
        world.settings.showExtensionsBar.set(test.setting);
        bar->set_visible(test.barVisible);
        EXPECT_EQ(view->extensionBarSlot().get_visible(), test.shown);
    }
    // Hiding the slot must not drop the bar: it is still the same widget after all the changes.
    EXPECT_EQ(view->extensionBarSlot().get_first_child(), bar);
}

// The rule is computed from the settings and a private flag alone, so this is a plain test with no
// window or store.
TEST(SidebarSectionsRules, privateModeHidesTheEssentialsAndTheLibraryButKeepsTheHeader)
{
    TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
    settings.showSpaceHeader.set(false);
    auto normal = SidebarSections::from(settings, false);
    auto privately = SidebarSections::from(settings, true);
    EXPECT_TRUE(normal.essentials);
    EXPECT_FALSE(normal.workspaceHeader);
    EXPECT_FALSE(privately.essentials);
    EXPECT_FALSE(privately.libraryShortcuts);
    // The header setting is off, yet private mode shows the header anyway: privacy overrides the
    // setting in this direction too.
    EXPECT_TRUE(privately.workspaceHeader);
}

TEST_F(SidebarViewTest, navigationRowByPlacement)
{
    // Of these pairs only the one with both arguments false gets the wide gap of 72; either
    // argument alone brings it down to 4.
    EXPECT_EQ(SidebarView::leadingGap(false, false), 72);
    EXPECT_EQ(SidebarView::leadingGap(false, true), 4);
    EXPECT_EQ(SidebarView::leadingGap(true, false), 4);
    auto* floating = makeView(true);
    EXPECT_EQ(floating->sidebarButton().symbol().symbolName(), "pin.fill");
    // Without the shell's shortcuts the tooltips name no keys.
    EXPECT_EQ(floating->sidebarButton().get_tooltip_text(), "Garder la barre affichée");
}

TEST_F(SidebarViewTest, tooltipsNameTheShortcutsAsTheMenusDoAndFollowThem)
{
    std::map<std::string, std::string> labels { { "compact", "Ctrl+Alt+B" }, { "home", "Ctrl+Maj+H" } };
    // The lookup captures the map by reference, so erasing an entry later changes what it answers.
    // An action with no entry gives nullopt, and its tooltip then shows no keys.
    ShortcutLabels::setLookup([&](const std::string& action) -> std::optional<std::string> {
        auto found = labels.find(action);
        return found == labels.end() ? std::nullopt : std::optional<std::string>(found->second);
    });
    auto* view = makeView();
    EXPECT_EQ(view->sidebarButton().get_tooltip_text(), "Masquer la barre (Ctrl+Alt+B)");
    EXPECT_EQ(view->homeButton().get_tooltip_text(), "Accueil (Ctrl+Maj+H)");
    labels.erase("home");
    // Erasing the label notifies nobody; this signal tells the existing view to read its labels
    // again, without being rebuilt.
    ShortcutLabels::changed().emit();
    EXPECT_EQ(view->homeButton().get_tooltip_text(), "Accueil");
    // The lookup is shared by the whole program and refers to the local map, so it is removed
    // before the map is destroyed.
    ShortcutLabels::setLookup(nullptr);
}

TEST_F(SidebarViewTest, navigationButtonsFollowTheActiveTab)
{
    auto* view = makeView();
    // With no tab selected there is nowhere to go back to and the button is dimmed. A tolerance is
    // used because GTK stores opacity in 8 bits: 0.35 becomes 89/255, about 0.349.
    EXPECT_NEAR(view->backButton().get_opacity(), 0.35, 0.01);
    EXPECT_EQ(view->reloadButton().symbol().symbolName(), "arrow.clockwise");
    auto page = addTab("Page", "https://example.com/");
    store.select(page);
    page->canGoBack.set(true);
    page->isLoading.set(true);
    // The changes made to the tab reach the buttons through a deferred update, which is forced
    // here.
    view->flush();
    EXPECT_NEAR(view->backButton().get_opacity(), 1, 0.01);
    EXPECT_NEAR(view->forwardButton().get_opacity(), 0.35, 0.01);
    EXPECT_EQ(view->reloadButton().symbol().symbolName(), "xmark");
    // Loading swaps the icon for a cross but leaves the tooltip as it was.
    EXPECT_EQ(view->reloadButton().get_tooltip_text(), "Recharger");
}

TEST_F(SidebarViewTest, toolsRowDropMovesANestedTabToTheTopLevel)
{
    auto* view = makeView();
    store.setCurrentTabs({});
    auto parent = addTab("A", "https://a.example/");
    auto child = addTab("B", "https://b.example/", parent);
    addTab("C", "https://c.example/");
    // B leaves A and goes after C, the last top-level tab. The refused text further down must
    // leave that order untouched.
    EXPECT_TRUE(view->acceptToolsRowDrop(child->id.text()));
    EXPECT_EQ(tree(), "A C B");
    EXPECT_FALSE(view->acceptToolsRowDrop("pas un onglet"));
    EXPECT_EQ(tree(), "A C B");
}

TEST_F(SidebarViewTest, libraryChipsCountAndOpenTheirSection)
{
    // Zero shows no badge, 99 is the last count written out, and from 100 on the text stays "99+".
    const std::vector<std::pair<int64_t, std::optional<std::string>>> badges {
        { 0, std::nullopt }, { 1, "1" }, { 99, "99" }, { 100, "99+" }, { 5000, "99+" },
    };
    for (const auto& [count, text] : badges)
        EXPECT_EQ(LibraryChip::badgeText(count), text) << count;

    auto* view = makeView();
    auto& chips = view->libraryShortcuts();
    EXPECT_EQ(chips.notebookChip().shownBadge(), std::nullopt);
    click(chips.logbookChip());
    EXPECT_EQ(store.library.get(), LibrarySection::logbook);
    EXPECT_TRUE(chips.logbookChip().active());
    // Clicking another chip switches straight to its section, with no need to close the first one.
    click(chips.notebookChip());
    EXPECT_EQ(store.library.get(), LibrarySection::notebook);
    // A second click on the chip of the open section closes the library.
    click(chips.notebookChip());
    EXPECT_EQ(store.library.get(), std::nullopt);
    EXPECT_FALSE(chips.notebookChip().active());
}

}
