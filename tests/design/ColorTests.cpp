/*
 * Pins down how colours are read from hex, written as hex and CSS, blended and weighed, and how
 * the palette, the gradients and the contrast helpers build on that. Many checks go through
 * fromHex and hexString, so they compare eight-bit colours; since hexString cuts instead of
 * rounding, a trip through it can lower a component by up to one step. The contrast tests measure
 * after that trip. Values are enough throughout: no widget or display is needed.
 */
#include "design/Color.h"
#include "design/ReadableFill.h"
#include "design/VnPalette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vantrel {

// Blanks around the text are dropped, the no-break and em spaces included, but a line feed is not,
// and a blank inside makes the text unreadable. Hashes are removed wherever they stand, so
// "#FF#FF#FF" is six digits.
TEST(ColorTests, hexTextsReadAsTheTableSays)
{
    struct Case {
        std::string text;
        const char* expected;
    };
    // Exactly three characters are doubled; any other count is read as one number of which the low
    // 24 bits are kept. So "#1234" is 001234, and "#12345678" loses its 12. The limit is the value
    // and not the length: eighteen digits that make FF are fine, while seventeen digits starting
    // with 1 no longer fit 64 bits. A leading plus is accepted; a minus is accepted only before
    // zero.
    const Case cases[] = {
        { "#ABC", "#AABBCC" },
        { "abc", "#AABBCC" },
        { " \t#abc \t", "#AABBCC" },
        { "#A", "#00000A" },
        { "#1234", "#001234" },
        { "#7ee0ff", "#7EE0FF" },
        { "##FFFFFF", "#FFFFFF" },
        { "#FF#FF#FF", "#FFFFFF" },
        { "+00FF", "#0000FF" },
        { "#+0000FF", "#0000FF" },
        { "-0", "#000000" },
        { "#12345678", "#345678" },
        { "#F00F", "#00F00F" },
        { "0000000000000000FF", "#0000FF" },
        { "\xC2\xA0#ABC\xE2\x80\x83", "#AABBCC" },
        // Unreadable texts give the fallback colour.
        { "", "#7EE0FF" },
        { "#", "#7EE0FF" },
        { "+", "#7EE0FF" },
        { "-", "#7EE0FF" },
        { "-1", "#7EE0FF" },
        { "#GGGGGG", "#7EE0FF" },
        { "#FF FFFF", "#7EE0FF" },
        { "#FFFFFF\n", "#7EE0FF" },
        { "#ABZ", "#7EE0FF" },
        // Three characters are doubled before the sign is read: "++FFFF".
        { "+FF", "#7EE0FF" },
        { "12345678901234567", "#7EE0FF" },
        { "#ÉÉÉ", "#7EE0FF" },
    };
    // The quotes make blanks at either end of the text visible when a row fails.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Color::fromHex(text).hexString(), expected) << '"' << text << '"';
}

TEST(ColorTests, colorsFromHexAreOpaque)
{
    EXPECT_EQ(Color::fromHex("#123456").a, 1);
    EXPECT_EQ(Color::fromHex("nonsense"), Color::fallback());
    // 126, 224 and 255 are 7E, E0 and FF, the colour the table above expects for unreadable texts.
    EXPECT_EQ(Color::fallback(), rgb255(126, 224, 255));
}

TEST(ColorTests, writingTruncatesEachComponent)
{
    // 0.5 × 255 is 127.5, cut to 127 or 7F; below, 0.999 × 255 is 254.7, cut to 254 or FE.
    // Rounding would give 80 and FF.
    EXPECT_EQ((Color { 0.5, 0.5, 0.5 }).hexString(), "#7F7F7F");
    EXPECT_EQ((Color { 0.999, 0, 1 }).hexString(), "#FE00FF");
    // Alpha is not written; components outside the gamut stay within two digits.
    EXPECT_EQ((Color { 1, 1, 1, 0.2 }).hexString(), "#FFFFFF");
    // 1.4 × 255 is 357, which would need three hex digits; it is held at FF, and the negative
    // component at 00.
    EXPECT_EQ((Color { 1.4, -0.2, 0 }).hexString(), "#FF0000");
}

TEST(ColorTests, blendingIsLinearAndUnclamped)
{
    Color black { 0, 0, 0 };
    Color white { 1, 1, 1 };
    Color quarter = black.blended(white, 0.25);
    EXPECT_DOUBLE_EQ(quarter.r, 0.25);
    EXPECT_DOUBLE_EQ(quarter.g, 0.25);
    EXPECT_DOUBLE_EQ(quarter.b, 0.25);
    // A fraction beyond 1 carries on past the target: 0 + 1.5 × (1 - 0) = 1.5. Callers that need a
    // colour inside the gamut must limit the fraction themselves.
    EXPECT_DOUBLE_EQ(black.blended(white, 1.5).r, 1.5);
    // Alpha is not blended: half way from 0.3 to 1 would be 0.65, but the result is opaque.
    EXPECT_EQ((Color { 0, 0, 0, 0.3 }).blended(white, 0.5).a, 1);
}

