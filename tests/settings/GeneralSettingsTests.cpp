/*
 * Drives the general settings pane in a shown window with pointer and key input, then checks the
 * settings in memory and, in several tests, the values stored under their keys. show() has to come
 * before switchOf(), which searches the pane that show() creates. choose() operates a menu from
 * end to end: it relies on reveal() to bring the menu into view and on chosen() to confirm the
 * result. The pane and the assertions share one settings world, so a change made on either side
 * can be observed from the other.
 */
#include "SettingsTestSupport.h"
#include "RealInput.h"

#include "settings/DefaultBrowserCard.h"
#include "settings/GeneralSettings.h"
#include "settings/Row.h"
#include "settings/SettingsCard.h"

#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stringobject.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>

#include <optional>

namespace vantrel {
namespace {

// GoogleTest builds a new fixture object for each test, so settings changed in one test do not
// reach the next. Static hooks on other classes are not covered by this and have to be reset by
// the test that sets them.
class GeneralSettingsTest : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so the world exists before the toolkit is
    // ensured. Widgets are left to show(), which runs later.
    GeneralSettingsTest() { test::ensureToolkit(); }

    GeneralSettings& show()
    {
        // The scroller takes ownership of the managed pane, so `pane` is a plain observer: it is
        // valid while `shown` keeps that scroller alive.
        pane = Gtk::make_managed<GeneralSettings>(world.context);
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_child(*pane);
        shown = std::make_unique<test::ShownWidget>(*scroller, 640, 860);
        return *pane;
    }

    // The switch of the line titled `title`.
    Gtk::Switch& switchOf(const std::string& title)
    {
        // Both conditions must hold: the title matches exactly, accents included, and the trailing
        // widget is a switch. A row with the right title but another trailing widget is passed
        // over and the search goes on.
        for (auto* row : test::descendants<Row>(*pane)) {
            if (std::string(row->titleLabel().get_text()) == title) {
                if (auto* toggle = dynamic_cast<Gtk::Switch*>(&row->trailing()))
                    return *toggle;
            }
        }
        // A function that returns a reference cannot use ASSERT macros, so the failure is recorded
        // and the first switch stands in to let the caller finish. This relies on the pane holding
        // at least one switch.
        ADD_FAILURE() << "no switch " << title;
        return *test::descendants<Gtk::Switch>(*pane).front();
    }

    // Scrolls `widget` into view, as the keyboard focus does, and waits
    // until it rests there.
    static Gtk::Widget& reveal(Gtk::Widget& widget)
    {
        widget.grab_focus();
        auto* scroller = widget.get_ancestor(Gtk::ScrolledWindow::get_type());
        // Empty on the first pass, so rest needs at least two equal readings. With a scroller 860
        // high and a widget 30 high, readings of 900, 700, 700 go: out of view, in view but still
        // moving, accepted.
        std::optional<float> last;
        EXPECT_TRUE(test::runUntil([&] {
            graphene_rect_t bounds;
            // Without a scroller, or without computable bounds, there is no position to wait for,
            // so the wait ends at once and counts as success.
            if (!scroller || !gtk_widget_compute_bounds(widget.gobj(), scroller->gobj(), &bounds))
                return true;
            // The bounds are relative to the scroller, so 0 is its top edge. The whole height has
            // to fit: a widget taller than the scroller would run into the timeout.
            bool inView = bounds.origin.y >= 0 && bounds.origin.y + bounds.size.height <= scroller->get_height();
            bool resting = last && *last == bounds.origin.y;
            last = bounds.origin.y;
            if (inView && resting)
                return true;
            // Lets the scroll animation advance between two readings. Without the pause, two polls
            // in a row could read the same frame and take it for rest.
            test::runFor(0.05);
            return false;
        }, 10)) << "the widget never came to rest in view";
        test::runFor(0.1);
        return widget;
    }

    // With nothing selected the item is null, the cast gives null too, and the result is an empty
    // string instead of a crash.
    static std::string chosen(Gtk::DropDown& menu)
    {
        auto item = std::dynamic_pointer_cast<Gtk::StringObject>(menu.get_selected_item());
        return item ? std::string(item->get_string()) : std::string();
    }

