/*
 * Pins down how settings, an optional workspace tint and a date become the two glass colours, the
 * dark or light choice and the opacities of the background layers. The preset table comes first,
 * then the order in which tint and glass mode are consulted, then the day cycle from interval to
 * blended colour. The last tests cover the theme decision and the layers. Functions are called
 * directly with a settings store and no widget is built, so each result depends on just the values
 * set before the call.
 */
#include "DesignTestSupport.h"
#include "design/GlassBackground.h"
#include "design/GlassColors.h"
#include "design/GlassPreset.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace vantrel {

namespace {

// GoogleTest builds a new fixture for each test, so settings changed in one do not reach the next.
struct GlassColorsTests : ::testing::Test {
    test::FreshSettings fresh;
    // Refers into `fresh`, which has to be declared first because members are initialised in
    // order.
    SettingsStore& settings = fresh.settings;
    // A fixed local time keeps the day cycle results the same whenever the tests run.
    Date noon = test::localDate(2026, 3, 14, 12, 0);

    static GlassColorPair pair(const char* start, const char* end) { return { Color::fromHex(start), Color::fromHex(end) }; }
};

}

TEST(GlassPresetTests, theTableHoldsTheNinePresetsInOrder)
{
    const auto& all = GlassPreset::all();
    ASSERT_EQ(all.size(), 9u);
    std::vector<std::string> ids;
    for (const auto& preset : all)
        ids.push_back(preset.id);
    EXPECT_EQ(ids, (std::vector<std::string> { "murel", "soleil", "corail", "jungle", "crepuscule", "mousson", "minuit", "orchidee", "sable" }));
    EXPECT_EQ(all[4], (GlassPreset { "crepuscule", "Crépuscule", "#FF9A6B", "#5B2A86" }));
    EXPECT_EQ(all[6].name, "Nuit tropicale");
    EXPECT_EQ(GlassPreset::withID("orchidee")->start, "#F0C9FF");
    // Ids are matched with their case, and an unknown one gives a null pointer that callers have
    // to check before reading a colour.
    EXPECT_EQ(GlassPreset::withID("Murel"), nullptr);

    // Equal presets would collapse in the set, so nine entries left means that no two are the
    // same. This also exercises the hash of GlassPreset.
    std::unordered_set<GlassPreset> unique(all.begin(), all.end());
    EXPECT_EQ(unique.size(), 9u);
}

TEST_F(GlassColorsTests, aWorkspaceTintNamingAPresetWinsOverTheGlassMode)
{
    for (GlassMode mode : { GlassMode::preset, GlassMode::custom, GlassMode::dayCycle }) {
        settings.glassMode.set(mode);
        EXPECT_EQ(glassColors(settings, std::string("jungle"), noon), pair("#C4EFA0", "#1F7A5A"));
    }
}

// A tint that names no preset is passed over and the mode decides. Unusable stored values still
// give colours: the unknown preset \"retired\" yields those of murel.
TEST_F(GlassColorsTests, theGlassModeChoosesWhenNoTintNamesAPreset)
{
    struct Case {
        GlassMode mode;
        std::string preset;
        std::optional<std::string> tint;
        GlassColorPair expected;
    };
    const Case cases[] = {
        { GlassMode::preset, "murel", std::nullopt, pair("#7DF0E8", "#2C6FD6") },
        { GlassMode::preset, "corail", std::nullopt, pair("#FFB3A0", "#E8457A") },
        { GlassMode::preset, "corail", std::string("nowhere"), pair("#FFB3A0", "#E8457A") },
        { GlassMode::preset, "retired", std::nullopt, pair("#7DF0E8", "#2C6FD6") },
        { GlassMode::custom, "murel", std::nullopt, pair("#123456", "#7EE0FF") },
        { GlassMode::dayCycle, "murel", std::string(""), dayCycleColorsAtHour(12) },
    };
    // Set once for the whole table, as only the custom case reads them. The start colour comes
    // through unchanged, while the end cannot be parsed and is replaced by #7EE0FF.
    settings.customStart.set("#123456");
    settings.customEnd.set("not a colour");
    for (const auto& [mode, preset, tint, expected] : cases) {
        settings.glassMode.set(mode);
        settings.glassPreset.set(preset);
        EXPECT_EQ(glassColors(settings, tint, noon), expected) << preset;
    }
}

