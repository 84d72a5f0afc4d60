/*
 * Runs two tables of icon texts through isEmojiIcon and normalizedSpaceIcon, with SCOPED_TRACE
 * naming the row that fails. The first function tells whether a text is an emoji, the second which
 * illustration, if any, a stored value maps to.
 */
#include "browser/SpaceIcon.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// A lone digit, a bare # and © are no emoji, yet ™, the heart without its selector and the
// two-digit text 12 are.
TEST(SpaceIcon, tellsEmojiFromSymbolNames)
{
    struct Case {
        const char* text;
        bool emoji;
    } cases[] = {
        { "", false },
        { "house.fill", false },
        { "7", false },
        { "#", false },
        { "\u00A9", false },
        { "\U0001F3E0", true },
        { "\u2764\uFE0F", true },
        { "\u2764", true },
        { "\u2122", true },
        { "12", true },
        { "#\uFE0F\u20E3", true },
        { "a", false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(isEmojiIcon(test.text), test.emoji);
    }
}

// A text starting with ill- comes back unchanged, even ill-anything. ILL-maison and the plane
// without U+FE0F give none.
TEST(SpaceIcon, mapsOlderIconValuesToIllustrations)
{
    struct Case {
        const char* text;
        std::optional<std::string> illustration;
    } cases[] = {
        { "ill-maison", "ill-maison" },
        { "ill-anything", "ill-anything" },
        { "house.fill", "ill-maison" },
        { "\U0001F3E0", "ill-maison" },
        { "\U0001F525", "ill-soleil" },
        { "flame.fill", "ill-soleil" },
        { "\u2708\uFE0F", "ill-voyage" },
        { "\u2708", std::nullopt },
        { "ILL-maison", std::nullopt },
        { "", std::nullopt },
        { "chevron.left.forwardslash.chevron.right", "ill-code" },
        { "star.fill", std::nullopt },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(normalizedSpaceIcon(test.text), test.illustration);
    }
}

}
}