    // Returns void because ASSERT macros leave the function with a plain return. A failed step
    // therefore ends choose() and marks the test as failed, but the calling test carries on with
    // its next line.
    void choose(Gtk::DropDown& menu, const std::string& label)
    {
        // The line may be below the fold.
        ASSERT_TRUE(test::input::click(reveal(menu)));
        // Filled in by the polling lambda below and read after it, so it has to live outside the
        // lambda.
        Gtk::Widget* option = nullptr;
        ASSERT_TRUE(test::runUntil([&] {
            for (auto* popover : test::descendants<Gtk::Popover>(menu)) {
                // The search is limited to a mapped popover because a closed menu can keep its
                // popover as a child, and because the button itself may show the same text. The
                // assignment inside the condition also rejects a label that was not found.
                if (popover->get_mapped() && (option = test::findLabel(*popover, label)) && option->get_mapped())
                    return true;
            }
            return false;
        }, 5)) << label;
        ASSERT_TRUE(test::input::click(*option));
        EXPECT_TRUE(test::runUntil([&] { return chosen(menu) == label; }, 3)) << "the menu never showed the choice";
    }

    // Members are destroyed in reverse order: the window in `shown` goes first, while the world
    // its pane refers to is still alive.
    test::SettingsWorld world;
    GeneralSettings* pane { nullptr };
    std::unique_ptr<test::ShownWidget> shown;
};

TEST_F(GeneralSettingsTest, aFreshStoreShowsTheDefaults)
{
    GeneralSettings& general = show();
    EXPECT_EQ(chosen(general.searchEngineMenu()), "DuckDuckGo");
    auto segments = test::descendants<Gtk::ToggleButton>(general.layoutPicker());
    // Fatal on purpose: the lines below index both segments.
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0]->get_label(), "Barre latérale");
    EXPECT_TRUE(segments[0]->get_active());
    EXPECT_FALSE(segments[1]->get_active());
    EXPECT_EQ(chosen(general.logbookPolicyMenu()), "Toujours enregistrer");
    EXPECT_EQ(std::string(general.homeAddressField().get_text()), "");
    EXPECT_EQ(std::string(general.homeAddressField().get_placeholder_text()), "ex. https://fr.wikipedia.org");
    EXPECT_EQ(chosen(general.sleepMenu()), "5 min");
    // The default 3 every fresh start stores is one of the offered limits.
    EXPECT_EQ(chosen(general.awakeTabsMenu()), "3");

    struct Line {
        const char* title;
        bool on;
    };
    const Line lines[] = {
        { "Mode compact", false },
        { "Mode Fil", false },
        { "Bouton Accueil", true },
        { "Restaurer la session au lancement", true },
        { "Mode simple", false },
        { "Réduire les animations", false },
        { "Rappel de pause", true },
    };
    for (const auto& line : lines)
        EXPECT_EQ(switchOf(line.title).get_active(), line.on) << line.title;

    // The home shortcut is named the Linux way.
    EXPECT_TRUE(test::findLabel(general, "Une petite maison à côté de Précédent / Suivant (Ctrl+Maj+H)."));
}

TEST_F(GeneralSettingsTest, theBlocksKeepTheirOrderWithTheCardsOfLaterParts)
{
    // Returns a factory that keeps the title as a pointer, which is sound for string literals
    // since they live as long as the program. The factory ignores the context it is given.
    auto card = [](const char* title) {
        return [title](SettingsPanes::Context&) -> Gtk::Widget* { return Gtk::make_managed<SettingsCard>(title); };
    };
    // The hooks are set before show() so that they are in place when the pane is built.
    SettingsPanes::simpleModeCard = card("Simple");
    SettingsPanes::profilesCard = card("Profils");
    SettingsPanes::factoryResetCard = card("Réinitialiser");
    GeneralSettings& general = show();
    std::vector<std::string> order;
    // Walks direct children, so a card nested inside another block would not be listed. Children
    // of neither type are skipped without a failure.
    for (auto* block = general.get_first_child(); block; block = block->get_next_sibling()) {
        if (dynamic_cast<DefaultBrowserCard*>(block))
            order.push_back("default browser");
        else if (auto* settingsCard = dynamic_cast<SettingsCard*>(block))
            order.push_back(settingsCard->titleLabel().get_text());
    }
    // Titles are read back in capitals: the card made with "Réinitialiser" is expected as
    // "RÉINITIALISER", accent kept.
    EXPECT_EQ(order, (std::vector<std::string> { "default browser", "SIMPLE", "PROFILS", "NAVIGATION", "ONGLETS", "ACCESSIBILITÉ", "RÉINITIALISER" }));
    // These hooks are static and outlive the fixture. Left set, they would add the cards to panes
    // built by later tests in the same process.
    SettingsPanes::simpleModeCard = nullptr;
    SettingsPanes::profilesCard = nullptr;
    SettingsPanes::factoryResetCard = nullptr;
}

