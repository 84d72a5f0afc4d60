// The colour workshop: the values it shows, what each control writes, and
// the presets acting on the whole browser or on one space.
#include "ChromeTestSupport.h"
#include "RealInput.h"

#include "chrome/ThemeEditor.h"
#include "design/GlassPreset.h"
#include "storage/SettingsStore.h"

#include <gtkmm/checkbutton.h>
#include <gtkmm/colorbutton.h>
#include <gtkmm/scale.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

namespace vantrel::test {
namespace {

// Fixture around the store and settings of the test world. Its two helpers speak of presets by
// their position in GlassPreset::all(), the same index that the editor's presetMarked() and
// presetButtons() take.
class ThemeEditorTest : public ChromeTest {
protected:
    BrowserStore& store { world.browser };
    SettingsStore& settings { world.settings };

    // An unknown id gives the size of the list, an index no preset has, so a comparison with
    // marked() fails instead of matching by chance.
    size_t presetIndex(const std::string& id) const
    {
        const auto& all = GlassPreset::all();
        for (size_t index = 0; index < all.size(); ++index) {
            if (all[index].id == id)
                return index;
        }
        return all.size();
    }
    // Collects all marked presets instead of stopping at the first, so two marks at once also fail
    // a test.
    std::vector<size_t> marked(const ThemeEditor& editor) const
    {
        std::vector<size_t> indices;
        for (size_t index = 0; index < GlassPreset::all().size(); ++index) {
            if (editor.presetMarked(index))
                indices.push_back(index);
        }
        return indices;
    }
};

// The percentage is cut, not rounded: 0.357 gives 35 and 0.999 gives 99, so a value just short of
// 1 does not yet read as 100 %.
TEST_F(ThemeEditorTest, theTransparencyShowsAsAWholePercentage)
{
    const std::pair<double, const char*> cases[] = { { 0, "0 %" }, { 0.357, "35 %" }, { 0.999, "99 %" }, { 1, "100 %" } };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(ThemeEditor::percentText(value), text) << value;

    auto* editor = Gtk::make_managed<ThemeEditor>(store, settings);
    show(*editor);
    // Changes the setting behind the editor's back, so the label has to follow it. The scale below
    // then tests the other direction, from control to setting.
    settings.transparency.set(0.357);
    EXPECT_EQ(editor->percentLabel().get_text(), "35 %");
    editor->transparencyScale().set_value(1);
    EXPECT_DOUBLE_EQ(settings.transparency.get(), 1);
    EXPECT_EQ(editor->percentLabel().get_text(), "100 %");
}

TEST_F(ThemeEditorTest, eachControlWritesItsSettingAtOnce)
{
    auto space = store.currentWorkspace();
    // In global mode no preset is marked while the current space has a tint, so a leftover tint
    // would spoil the checks on marked().
    space->tint.set(std::nullopt);
    auto* editor = Gtk::make_managed<ThemeEditor>(store, settings);
    show(*editor);

    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<bool()> holds;
    };
    // These rows are the steps of one sequence, not separate cases. Turning the day cycle off can
    // only bring back jungle because the first row chose it, and the row before the switch has to
    // leave the glass custom for that return to mean anything.
    const Case cases[] = {
        { "a preset, global", [&] { ThemeEditor::pressPreset(store, settings, "jungle", false); },
            [&] { return settings.glassMode.get() == GlassMode::preset && settings.glassPreset.get() == "jungle"; } },
        { "a colour picked in Début turns the glass custom, even in space mode",
            [&] {
                editor->setForSpace(true);
                // Each channel is scaled to 255 and cut: 0.5 gives 127, or 7F, and 0.25 gives 63,
                // or 3F, hence #7F3FFF.
                ThemeEditor::pickColor(settings, ThemeEditor::Well::start, Color { 0.5, 0.25, 1, 1 });
            },
            [&] { return settings.customStart.get() == "#7F3FFF" && settings.glassMode.get() == GlassMode::custom && space->tint.get() == std::nullopt; } },
        { "no preset is marked once the glass is custom", [&] { editor->setForSpace(false); },
            [&] { return marked(*editor).empty(); } },
        { "day cycle on", [&] { editor->dayCycleSwitch().set_active(true); }, [&] { return settings.glassMode.get() == GlassMode::dayCycle; } },
        { "day cycle off returns to the preset, not to custom", [&] { editor->dayCycleSwitch().set_active(false); },
            [&] { return settings.glassMode.get() == GlassMode::preset && settings.glassPreset.get() == "jungle"; } },
        { "the tint slider stops at 0.6", [&] { editor->tintScale().set_value(5); }, [&] { return settings.glassTint.get() == 0.6; } },
        { "the grain slider stops at 0.15", [&] { editor->grainScale().set_value(5); }, [&] { return settings.glassGrain.get() == 0.15; } },
        { "a glass style", [&] { editor->styleButtons()[2]->set_active(true); }, [&] { return settings.glassStyle.get() == GlassStyle::frosted; } },
        { "compact mode hides the docked sidebar", [&] { editor->compactToggle().set_active(true); },
            [&] { return settings.compactMode.get() && !store.sidebarVisible(); } },
    };
    for (const auto& c : cases) {
        // The result is checked straight after the action, without running the main loop, because
        // a control has to write its setting before it returns.
        c.act();
        EXPECT_TRUE(c.holds()) << c.name;
    }
    // jungle is marked again because the custom and day cycle steps changed glassMode and left
    // glassPreset alone.
    EXPECT_EQ(marked(*editor), std::vector<size_t> { presetIndex("jungle") });
}

TEST_F(ThemeEditorTest, inSpaceModeAPresetTintsOnlyTheCurrentSpaceAndReachesTheSessionFile)
{
    // Fixes the global preset at a known value, so that the checks after the click can tell that
    // it stayed murel.
    settings.glassMode.set(GlassMode::preset);
    settings.glassPreset.set("murel");
    auto space = store.currentWorkspace();
    space->tint.set(std::nullopt);
    // Picks a second space as a witness. Its tint is copied before the click and must be the same
    // afterwards.
    auto other = std::find_if(store.workspaces.get().begin(), store.workspaces.get().end(), [&](const auto& w) { return w != space; });
    ASSERT_NE(other, store.workspaces.get().end());
    auto otherTint = (*other)->tint.get();

    auto* editor = Gtk::make_managed<ThemeEditor>(store, settings);
    show(*editor);
    EXPECT_EQ(marked(*editor), std::vector<size_t> { presetIndex("murel") });

    // "Cet espace" and a preset, with the pointer.
    RealInput input(*window);
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    ASSERT_TRUE(input.clickCentre(editor->spaceSwitch()));
    ASSERT_TRUE(runUntil([&] { return editor->forSpace(); }, 5));
    EXPECT_TRUE(marked(*editor).empty()) << "the space has no tint yet";
    ASSERT_TRUE(input.clickCentre(*editor->presetButtons()[presetIndex("corail")]));
    ASSERT_TRUE(runUntil([&] { return space->tint.get() == std::optional<std::string>("corail"); }, 5));
    EXPECT_EQ((*other)->tint.get(), otherTint);
    EXPECT_EQ(settings.glassPreset.get(), "murel");
    EXPECT_EQ(settings.glassMode.get(), GlassMode::preset);
    // In space mode the mark follows the tint of the space, so it sits on corail although
    // glassPreset is still murel.
    EXPECT_EQ(marked(*editor), std::vector<size_t> { presetIndex("corail") });

    // Back in the global mode nothing is marked while the space has a tint,
    // and a preset changes the browser's setting, not the space.
    editor->setForSpace(false);
    EXPECT_TRUE(marked(*editor).empty());
    ThemeEditor::pressPreset(store, settings, "sable", false);
    EXPECT_EQ(settings.glassPreset.get(), "sable");
    EXPECT_EQ(space->tint.get(), std::optional<std::string>("corail"));

    // The quotes belong to the searched text, so it matches corail as a whole JSON string and not
    // as part of a longer one.
    EXPECT_TRUE(runUntil([&] { return world.dataFile("workspaces.json").value_or("").find("\"corail\"") != std::string::npos; }, 10))
        << "the tint did not reach workspaces.json";
}

// The mode lives in the editor object and not in the settings or the store: the first editor is
// still in space mode when the second one starts in global mode.
TEST_F(ThemeEditorTest, aNewWorkshopStartsInTheGlobalMode)
{
    ThemeEditor first(store, settings);
    first.setForSpace(true);
    EXPECT_TRUE(first.spaceSwitch().get_active());
    ThemeEditor second(store, settings);
    EXPECT_FALSE(second.forSpace());
    EXPECT_FALSE(second.spaceSwitch().get_active());
}

}
}
