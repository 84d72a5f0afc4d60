// The welcome wizard's layout and glass steps: where the miniature window's
// parts lie, what each step shows for the stored settings (the side switch
// only with the sidebar; the chosen swatch, the daylight button and the
// preview's colours), and what a tap writes.
#include "OnboardingTestSupport.h"

#include "onboarding/GlassStep.h"
#include "onboarding/LayoutPreview.h"
#include "onboarding/LayoutStep.h"
#include "platform/Defaults.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <gtkmm/switch.h>

#include <optional>

namespace vantrel::test {
namespace {

using Frame = LayoutPreview::Frame;

bool contains(const Frame& outer, const Frame& inner)
{
    return inner.x >= outer.x - 1e-9 && inner.y >= outer.y - 1e-9 && inner.x + inner.width <= outer.x + outer.width + 1e-9
        && inner.y + inner.height <= outer.y + outer.height + 1e-9;
}

TEST(LayoutPreviewGeometry, theSidebarColumnKeepsItsWidthOnEitherSideOfThePage)
{
    for (bool right : { false, true }) {
        auto parts = LayoutPreview::geometry(LayoutMode::sidebar, right, 190, 120);
        EXPECT_DOUBLE_EQ(parts.sidebar.width, 48);
        EXPECT_DOUBLE_EQ(parts.sidebar.y, 9);
        EXPECT_DOUBLE_EQ(parts.sidebar.height, 102);
        // The page takes the rest of the inset window, 7 points away.
        EXPECT_DOUBLE_EQ(parts.page.width, 190 - 18 - 48 - 7);
        EXPECT_DOUBLE_EQ(parts.page.height, 102);
        EXPECT_DOUBLE_EQ(parts.sidebar.x, right ? 9 + parts.page.width + 7 : 9) << right;
        EXPECT_DOUBLE_EQ(parts.page.x, right ? 9 : 9 + 48 + 7) << right;
        // Dots, the address field and five tab rows, from the column's top.
        ASSERT_EQ(parts.windowDots.size(), 3u);
        EXPECT_DOUBLE_EQ(parts.windowDots[0].x, parts.sidebar.x);
        EXPECT_DOUBLE_EQ(parts.windowDots[2].x, parts.sidebar.x + 14);
        EXPECT_DOUBLE_EQ(parts.addressField.y, 9 + 4 + 6);
        ASSERT_EQ(parts.tabs.size(), 5u);
        EXPECT_EQ(parts.selectedTab, 1u);
        EXPECT_DOUBLE_EQ(parts.tabs[0].y, 9 + 4 + 6 + 8 + 6);
        EXPECT_DOUBLE_EQ(parts.tabs[4].y, parts.tabs[0].y + 4 * 13);
        for (const Frame& tab : parts.tabs) {
            EXPECT_DOUBLE_EQ(tab.width, 48);
            EXPECT_TRUE(contains(parts.sidebar, tab));
        }
    }
}

TEST(LayoutPreviewGeometry, theTopBarSharesItsWidthAmongFourTabsAboveThePage)
{
    // The right-hand flag means nothing without a sidebar.
    for (bool right : { false, true }) {
        auto parts = LayoutPreview::geometry(LayoutMode::top, right, 330, 200);
        ASSERT_EQ(parts.tabs.size(), 4u);
        EXPECT_EQ(parts.selectedTab, 0u);
        EXPECT_DOUBLE_EQ(parts.windowDots[0].x, 9);
        EXPECT_DOUBLE_EQ(parts.windowDots[0].y, 11);
        EXPECT_DOUBLE_EQ(parts.tabs[0].x, 9 + 18 + 5);
        EXPECT_DOUBLE_EQ(parts.tabs[3].x + parts.tabs[3].width, 330 - 9);
        EXPECT_DOUBLE_EQ(parts.tabs[0].width, parts.tabs[3].width);
        EXPECT_DOUBLE_EQ(parts.page.x, 9);
        EXPECT_DOUBLE_EQ(parts.page.y, 9 + 8 + 7);
        EXPECT_DOUBLE_EQ(parts.page.width, 330 - 18);
        EXPECT_DOUBLE_EQ(parts.page.height, 200 - 18 - 15);
    }
    // A preview too small for its insets draws nothing of negative size.
    auto tiny = LayoutPreview::geometry(LayoutMode::top, false, 10, 10);
    EXPECT_GE(tiny.page.width, 0);
    EXPECT_GE(tiny.page.height, 0);
    EXPECT_GE(tiny.tabs[0].width, 0);
}

TEST(GlassStepChoice, theStoredModeAndPresetDecideTheSwatchTheDaylightAndThePreview)
{
    struct Case {
        GlassMode mode;
        const char* preset;
        std::optional<size_t> swatch;
        bool dayCycle;
        const char* start;
        const char* end;
    };
    const Case cases[] = {
        { GlassMode::preset, "murel", 0, false, "#7DF0E8", "#2C6FD6" },
        { GlassMode::preset, "jungle", 3, false, "#C4EFA0", "#1F7A5A" },
        { GlassMode::preset, "sable", 8, false, "#FBF3E6", "#D9B98C" },
        // The daylight keeps the preset stored but selects none.
        { GlassMode::dayCycle, "jungle", std::nullopt, true, "#9AB1E5", "#F19E4E" },
        // The custom gradient is not offered here: nothing shows as chosen.
        { GlassMode::custom, "soleil", std::nullopt, false, "#FFE3A0", "#FF7A55" },
        // An id of no preset: murel's colours, no swatch.
        { GlassMode::preset, "aurore", std::nullopt, false, "#7DF0E8", "#2C6FD6" },
        { GlassMode::preset, "", std::nullopt, false, "#7DF0E8", "#2C6FD6" },
        { GlassMode::preset, "Murel", std::nullopt, false, "#7DF0E8", "#2C6FD6" },
        { GlassMode::custom, "aurore", std::nullopt, false, "#7DF0E8", "#2C6FD6" },
    };
    const auto& presets = GlassPreset::all();
    ASSERT_EQ(presets.size(), 9u);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " " + std::string(rawValue(c.mode)));
        std::optional<size_t> selected;
        for (size_t index = 0; index < presets.size(); ++index) {
            if (GlassStep::isSwatchSelected(c.mode, c.preset, presets[index].id)) {
                EXPECT_FALSE(selected) << "two swatches";
                selected = index;
            }
        }
        EXPECT_EQ(selected, c.swatch);
        EXPECT_EQ(GlassStep::isDayCycle(c.mode), c.dayCycle);
        auto colors = GlassStep::previewColors(c.mode, c.preset);
        EXPECT_EQ(colors.start.hexString(), c.start);
        EXPECT_EQ(colors.end.hexString(), c.end);
    }
    EXPECT_EQ(GlassStep::currentPreset("nope").id, "murel");
    EXPECT_EQ(GlassStep::currentPreset("minuit").name, "Nuit tropicale");
}

