// The TV home on the screens people bring it to, as a person sees it from
// the sofa. The test display is 1440 × 900; the same program runs again on
// screens of 1280 × 800 and 1920 × 1080 (tests/CMakeLists.txt). At every
// step, from the first tile and after moving down a row and another:
// - no text is drawn over another text, over a tile, the hero's capsule or
//   a section pill it does not belong to, and no tile over another;
// - every tile and button lies where nothing else is drawn over it;
// - the focused shelf shows whole with its title, a shelf whose tiles show
//   shows its title, and the row left above is shown or gone, not cut to
//   a strip under the hero;
// with the channels named as they are seeded, with a short name that is
// still too wide for the big logo, and with the longest name the channel
// store keeps.
#include "LayoutCheck.h"
#include "RealInput.h"
#include "TVTestSupport.h"
#include "TestWaits.h"

#include "storage/StoredLimits.h"
#include "tv/TVLogo.h"
#include "tv/TVNameMark.h"
#include "tv/TVRow.h"
#include "tv/TVTileButton.h"

#include <glibmm/miscutils.h>

namespace vantrel {
namespace {

using test::runUntil;

// Two boxes that share at most this much merely touch (as the layout check
// counts it).
constexpr double touching = 2.5;

// The longest name the channel store reads back: longer ones are cut to it.
std::string longestChannelName()
{
    std::string name;
    while (name.size() + std::string("Chaîne absente ").size() <= StoredLimits::name)
        name += "Chaîne absente ";
    while (name.size() < StoredLimits::name)
        name += "x";
    return name;
}

struct NameCase {
    const char* what;
    std::string name;
};

class TVHomeLayoutTest : public test::TVDisplayTest {
protected:
    TVHome& home() { return *test::home(world.manager); }

    void renameChannels(const std::string& name)
    {
        // A copy: each update replaces the store's list.
        auto channels = world.tv.channels.get();
        for (auto channel : channels) {
            channel.name = name;
            world.tv.updateChannel(channel);
        }
    }

    void picture(const std::string& name)
    {
        if (const char* folder = std::getenv("VANTREL_PICTURES"))
            test::savePicture(*world.manager.window(), Glib::build_filename(folder, name));
    }

    // Waits until the list, the rows, the hero, the logo and the focused
    // tile rest.
    [[nodiscard]] bool settled()
    {
        return runUntil([&] { return home().isSettled(); }, 5) && home().focusedWidget() && test::waitUntilResting(*home().focusedWidget())
            && runUntil([&] { return home().isSettled(); }, 5);
    }

    // The texts and shapes drawn on the home, overlapping or running off
    // the screen; then every shelf's title against its tiles.
    std::string drawingFaults(Gtk::Window& window)
    {
        auto boxes = test::drawnTexts(window, [](Gtk::Widget& widget) { return dynamic_cast<TVNameMark*>(&widget) != nullptr; });
        std::vector<std::vector<std::optional<test::DrawnBox>>> tiles;
        for (const auto& row : home().tiles()) {
            auto& shown = tiles.emplace_back();
            for (auto* button : row) {
                auto* tile = dynamic_cast<TVTileButton*>(button);
                shown.push_back(tile ? test::drawnBox(*tile, window, tile->itemTile().tile().drawnScale()) : std::nullopt);
                if (shown.back())
                    boxes.push_back(*shown.back());
            }
        }
        if (auto pill = test::drawnBox(home().actionPill(), window))
            boxes.push_back(*pill);
        for (auto* pill : home().sectionPills()) {
            if (auto box = test::drawnBox(*pill, window))
                boxes.push_back(*box);
        }
        if (auto* logo = home().bigLogo(); logo && logo->showsIcon()) {
            if (auto box = test::drawnBox(*logo, window))
                boxes.push_back(*box);
        }
        auto faults = test::overlapFaults(boxes, window);
        // The focused tile (or pill) shows whole.
        if (auto* focused = home().focusedWidget()) {
            auto* tile = dynamic_cast<TVTileButton*>(focused);
            double scale = tile ? tile->itemTile().tile().drawnScale() : 1;
            auto shown = test::drawnBox(*focused, window, scale);
            if (!shown || shown->box.size.height + touching < scale * focused->get_height())
                faults.push_back(std::string("the focused ") + G_OBJECT_TYPE_NAME(focused->gobj()) + " is not wholly in sight");
        }
        auto shelves = shelfFaults(window, tiles);
        faults.insert(faults.end(), shelves.begin(), shelves.end());
        return test::joinedFaults(faults);
    }

