// The command dispatch of one TV opening over small shelves made by hand:
// focus moves and their bounds, `back`, the assistant panel, the intro, the
// player's page scripts and the phone remote's "home" and questions.
#include "TVCoreTestSupport.h"
#include "TestWaits.h"

#include "tv/TVModel.h"
#include "tv/TVNotifications.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantrel {
namespace {

// A tab controller that only records the scripts it is asked to run.
class RecordingController : public TabController {
public:
    // The scripts go into a vector owned by the test, so they can still be read after the
    // controller is destroyed.
    explicit RecordingController(std::vector<std::string>& scripts)
        : m_scripts(scripts)
    {
    }
    // The remaining calls are swallowed. A command that navigated the tab instead of running a
    // script would show up as a missing entry in the recorded list.
    void loadRequest(const Url&) override { }
    void loadFileURL(const Url&, const Url&) override { }
    void goBack() override { }
    void goForward() override { }
    void reload() override { }
    void stop() override { }
    void setPageZoom(double) override { }
    void evaluateScript(const std::string& script) override { m_scripts.push_back(script); }
    void applyContentRules() override { }
    void tearDown() override { }

private:
    std::vector<std::string>& m_scripts;
};

class TVModelTest : public testing::Test {
protected:
    TVModelTest()
    {
        // Tests begin on the home screen, where commands move the focus; those about the intro or
        // the player set their screen themselves.
        model.screen.set(TVModel::Screen::home());
    }

    TVModel::Hooks hooks()
    {
        // The shelves are read from the fixture at each call, so a test can replace one between
        // two commands and the model sees the new size. Sections other than 0 get a single shelf
        // of two tiles. With `closePlayer` left empty, the player tests exercise the model's own
        // way back to the home.
        return {
            .shelves = [this](int section) { return section == 0 ? shelves : std::vector<TVShelf> { test::shelfOf("other", 2) }; },
            .openItem = [this](const TVItem& item) { opened.push_back(item.id); },
            .closePlayer = {},
            .closeMode = [this] { ++closes; },
        };
    }

    // "row,col section" plus " assistant" when the panel is open.
    std::string state() const
    {
        std::ostringstream out;
        out << model.row.get() << "," << model.col.get() << " s" << model.section.get();
        if (model.assistant.get())
            out << " assistant";
        return out.str();
    }

    void place(int row, int col, int section = 0)
    {
        // The values are set directly, without the clamping or the remembering of columns that a
        // command brings. That is how a test can put the focus outside the shelves.
        model.row.set(row);
        model.col.set(col);
        model.section.set(section);
    }

    void run(std::initializer_list<TVCommand> commands)
    {
        for (auto command : commands)
            model.handle(command);
    }

