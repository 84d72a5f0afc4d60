// The roads a new user drives, with real keys and pointer on the real
// screen: turning the mode on from the settings card, typing an address,
// making the text bigger, going home, asking for help.
#include "SimpleTestSupport.h"

#include "browser/SiteZoom.h"
#include "platform/Defaults.h"
#include "settings/SimpleModeCard.h"
#include "shell/PaneView.h"
#include "shell/RootView.h"
#include "shell/WindowSlots.h"
#include "simple/BigButton.h"
#include "simple/PageChip.h"
#include "simple/SimpleModeInstallation.h"
#include "simple/SimpleSearchField.h"
#include "simple/SimpleTile.h"
#include "storage/SettingsStore.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/switch.h>

#include <cmath>

namespace vantrel::test {
namespace {

// Adds typing into the search field to the shared fixture, and clears the slot for the simple
// screen after each test.
class SimpleRoadsTest : public SimpleTest {
protected:
    // The slot is reached through WindowSlots and not through the fixture, so a value left in it
    // would outlast the test and be seen by the next one in the same process.
    ~SimpleRoadsTest() override { WindowSlots::simpleMode = nullptr; }

    // Types into the big field and presses Return, as a person does.
    void typeAndSubmit(const std::string& text)
    {
        // The click gives the field the caret, without which the keys would go elsewhere. A failed
        // assertion below leaves this helper but not the calling test, which carries on with its
        // own checks.
        input().clickCentre(view().searchField().entry());
        ASSERT_TRUE(view().searchFocused());
        input().type(text);
        input().key("Return");
    }
};

TEST_F(SimpleRoadsTest, theCardsSwitchTurnsTheWindowIntoTheSimpleScreenAtOnce)
{
    // Starts with the mode off so that the root shows the browser first and the switch has
    // something to change.
    world.settings.simpleMode.set(false);
    installSimpleMode();
    RootView::Screens screens;
    screens.browser = []() -> Gtk::Widget* { return Gtk::make_managed<Gtk::Label>("navigateur"); };
    screens.quit = [] {};
    auto* root = Gtk::make_managed<RootView>(world.settings, world.browser, std::move(screens));
    show(*root);
    ASSERT_EQ(root->screen(), RootScreen::browser);

    // A window has no parent to own it, so it is created with new and deleted by hand at the end;
    // the card inside it is managed and goes with it.
    auto* settingsWindow = new Gtk::Window();
    settingsWindow->set_default_size(640, 200);
    auto* card = Gtk::make_managed<SimpleModeCard>(world.settings);
    settingsWindow->set_child(*card);
    settingsWindow->present();
    // The switch needs a size as well as a mapped card, because the click is aimed at its centre.
    ASSERT_TRUE(runUntil([&] { return card->get_mapped() && card->modeSwitch().get_width() > 0; }, 5));
    RealInput settingsInput(*settingsWindow);
    settingsInput.focus();
    settingsInput.clickCentre(card->modeSwitch());
    ASSERT_TRUE(runUntil([&] { return world.settings.simpleMode.get(); }, 5));
    // The setting is written out first, so that the separate Defaults opened on the same file
    // below reads it from disk and not from memory.
    world.defaults.synchronize();
    EXPECT_TRUE(Defaults(world.defaults.filePath()).boolForKey("simpleMode"));
    // The same root object changes screen; nothing is rebuilt or shown again by the test.
    EXPECT_EQ(root->screen(), RootScreen::simpleMode);
    EXPECT_NE(findWidget<SimpleModeView>(*root), nullptr);

    // And back: the browser returns.
    settingsInput.clickCentre(card->modeSwitch());
    EXPECT_TRUE(runUntil([&] { return !world.settings.simpleMode.get(); }, 5));
    EXPECT_EQ(root->screen(), RootScreen::browser);
    settingsWindow->close();
    delete settingsWindow;
}

TEST_F(SimpleRoadsTest, theMainMenuStaysWithinReachOverTheSimpleScreen)
{
    // The way back to the settings, the one the help's last step names.
    int opened = 0;
    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("settings", [&] { ++opened; });
    // The group's prefix and the action's name together form "test.settings", the name the menu
    // item below refers to. If they differ, the item has no action to run.
    window->insert_action_group("test", actions);
    auto menu = Gio::Menu::create();
    menu->append("Réglages…", "test.settings");
    installSimpleMode();
    RootView::Screens screens;
    screens.browser = []() -> Gtk::Widget* { return Gtk::make_managed<Gtk::Label>("navigateur"); };
    screens.quit = [] {};
    screens.primaryMenu = menu;
    auto* root = Gtk::make_managed<RootView>(world.settings, world.browser, std::move(screens));
    show(*root);
    ASSERT_EQ(root->screen(), RootScreen::simpleMode);
    auto* simple = findWidget<SimpleModeView>(*root);
    ASSERT_NE(simple, nullptr);
    auto* button = findWidget<Gtk::MenuButton>(*root);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->get_tooltip_text(), "Menu principal");
    // Clear of the bar's first button.
    double x = 0;
    double y = 0;
    // Maps the menu button's right edge into the back button's coordinates, where 0 is that
    // button's left edge. A result of -8 means a gap of 8 pixels, and a positive one means the two
    // overlap.
    ASSERT_TRUE(button->translate_coordinates(simple->backButton(), button->get_width(), 0, x, y));
    EXPECT_LT(x, 0);