TEST(ColorTests, luminanceWeighsTheEncodedComponents)
{
    // The three weights add up to 1, so a grey's luminance is simply its own component, 128 / 255
    // or about 0.50 for #808080. Nothing is linearised here; the relative luminance used for
    // contrast would be about 0.22 for the same grey, so the two cannot stand in for each other.
    EXPECT_DOUBLE_EQ(Color::fromHex("#FFFFFF").luminance(), 0.2126 + 0.7152 + 0.0722);
    EXPECT_DOUBLE_EQ(Color::fromHex("#FF0000").luminance(), 0.2126);
    EXPECT_NEAR(Color::fromHex("#808080").luminance(), 128.0 / 255.0, 1e-12);
}

TEST(ColorTests, cssTextIgnoresTheLocale)
{
    // The decimal sign must be a point in any locale, because CSS takes a comma as a separator.
    // Whole numbers are written without decimals.
    EXPECT_EQ(rgb255(235, 99, 113, 0.35).css(), "rgba(235, 99, 113, 0.35)");
    EXPECT_EQ(cssNumber(13.5), "13.5");
    EXPECT_EQ(cssNumber(2), "2");
}

TEST(ColorTests, paletteColorsAreTheBrandHexes)
{
    EXPECT_EQ(VnPalette::coral().hexString(), "#EB6371");
    EXPECT_EQ(VnPalette::rose().hexString(), "#E05A80");
    EXPECT_EQ(VnPalette::indigo().hexString(), "#4060CD");
    // Equal addresses show that the colour is not made anew on each call.
    EXPECT_EQ(&VnPalette::coral(), &VnPalette::coral());
}

TEST(ColorTests, theAccentGradientFollowsAHexAccentOnly)
{
    // Recognises the brand's own gradient. The count is tested first, and && stops there, so a
    // shorter list is never indexed out of range.
    auto standard = [](const LinearGradient& gradient) {
        return gradient.stops.size() == 3 && gradient.stops[0].color.hexString() == "#F28A5C" && gradient.stops[1].color == VnPalette::coral()
            && gradient.stops[2].color == VnPalette::rose();
    };
    EXPECT_TRUE(standard(accentGradient("system")));
    EXPECT_TRUE(standard(accentGradient("violet")));
    EXPECT_TRUE(standard(accentGradient("")));

    LinearGradient red = accentGradient("#FF0000");
    // A hex accent gives two stops of the same colour that differ only in alpha, 0.78 and then 1.
    ASSERT_EQ(red.stops.size(), 2u);
    EXPECT_EQ(red.stops[0].color, (Color { 1, 0, 0, 0.78 }));
    EXPECT_EQ(red.stops[1].color, (Color { 1, 0, 0, 1 }));
    EXPECT_EQ(red.start, UnitPoint::topLeading());
    EXPECT_EQ(red.end, UnitPoint::bottomTrailing());

    // A hash with nothing readable after it is still a hex accent: the fallback colour.
    EXPECT_EQ(accentGradient("#zz").stops.back().color, Color::fallback());
}

TEST(ColorTests, theNightGradientRunsTopToBottom)
{
    LinearGradient night = nightGradient();
    ASSERT_EQ(night.stops.size(), 3u);
    EXPECT_EQ(night.stops[0].color.hexString(), "#232B6B");
    EXPECT_EQ(night.stops[1].color.hexString(), "#141A3C");
    EXPECT_DOUBLE_EQ(night.stops[1].location, 0.55);
    EXPECT_EQ(night.stops[2].color.hexString(), "#0A0E24");
    EXPECT_EQ(night.start, UnitPoint::top());
    EXPECT_EQ(night.end, UnitPoint::bottom());
    // The text follows from the values above: the direction from start and end, 55% from the
    // location 0.55, and 35, 43, 107 from the hex digits 23, 2B, 6B.
    EXPECT_EQ(night.css(), "linear-gradient(to bottom, rgba(35, 43, 107, 1) 0%, rgba(20, 26, 60, 1) 55%, rgba(10, 14, 36, 1) 100%)");
}

