#include "DesignTestSupport.h"
#include "design/ColorScheme.h"
#include "design/GlassBackground.h"
#include "design/GlassPreset.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>

namespace vantrel {

namespace {

struct GlassBackgroundTests : ::testing::Test {
    test::FreshSettings fresh;
    SettingsStore& settings = fresh.settings;
    Date clock = test::localDate(2026, 3, 14, 12, 0);

    GlassColorPair preset(const char* id)
    {
        const auto* found = GlassPreset::withID(id);
        return { Color::fromHex(found->start), Color::fromHex(found->end) };
    }
};

}

TEST_F(GlassBackgroundTests, theBackgroundShowsTheChosenColoursAndSaysWhetherTheChromeIsDark)
{
    GlassBackground background(settings, [this] { return clock; });
    EXPECT_EQ(background.targetColors(), preset("murel"));
    EXPECT_FALSE(background.isDark());

    int darkChanges = 0;
    background.darkChanged().connect([&] { ++darkChanges; });
    background.setWorkspaceTint(std::string("minuit"));
    EXPECT_EQ(background.targetColors(), preset("minuit"));
    EXPECT_TRUE(background.isDark());
    EXPECT_EQ(darkChanges, 1);

    // A setting that changes is read again at once.
    background.setWorkspaceTint(std::nullopt);
    settings.glassPreset.set("soleil");
    EXPECT_EQ(background.targetColors(), preset("soleil"));

    // Private mode is dark whatever the glass says.
    background.setPrivateMode(true);
    EXPECT_TRUE(background.isDark());
    background.setPrivateMode(false);
    EXPECT_FALSE(background.isDark());
}

TEST_F(GlassBackgroundTests, theDayCycleIsReadFromTheClockAtEachEvaluation)
{
    settings.glassMode.set(GlassMode::dayCycle);
    GlassBackground background(settings, [this] { return clock; });
    EXPECT_EQ(background.targetColors(), dayCycleColorsAtHour(12));
    clock = test::localDate(2026, 3, 14, 22, 30);
    background.evaluate();
    EXPECT_EQ(background.targetColors(), dayCycleColorsAtHour(22.5));
}

TEST_F(GlassBackgroundTests, aNewStartColourFadesInOnScreen)
{
    auto* background = Gtk::make_managed<GlassBackground>(settings, [this] { return clock; });
    Gtk::Box box;
    box.append(*background);
    test::ShownWindow shown(box);

    settings.glassPreset.set("jungle");
    EXPECT_EQ(background->targetColors(), preset("jungle"));
    // Mid-fade the colours lie between the two presets.
    EXPECT_NE(background->shownColors(), preset("jungle"));
    ASSERT_TRUE(test::runUntil([&] { return background->shownColors() == preset("jungle"); }));
}

TEST_F(GlassBackgroundTests, theWindowSchemeClassFollowsTheBackground)
{
    Gtk::Box window;
    GlassBackground background(settings, [this] { return clock; });
    background.bindColorScheme(window);
    EXPECT_TRUE(window.has_css_class("vn-light"));
    settings.appearanceMode.set("dark");
    EXPECT_TRUE(window.has_css_class("vn-dark"));
    EXPECT_FALSE(window.has_css_class("vn-light"));
    EXPECT_EQ(colorScheme(window), ColorScheme::dark);
}

}
