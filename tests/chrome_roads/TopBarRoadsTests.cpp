// The top bar in a whole window, driven as a person does: the layout
// command swaps it in and out live, its "show…" switches take their element
// away at once, and chips are dragged onto each other with the pointer.
#include "ChromeTestSupport.h"
#include "LiveWindow.h"
#include "TestWaits.h"

#include "chrome/ThemeButton.h"
#include "chrome/ThemeEditor.h"

#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>
#include "chrome/TopBarView.h"
#include "chrome/SpaceEditor.h"
#include "chrome/TopTabChip.h"
#include "design/ChromeIconButton.h"
#include "design/SymbolImage.h"
#include "settings/AppearanceRules.h"
#include "settings/AppearanceSettings.h"
#include "settings/SettingsPanes.h"
#include "sidebar/WorkspaceSwitcher.h"
#include "design/GlassBackground.h"
#include "design/GlassPreset.h"
#include "shell/ViewInstallation.h"
#include "shell/WindowSlots.h"
#include "sidebar/SidebarView.h"
#include "storage/SettingsStore.h"
#include "storage/SettingsEnums.h"
#include "browser/LibrarySection.h"

#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>

namespace vantrel::test {
namespace {

// Shared ground for the tests below. Each one writes its settings and tabs into the world first,
// opens the main window, then alternates real input with waits on the store, the settings or the
// bar. The layout is set before openMainWindow so that the window comes up with the bar already in
// place; only the first test starts from the sidebar.
class TopBarRoadsTest : public LiveWindowTest {
protected:
    // The views, the chrome and the stylesheet are installed here, so they are in place before any
    // test body opens a window.
    TopBarRoadsTest()
    {
        installSubsystemViews();
        installWindowChrome();
        installChromeStylesheet();
    }