TEST(ColorTests, aFillUnderWhiteTextIsDarkenedOnlyAsFarAsTheTextNeedsAndKeepsItsHue)
{
    struct Case {
        const char* fill;
        const char* expected;
    };
    const Case cases[] = {
        // The toolkit's blue, the brand's coral and rose, a pale accent.
        { "#3584E4", "#2F75CB" },
        { "#EB6371", "#BF505C" },
        { "#E05A80", "#C04D6E" },
        { "#FFD60A", "#897305" },
        { "#FFFFFF", "#757575" },
        // Already readable: left as it is.
        { "#4060CD", "#4060CD" },
        { "#000000", "#000000" },
    };
    const Color white { 1, 1, 1, 1 };
    for (const auto& testCase : cases) {
        Color fill = Color::fromHex(testCase.fill);
        Color darkened = darkenedBehind(fill, white);
        EXPECT_EQ(darkened.hexString(), testCase.expected) << testCase.fill;
        // Measured on the eight-bit colour. Cutting can only darken the fill, which helps white
        // text: on #757575 white reads at about 4.6:1.
        EXPECT_GE(contrastRatio(white, Color::fromHex(darkened.hexString())), 4.5) << testCase.fill;
        // Its components keep their proportions: the same hue and saturation.
        double largest = std::max({ fill.r, fill.g, fill.b });
        // Black has no largest component to divide by and is left out. For #3584E4 the largest
        // goes from 228 to about 203, a factor of 0.89, which takes 53 to 47, or 2F.
        if (largest > 0) {
            double factor = std::max({ darkened.r, darkened.g, darkened.b }) / largest;
            EXPECT_NEAR(darkened.r, fill.r * factor, 1e-9) << testCase.fill;
            EXPECT_NEAR(darkened.g, fill.g * factor, 1e-9) << testCase.fill;
            EXPECT_NEAR(darkened.b, fill.b * factor, 1e-9) << testCase.fill;
        }
    }
    // A translucent fill comes back opaque.
    EXPECT_EQ(darkenedBehind(Color::fromHex("#3584E4").withOpacity(0.78), white).a, 1);
    // The guidelines' figures: black on white 21:1, a colour on itself 1:1.
    EXPECT_NEAR(contrastRatio(white, Color { 0, 0, 0, 1 }), 21, 1e-9);
    // Contrast adds 0.05 to both relative luminances before dividing: 1.05 / 0.05 = 21 for black
    // on white, and 1.05 / 1.05 = 1 here.
    EXPECT_NEAR(contrastRatio(white, white), 1, 1e-9);
}

TEST(ColorTests, aColouredTextIsDarkenedOnLightAndLightenedOnDarkUntilItReads)
{
    struct Case {
        const char* text;
        const char* background;
        double ratio;
    };
    const Case cases[] = {
        // The update kinds' colours on their capsules, light and dark.
        { "#EB6371", "#F9E5EA", 5.5 },
        { "#8A5CF5", "#EEE7FC", 5.5 },
        { "#1F9A6A", "#D6EEE5", 5.5 },
        { "#EB6371", "#3E262B", 5.5 },
        { "#8A5CF5", "#2B2545", 5.5 },
        { "#1F9A6A", "#1B3129", 5.5 },
        // The guidelines' plain ratio on white and on black.
        { "#AF52DE", "#FFFFFF", 4.5 },
        { "#AF52DE", "#3A3A3A", 4.5 },
    };
    for (const auto& testCase : cases) {
        Color text = Color::fromHex(testCase.text);
        Color background = Color::fromHex(testCase.background);
        // Written and read back before measuring, so the ratio has to hold for the eight-bit
        // colour too.
        Color shown = Color::fromHex(readableOn(text, background, testCase.ratio).hexString());
        EXPECT_GE(contrastRatio(shown, background), testCase.ratio) << testCase.text << " on " << testCase.background;
        // As little as needed: a shade nearer the colour would not read.
        Color nearer = text.blended(shown, 0.9);
        // The nearer colour lies nine tenths of the way from the original to the shown one and
        // must still miss the ratio. A row whose text already reads would fail here, since nothing
        // would have been changed.
        EXPECT_LT(contrastRatio(nearer, background), testCase.ratio) << testCase.text << " on " << testCase.background;
        // At a relative luminance of 0.18 white text reaches 1.05 / 0.23, about 4.57, and black
        // 0.23 / 0.05 = 4.6, nearly the same. On lighter backgrounds darkening has more room, on
        // darker ones lightening.
        if (relativeLuminance(background) > 0.18) {
            // Darkened with its components in proportion: the hue stays.
            double factor = shown.r / text.r;
            // The factor is taken from red, so a row with a light background needs a text with
            // some red in it. The tolerance of two steps allows for the components having been
            // cut.
            EXPECT_NEAR(shown.g, text.g * factor, 2.0 / 255) << testCase.text;
            EXPECT_NEAR(shown.b, text.b * factor, 2.0 / 255) << testCase.text;
        } else {
            EXPECT_GT(relativeLuminance(shown), relativeLuminance(text)) << testCase.text;
        }
    }
    // A text that reads already is left as it is.
    EXPECT_EQ(readableOn(Color::fromHex("#1C1C1E"), Color::fromHex("#FFFFFF")).hexString(), "#1C1C1E");
}

}