// The index names the keyframe at or before the hour, and the fraction is how far the hour lies
// towards the next one. An hour exactly on a keyframe opens its interval: 5 gives index 1 and
// fraction 0, not index 0 and fraction 1. The last interval starts at 21.5 and lasts 2.5 hours,
// ending at midnight.
TEST(DayCycleTests, theHourFindsItsKeyframesAndFraction)
{
    struct Case {
        double hour;
        size_t index;
        double fraction;
    };
    const Case cases[] = {
        { 0, 0, 0 },
        { 4 + 59.0 / 60, 0, (4 + 59.0 / 60) / 5 },
        { 5, 1, 0 },
        { 6.5, 2, 0 },
        { 12, 3, 0.75 },
        { 20, 6, 0.25 },
        { 23 + 59.0 / 60, 7, (23 + 59.0 / 60 - 21.5) / 2.5 },
    };
    for (const auto& [hour, index, fraction] : cases) {
        auto interval = dayCycleInterval(hour);
        EXPECT_EQ(interval.index, index) << hour;
        EXPECT_NEAR(interval.fraction, fraction, 1e-9) << hour;
    }
    // Literal values check the formulas in the table: 4:59 is 4.983 / 5, and 23:59 is 2.483 / 2.5.
    EXPECT_NEAR(dayCycleInterval(4 + 59.0 / 60).fraction, 0.997, 0.001);
    EXPECT_NEAR(dayCycleInterval(23 + 59.0 / 60).fraction, 0.993, 0.001);
}

TEST(DayCycleTests, keyframeHoursGiveTheirOwnColoursAndOthersBlend)
{
    EXPECT_EQ(dayCycleColorsAtHour(0), (GlassColorPair { Color::fromHex("#141B3C"), Color::fromHex("#2B1E5A") }));
    EXPECT_EQ(dayCycleColorsAtHour(5), (GlassColorPair { Color::fromHex("#2E2A5C"), Color::fromHex("#6B4C8C") }));
    auto noon = dayCycleColorsAtHour(12);
    // Noon lies at fraction 0.75 of its interval, so each colour is blended three quarters of the
    // way to the next keyframe's.
    EXPECT_EQ(noon.start, Color::fromHex("#89F7FE").blended(Color::fromHex("#A1E9FF"), 0.75));
    EXPECT_EQ(noon.end, Color::fromHex("#66A6FF").blended(Color::fromHex("#4FACFE"), 0.75));
    // Just before midnight the colours are nearly those of midnight.
    auto late = dayCycleColorsAtHour(23 + 59.0 / 60);
    // The last interval blends back towards the first keyframe, which keeps the colours from
    // jumping when the day turns.
    EXPECT_NEAR(late.start.r, Color::fromHex("#141B3C").r, 0.01);
    EXPECT_EQ(late.start.a, 1);
}

// Minutes count as parts of an hour, so 18:45 reads as 18.75. Seconds are dropped: 12:00:59 gives
// exactly the colours of 12, not those of 12.016.
TEST(DayCycleTests, aDateIsReadInLocalTimeWithoutItsSeconds)
{
    EXPECT_EQ(dayCycleColors(test::localDate(2026, 7, 1, 12, 0, 0)), dayCycleColorsAtHour(12));
    EXPECT_EQ(dayCycleColors(test::localDate(2026, 7, 1, 12, 0, 59)), dayCycleColorsAtHour(12));
    EXPECT_EQ(dayCycleColors(test::localDate(2026, 7, 1, 18, 45)), dayCycleColorsAtHour(18.75));
}

// The mean of both luminances is what separates light from dark once the theme is left to the
// glass. Minuit at 0.19 counts as dark and crepuscule at 0.453 still as light, as darkThemeCases
// shows, so the limit lies between them.
TEST_F(GlassColorsTests, presetLuminancesDecideTheScheme)
{
    auto mean = [](const char* id) {
        const auto* preset = GlassPreset::withID(id);
        return (Color::fromHex(preset->start).luminance() + Color::fromHex(preset->end).luminance()) / 2;
    };
    EXPECT_NEAR(mean("murel"), 0.63, 0.01);
    EXPECT_NEAR(mean("minuit"), 0.19, 0.01);
    // Held to a tighter tolerance than the others because this preset is only just light, and a
    // small shift could turn its scheme.
    EXPECT_NEAR(mean("crepuscule"), 0.453, 0.001);
}