    // Searches the window afresh on each call and gives null while the sidebar layout is shown. A
    // layout change can replace the bar, so waits call this again instead of keeping the pointer.
    TopBarView* topBar() { return findWidget<TopBarView>(mainWindow()); }
    // References into the world of the base class, which is constructed before these members are
    // bound. A change made through them is a change to the state the open window works from.
    BrowserStore& store { world.browser };
    SettingsStore& settings { world.settings };
};

// The same key is pressed twice: the first press must bring the bar and take the sidebar away, the
// second must undo both.
TEST_F(TopBarRoadsTest, theLayoutCommandSwapsTheTopBarInAndOutLive)
{
    openMainWindow();
    // The starting layout is a precondition: from the top layout the first press would swap the
    // other way and the waits below would check the wrong direction.
    ASSERT_EQ(settings.layout.get(), LayoutMode::sidebar);
    ASSERT_TRUE(runUntil([&] { return findWidget<SidebarView>(mainWindow()) != nullptr; }, 5));
    EXPECT_EQ(topBar(), nullptr);

    ASSERT_TRUE(input().key("ctrl+super+s"));
    ASSERT_TRUE(runUntil([&] { return topBar() != nullptr; }, 5)) << "the top bar did not come";
    EXPECT_EQ(settings.layout.get(), LayoutMode::top);
    // Checked without a wait, so the sidebar must already be gone by the time the bar can be
    // found.
    EXPECT_EQ(findWidget<SidebarView>(mainWindow()), nullptr);

    ASSERT_TRUE(input().key("ctrl+super+s"));
    // Both halves sit in one wait, since the bar's absence alone would also hold for a window left
    // with neither of them.
    ASSERT_TRUE(runUntil([&] { return topBar() == nullptr && findWidget<SidebarView>(mainWindow()); }, 5));
}

// Covers the limit on favourites first, then turns the switches off one after another in the open
// window.
TEST_F(TopBarRoadsTest, sevenFavouritesShowSixAndEachShowSwitchRemovesItsElementAtOnce)
{
    settings.layout.set(LayoutMode::top);
    std::vector<Favorite> favorites;
    for (int index = 1; index <= 7; ++index)
        favorites.push_back(Favorite { .title = "Site " + std::to_string(index), .url = *Url::parse("http://127.0.0.1:9/" + std::to_string(index)) });
    store.favorites.set(favorites);
    openMainWindow();
    ASSERT_TRUE(runUntil([&] { return topBar() != nullptr; }, 5));
    auto* bar = topBar();
    // Seven favourites are stored and six get a button. The button at index 5 is the sixth, so its
    // tooltip below must read "Site 6", and "Site 7" is the one left out.
    ASSERT_EQ(bar->favoriteButtons().size(), 6u);
    auto* home = dynamic_cast<ChromeIconButton*>(bar->widgetFor(TopBarElement::home));
    ASSERT_TRUE(home);
    EXPECT_EQ(home->help(), "Accueil (Ctrl+Maj+H)");
    EXPECT_EQ(bar->favoriteButtons()[5]->get_tooltip_text(), "Site 6");

    struct Case {
        // A pointer to the live preference, so that the loop can flip settings of the same type
        // through one table.
        Preference<bool>* setting;
        TopBarElement element;
    };
    // Each switch is paired with one element that stands for it. The mascot comes last and is left
    // off, which the sleeping mascot check after the loop starts from.
    const Case cases[] = {
        { &settings.showNavButtons, TopBarElement::back },
        { &settings.showHomeButton, TopBarElement::home },
        { &settings.showEssentials, TopBarElement::favorites },
        { &settings.showSpaceStrip, TopBarElement::spaceSwitcher },
        { &settings.showLibraryChips, TopBarElement::notebook },
        { &settings.showActivity, TopBarElement::memoryChip },
        { &settings.showMascot, TopBarElement::agentsButton },
    };
    // The window may rebuild its layout for some of these: the bar is
    // looked up again each time.
    auto shows = [&](TopBarElement element) {
        // A missing bar counts as not showing the element, which is why the waits for a removal
        // also ask for topBar() itself.
        auto* now = topBar();
        return now && now->widgetFor(element) != nullptr;
    };
    // Nothing is switched back on between the cases, so each element must still be there after all
    // the earlier ones have gone.
    for (const auto& c : cases) {
        ASSERT_TRUE(shows(c.element)) << topBarElementName(c.element);
        c.setting->set(false);
        EXPECT_TRUE(runUntil([&] { return topBar() && !shows(c.element); }, 5)) << topBarElementName(c.element);
    }
    // With AI off the sleeping mascot comes back with the mascot switch.
    settings.aiEnabled.set(false);
    // Switched back on after the last case turned it off. With AI off, the element to expect is
    // sleepingMascot and not agentsButton.
    settings.showMascot.set(true);
    ASSERT_TRUE(runUntil([&] { return shows(TopBarElement::sleepingMascot); }, 5));
    EXPECT_EQ(topBar()->widgetFor(TopBarElement::sleepingMascot)->get_tooltip_text(), "Narvés en veille");
    // showMascot stays on here, so it is this setting alone that takes the sleeping mascot away.
    settings.hideZidoreWhenOff.set(true);
    EXPECT_TRUE(runUntil([&] { return topBar() && !shows(TopBarElement::sleepingMascot); }, 5));
}

// Joins two windows through one settings store: a click on a switch in the appearance pane must
// change the bar of the main window.
TEST_F(TopBarRoadsTest, aSwitchOfTheMinimalCardTakesItsElementOutOfTheBarAtOnce)
{
    settings.layout.set(LayoutMode::top);
    openMainWindow();
    ASSERT_TRUE(runUntil([&] { return topBar() && topBar()->widgetFor(TopBarElement::home); }, 5));

    // The appearance pane in a window of its own, scrolled to the switch
    // of the home button in the "Minimaliste" card.
    SettingsPanes::Context context { settings, store, *shortcuts };
    AppearanceSettings::Options options;
    // An empty callback, so a relaunch asked for by the pane does nothing to the test process.
    options.relaunch = [] {};
    options.mediaFolder = world.folder.file("Media");
    auto* pane = Gtk::make_managed<AppearanceSettings>(context, options);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_child(*pane);
    Gtk::Window paneWindow;
    paneWindow.set_default_size(760, 700);
    paneWindow.set_child(*scroller);
    paneWindow.present();
    ASSERT_TRUE(runUntil([&] { return pane->get_mapped() && pane->get_width() > 0; }, 5));
    const auto& flags = AppearanceRules::chromeFlags();
    // Looks the flag up by its pointer to member, so the test fails early if the home button is no
    // longer among the chrome flags. The switch itself is found by its effect further down.
    auto flag = std::find_if(flags.begin(), flags.end(), [](const auto& f) { return f.property == &SettingsStore::showHomeButton; });
    ASSERT_NE(flag, flags.end());
    std::vector<Gtk::Switch*> switches;
    // Held in a std::function because the lambda calls itself. It goes depth first through
    // children and siblings, so the switches are gathered in widget order.
    std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& root) {
        if (auto* control = dynamic_cast<Gtk::Switch*>(&root))
            switches.push_back(control);
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
            collect(*child);
    };
    collect(*pane);
    // The switch that drives the flag: each is flipped and flipped back.
    Gtk::Switch* homeSwitch = nullptr;
    // Switches are told apart by what they do and not by their label. The search stops at the
    // first hit, so the switches after it are not touched.
    for (auto* control : switches) {
        bool before = settings.showHomeButton.get();
        control->set_active(!control->get_active());
        // Read between the two flips: after the second one the setting is back at its old value
        // and would no longer show which switch drives it.
        bool hit = settings.showHomeButton.get() != before;
        control->set_active(!control->get_active());
        if (hit) {
            homeSwitch = control;
            break;
        }
    }
    ASSERT_TRUE(homeSwitch) << "no switch of the pane drives the home button";
    // The second flip must have restored the setting, as the real click further down has to turn
    // it from on to off.
    ASSERT_TRUE(settings.showHomeButton.get());
    // The trial flips may have taken the home button out for a moment, so the bar is given time to
    // show it again. Otherwise the last wait could pass without the click having done anything.
    ASSERT_TRUE(runUntil([&] { return topBar() && topBar()->widgetFor(TopBarElement::home); }, 5));
    double x = 0, y = 0;
    // Measured against the pane, which is the scrolled content, so y does not depend on the
    // current scroll position.
    ASSERT_TRUE(homeSwitch->translate_coordinates(*pane, 0, 0, x, y));
    // Leaves 200 pixels above the switch when there is room: y = 900 scrolls to 700, while y = 120
    // would give -80 and is held at 0.
    scroller->get_vadjustment()->set_value(std::max(0.0, y - 200));
    // Measured against the scroller this time, so the wait ends only when the whole height of the
    // switch lies in the visible part and a pointer can reach it.
    ASSERT_TRUE(runUntil([&] {
        double left = 0, top = 0;
        return homeSwitch->translate_coordinates(*scroller, 0, 0, left, top) && top >= 0 && top + homeSwitch->get_height() <= scroller->get_height();
    },
        5));
    // The pane is in a second window, so it gets an input object of its own and takes the focus
    // before the click.
    RealInput paneInput(paneWindow);
    ASSERT_TRUE(paneInput.focus());
    ASSERT_TRUE(paneInput.clickCentre(*homeSwitch));
    ASSERT_TRUE(runUntil([&] { return !settings.showHomeButton.get(); }, 5));
    EXPECT_TRUE(runUntil([&] { return topBar() && !topBar()->widgetFor(TopBarElement::home); }, 5));
    // Takes the scroller, and the pane inside it, out of the window before paneWindow goes out of
    // scope.
    paneWindow.unset_child();
}

// Follows one drop through three places: the parent link in the store, the chips in the row, and
// the saved session file.
TEST_F(TopBarRoadsTest, draggingChipCOntoChipANestsItInTheSessionFile)
{
    settings.layout.set(LayoutMode::top);
    auto a = addTab("Alpha");
    auto b = addTab("Beta");
    auto c = addTab("Gamma");
    openMainWindow();
    // At least three and not exactly three, so a tab the world already holds does not fail the
    // test.
    ASSERT_TRUE(runUntil([&] { return topBar() && topBar()->chips().size() >= 3; }, 5));
    auto* bar = topBar();
    auto* chipA = bar->chipFor(a->id);
    auto* chipC = bar->chipFor(c->id);
    ASSERT_TRUE(chipA && chipC);
    // Picked up near the left edge of C at mid-height and let go at the centre of A.
    ASSERT_TRUE(input().drag(*chipC, 14, chipC->get_height() / 2.0, *chipA, chipA->get_width() / 2.0, chipA->get_height() / 2.0));
    // The parent is a weak link, so it is locked before it is compared with A.
    ASSERT_TRUE(runUntil([&] { return c->parent.lock() == a; }, 5)) << "the drop did not nest the tab";
    // The chip leaves the row on a later turn, and A counts one sub-tab.
    ASSERT_TRUE(runUntil([&] { return bar->chipFor(c->id) == nullptr; }, 5));
    ASSERT_TRUE(bar->chipFor(a->id)->badge());
    // The file is read again on each turn until the save has happened; one that can't be read
    // counts as empty text and fails the first test. With Alpha at 100, "children" at 180, Gamma
    // at 220 and Beta at 400 the order holds. Saved without nesting, the tabs would run Alpha,
    // Beta, Gamma and gamma < beta would fail.
    EXPECT_TRUE(runUntil([&] {
        auto text = world.dataFile("workspaces.json").value_or("");
        auto alpha = text.find("Alpha");
        auto gamma = text.find("Gamma");
        auto beta = text.find("Beta");
        // Gamma is stored inside Alpha's children, before Beta.
        return alpha != std::string::npos && gamma != std::string::npos && alpha < gamma && gamma < beta
            && text.find("children", alpha) < gamma;
    },
        10))
        << world.dataFile("workspaces.json").value_or("(none)");
}

// Runs one table of buttons in a single window, where each case starts from the state the one
// before it left.
TEST_F(TopBarRoadsTest, eachToolButtonDoesItsJobUnderARealClick)
{
    settings.layout.set(LayoutMode::top);
    auto a = addTab("Alpha");
    // Alpha is made the active tab, so that the favourite's case can tell a newly opened tab from
    // the one that was there before.
    store.select(a);
    store.favorites.set({ Favorite { .title = "Local", .url = *Url::parse("http://127.0.0.1:9/local") } });
    openMainWindow();
    ASSERT_TRUE(runUntil([&] { return topBar() && topBar()->favoriteButtons().size() == 1; }, 5));
    struct Case {
        const char* name;
        // A function and not a stored pointer: the button is looked up at each use, because an
        // earlier case may have made the window rebuild its bar.
        std::function<Gtk::Widget*()> button;
        std::function<bool()> done;
    };
    // The order matters. Each "again" case relies on the press before it having turned the same
    // thing on, and checks that a second press turns it off.
    const Case cases[] = {
        { "a favourite", [&] { return static_cast<Gtk::Widget*>(topBar()->favoriteButtons()[0]); },
            [&] {
                auto active = store.activeTab();
                // The active tab must be a different one from Alpha and have a URL on the
                // favourite's host. A favourite loaded into Alpha itself would not pass.
                return active && active != a && active->url.get() && active->url.get()->host() == std::optional<std::string>("127.0.0.1");
            } },
        { "Notebook", [&] { return topBar()->widgetFor(TopBarElement::notebook); },
            [&] { return store.library.get() == std::optional<LibrarySection>(LibrarySection::notebook); } },
        { "Notebook again closes", [&] { return topBar()->widgetFor(TopBarElement::notebook); }, [&] { return !store.library.get(); } },
        { "Dropzone", [&] { return topBar()->widgetFor(TopBarElement::dropzone); }, [&] { return store.showDropzone.get(); } },
        { "Dropzone again", [&] { return topBar()->widgetFor(TopBarElement::dropzone); }, [&] { return !store.showDropzone.get(); } },
        { "private mode", [&] { return topBar()->widgetFor(TopBarElement::privateMode); }, [&] { return store.privateMode.get(); } },
        { "private mode again", [&] { return topBar()->widgetFor(TopBarElement::privateMode); }, [&] { return !store.privateMode.get(); } },
        // Last: the command bar then holds the keyboard.
        { "new tab", [&] { return static_cast<Gtk::Widget*>(topBar()->newTabButton()); },
            [&] { return store.commandBar.get() && store.commandBar.get()->newTab; } },
    };
    for (const auto& c : cases) {
        // A button that is missing or can't be clicked ends the test, while a click without the
        // expected result is only recorded and the next case still runs.
        ASSERT_TRUE(runUntil([&] { return topBar() && c.button() && c.button()->get_mapped(); }, 5)) << c.name;
        ASSERT_TRUE(input().clickCentre(*c.button())) << c.name;
        EXPECT_TRUE(runUntil(c.done, 5)) << c.name;
        // A panel opening or closing lays the window out again: the next
        // press waits until that layout is drawn, and its click until the
        // button stands still.
        EXPECT_TRUE(waitForFrames(mainWindow())) << "the window never drew its new layout";
    }
}

// Goes from the click on the plus to the finished space, using the keyboard alone once the sheet
// is open.
TEST_F(TopBarRoadsTest, thePlusOfTheSwitcherOpensTheSpaceEditorAndReturnCreatesTheSpace)
{
    settings.layout.set(LayoutMode::top);
    openMainWindow();
    ASSERT_TRUE(runUntil([&] { return topBar() != nullptr; }, 5));
    auto* switcher = dynamic_cast<WorkspaceSwitcher*>(topBar()->widgetFor(TopBarElement::spaceSwitcher));
    ASSERT_TRUE(switcher);
    ASSERT_TRUE(input().clickCentre(switcher->newSpaceButton()));
    SpaceEditor* editor = nullptr;
    Gtk::Window* sheet = nullptr;
    ASSERT_TRUE(runUntil([&] {
        // The editor comes in a toplevel of its own, so the other mapped windows are searched and
        // the one that holds it is kept to receive the input.
        for (auto* window : Gtk::Window::list_toplevels()) {
            if (window != &mainWindow() && window->get_mapped() && (editor = findWidget<SpaceEditor>(*window)))
                sheet = window;
        }
        return editor != nullptr;
    },
        5))
        << "no space editor came";
    EXPECT_EQ(editor->emoji(), "ill-ecole");
    RealInput sheetInput(*sheet);
    ASSERT_TRUE(sheetInput.focus());
    ASSERT_TRUE(runUntil([&] {
        auto* focus = sheet->get_focus();
        // In GTK 4 the focus of an entry rests on the text widget inside it, so a descendant of
        // the name entry counts as well as the entry itself.
        return focus && (focus == &editor->nameEntry() || focus->is_ancestor(editor->nameEntry()));
    },
        5));
    // Typed with a space on each side: the name checked at the end is "Perso", so both must have
    // been trimmed.
    ASSERT_TRUE(sheetInput.type(" Perso "));
    ASSERT_TRUE(sheetInput.key("Return"));
    ASSERT_TRUE(runUntil([&] { return !store.showSpaceEditor.get(); }, 5));
    // The world starts with two spaces, so a third means one was made. Waiting for three or more
    // leaves it to the exact check below to report a surplus.
    ASSERT_TRUE(runUntil([&] { return store.workspaces.get().size() >= 3; }, 5)) << "the new space never came";
    // A second space does not follow a moment later.
    ASSERT_TRUE(runPast(0.2));
    ASSERT_EQ(store.workspaces.get().size(), 3u) << "Return made more or fewer than one space";
    // The new space is expected at the end of the list, with the icon the editor offered at the
    // start, and as the current space.
    auto made = store.workspaces.get().back();
    EXPECT_EQ(made->name.get(), "Perso");
    EXPECT_EQ(made->icon.get(), "ill-ecole");
    EXPECT_EQ(store.currentWorkspace(), made);
}

// Alpha is a public tab, so its chip has to leave the row when the private tabs take over.
TEST_F(TopBarRoadsTest, inPrivateModeTheChipsAreThePrivateTabs)
{
    settings.layout.set(LayoutMode::top);
    auto a = addTab("Alpha");
    openMainWindow();
    ASSERT_TRUE(runUntil([&] { return topBar() && topBar()->chipFor(a->id); }, 5));
    ASSERT_TRUE(input().clickCentre(*topBar()->widgetFor(TopBarElement::privateMode)));
    ASSERT_TRUE(runUntil([&] { return store.privateMode.get(); }, 5));
    // The tabs are read again on each turn, since both the list and the row may still be changing.
    // Equal counts together with a chip for each tab rule out leftover chips.
    ASSERT_TRUE(runUntil([&] {
        auto tabs = store.currentTabs();
        auto* bar = topBar();
        if (!bar || bar->chips().size() != tabs.size())
            return false;
        for (const auto& tab : tabs) {
            if (!bar->chipFor(tab->id) || !tab->isPrivate)
                return false;
        }
        return !bar->chipFor(a->id);
    },
        5));
    // Looked up after the switch, because the bar may have been rebuilt since the click.
    auto* masks = dynamic_cast<ChromeIconButton*>(topBar()->widgetFor(TopBarElement::privateMode));
    ASSERT_TRUE(masks);
    EXPECT_TRUE(masks->active());
    EXPECT_EQ(masks->symbol().symbolName(), "theatermasks.fill");
}

// Forty tabs are far more than the window can show side by side, so the row has to give way
// instead of the window or the tools.
TEST_F(TopBarRoadsTest, manyChipsScrollInsideTheRowAndTheToolsStayInTheWindow)
{
    settings.layout.set(LayoutMode::top);
    for (int index = 0; index < 40; ++index)
        addTab("Onglet numéro " + std::to_string(index));
    openMainWindow(1200, 780);
    ASSERT_TRUE(runUntil([&] { return topBar() && topBar()->chips().size() == 40; }, 5));
    ASSERT_TRUE(waitForFrames(mainWindow(), 3));
    // A row that passed the full width of its chips on as its minimum would push the window beyond
    // the 1200 it was opened with.
    EXPECT_LE(mainWindow().get_width(), 1200) << "the chips widened the window";
    auto* settingsButton = topBar()->widgetFor(TopBarElement::settings);
    ASSERT_TRUE(settingsButton);
    double x = 0, y = 0;
    ASSERT_TRUE(settingsButton->translate_coordinates(mainWindow(), 0, 0, x, y));
    EXPECT_GT(x, 0);
    // The right edge of the settings button, in window coordinates, must lie within the window's
    // width.
    EXPECT_LE(x + settingsButton->get_width(), mainWindow().get_width());
    // The row scrolls; no chip's title is squeezed into an ellipsis.
    for (auto* chip : topBar()->chips()) {
        int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
        // A height of -1 sets no limit, so natural is the width the title needs to be drawn in
        // full.
        chip->title().measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
        // A title gets its natural width up to the cap of titleWidth, with one pixel of slack. A
        // natural width of 60 below the cap needs at least 59; a title wider than the cap needs
        // titleWidth - 1.
        EXPECT_GE(chip->title().get_width(), std::min(natural, TopTabChip::titleWidth) - 1) << chip->title().get_text();
    }
}

// The tab leaves the store first and its chip leaves the row later, so the two are waited for one
// after the other.
TEST_F(TopBarRoadsTest, theSelectedChipsXmarkClosesItsTabAndTheRowFollowsOnALaterTurn)
{
    settings.layout.set(LayoutMode::top);
    settings.logbookPolicy.set(LogbookPolicy::never);
    auto a = addTab("Alpha");
    auto b = addTab("Beta");
    // Beta is selected so that its chip is the one expected to show the close button.
    store.select(b);
    openMainWindow();
    ASSERT_TRUE(runUntil([&] { return topBar() && topBar()->chipFor(b->id); }, 5));
    auto* chip = topBar()->chipFor(b->id);
    ASSERT_TRUE(chip->closeShown());
    ASSERT_TRUE(input().clickCentre(chip->closeButton()));
    ASSERT_TRUE(runUntil([&] { return store.tabWithID(b->id) == nullptr; }, 5));
    // The test's own shared pointer keeps Beta alive after the store has dropped it, so its id can
    // still be used to look for the chip.
    ASSERT_TRUE(runUntil([&] { return topBar() && !topBar()->chipFor(b->id); }, 5));
    EXPECT_TRUE(topBar()->chipFor(a->id));
}

// The button's active look must follow the popover: on while it is open and off again after
// Escape.
TEST_F(TopBarRoadsTest, thePaletteButtonOpensTheWorkshopUnderIt)
{
    settings.layout.set(LayoutMode::top);
    openMainWindow();
    ASSERT_TRUE(runUntil([&] { return topBar() != nullptr; }, 5));
    auto* theme = dynamic_cast<ThemeButton*>(topBar()->widgetFor(TopBarElement::themeButton));
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->help(), "Atelier de couleurs");
    ASSERT_TRUE(input().clickCentre(*theme));
    // The open flag and the mapped popover are both required, so the editor is not examined before
    // it is on screen.
    ASSERT_TRUE(runUntil([&] { return theme->isOpen() && theme->popover().get_mapped(); }, 5));
    EXPECT_TRUE(theme->active());
    ASSERT_TRUE(theme->editor());
    // The editor starts on the general theme; the next test has to turn the space switch on before
    // a preset goes to the space.
    EXPECT_FALSE(theme->editor()->forSpace());
    ASSERT_TRUE(input().key("Escape"));
    ASSERT_TRUE(runUntil([&] { return !theme->isOpen(); }, 5));
    EXPECT_FALSE(theme->active());
}