class LookStepsTest : public ::testing::Test {
protected:
    LookStepsTest() { ensureToolkit(); }

    template<typename Step>
    Step& show(int width = 700, int height = 460)
    {
        auto* step = Gtk::make_managed<Step>(settings);
        auto* box = Gtk::make_managed<Gtk::Box>();
        box->add_css_class("vn-welcome-setup");
        box->set_halign(Gtk::Align::CENTER);
        box->set_valign(Gtk::Align::CENTER);
        box->append(*step);
        shown = std::make_unique<ShownOnboardingWindow>(*box, width, height);
        return *step;
    }

    void photograph(const std::string& name)
    {
        if (!pictureFolder().empty())
            picture(shown->window(), pictureFolder() + "/" + name + ".png");
    }

    TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
    std::unique_ptr<ShownOnboardingWindow> shown;
};

TEST_F(LookStepsTest, theSideSwitchShowsOnlyWithTheSidebarAndKeepsItsPosition)
{
    LayoutStep& step = show<LayoutStep>();
    // Default settings: the sidebar chosen, the switch shown and off, nothing written.
    ASSERT_EQ(step.cards().size(), 2u);
    EXPECT_EQ(step.cards()[0]->mode(), LayoutMode::sidebar);
    EXPECT_EQ(step.cards()[1]->mode(), LayoutMode::top);
    EXPECT_TRUE(step.cards()[0]->selected());
    EXPECT_FALSE(step.cards()[1]->selected());
    EXPECT_EQ(step.cards()[0]->caption().get_text(), "Barre latérale");
    EXPECT_EQ(step.cards()[1]->caption().get_text(), "Barre du haut");
    EXPECT_TRUE(step.showsSideToggle());
    EXPECT_TRUE(step.sideSwitch().is_drawable());
    EXPECT_FALSE(step.sideSwitch().get_active());
    EXPECT_FALSE(step.cards()[0]->preview().right());
    EXPECT_FALSE(defaults.has("layout"));
    EXPECT_FALSE(defaults.has("sidebarOnRight"));

    // The switch puts the sidebar card's column on the right at once.
    step.sideSwitch().set_active(true);
    EXPECT_TRUE(settings.sidebarOnRight.get());
    EXPECT_TRUE(defaults.boolForKey("sidebarOnRight"));
    EXPECT_TRUE(step.cards()[0]->preview().right());

    // The top bar: the switch fades out and gives its room back.
    settings.layout.set(LayoutMode::top);
    EXPECT_FALSE(step.showsSideToggle());
    EXPECT_TRUE(step.cards()[1]->selected());
    EXPECT_FALSE(step.cards()[0]->selected());
    EXPECT_TRUE(runUntil([&] { return !step.sideToggle().get_visible(); }, 5));
    EXPECT_FALSE(step.sideSwitch().is_drawable());

    // Back to the sidebar: the switch returns as it was left.
    settings.layout.set(LayoutMode::sidebar);
    EXPECT_TRUE(step.showsSideToggle());
    EXPECT_TRUE(runUntil([&] { return step.sideToggle().get_child_revealed(); }, 5));
    EXPECT_TRUE(step.sideSwitch().get_active());

    // A change made elsewhere moves the switch without writing again.
    settings.sidebarOnRight.set(false);
    EXPECT_FALSE(step.sideSwitch().get_active());
    EXPECT_FALSE(step.cards()[0]->preview().right());
}