TEST_F(GeneralSettingsTest, eachMenuStoresTheValueOfTheChosenOption)
{
    GeneralSettings& general = show();
    // `stored` is the dumped form of the value, so text carries its own quotes while numbers do
    // not.
    struct Case {
        Gtk::DropDown& menu;
        const char* label;
        const char* key;
        const char* stored;
    };
    // Order matters for the checks after the loop: each of the two numeric menus is used twice and
    // ends on its 0 option. "1 h" is stored as 60, since the setting counts minutes.
    const Case cases[] = {
        { general.sleepMenu(), "1 h", "suspendAfterMinutes", "60" },
        { general.sleepMenu(), "Jamais", "suspendAfterMinutes", "0" },
        { general.awakeTabsMenu(), "4", "maxAwakeTabs", "4" },
        { general.awakeTabsMenu(), "Sans limite", "maxAwakeTabs", "0" },
        { general.searchEngineMenu(), "Google", "searchEngine", "\"google\"" },
        { general.logbookPolicyMenu(), "Ne jamais enregistrer", "logbookPolicy", "\"never\"" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        choose(testCase.menu, testCase.label);
        auto value = world.defaults.object(testCase.key);
        // Fatal because the value is dereferenced on the next line.
        ASSERT_TRUE(value);
        EXPECT_EQ(value->dump(), testCase.stored);
    }
    EXPECT_EQ(world.settings.suspendAfterMinutes.get(), 0);
    EXPECT_EQ(world.settings.maxAwakeTabs.get(), 0);
    EXPECT_EQ(world.settings.searchEngine.get(), SearchEngine::google);
}

TEST_F(GeneralSettingsTest, aPickerKeepsItsWidthWhateverItsChoice)
{
    GeneralSettings& general = show();
    struct Case {
        Gtk::DropDown& menu;
        const char* shortest;
        const char* longest;
    };
    const Case cases[] = {
        { general.sleepMenu(), "1 h", "Jamais" },
        { general.awakeTabsMenu(), "4", "Sans limite" },
        { general.searchEngineMenu(), "Qwant", "DuckDuckGo" },
        { general.logbookPolicyMenu(), "Toujours demander", "Ne jamais enregistrer" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.longest);
        // Each width is read from a layout finished after the choice.
        choose(testCase.menu, testCase.shortest);
        ASSERT_TRUE(test::waitForFrames(testCase.menu));
        // The baseline is taken with the shortest label showing. A picker sized to its current
        // label would grow at the second reading.
        int width = testCase.menu.get_width();
        choose(testCase.menu, testCase.longest);
        ASSERT_TRUE(test::waitForFrames(testCase.menu));
        EXPECT_EQ(testCase.menu.get_width(), width) << "the picker did not change size under the pointer";
    }
}

TEST_F(GeneralSettingsTest, theAwakeTabsPickerAlwaysShowsTheStoredCount)
{
    // A count written by another version shows too, in its place.
    world.settings.maxAwakeTabs.set(5);
    // Built after the count 5 is stored, so the pane has to offer a value outside its usual list
    // from the start.
    GeneralSettings& general = show();
    EXPECT_EQ(chosen(general.awakeTabsMenu()), "5");
    std::vector<std::string> offered;
    auto model = general.awakeTabsMenu().get_model();
    for (guint position = 0; position < model->get_n_items(); ++position)
        offered.push_back(std::dynamic_pointer_cast<Gtk::StringObject>(model->get_object(position))->get_string());
    // 5 is slotted between 4 and 8 by value, while the option stored as 0 comes last although it
    // is the smallest number.
    EXPECT_EQ(offered, (std::vector<std::string> { "2", "3", "4", "5", "8", "Sans limite" }));

    choose(general.awakeTabsMenu(), "3");
    EXPECT_EQ(world.settings.maxAwakeTabs.get(), 3);
    EXPECT_EQ(world.defaults.object("maxAwakeTabs")->dump(), "3");
    choose(general.awakeTabsMenu(), "Sans limite");
    EXPECT_EQ(world.settings.maxAwakeTabs.get(), 0);
    // Set elsewhere: the picker follows.
    world.settings.maxAwakeTabs.set(3);
    // Read without waiting, so the picker has to follow within the call to set().
    EXPECT_EQ(chosen(general.awakeTabsMenu()), "3");
}

TEST_F(GeneralSettingsTest, theLayoutSegmentsAndSwitchesWriteAtOnce)
{
    GeneralSettings& general = show();
    int layoutChanges = 0;
    world.settings.layout.changed().connect([&] { ++layoutChanges; });
    auto segments = test::descendants<Gtk::ToggleButton>(general.layoutPicker());
    // Each click is waited for (the toolkit may take it in late on a busy
    // machine); the store and the file then agree at once.
    ASSERT_TRUE(test::input::click(reveal(*segments[1])));
    EXPECT_TRUE(test::runUntil([&] { return world.settings.layout.get() == LayoutMode::top; }, 5));
    EXPECT_EQ(layoutChanges, 1);
    // No second reveal is needed: both segments belong to the picker that the first one brought
    // into view.
    ASSERT_TRUE(test::input::click(*segments[0]));
    EXPECT_TRUE(test::runUntil([&] { return world.settings.layout.get() == LayoutMode::sidebar; }, 5));

    ASSERT_TRUE(test::input::click(reveal(switchOf("Mode Fil"))));
    EXPECT_TRUE(test::runUntil([&] { return world.settings.threadMode.get(); }, 5));
    EXPECT_EQ(world.defaults.object("threadMode")->dump(), "true");
    // The second click shows that turning the switch off writes an explicit false under the key
    // instead of removing it.
    ASSERT_TRUE(test::input::click(reveal(switchOf("Mode Fil"))));
    EXPECT_TRUE(test::runUntil([&] { return !world.settings.threadMode.get(); }, 5));
    EXPECT_EQ(world.defaults.object("threadMode")->dump(), "false");

    // A change made elsewhere shows at once.
    world.settings.simpleMode.set(true);
    EXPECT_TRUE(switchOf("Mode simple").get_active());
}

TEST_F(GeneralSettingsTest, theHomeAddressIsStoredAsTyped)
{
    GeneralSettings& general = show();
    Gtk::Entry& field = general.homeAddressField();
    ASSERT_TRUE(test::input::click(reveal(field)));
    ASSERT_TRUE(test::input::type(field, "  exemple.fr/accueil  "));
    // The spaces at both ends are kept, and the Return key below must not trim them either.
    EXPECT_EQ(world.settings.homeURL.get(), "  exemple.fr/accueil  ");
    ASSERT_TRUE(test::input::key(field, "Return"));
    EXPECT_EQ(world.settings.homeURL.get(), "  exemple.fr/accueil  ");
    ASSERT_TRUE(test::input::key(field, "ctrl+a"));
    ASSERT_TRUE(test::input::key(field, "BackSpace"));
    EXPECT_EQ(world.settings.homeURL.get(), "");
    EXPECT_EQ(world.defaults.object("homeURL")->dump(), "\"\"");
}

TEST_F(GeneralSettingsTest, replayClearsOnlyTheOnboardingFlag)
{
    GeneralSettings& general = show();
    int notified = 0;
    world.settings.hasOnboarded.changed().connect([&] { ++notified; });

    // Already false: nobody is told.
    ASSERT_TRUE(test::input::click(reveal(general.replayButton())));
    EXPECT_EQ(notified, 0);
    EXPECT_FALSE(world.settings.hasOnboarded.get());

    world.settings.hasOnboarded.set(true);
    world.settings.termsAccepted.set(true);
    world.settings.userName.set("Lou");
    // Setting hasOnboarded to true above already raised the counter, so it is reset to count the
    // click alone.
    notified = 0;
    ASSERT_TRUE(test::input::click(reveal(general.replayButton())));
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(world.settings.hasOnboarded.get());
    // These two were given values just before the click, so a replay that reset more than its own
    // flag would show up here.
    EXPECT_TRUE(world.settings.termsAccepted.get());
    EXPECT_EQ(world.settings.userName.get(), "Lou");
}

}
}
