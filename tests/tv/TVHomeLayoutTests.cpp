// The TV home on a laptop's screen (the test display is 1440 × 900), as a
// person sees it from the sofa: every tile and button lies where nothing
// else is drawn over it, before and after moving down a row, and the row
// left above is either shown or gone, not cut to a strip under the hero.
#include "LayoutCheck.h"
#include "RealInput.h"
#include "TVTestSupport.h"
#include "TestWaits.h"

#include "tv/TVRow.h"

#include <glibmm/miscutils.h>

namespace vantrel {
namespace {

using test::runFor;
using test::runUntil;

class TVHomeLayoutTest : public test::TVDisplayTest {
protected:
    TVHome& home() { return *test::home(world.manager); }

    void picture(const std::string& name)
    {
        if (const char* folder = std::getenv("VANTREL_PICTURES"))
            test::savePicture(*world.manager.window(), Glib::build_filename(folder, name));
    }

    // How much of each row's tiles shows in the shelves, as a fraction of
    // a tile's height.
    std::vector<double> shownTileFractions()
    {
        std::vector<double> fractions;
        auto& scroller = home().shelvesScroller();
        for (const auto& row : home().tiles()) {
            if (row.empty()) {
                fractions.push_back(0);
                continue;
            }
            graphene_rect_t tile;
            if (!gtk_widget_compute_bounds(GTK_WIDGET(row.front()->gobj()), GTK_WIDGET(scroller.gobj()), &tile)) {
                fractions.push_back(0);
                continue;
            }
            double top = std::max<double>(tile.origin.y, 0);
            double bottom = std::min<double>(tile.origin.y + tile.size.height, scroller.get_height());
            fractions.push_back(std::max(0.0, bottom - top) / tile.size.height);
        }
        return fractions;
    }
};

TEST_F(TVHomeLayoutTest, everyTileLiesInReachBeforeAndAfterMovingDown)
{
    auto& window = openTV();
    EXPECT_EQ(window.get_width(), 1440);
    EXPECT_EQ(window.get_height(), 900);
    picture("tv-home.png");
    EXPECT_EQ(test::joinedFaults(test::layoutFaults(window)), "");

    ASSERT_TRUE(test::pressKeys("Down"));
    ASSERT_TRUE(runUntil([&] { return !home().isScrolling(); }, 5));
    ASSERT_TRUE(home().focusedWidget());
    ASSERT_TRUE(test::waitUntilResting(*home().focusedWidget()));
    picture("tv-home-down.png");
    EXPECT_EQ(test::joinedFaults(test::layoutFaults(window)), "");
    // The row above the focused one shows whole or is gone.
    auto fractions = shownTileFractions();
    ASSERT_GE(fractions.size(), 2u);
    EXPECT_TRUE(fractions[0] == 0 || fractions[0] > 0.5) << "the first row shows " << fractions[0] << " of its tiles";
}

}
}