    std::vector<std::string> shelfFaults(Gtk::Window& window, const std::vector<std::vector<std::optional<test::DrawnBox>>>& tiles)
    {
        std::vector<std::string> faults;
        int focused = test::rootView(world.manager)->model().row.get();
        for (size_t index = 0; index < home().rows().size() && index < tiles.size(); ++index) {
            bool tilesShow = std::any_of(tiles[index].begin(), tiles[index].end(), [](const auto& box) { return box.has_value(); });
            auto* title = home().rows()[index]->titleLabel();
            if (title && tilesShow) {
                auto shown = test::drawnBox(*title, window);
                if (!shown || shown->box.size.height + touching < title->get_height())
                    faults.push_back("the tiles of the shelf \"" + title->get_text() + "\" show without their whole title");
            }
            if (static_cast<int>(index) != focused)
                continue;
            for (size_t col = 0; col < tiles[index].size(); ++col) {
                auto* tile = dynamic_cast<TVTileButton*>(home().tiles()[index][col]);
                double scale = tile ? tile->itemTile().tile().drawnScale() : 1;
                // Only the tiles on the screen's width count: the row
                // scrolls sideways to the others.
                if (!tiles[index][col] || !tile)
                    continue;
                double height = scale * tile->get_height();
                if (tiles[index][col]->box.size.height + touching < height)
                    faults.push_back("tile " + std::to_string(col) + " of the focused shelf is cut by the list");
            }
        }
        return faults;
    }
};

TEST_F(TVHomeLayoutTest, nothingIsDrawnOverAnythingElseBeforeAndAfterMovingDown)
{
    const std::vector<NameCase> cases {
        { "as seeded", "" },
        { "a name too wide for the logo", "Chaîne absente" },
        { "the longest name the store keeps", longestChannelName() },
    };
    for (const auto& names : cases) {
        SCOPED_TRACE(names.what);
        if (!names.name.empty())
            renameChannels(names.name);
        auto& window = openTV();
        auto monitor = window.get_display()->get_monitor_at_surface(window.get_surface());
        ASSERT_TRUE(monitor);
        Gdk::Rectangle screen;
        monitor->get_geometry(screen);
        EXPECT_EQ(window.get_width(), screen.get_width());
        EXPECT_EQ(window.get_height(), screen.get_height());
        std::string size = std::to_string(screen.get_width()) + "x" + std::to_string(screen.get_height());

        // The pictures of the test display's size are the documentation's.
        std::string pictureName = size == "1440x900" ? "tv-home" : "tv-home-" + size;
        int downs = 0;
        for (const char* step : { "", "Down", "Down" }) {
            SCOPED_TRACE(std::string("after \"") + step + "\"");
            if (*step) {
                ASSERT_TRUE(test::pressKeys(step));
                ++downs;
            }
            ASSERT_TRUE(settled());
            if (names.name.empty() && downs < 2)
                picture(pictureName + (downs ? "-after-down" : "") + ".png");
            EXPECT_EQ(test::joinedFaults(test::layoutFaults(window)), "");
            EXPECT_EQ(drawingFaults(window), "");
        }
        world.manager.finishClose(window);
        ASSERT_TRUE(runUntil([&] { return !world.manager.window(); }, 5));
    }
}

TEST_F(TVHomeLayoutTest, theRowLeftAboveShowsWholeOrIsGone)
{
    openTV();
    ASSERT_TRUE(test::pressKeys("Down"));
    ASSERT_TRUE(settled());
    auto& scroller = home().shelvesScroller();
    ASSERT_GE(home().tiles().size(), 2u);
    ASSERT_FALSE(home().tiles()[0].empty());
    graphene_rect_t tile;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(home().tiles()[0].front()->gobj()), GTK_WIDGET(scroller.gobj()), &tile));
    double top = std::max<double>(tile.origin.y, 0);
    double bottom = std::min<double>(tile.origin.y + tile.size.height, scroller.get_height());
    double shown = std::max(0.0, bottom - top) / tile.size.height;
    EXPECT_TRUE(shown == 0 || shown > 0.5) << "the first row shows " << shown << " of its tiles";
}

}
}