    RealInput input(*window);
    input.focus();
    input.clickCentre(*button);
    // The popover has to be on screen before its item can be found and clicked.
    ASSERT_TRUE(runUntil([&] { return button->get_popover() && button->get_popover()->get_mapped(); }, 5));
    auto* item = findLabel(*button->get_popover(), "Réglages…");
    ASSERT_NE(item, nullptr);
    input.clickCentre(*item);
    EXPECT_TRUE(runUntil([&] { return opened == 1; }, 5));
}

TEST_F(SimpleRoadsTest, anAddressTypedAndReturnOpensItLargerAndPlusGrandIsRemembered)
{
    server.page("/page.html", testPage("Recettes"));
    auto home = addSelectedTab("Nouvel onglet");
    openView();
    std::string address = server.url("/page.html");
    // Drops the scheme, leaving the address from the host onwards, as people type it. The field
    // must recognise it as an address and not search for it.
    typeAndSubmit(address.substr(std::string("http://").size()));
    ASSERT_TRUE(waitForPage(home, address));
    // Opened in the home tab itself, read at 120 %.
    EXPECT_EQ(world.browser.currentTabs().size(), 1u);
    ASSERT_TRUE(runUntil([&] { return std::abs(home->zoom.get() - 1.2) < 0.001; }, 5));
    settle();
    ASSERT_NE(view().pane(), nullptr);
    // A page's inner width is the pane's width divided by the zoom: a pane of 1200 gives 1000 at
    // 1.2. The 3 pixels of tolerance leave room for rounding.
    double width = view().pane()->get_width();
    // The page is laid out again at the new zoom a moment later.
    ASSERT_TRUE(runUntil([&] { return std::abs(innerWidth(home) - width / 1.2) <= 3; }, 5)) << "the page was never laid out at the new zoom";
    double inner = innerWidth(home);
    EXPECT_NEAR(inner, width / 1.2, 3);
    // The field gave up the caret and names the site.
    EXPECT_FALSE(view().searchFocused());
    EXPECT_EQ(view().query(), "127.0.0.1");
    EXPECT_EQ(view().chips().front()->titleLabel().get_text(), "Recettes");

    input().clickCentre(view().largerButton());
    // One press takes the zoom from 1.2 to 1.35.
    EXPECT_NEAR(home->zoom.get(), 1.35, 0.001);
    EXPECT_NEAR(innerWidth(home), width / 1.35, 3);
    // Remembered for the site, in the preferences a restart reads.
    Defaults::standard().synchronize();
    // A second Defaults on the same file stands for the next start: it can find the value only if
    // it was really saved.
    Defaults reread(Defaults::standardFilePath());
    auto remembered = readSiteZoom(std::string("127.0.0.1"), reread);
    ASSERT_TRUE(remembered);
    EXPECT_NEAR(*remembered, 1.35, 0.001);
    // A page of the site opened later comes at that size, not at 120 %.
    input().clickCentre(view().newPageButton());
    typeAndSubmit(address.substr(std::string("http://").size()));
    auto later = world.browser.activeTab();
    // Guards against reusing the first tab, whose zoom is already 1.35 and would satisfy the check
    // below by itself.
    ASSERT_NE(later, home);
    ASSERT_TRUE(waitForPage(later, address));
    EXPECT_TRUE(runUntil([&] { return std::abs(later->zoom.get() - 1.35) < 0.001; }, 5));
    home->tearDown();
    later->tearDown();
}

TEST_F(SimpleRoadsTest, textSizeStaysBetweenThirtyAndThreeHundredPercent)
{
    server.page("/page.html", testPage("Recettes"));
    auto page = addSelectedTab("Recettes", server.url("/page.html"));
    openView();
    ASSERT_TRUE(waitForPage(page, server.url("/page.html")));
    // Each click is checked once the window has taken it in.
    int releases = 0;
    auto counter = Gtk::EventControllerLegacy::create();
    // The capture phase runs from the window down, so the release is counted before the button can
    // consume it.
    counter->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    counter->signal_event().connect([&](const Glib::RefPtr<const Gdk::Event>& event) {
        if (event->get_event_type() == Gdk::Event::Type::BUTTON_RELEASE)
            ++releases;
        // Returning false lets the event travel on to the button; true would swallow the very
        // click being tested.
        return false;
    }, false);
    window->add_controller(counter);
    // More presses than are needed to reach the top, so the last ones run into the limit.
    for (int press = 0; press < 16; ++press)
        view().zoom(SimpleModeView::zoomStep);
    EXPECT_DOUBLE_EQ(page->zoom.get(), 3.0);
    input().clickCentre(view().largerButton());
    ASSERT_TRUE(settleUntil([&] { return releases == 1; }));
    EXPECT_DOUBLE_EQ(page->zoom.get(), 3.0);
    // The way down from 3.0 to 0.3 is 2.7, which twenty presses cover when each takes off at least
    // 0.135.
    for (int press = 0; press < 20; ++press)
        view().zoom(-SimpleModeView::zoomStep);
    EXPECT_DOUBLE_EQ(page->zoom.get(), 0.3);
    input().clickCentre(view().smallerButton());
    ASSERT_TRUE(settleUntil([&] { return releases == 2; }));
    // The handler refers to the local counter, so it must be removed before this test returns
    // while the window lives on.
    window->remove_controller(counter);
    EXPECT_DOUBLE_EQ(page->zoom.get(), 0.3);
    ASSERT_FALSE(world.browser.toasts.get().empty());
    // The newest toast reports the limit reached, 0.3 as "30 %", and not the size the extra
    // presses asked for.
    EXPECT_EQ(world.browser.toasts.get().back().title, "Zoom 30 %");
    page->tearDown();
}

TEST_F(SimpleRoadsTest, homeGreetsByNameAndShowsTheFavourites)
{
    // The name is set before the view is opened, so it is there when the home builds its greeting.
    world.settings.userName.set("Jeanne");
    server.page("/page.html", testPage("Recettes"));
    auto page = addSelectedTab("Recettes", server.url("/page.html"));
    openView();
    ASSERT_TRUE(waitForPage(page, server.url("/page.html")));
    input().clickCentre(view().keepButton());
    EXPECT_EQ(view().keepButton().label(), "Sur l'accueil");

    input().clickCentre(view().homeButton());
    ASSERT_TRUE(settleUntil([&] { return view().home() != nullptr; })) << "the home never came back";
    ASSERT_NE(view().home(), nullptr);
    EXPECT_EQ(view().home()->greetingLabel().get_text(), "Bonjour, Jeanne");
    auto tiles = view().home()->tiles();
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles.front()->title(), "Recettes");
    // The test began with one page and no home tab, so the home button had to make one.
    EXPECT_EQ(world.browser.currentTabs().size(), 2u);
    EXPECT_FALSE(view().keepButton().get_visible());
    page->tearDown();
}

