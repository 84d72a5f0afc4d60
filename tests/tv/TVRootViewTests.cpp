// The TV home driven as a person does: real key presses and clicks on the
// real TV window, read back through the widget tree and its accessible
// names — the section pills, the channels shelf, the focus following the
// arrows, Return on a tile and on the search section, Escape back to the
// browser, and the phone remote's "home" and questions.
#include "TVTestSupport.h"

#include "platform/Localize.h"
#include "tv/TVAssistantDock.h"
#include "tv/TVPlayer.h"
#include "tv/TVService.h"

#include <gtkmm/eventcontrollerkey.h>

namespace vantrel {
namespace {

using test::pressKeys;
using test::runFor;
using test::runUntil;

class TVRootViewTest : public test::TVDisplayTest {
protected:
    TVModel& model() { return test::rootView(world.manager)->model(); }
    TVHome& home() { return *test::home(world.manager); }

    // The name of the widget that has the keyboard focus in the TV window.
    bool focusIsOn(const std::string& name)
    {
        auto* focus = world.manager.window() ? world.manager.window()->get_focus() : nullptr;
        return focus && test::hasAccessibleName(*focus, name);
    }

    // How many widgets are drawn as focused.
    int focusMarks()
    {
        int count = 0;
        std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
            count += widget.has_css_class("tv-focused") ? 1 : 0;
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
                visit(*child);
        };
        visit(*world.manager.window());
        return count;
    }

    std::string state() const
    {
        auto& model = test::rootView(const_cast<TVManager&>(world.manager))->model();
        return std::to_string(model.row.get()) + "," + std::to_string(model.col.get()) + " s" + std::to_string(model.section.get())
            + (model.assistant.get() ? " assistant" : "");
    }
};

TEST_F(TVRootViewTest, theHomeShowsItsSectionsAndTheTenChannelsToAssistiveTechnologies)
{
    auto& window = openTV();
    EXPECT_EQ(model().screen.get(), TVModel::Screen::home());
    for (const char* name : { "Accueil", "Chaînes", "Musique", "Favoris", "Recherche" }) {
        auto* pill = test::widgetNamed(window, name);
        ASSERT_TRUE(pill) << name;
        EXPECT_TRUE(dynamic_cast<Gtk::Button*>(pill)) << name;
    }
    auto* shelf = test::widgetNamed(window, "Vos chaînes");
    ASSERT_TRUE(shelf);

    std::vector<std::string> names;
    for (auto* child = shelf->get_first_child(); child; child = child->get_next_sibling()) {
        for (const char* channel : { "YouTube", "Netflix", "Prime Video", "Disney+", "Canal+", "Arte", "france.tv", "Twitch", "Spotify", "Apple TV+" }) {
            if (test::hasAccessibleName(*child, channel))
                names.push_back(channel);
        }
    }
    EXPECT_EQ(names.size(), 10u);
    // The first tile of the first shelf has the focus.
    EXPECT_TRUE(focusIsOn("YouTube"));
    EXPECT_TRUE(test::widgetNamed(window, "Musique"));
    EXPECT_TRUE(test::widgetNamed(window, "Envie de quelque chose ?"));
}

TEST_F(TVRootViewTest, arrowsMoveTheFocusAndEscapeLeavesForTheBrowser)
{
    openTV();
    ASSERT_TRUE(pressKeys("Right Right"));
    EXPECT_EQ(state(), "0,2 s0");
    EXPECT_TRUE(focusIsOn("Prime Video"));
    ASSERT_TRUE(pressKeys("Down"));
    EXPECT_EQ(state(), "1,0 s0");
    EXPECT_TRUE(focusIsOn("YouTube"));
    ASSERT_TRUE(pressKeys("Right Right Right"));
    EXPECT_EQ(state(), "1,1 s0");
    EXPECT_TRUE(focusIsOn("Spotify"));
    // Back up into the channels keeps their column; up again reaches the bar.
    ASSERT_TRUE(pressKeys("Up"));
    EXPECT_EQ(state(), "0,2 s0");
    EXPECT_TRUE(focusIsOn("Prime Video"));
    ASSERT_TRUE(pressKeys("Up"));
    EXPECT_EQ(state(), "-1,2 s0");
    EXPECT_TRUE(focusIsOn("Accueil"));
    ASSERT_TRUE(pressKeys("Right Right"));
    EXPECT_EQ(state(), "-1,2 s2");
    EXPECT_TRUE(focusIsOn("Musique"));
    // One pill at a time is drawn focused.
    EXPECT_EQ(focusMarks(), 1);
    // The music section: "Écouter" then "Ambiances". Its first shelf shares
    // its identity with the home's music shelf, so it takes the column
    // remembered there.
    ASSERT_TRUE(pressKeys("Down"));
    EXPECT_EQ(state(), "0,1 s2");
    EXPECT_TRUE(focusIsOn("Spotify"));
    EXPECT_EQ(focusMarks(), 1);
    EXPECT_TRUE(test::widgetNamed(*world.manager.window(), "Écouter"));
    EXPECT_TRUE(test::widgetNamed(*world.manager.window(), "Ambiances"));

    // Escape goes to the first section, then closes the mode.
    ASSERT_TRUE(pressKeys("Escape"));
    EXPECT_EQ(state(), "-1,1 s0");
    EXPECT_TRUE(focusIsOn("Accueil"));
    ASSERT_TRUE(pressKeys("Escape"));
    EXPECT_TRUE(runUntil([&] { return !world.manager.window(); }, 5));
    EXPECT_TRUE(runUntil([&] { return browserWindow->is_active(); }, 5));
}

TEST_F(TVRootViewTest, tabMovesTheModelsFocusWithTheKeyboardFocus)
{
    openTV();
    ASSERT_TRUE(pressKeys("Tab"));
    EXPECT_EQ(state(), "0,1 s0");
    EXPECT_TRUE(focusIsOn("Netflix"));
    ASSERT_TRUE(pressKeys("Return"));
    EXPECT_EQ(model().screen.get().kind, TVModel::Screen::Kind::player);
    ASSERT_TRUE(pressKeys("Escape"));
    EXPECT_TRUE(focusIsOn("Netflix"));
    ASSERT_TRUE(pressKeys("shift+Tab shift+Tab"));
    EXPECT_EQ(state(), "-1,0 s4");
    EXPECT_TRUE(focusIsOn("Recherche"));
}

TEST_F(TVRootViewTest, returnOnAChannelPlaysItInATabOfItsOwnAndEscapeComesBack)
{
    openTV();
    auto* root = test::rootView(world.manager);
    const auto tabsBefore = world.browser.allTabs().size();
    ASSERT_TRUE(pressKeys("Right Return"));
    const auto netflix = *TVService::find("netflix");
    EXPECT_EQ(model().screen.get(), TVModel::Screen::player(netflix.url.absoluteString()));
    auto tab = model().player.get();
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->isTV.get());
    EXPECT_EQ(tab->title.get(), "Netflix");
    EXPECT_EQ(tab->store.lock().get(), world.browser.weakHandle().lock().get());
    EXPECT_TRUE(tab->toastSink);
    ASSERT_TRUE(model().playerChannel.get());
    EXPECT_EQ(model().playerChannel.get()->id, "netflix");
    ASSERT_TRUE(root->player());
    EXPECT_EQ(root->player()->titleText(), "Netflix");
    // The tab belongs to no space.
    EXPECT_EQ(world.browser.allTabs().size(), tabsBefore);
    for (const auto& other : world.browser.allTabs())
        EXPECT_NE(other.get(), tab.get());