TEST_F(LookStepsTest, aStepMadeWhileTheTopBarIsChosenHasNoSideSwitch)
{
    settings.layout.set(LayoutMode::top);
    settings.sidebarOnRight.set(true);
    LayoutStep& step = show<LayoutStep>();
    EXPECT_FALSE(step.showsSideToggle());
    EXPECT_FALSE(step.sideToggle().get_visible());
    EXPECT_TRUE(step.cards()[1]->selected());
    // The top card's preview draws no column, whatever the side.
    EXPECT_EQ(step.cards()[1]->preview().mode(), LayoutMode::top);
    EXPECT_TRUE(step.cards()[0]->preview().right());
}

TEST_F(LookStepsTest, choosingALayoutCardWritesTheLayoutEvenWhenAlreadyChosen)
{
    LayoutStep& step = show<LayoutStep>();
    int changes = 0;
    auto connection = settings.layout.changed().connect([&] { ++changes; });
    g_signal_emit_by_name(step.cards()[0]->gobj(), "clicked");
    EXPECT_EQ(defaults.string("layout"), "sidebar");
    EXPECT_EQ(changes, 0);
    g_signal_emit_by_name(step.cards()[1]->gobj(), "clicked");
    EXPECT_EQ(defaults.string("layout"), "top");
    EXPECT_EQ(changes, 1);
    connection.disconnect();
}

TEST_F(LookStepsTest, theSidebarPreviewDrawsThePageOnTheSideAwayFromTheColumn)
{
    // Under the column's tab rows the column is empty backdrop; the page is
    // near white. With the column on the right the page is at the left.
    for (bool right : { false, true }) {
        for (bool clear : { false, true }) {
            auto* preview = Gtk::make_managed<LayoutPreview>(LayoutMode::sidebar, right, clear);
            preview->set_size_request(190, 120);
            preview->set_halign(Gtk::Align::START);
            preview->set_valign(Gtk::Align::START);
            ShownOnboardingWindow window(*preview, 300, 200);
            Picture shot = picture(*preview);
            ASSERT_EQ(shot.width, 190);
            Color left = shot.color(30, 100);
            Color rightSide = shot.color(190 - 30, 100);
            Color page = right ? left : rightSide;
            Color column = right ? rightSide : left;
            EXPECT_GT(page.a, 0.85) << right << clear;
            EXPECT_GT(page.r, 0.9) << right << clear;
            // Clear: nothing drawn behind the column; else the backdrop.
            if (clear)
                EXPECT_EQ(column.a, 0) << right;
            else
                EXPECT_GT(column.a, 0.3) << right;
            // The corner outside the rounded clip stays empty.
            EXPECT_EQ(shot.color(0, 0).a, 0);
        }
    }
}