TEST_F(SimpleRoadsTest, helpOpensFromItsButtonAndEscapeClosesIt)
{
    openView();
    input().clickCentre(view().helpButton());
    ASSERT_TRUE(runUntil([&] { return view().helpSheet() && view().helpSheet()->get_mapped(); }, 5));
    EXPECT_NE(findLabel(*view().helpSheet(), "Comment ça marche"), nullptr);
    // The help sheet takes its keys as a window of its own, so it needs a separate input; Escape
    // sent to the main window would not test it.
    RealInput sheet(*view().helpSheet());
    sheet.focus();
    sheet.key("Escape");
    ASSERT_TRUE(runUntil([&] { return view().helpSheet() == nullptr; }, 5));
    EXPECT_FALSE(view().showHelp());
    // The main window takes the focus back before the second click, which shows that closing with
    // Escape leaves the button able to open the sheet again.
    input().focus();
    input().clickCentre(view().helpButton());
    EXPECT_TRUE(runUntil([&] { return view().helpSheet() && view().helpSheet()->get_mapped(); }, 5));
}

TEST_F(SimpleRoadsTest, aSearchFromTheNotebookOpensANewPageFirst)
{
    // The notebook is the single open tab, so the search has no ordinary page or home to load
    // into.
    auto notebook = BrowserTab::create({ .internalPage = InternalPage::notebook });
    notebook->store = world.browser.weakHandle();
    world.browser.setCurrentTabs({ notebook });
    world.browser.select(notebook);
    openView();
    typeAndSubmit("recette de crepes");
    ASSERT_TRUE(settleUntil([&] { return world.browser.currentTabs().size() == 2; })) << "the search never opened its tab";
    ASSERT_EQ(world.browser.currentTabs().size(), 2u);
    // The notebook stays where it was and the new tab is placed ahead of it.
    auto opened = world.browser.currentTabs().front();
    EXPECT_EQ(world.browser.activeTab(), opened);
    // The address may be absent, so it is checked before it is dereferenced.
    ASSERT_TRUE(opened->url.get());
    // Only the encoded words are looked for, each space as %20, so the test holds whichever search
    // address surrounds them.
    EXPECT_NE(opened->url.get()->absoluteString().find("recette%20de%20crepes"), std::string::npos);
    EXPECT_EQ(view().chips().front()->tab(), opened);
    opened->tearDown();
}

}
}