    ASSERT_TRUE(pressKeys("Escape"));
    EXPECT_EQ(model().screen.get(), TVModel::Screen::home());
    EXPECT_FALSE(model().player.get());
    EXPECT_FALSE(root->player());
    EXPECT_TRUE(focusIsOn("Netflix"));
    // A page that never loaded (no web view here) records nothing.
    EXPECT_TRUE(world.tv.recents.get().empty());
}

TEST_F(TVRootViewTest, theSearchSectionOpensThePanelWhichKeepsReturnFromTheTiles)
{
    openTV();
    std::vector<std::string> asked;
    world.notifications.ask.connect([&](const std::string& request) { asked.push_back(request); });
    ASSERT_TRUE(pressKeys("Up Right Right Right Right Right"));
    EXPECT_EQ(state(), "-1,0 s4");
    ASSERT_TRUE(pressKeys("Return"));
    EXPECT_EQ(state(), "-1,0 s4 assistant");
    EXPECT_TRUE(test::rootView(world.manager)->dock()->fieldHasFocus());
    // Return and the arrows belong to the panel now: no tile opens, the
    // focus stays.
    ASSERT_TRUE(pressKeys("Return Down Left Return"));
    EXPECT_EQ(state(), "-1,0 s4 assistant");
    EXPECT_EQ(model().screen.get(), TVModel::Screen::home());
    ASSERT_TRUE(pressKeys("Escape"));
    EXPECT_EQ(state(), "-1,0 s4");
    EXPECT_TRUE(focusIsOn("Recherche"));

    // An idea tile hands its text to the assistant a moment later.
    ASSERT_TRUE(pressKeys("Down Right Return"));
    EXPECT_TRUE(model().assistant.get());
    EXPECT_TRUE(runUntil([&] { return !asked.empty(); }, 5));
    EXPECT_EQ(asked, std::vector<std::string> { "Un documentaire" });
    // The dock answers it: the search opens in the player.
    EXPECT_TRUE(runUntil([&] { return model().screen.get().kind == TVModel::Screen::Kind::player; }, 5));
    EXPECT_EQ(model().screen.get().address, "https://www.youtube.com/results?search_query=documentaire");
    EXPECT_FALSE(model().assistant.get());
    ASSERT_TRUE(pressKeys("Escape"));
    EXPECT_TRUE(focusIsOn("Un documentaire"));
}