    // Three, five and no tiles cover moves between shelves of different lengths and into an empty
    // one. The model is declared last because its hooks read the members above it: they are built
    // before it and destroyed after it.
    std::vector<TVShelf> shelves { test::shelfOf("a", 3), test::shelfOf("b", 5), test::shelfOf("c", 0) };
    std::vector<std::string> opened;
    int closes { 0 };
    TVNotifications notifications;
    TVModel model { hooks(), notifications };
};

using Command = TVCommand;

TEST_F(TVModelTest, focusMovesAndBack)
{
    struct Case {
        const char* name;
        int row;
        int col;
        int section;
        // Remembered columns are keyed by shelf id and not by row, so they still apply when a
        // shelf's content changes.
        std::map<std::string, int> cols;
        std::vector<Command> commands;
        const char* expected;
        int closes { 0 };
    };
    // Row -1 is the section bar, and the sections run from 0 to 4, the last being the search.
    // Clamping example: column 9 remembered for "a", which has 3 tiles, gives column 2. For "up
    // then down", leaving "b" at column 4 stores 4 under its id, "a" is entered, and coming back
    // down reads the 4 again.
    const std::vector<Case> cases {
        { "down on the last shelf stays", 2, 0, 0, {}, { Command::down }, "2,0 s0" },
        { "down moves to the next shelf's remembered column", 0, 1, 0, { { "b", 3 } }, { Command::down }, "1,3 s0" },
        { "up from the first shelf enters the bar keeping the column", 0, 2, 0, {}, { Command::up }, "-1,2 s0" },
        { "up in the bar does nothing", -1, 2, 3, {}, { Command::up }, "-1,2 s3" },
        { "down from the bar enters the first shelf", -1, 7, 0, { { "a", 1 } }, { Command::down }, "0,1 s0" },
        { "a remembered column is clamped to its shelf", -1, 0, 0, { { "a", 9 } }, { Command::down }, "0,2 s0" },
        { "left stops at the first tile", 0, 0, 0, {}, { Command::left, Command::left }, "0,0 s0" },
        { "right stops at the last tile", 0, 1, 0, {}, { Command::right, Command::right, Command::right }, "0,2 s0" },
        { "an empty shelf keeps column 0", 2, 0, 0, {}, { Command::right, Command::left }, "2,0 s0" },
        { "entering an empty shelf gives column 0", 1, 4, 0, { { "c", 3 } }, { Command::down }, "2,0 s0" },
        { "right in the bar stops at the last section", -1, 0, 3, {}, { Command::right, Command::right }, "-1,0 s4" },
        { "left in the bar stops at the first section", -1, 0, 1, {}, { Command::left, Command::left }, "-1,0 s0" },
        { "up then down comes back to the same column", 1, 4, 0, {}, { Command::up, Command::down }, "1,4 s0" },
        { "back from a shelf goes to the first section", 1, 3, 0, {}, { Command::back }, "-1,3 s0" },
        { "back from a shelf of another section goes to the first section", 0, 1, 2, {}, { Command::back }, "-1,1 s0" },
        { "back from another section of the bar goes to the first", -1, 0, 2, {}, { Command::back }, "-1,0 s0" },
        { "back from the first section closes the mode", -1, 0, 0, {}, { Command::back }, "-1,0 s0", 1 },
        { "select in the bar enters the first shelf", -1, 0, 0, { { "a", 2 } }, { Command::select }, "0,2 s0" },
        { "select on the search section opens the assistant", -1, 0, 4, {}, { Command::select }, "-1,0 s4 assistant" },
        { "playPause does nothing on the home", 1, 1, 0, {}, { Command::playPause }, "1,1 s0" },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // A fresh model per row keeps remembered columns and an open panel from leaking into the
        // next case. `closes` belongs to the fixture, so it is reset by hand.
        TVModel fresh(hooks(), notifications);
        fresh.screen.set(TVModel::Screen::home());
        fresh.row.set(item.row);
        fresh.col.set(item.col);
        fresh.section.set(item.section);
        fresh.cols.set(item.cols);
        closes = 0;
        for (auto command : item.commands)
            fresh.handle(command);
        std::ostringstream out;
        out << fresh.row.get() << "," << fresh.col.get() << " s" << fresh.section.get() << (fresh.assistant.get() ? " assistant" : "");
        EXPECT_EQ(out.str(), item.expected);
        EXPECT_EQ(closes, item.closes);
    }
    // No row may open a tile: `select` in the bar moves into the shelf or opens the panel.
    EXPECT_TRUE(opened.empty());
}

TEST_F(TVModelTest, aRememberedColumnIsClampedAfterItsShelfShrank)
{
    place(1, 4);
    model.handle(Command::up);
    // Nothing is remembered for "a", so the focus lands on its column 0, while the 4 is stored for
    // "b".
    EXPECT_EQ(state(), "0,0 s0");
    EXPECT_EQ(model.cols.get().at("b"), 4);
    shelves[1] = test::shelfOf("b", 2);
    model.handle(Command::down);
    // The stored 4 is limited to the last tile of the shortened shelf: with 2 tiles, column 1.
    EXPECT_EQ(state(), "1,1 s0");
    shelves[1] = test::shelfOf("b", 0);
    run({ Command::up, Command::down });
    // An empty shelf has no last tile; the column must come out as 0 and not as -1.
    EXPECT_EQ(state(), "1,0 s0");
}

TEST_F(TVModelTest, selectOpensTheFocusedTileOnly)
{
    place(1, 3);
    model.handle(Command::select);
    // Row 1 is shelf "b" and column 3 its tile "b3"; the idea tile's id carries an "i" in front.
    EXPECT_EQ(opened, std::vector<std::string> { "ib3" });
    // Out of range in either direction: nothing opens.
    place(1, 7);
    model.handle(Command::select);
    // Row 2 exists but its shelf is empty, whereas row 5 below lies past the last shelf. Both must
    // be caught before a tile is looked up.
    place(2, 0);
    model.handle(Command::select);
    place(5, 0);
    model.handle(Command::select);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(TVModelTest, theOpenPanelTakesEverythingButAssistantAndBack)
{
    std::vector<std::string> scripts;
    auto tab = BrowserTab::create({});
    tab->controller = std::make_unique<RecordingController>(scripts);
    for (auto screen : { TVModel::Screen::home(), TVModel::Screen::intro(), TVModel::Screen::player("https://p.example/") }) {
        model.screen.set(screen);
        // The tab is set for the player screen alone, so commands that slipped past the panel
        // there would leave scripts behind to be noticed.
        model.player.set(screen.kind == TVModel::Screen::Kind::player ? tab : nullptr);
        place(1, 2);
        model.handle(Command::assistant);
        ASSERT_TRUE(model.assistant.get());
        ASSERT_EQ(model.animation(), std::nullopt);
        for (auto command : { Command::up, Command::down, Command::left, Command::right, Command::select, Command::playPause })
            model.handle(command);
        EXPECT_EQ(state(), "1,2 s0 assistant");
        EXPECT_EQ(model.screen.get(), screen);
        // `back` closes the panel and goes no further: the same command without the panel would
        // leave the player or the intro, or move the focus on the home.
        model.handle(Command::back);
        EXPECT_EQ(state(), "1,2 s0");
        EXPECT_EQ(model.screen.get(), screen);
        // `assistant` toggles on every screen.
        run({ Command::assistant, Command::assistant });
        EXPECT_FALSE(model.assistant.get());
    }
    // The player's commands have scripts of their own, so an empty list shows that the panel
    // stopped them before they reached the tab.
    EXPECT_TRUE(scripts.empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(closes, 0);
}

TEST_F(TVModelTest, theIntroIsSkippedBySelectOrBackOnly)
{
    for (auto skip : { Command::select, Command::back }) {
        model.screen.set(TVModel::Screen::intro());
        for (auto command : { Command::up, Command::down, Command::left, Command::right, Command::playPause })
            model.handle(command);
        EXPECT_EQ(model.screen.get(), TVModel::Screen::intro());
        EXPECT_EQ(state(), "0,0 s0");
        std::optional<Animation> seen;
        // The animation is read inside the change signal, because it has to be in place at the
        // moment listeners learn of the new screen. Reading it after handle() returns would not
        // show that.
        auto connection = model.screen.changed().connect([&] { seen = model.animation(); });
        model.handle(skip);
        // The handler refers to `seen`, which ends with this pass of the loop, so it must be
        // disconnected before then.
        connection.disconnect();
        EXPECT_EQ(model.screen.get(), TVModel::Screen::home());
        EXPECT_EQ(seen, TVModel::introSkip);
    }
    // On the home, `back` can close the mode; during the intro it must end just the intro.
    EXPECT_EQ(closes, 0);
}

TEST_F(TVModelTest, thePlayerRunsPageScriptsWithoutWaitingAndBackGoesHome)
{
    std::vector<std::string> scripts;
    auto tab = BrowserTab::create({});
    tab->controller = std::make_unique<RecordingController>(scripts);
    model.screen.set(TVModel::Screen::player("https://p.example/"));
    model.player.set(tab);
    run({ Command::up, Command::down, Command::left, Command::right, Command::select, Command::playPause });
    // The scripts are counted straight after the commands with no wait between, in the order the
    // commands were given: up, down, left, right, select, playPause.
    ASSERT_EQ(scripts.size(), 6u);
    EXPECT_EQ(scripts[0], "window.scrollBy({top:-window.innerHeight*0.6,behavior:'smooth'})");
    EXPECT_EQ(scripts[1], "window.scrollBy({top:window.innerHeight*0.6,behavior:'smooth'})");
    // Seeking moves the first video; play and pause the widest.
    EXPECT_EQ(scripts[2], "(()=>{const v=document.querySelector('video'); if(v) v.currentTime-=10;})()");
    EXPECT_EQ(scripts[3], "(()=>{const v=document.querySelector('video'); if(v) v.currentTime+=10;})()");
    // The videos are sorted by displayed width, widest first, and the first one is toggled; a page
    // without a video leaves the script early. `select` and `playPause` share this script.
    EXPECT_EQ(scripts[4], "(()=>{const v=[...document.querySelectorAll('video')].sort((a,b)=>b.offsetWidth-a.offsetWidth)[0]; if(!v) return; v.paused?v.play():v.pause();})()");
    EXPECT_EQ(scripts[5], scripts[4]);

    // Without a web view only `back` has an effect.
    tab->controller.reset();
    // The tab is still set but has lost its controller, so the model has to check both before it
    // runs a script.
    run({ Command::up, Command::select });
    EXPECT_EQ(scripts.size(), 6u);
    model.handle(Command::back);
    EXPECT_EQ(model.screen.get(), TVModel::Screen::home());
    EXPECT_EQ(model.player.get(), nullptr);
    EXPECT_EQ(closes, 0);

    // And with no tab at all.
    model.screen.set(TVModel::Screen::player("https://p.example/"));
    // The `back` above cleared the player, so the screen says player here while no tab exists.
    run({ Command::left, Command::playPause, Command::back });
    EXPECT_EQ(model.screen.get(), TVModel::Screen::home());
}

TEST_F(TVModelTest, clickingASectionFocusesItsFirstTile)
{
    place(1, 3, 0);
    model.selectSection(2);
    // The focus goes to row 0, column 0 of the new section, whatever row and column it held
    // before.
    EXPECT_EQ(state(), "0,0 s2");
    model.selectSection(4);
    // The search section opens the panel as well, as `select` on it does in the bar.
    EXPECT_EQ(state(), "0,0 s4 assistant");
}

TEST_F(TVModelTest, theRemotesHomeFocusesTheFirstShelfAtItsRememberedColumn)
{
    model.cols.set({ { "a", 2 } });
    place(-1, 0, 3);
    model.assistant.set(true);
    model.remoteHome();
    // One call undoes everything set above: the panel closes, the section returns to 0, and the
    // focus leaves the bar for shelf "a" at its remembered column 2.
    EXPECT_EQ(state(), "0,2 s0");

    // During the intro only the focus changes.
    model.screen.set(TVModel::Screen::intro());
    place(1, 1, 2);
    model.remoteHome();
    EXPECT_EQ(state(), "0,2 s0");
    EXPECT_EQ(model.screen.get(), TVModel::Screen::intro());

    // In the player it closes the player first.
    int playerCloses = 0;
    auto withPlayer = hooks();
    // Here the hook is filled in, so the test can see that remoteHome() goes through it, and does
    // so once.
    withPlayer.closePlayer = [&] { ++playerCloses; };
    TVModel playing(withPlayer, notifications);
    playing.screen.set(TVModel::Screen::player("https://p.example/"));
    playing.remoteHome();
    EXPECT_EQ(playerCloses, 1);
}

TEST_F(TVModelTest, aQuestionFromThePhoneEndsTheIntroAndReachesTheDockAMomentLater)
{
    std::vector<std::string> asked;
    notifications.ask.connect([&](const std::string& request) { asked.push_back(request); });
    model.screen.set(TVModel::Screen::intro());
    model.remoteAsk("Un film d'action");
    EXPECT_EQ(model.screen.get(), TVModel::Screen::home());
    EXPECT_TRUE(model.assistant.get());
    // The question has not been sent yet when remoteAsk() returns, although the intro is over and
    // the panel open. A listener therefore has time to connect between the two.
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(test::runUntil([&] { return !asked.empty(); }, 5));
    EXPECT_EQ(asked, std::vector<std::string> { "Un film d'action" });

    // A model that goes away takes its pending question with it.
    {
        TVModel closing(hooks(), notifications);
        // The model is destroyed at the end of this block, right after the question was queued.
        // Its delayed send must be cancelled with it, or it would run on a dead object.
        closing.openAssistant("Perdue");
    }
    // Waiting gives a leftover question the time to arrive; checking at once would pass even if it
    // were still pending.
    ASSERT_TRUE(test::runPast(0.6));
    EXPECT_EQ(asked.size(), 1u);
}

TEST(TVCommandTest, wireNamesAreTheCaseNames)
{
    const std::vector<std::pair<TVCommand, const char*>> names {
        { TVCommand::up, "up" }, { TVCommand::down, "down" }, { TVCommand::left, "left" }, { TVCommand::right, "right" },
        { TVCommand::select, "select" }, { TVCommand::back, "back" }, { TVCommand::assistant, "assistant" },
        { TVCommand::playPause, "playPause" },
    };
    for (const auto& [command, name] : names) {
        // Both directions are checked for each pair, so a name that could be written but not read
        // back would fail.
        EXPECT_EQ(wireName(command), name);
        EXPECT_EQ(tvCommandFromWireName(name), command);
    }
    // Matching is exact: case counts and spaces are not trimmed. "home" is refused as well, since
    // going home is a separate call on the model and not one of the commands.
    for (const char* stranger : { "", "Up", "playpause", "select ", "home", "ok" })
        EXPECT_EQ(tvCommandFromWireName(stranger), std::nullopt) << stranger;
}

}
}
