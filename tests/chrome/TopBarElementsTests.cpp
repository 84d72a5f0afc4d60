// The top bar's element list over the "show…" settings and the agents' state.
#include "chrome/TopBarElements.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

// Joins the element names with blanks in the order topBarElements() returns them, so one string
// checks both presence and order. The | signs in the expected rows come from topBarElementName(),
// not from here.
std::string row(const TopBarFlags& flags)
{
    std::string text;
    for (auto element : topBarElements(flags)) {
        if (!text.empty())
            text += ' ';
        text += topBarElementName(element);
    }
    return text;
}

TEST(TopBarElements, everyElementShowsByDefaultInRowOrder)
{
    EXPECT_EQ(row({}), "space back forward reload home chips favorites | spaces theme | notebook dropzone split memory downloads notices agents private settings");
}

TEST(TopBarElements, everyShowFlagOffLeavesTheFixedElements)
{
    // Both separators stay, even with theme alone between them. The chips element stays as well:
    // showLibraryChips governs notebook, dropzone and split.
    TopBarFlags flags { .showNavButtons = false, .showHomeButton = false, .showEssentials = false, .showSpaceStrip = false,
        .showLibraryChips = false, .showActivity = false, .showMascot = false };
    EXPECT_EQ(row(flags), "space chips | theme | downloads notices private settings");
}

TEST(TopBarElements, eachShowFlagRemovesOnlyItsOwnElements)
{
    struct Case {
        // A pointer to member lets each row name its flag, and the loop clears just that one on
        // fresh defaults.
        bool TopBarFlags::*flag;
        // Ends in a blank so that the cut leaves single blanks behind: taking "home " out of
        // "reload home chips" gives "reload chips".
        std::string removed;
    };
    const Case cases[] = {
        { &TopBarFlags::showNavButtons, "back forward reload " },
        { &TopBarFlags::showHomeButton, "home " },
        { &TopBarFlags::showEssentials, "favorites " },
        { &TopBarFlags::showSpaceStrip, "spaces " },
        { &TopBarFlags::showLibraryChips, "notebook dropzone split " },
        { &TopBarFlags::showActivity, "memory " },
        { &TopBarFlags::showMascot, "agents " },
    };
    std::string all = row({});
    for (const auto& c : cases) {
        TopBarFlags flags;
        flags.*c.flag = false;
        std::string expected = all;
        expected.erase(expected.find(c.removed), c.removed.size());
        EXPECT_EQ(row(flags), expected) << c.removed;
    }
}

TEST(TopBarElements, theAgentsElementFollowsAIMascotAndHiding)
{
    struct Case {
        bool aiEnabled;
        bool showMascot;
        bool hideZidoreWhenOff;
        AgentsElement expected;
    };
    // All eight combinations of the three flags. With AI on, showMascot alone decides. With AI
    // off, a shown mascot sleeps, unless hideZidoreWhenOff removes it.
    const Case cases[] = {
        { true, true, false, AgentsElement::button },
        { true, true, true, AgentsElement::button },
        { true, false, false, AgentsElement::none },
        { true, false, true, AgentsElement::none },
        { false, true, false, AgentsElement::sleeping },
        { false, true, true, AgentsElement::none },
        { false, false, false, AgentsElement::none },
        { false, false, true, AgentsElement::none },
    };
    for (const auto& c : cases) {
        TopBarFlags flags { .showMascot = c.showMascot, .aiEnabled = c.aiEnabled, .hideZidoreWhenOff = c.hideZidoreWhenOff };
        EXPECT_EQ(agentsElement(flags), c.expected) << c.aiEnabled << c.showMascot << c.hideZidoreWhenOff;
        auto elements = topBarElements(flags);
        // Both elements are looked for in each row, so the list has to agree with agentsElement()
        // and can never hold the two together.
        bool hasButton = std::find(elements.begin(), elements.end(), TopBarElement::agentsButton) != elements.end();
        bool hasSleeping = std::find(elements.begin(), elements.end(), TopBarElement::sleepingMascot) != elements.end();
        EXPECT_EQ(hasButton, c.expected == AgentsElement::button);
        EXPECT_EQ(hasSleeping, c.expected == AgentsElement::sleeping);
    }
}

// Seven favourites are cut to six, and passing false gives none however many there are.
TEST(TopBarElements, atMostSixFavouritesShow)
{
    EXPECT_EQ(topBarFavoriteCount(0, true), 0u);
    EXPECT_EQ(topBarFavoriteCount(6, true), 6u);
    EXPECT_EQ(topBarFavoriteCount(7, true), 6u);
    EXPECT_EQ(topBarFavoriteCount(7, false), 0u);
}

}
}