// An appearance of dark or light settles the matter before anything else is looked at. Any other
// value, even \"something\", is treated as automatic. The system's scheme then decides only when
// there is no backdrop, no workspace tint and a glass tint below 0.25; otherwise luminance does.
// Several rows set the system against the expected result, so that following the wrong source
// fails.
TEST_F(GlassColorsTests, darkThemeCases)
{
    struct Case {
        const char* name;
        std::string appearance;
        BackgroundKind background;
        double tint;
        std::string preset;
        std::optional<std::string> workspaceTint;
        bool systemDark;
        bool expected;
    };
    const Case cases[] = {
        { "dark mode on sable", "dark", BackgroundKind::mountain, 0.16, "sable", std::nullopt, false, true },
        { "light mode on minuit", "light", BackgroundKind::mountain, 0.16, "minuit", std::nullopt, true, false },
        { "faint glass follows a dark system", "auto", BackgroundKind::none, 0.2, "murel", std::nullopt, true, true },
        { "faint glass follows a light system", "auto", BackgroundKind::none, 0.2, "minuit", std::nullopt, false, false },
        { "tint 0.25 uses luminance", "auto", BackgroundKind::none, 0.25, "minuit", std::nullopt, false, true },
        { "a workspace tint uses luminance", "auto", BackgroundKind::none, 0.2, "murel", std::string("minuit"), false, true },
        { "a backdrop uses luminance", "auto", BackgroundKind::mountain, 0.0, "murel", std::nullopt, true, false },
        { "murel is light", "auto", BackgroundKind::mountain, 0.16, "murel", std::nullopt, false, false },
        { "minuit is dark", "auto", BackgroundKind::mountain, 0.16, "minuit", std::nullopt, false, true },
        { "crepuscule is just light", "something", BackgroundKind::scene, 0.16, "crepuscule", std::nullopt, true, false },
    };
    for (const auto& c : cases) {
        // Every setting of the row is written each time, so no case inherits a value from the one
        // before.
        settings.appearanceMode.set(c.appearance);
        settings.backgroundKind.set(c.background);
        settings.glassTint.set(c.tint);
        settings.glassPreset.set(c.preset);
        settings.systemDark.set(c.systemDark);
        EXPECT_EQ(isDarkTheme(settings, c.workspaceTint, noon), c.expected) << c.name;
    }
}

TEST_F(GlassColorsTests, layersFollowBlurTransparencyAndPrivateMode)
{
    settings.glassTint.set(0.2);
    settings.transparency.set(0.5);
    settings.glassStyle.set(GlassStyle::frosted);
    auto withBlur = GlassBackground::layers(settings, false);
    EXPECT_TRUE(withBlur.blur);
    EXPECT_EQ(withBlur.material, VisualEffectBlur::Material::sidebar);
    // More transparency thins the blur and the gradient but not the radial layer: at 0.5 the blur
    // comes to 0.575, the gradient to 0.14 and the radial layer to 0.26.
    EXPECT_DOUBLE_EQ(withBlur.blurOpacity, 1 - 0.85 * 0.5);
    EXPECT_DOUBLE_EQ(withBlur.gradientOpacity, 0.2 * (1 - 0.6 * 0.5));
    EXPECT_DOUBLE_EQ(withBlur.radialOpacity, 0.2 * 1.3);
    EXPECT_DOUBLE_EQ(withBlur.sheenOpacity, 0.09);

    settings.glassBlur.set(false);
    auto withoutBlur = GlassBackground::layers(settings, false);
    EXPECT_FALSE(withoutBlur.blur);
    // Without a blur behind it the gradient is strengthened by a fixed 0.06, here from 0.14 to
    // 0.20.
    EXPECT_DOUBLE_EQ(withoutBlur.gradientOpacity, withBlur.gradientOpacity + 0.06);

    // Private mode draws its own look whatever the glass settings say.
    auto privately = GlassBackground::layers(settings, true);
    // The glass blur is still switched off at this point, yet private mode keeps its own.
    EXPECT_TRUE(privately.blur);
    EXPECT_EQ(privately.material, VisualEffectBlur::Material::hudWindow);
    EXPECT_DOUBLE_EQ(privately.blurOpacity, 1);
    EXPECT_DOUBLE_EQ(privately.sheenOpacity, 0.04);

    settings.glassStyle.set(GlassStyle::clear);
    // Blur was turned off above and is restored before the materials of the other two styles are
    // compared.
    settings.glassBlur.set(true);
    EXPECT_EQ(GlassBackground::layers(settings, false).material, VisualEffectBlur::Material::fullScreenUI);
    settings.glassStyle.set(GlassStyle::standard);
    EXPECT_EQ(GlassBackground::layers(settings, false).material, VisualEffectBlur::Material::hudWindow);
}

}