// The preset is applied with the editor set to the space, so it must land in the space's tint and
// leave the general preset alone.
TEST_F(TopBarRoadsTest, aPresetForThisSpaceTintsTheWindowOnlyWhileThatSpaceIsShown)
{
    settings.layout.set(LayoutMode::top);
    auto space = store.currentWorkspace();
    // Cleared first, so that a tint found later can only have come from the click on the preset.
    space->tint.set(std::nullopt);
    openMainWindow();
    ASSERT_TRUE(runUntil([&] { return topBar() != nullptr; }, 5));
    auto* theme = dynamic_cast<ThemeButton*>(topBar()->widgetFor(TopBarElement::themeButton));
    ASSERT_TRUE(theme);
    ASSERT_TRUE(input().clickCentre(*theme));
    ASSERT_TRUE(runUntil([&] { return theme->editor() && theme->editor()->get_mapped(); }, 5));
    auto* editor = theme->editor();
    ASSERT_TRUE(input().clickCentre(editor->spaceSwitch()));
    // Waited for before the preset is clicked, since a click made too early would still apply to
    // the general theme.
    ASSERT_TRUE(runUntil([&] { return editor->forSpace(); }, 5));
    const auto* corail = GlassPreset::withID("corail");
    ASSERT_TRUE(corail);
    // The third button is expected to be the "corail" preset; the wait below fails if the order of
    // the presets changes.
    ASSERT_TRUE(input().clickCentre(*editor->presetButtons()[2]));
    // The space stores the id of the preset and not its colours, which is why the glass is
    // compared with the preset's own start colour below.
    ASSERT_TRUE(runUntil([&] { return space->tint.get() == std::optional<std::string>("corail"); }, 5));
    EXPECT_TRUE(runUntil([&] { return view().background().targetColors().start == Color::fromHex(corail->start); }, 5))
        << "the window's glass did not take the space's tint";
    // The general setting must not have taken the preset, or the other space would show the same
    // colour and the last check could not hold.
    EXPECT_NE(settings.glassPreset.get(), "corail");

    // Another space shows the general glass again.
    auto other = std::find_if(store.workspaces.get().begin(), store.workspaces.get().end(), [&](const auto& w) { return w != space; });
    ASSERT_NE(other, store.workspaces.get().end());
    (*other)->tint.set(std::nullopt);
    // The other space has no tint of its own, so switching to it must make the glass drop the
    // colour of the first one.
    store.switchToWorkspace((*other)->id);
    EXPECT_TRUE(runUntil([&] { return view().background().targetColors().start != Color::fromHex(corail->start); }, 5));
}

}
}