TEST_F(TVRootViewTest, clicksOpenASectionAndATile)
{
    auto& window = openTV();
    auto* pill = test::widgetNamed(window, "Chaînes");
    ASSERT_TRUE(pill);
    ASSERT_TRUE(test::clickWidget(window, *pill));
    EXPECT_TRUE(runUntil([&] { return state() == "0,0 s1"; }, 5)) << state();
    EXPECT_TRUE(test::widgetNamed(window, "Toutes vos chaînes"));
    EXPECT_TRUE(focusIsOn("YouTube"));
    // The grid's second row holds the last five channels; under the hero
    // it starts below the fold until the focus brings it into view.
    ASSERT_EQ(home().tiles().size(), 2u);
    ASSERT_TRUE(pressKeys("Down"));
    EXPECT_TRUE(runUntil([&] { return model().row.get() == 1 && !home().isScrolling(); }, 5)) << state();
    auto* twitch = home().tiles()[1][2];
    ASSERT_TRUE(test::clickWidget(window, *twitch));
    EXPECT_TRUE(runUntil([&] { return state() == "1,2 s1"; }, 5)) << state();
    EXPECT_EQ(model().screen.get(), TVModel::Screen::player(TVService::find("twitch")->url.absoluteString()));
}

TEST_F(TVRootViewTest, arrowsStayWithThePageInThePlayer)
{
    auto& window = openTV();
    // A key controller behind the root view sees what the root view lets
    // through.
    std::vector<guint> passed;
    auto behind = Gtk::EventControllerKey::create();
    behind->signal_key_pressed().connect([&](guint keyval, guint, Gdk::ModifierType) {
        passed.push_back(keyval);
        return true;
    }, false);
    window.add_controller(behind);

    ASSERT_TRUE(pressKeys("Down"));
    EXPECT_TRUE(passed.empty());
    model().screen.set(TVModel::Screen::player("https://tv.example/"));
    ASSERT_TRUE(pressKeys("Left Up"));
    EXPECT_EQ(passed, (std::vector<guint> { GDK_KEY_Left, GDK_KEY_Up }));
    // Escape goes back to the home.
    ASSERT_TRUE(pressKeys("Escape"));
    EXPECT_EQ(model().screen.get(), TVModel::Screen::home());
    EXPECT_EQ(passed.size(), 2u);
}

TEST_F(TVRootViewTest, thePhonesHomeAndQuestionsReachTheOpenMode)
{
    openTV();
    std::vector<std::string> asked;
    world.notifications.ask.connect([&](const std::string& request) { asked.push_back(request); });
    ASSERT_TRUE(pressKeys("Down Right Up Up Right Right"));
    EXPECT_EQ(state(), "-1,0 s2");
    world.notifications.remoteHome.emit();
    EXPECT_EQ(state(), "0,0 s0");
    EXPECT_TRUE(focusIsOn("YouTube"));

    world.notifications.remoteAsk.emit("Un film de science-fiction");
    EXPECT_TRUE(model().assistant.get());
    EXPECT_TRUE(test::rootView(world.manager)->dock()->fieldHasFocus());
    EXPECT_TRUE(runUntil([&] { return !asked.empty(); }, 5));
    EXPECT_EQ(asked, std::vector<std::string> { "Un film de science-fiction" });
    EXPECT_TRUE(runUntil([&] { return model().screen.get().kind == TVModel::Screen::Kind::player; }, 5));
    world.notifications.remoteHome.emit();
    EXPECT_FALSE(model().assistant.get());
    EXPECT_TRUE(focusIsOn("YouTube"));
}

TEST_F(TVRootViewTest, theHomeFollowsChangesOfChannelsAndFavorites)
{
    auto& window = openTV();
    ASSERT_TRUE(pressKeys("Right Right Right"));
    EXPECT_TRUE(focusIsOn("Disney+"));
    // Disabling two channels before the focus keeps the column; the focus
    // lands on the tile now in that place.
    auto channels = world.tv.channels.get();
    channels[0].enabled = false;
    channels[1].enabled = false;
    world.tv.updateChannel(channels[0]);
    world.tv.updateChannel(channels[1]);
    EXPECT_TRUE(focusIsOn("Arte"));
    world.browser.favorites.set({ { Uuid::random(), "Le Monde", *Url::parse("https://www.lemonde.fr/") } });
    EXPECT_TRUE(test::widgetNamed(window, "Vos favoris"));
    EXPECT_TRUE(test::widgetNamed(window, "Le Monde"));
}

}
}