TEST_F(LookStepsTest, theGlassStepShowsTheStoredChoiceAndWritesATapAtOnce)
{
    GlassStep& step = show<GlassStep>();
    ASSERT_EQ(step.swatches().size(), 9u);
    // Default settings: murel chosen, the daylight off, murel's gradient.
    EXPECT_TRUE(step.swatches()[0]->selected());
    for (size_t index = 1; index < 9; ++index)
        EXPECT_FALSE(step.swatches()[index]->selected()) << index;
    EXPECT_FALSE(step.dayCycleShownOn());
    EXPECT_EQ(step.preview().colors().start.hexString(), "#7DF0E8");
    EXPECT_EQ(step.preview().colors().end.hexString(), "#2C6FD6");
    EXPECT_EQ(step.swatches()[6]->get_tooltip_text(), "Nuit tropicale");
    photograph("glass-step-default");

    // The daylight: no swatch stays chosen, the preview fades to its colours,
    // the preset stays stored.
    g_signal_emit_by_name(step.dayCycleButton().gobj(), "clicked");
    EXPECT_EQ(defaults.string("glassMode"), "dayCycle");
    EXPECT_EQ(settings.glassPreset.get(), "murel");
    EXPECT_TRUE(step.dayCycleShownOn());
    for (auto* swatch : step.swatches())
        EXPECT_FALSE(swatch->selected());
    EXPECT_EQ(step.preview().colors().start.hexString(), "#9AB1E5");
    EXPECT_TRUE(step.preview().isFading());
    EXPECT_TRUE(runUntil([&] { return !step.preview().isFading(); }, 5));
    EXPECT_EQ(step.preview().shownColors().end.hexString(), "#F19E4E");

    // A swatch brings the presets back, both keys written.
    g_signal_emit_by_name(step.swatches()[4]->gobj(), "clicked");
    EXPECT_EQ(defaults.string("glassMode"), "preset");
    EXPECT_EQ(defaults.string("glassPreset"), "crepuscule");
    EXPECT_TRUE(step.swatches()[4]->selected());
    EXPECT_FALSE(step.dayCycleShownOn());
    EXPECT_EQ(step.preview().colors().start.hexString(), "#FF9A6B");

    // The custom gradient chosen elsewhere: nothing shows as chosen, the
    // preview keeps the stored preset's colours.
    settings.glassMode.set(GlassMode::custom);
    for (auto* swatch : step.swatches())
        EXPECT_FALSE(swatch->selected());
    EXPECT_FALSE(step.dayCycleShownOn());
    EXPECT_EQ(step.preview().colors().end.hexString(), "#5B2A86");
}

TEST_F(LookStepsTest, theGlassPreviewFollowsTheChosenLayout)
{
    settings.layout.set(LayoutMode::top);
    settings.glassPreset.set("aurore");
    GlassStep& step = show<GlassStep>();
    EXPECT_EQ(step.preview().layoutPreview().mode(), LayoutMode::top);
    EXPECT_TRUE(step.preview().layoutPreview().clear());
    for (auto* swatch : step.swatches())
        EXPECT_FALSE(swatch->selected());
    EXPECT_EQ(step.preview().colors().start.hexString(), "#7DF0E8");
    settings.layout.set(LayoutMode::sidebar);
    settings.sidebarOnRight.set(true);
    EXPECT_EQ(step.preview().layoutPreview().mode(), LayoutMode::sidebar);
    EXPECT_TRUE(step.preview().layoutPreview().right());
    photograph("glass-step-sidebar-right");
}

}
}
