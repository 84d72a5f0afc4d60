/*
 * Checks the helpers that tie a GTK control to a stored preference, with one table of cases run
 * through the same steps. Each case gets a new settings world, builds its control, changes the
 * value from outside, may store a value outside the options, and finally acts as a person would.
 * After each step shown() reads the control and stored() reads the preference, so a write at the
 * wrong moment is noticed. Two smaller tests cover the rounding to steps and the removal of
 * listeners with the control.
 */
#include "SettingsTestSupport.h"
#include "TestWaits.h"

#include "settings/SettingsBindings.h"
#include "settings/SettingsSwitch.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/stringobject.h>

#include <iomanip>
#include <sstream>

namespace vantrel {
namespace {

// What a control shows, as text: "on"/"off", the chosen option's label ("" for
// none), a number, a text or a colour.
std::string shown(Gtk::Widget& control)
{
    if (auto* toggle = dynamic_cast<Gtk::Switch*>(&control))
        return toggle->get_active() ? "on" : "off";
    if (auto* menu = dynamic_cast<Gtk::DropDown*>(&control)) {
        // With no option chosen the selected item is null, and the cast then gives null as well,
        // which becomes the empty text.
        auto item = std::dynamic_pointer_cast<Gtk::StringObject>(menu->get_selected_item());
        return item ? std::string(item->get_string()) : std::string();
    }
    if (auto* scale = dynamic_cast<Gtk::Scale*>(&control)) {
        std::ostringstream text;
        // Two fixed decimals make the text predictable: 0.3 reads "0.30", and 0.16 stays distinct
        // from a snapped 0.15.
        text << std::fixed << std::setprecision(2) << scale->get_value();
        return text.str();
    }
    if (auto* entry = dynamic_cast<Gtk::Entry*>(&control))
        return entry->get_text();
    if (auto* colour = dynamic_cast<Gtk::ColorButton*>(&control)) {
        Gdk::RGBA rgba = colour->get_rgba();
        return Color { rgba.get_red(), rgba.get_green(), rgba.get_blue(), 1 }.hexString();
    }
    if (auto* box = dynamic_cast<Gtk::Box*>(&control)) {
        // A segmented control is a box of toggles, and the pressed one gives the text. With none
        // pressed the result is empty, as for a drop-down.
        for (auto* button : test::descendants<Gtk::ToggleButton>(*box)) {
            if (button->get_active())
                return button->get_label();
        }
        return "";
    }
    // Matches no expected text in the table, so an unsupported kind of control fails its case
    // instead of passing unnoticed.
    return "?";
}

// The stored value of `key` as JSON text ("absent" when there is none).
std::string stored(test::SettingsWorld& world, const std::string& key)
{
    // The JSON form keeps the type visible: a string comes back with its quotes, as "\"sidebar\"",
    // and a number without them, as 0.
    auto value = world.defaults.object(key);
    return value ? value->dump() : "absent";
}

// Opens a drop-down with a click and clicks the option labelled `label`.
void choose(Gtk::DropDown& menu, const std::string& label)
{
    // A failed ASSERT leaves this helper but not the test that called it. The caller carries on
    // and then also fails on its stored value.
    ASSERT_TRUE(test::input::click(menu));
    Gtk::Widget* option = nullptr;
    ASSERT_TRUE(test::runUntil([&] {
        for (auto* popover : test::descendants<Gtk::Popover>(menu)) {
            // The popover and the option must both be on screen before the click. `option` is
            // assigned inside the condition, so it holds the label that was found when the wait
            // ends.
            if (popover->get_mapped() && (option = test::findLabel(*popover, label)) && option->get_mapped())
                return true;
        }
        return false;
    }, 5)) << label;
    ASSERT_TRUE(test::input::click(*option));
}

// The steps run in the order of the fields, and each starts from the value the previous one left.
// An action therefore has to lead away from that value, or its result would prove nothing.
struct BindingCase {
    const char* name;
    // The name in the store, which can differ from the settings member: glassTint is kept under
    // "glassTintV2".
    const char* key;
    // Builds the control over the world's store.
    std::function<Gtk::Widget*(test::SettingsWorld&)> build;
    // Another value set elsewhere, and what the control then shows.
    std::function<void(test::SettingsWorld&)> changeElsewhere;
    std::string shownAfterChange;
    // A stored value that is none of the options (none for free values),
    // what the control then shows and what stays stored.
    std::function<void(test::SettingsWorld&)> storeNonOption;
    // Unused when `storeNonOption` is empty, because the step is then skipped.
    std::string shownForNonOption;
    // What the person does, and what is stored afterwards.
    std::function<void(Gtk::Widget&)> act;
    // JSON text as stored() returns it, so strings carry their quotes.
    std::string storedAfterAction;
};

TEST(SettingsBindingsTest, controlsShowTheValueFollowChangesAndWriteOnlyWhenThePersonActs)
{
    test::ensureToolkit();
    // The switch is turned on from outside first, so the click turns it off and "false" is
    // expected. In the same way the segmented case starts from the top bar, and a click on its
    // first segment brings back the sidebar.
    const std::vector<BindingCase> cases {
        {
            "switch",
            "compactMode",
            [](test::SettingsWorld& world) -> Gtk::Widget* { return settingsSwitch(world.settings.compactMode); },
            [](test::SettingsWorld& world) { world.settings.compactMode.set(true); },
            "on",
            {},
            {},
            [](Gtk::Widget& control) { ASSERT_TRUE(test::input::click(control)); },
            "false",
        },
        {
            "drop-down",
            "maxAwakeTabs",
            [](test::SettingsWorld& world) -> Gtk::Widget* {
                // A stored 5 is none of the four options, so the menu shows nothing while 5 stays
                // in the store. The label "Sans limite" stands for 0, which is what choosing it
                // must write.
                return makeDropDown(Binding<int64_t>(world.settings.maxAwakeTabs), { { "2", 2 }, { "4", 4 }, { "8", 8 }, { "Sans limite", 0 } });
            },
            [](test::SettingsWorld& world) { world.settings.maxAwakeTabs.set(8); },
            "8",
            [](test::SettingsWorld& world) { world.settings.maxAwakeTabs.set(5); },
            "",
            [](Gtk::Widget& control) { choose(dynamic_cast<Gtk::DropDown&>(control), "Sans limite"); },
            "0",
        },
        {
            "segmented",
            "layout",
            [](test::SettingsWorld& world) -> Gtk::Widget* {
                return makeSegmented(Binding<LayoutMode>(world.settings.layout), { { "Barre latérale", LayoutMode::sidebar }, { "Barre du haut", LayoutMode::top } });
            },
            [](test::SettingsWorld& world) { world.settings.layout.set(LayoutMode::top); },
            "Barre du haut",
            {},
            {},
            [](Gtk::Widget& control) { ASSERT_TRUE(test::input::click(*test::descendants<Gtk::ToggleButton>(control).front())); },
            "\"sidebar\"",
        },
        {
            "slider",
            "glassTintV2",
            [](test::SettingsWorld& world) -> Gtk::Widget* {
                auto* slider = makeSlider(Binding<double>(world.settings.glassTint), 0, 0.5, 0.05);
                // The control is aligned to the start and gets just its natural width, so the
                // slider asks for 200 pixels to have a usable track.
                slider->set_size_request(200, -1);
                return slider;
            },
            [](test::SettingsWorld& world) { world.settings.glassTint.set(0.3); },
            "0.30",
            // Between two steps: shown where it is, not snapped in storage.
            [](test::SettingsWorld& world) { world.settings.glassTint.set(0.16); },
            "0.16",
            [](Gtk::Widget& control) {
                // Focus is taken directly, since a click on the track could move the value. From
                // 0.16, one step of 0.05 leads to 0.21, which snaps to 0.2, so the action of the
                // person is rounded although the outside change was not.
                control.grab_focus();
                ASSERT_TRUE(test::input::key(control, "Right"));
            },
            "0.2",
        },
        {
            "entry",
            "homeURL",
            [](test::SettingsWorld& world) -> Gtk::Widget* { return makeEntry(Binding<std::string>(world.settings.homeURL)); },
            [](test::SettingsWorld& world) { world.settings.homeURL.set("exemple.fr"); },
            "exemple.fr",
            {},
            {},
            [](Gtk::Widget& control) {
                ASSERT_TRUE(test::input::click(control));
                // Selects the address set from outside, so the typed text replaces it and is not
                // inserted into it. The space in "ab c" must survive in the store.
                ASSERT_TRUE(test::input::key(control, "ctrl+a"));
                ASSERT_TRUE(test::input::type(control, "ab c"));
            },
            "\"ab c\"",
        },
        {
            "colour",
            "customStart",
            [](test::SettingsWorld& world) -> Gtk::Widget* { return makeColorButton(Binding<std::string>(world.settings.customStart)); },
            [](test::SettingsWorld& world) { world.settings.customStart.set("#112233"); },
            "#112233",
            // Not a colour: the fallback shows, the text stays.
            [](test::SettingsWorld& world) { world.settings.customStart.set("rouge"); },
            "#7EE0FF",
            [](Gtk::Widget& control) {
                // What the colour dialog does when the person picks a colour.
                auto& button = dynamic_cast<Gtk::ColorButton&>(control);
                Gdk::RGBA rgba;
                rgba.set_rgba(1, 0, 0, 1);
                button.set_rgba(rgba);
                // Setting the colour from code does not emit this signal, and the binding is
                // expected to write on it.
                g_signal_emit_by_name(button.gobj(), "color-set");
            },
            "\"#FF0000\"",
        },
    };

    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test::SettingsWorld world;
        // Taken after the world is loaded and before the control exists, so any difference found
        // below comes from building or showing the control.
        std::string before = world.preferencesFile();
        // Loading may have stored a one-time migration; nothing more.
        std::string storedBefore = stored(world, testCase.key);
        Gtk::Widget* control = testCase.build(world);
        auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        control->set_halign(Gtk::Align::START);
        holder->append(*control);
        // Declared after `world`, so the window and the control in it are destroyed before the
        // settings they are bound to.
        test::ShownWidget window(*holder, 400, 200);

        // Building and showing wrote nothing.
        EXPECT_EQ(world.preferencesFile(), before);
        EXPECT_EQ(stored(world, testCase.key), storedBefore);

        testCase.changeElsewhere(world);
        EXPECT_TRUE(test::runUntil([&] { return shown(*control) == testCase.shownAfterChange; }, 5)) << shown(*control);

        // An empty function counts as false, which skips this block for controls that accept any
        // value or have no such case.
        if (testCase.storeNonOption) {
            testCase.storeNonOption(world);
            std::string kept = stored(world, testCase.key);
            std::string file = world.preferencesFile();
            EXPECT_TRUE(test::runUntil([&] { return shown(*control) == testCase.shownForNonOption; }, 5)) << shown(*control);
            // The match above can come before a delayed write back to the store. Running a little
            // longer gives such a write time to appear before the control, the value and the file
            // are compared again.
            ASSERT_TRUE(test::runPast(0.1));
            EXPECT_EQ(shown(*control), testCase.shownForNonOption);
            EXPECT_EQ(stored(world, testCase.key), kept);
            EXPECT_EQ(world.preferencesFile(), file);
        }

        testCase.act(*control);
        // Awaited rather than read at once, because a control may handle the input a little later
        // than it is sent.
        EXPECT_TRUE(test::runUntil([&] { return stored(world, testCase.key) == testCase.storedAfterAction; }, 5))
            << stored(world, testCase.key);
    }
}

TEST(SettingsBindingsTest, stepsSnapToTheNearestWholeStepWithinTheRange)
{
    struct Case {
        double value;
        double expected;
    };
    // 0.16 is 3.2 steps of 0.05 and goes to 3 steps, 0.15, while 0.18 is 3.6 steps and goes to 4,
    // 0.2. Values outside the range stop at its ends, and a NaN becomes the lower end.
    const Case cases[] = {
        { 0.16, 0.15 }, { 0.18, 0.2 }, { -1, 0 }, { 9, 0.5 }, { std::nan(""), 0 }, { 0.5, 0.5 },
    };
    // Multiples of 0.05 are not exact in binary, so the comparison allows a tiny difference.
    for (const auto& testCase : cases)
        EXPECT_NEAR(snappedToStep(testCase.value, 0, 0.5, 0.05), testCase.expected, 1e-9) << testCase.value;
}

TEST(SettingsBindingsTest, aControlGoneLeavesNothingConnected)
{
    test::ensureToolkit();
    test::SettingsWorld world;
    // The baseline is measured, not assumed to be zero, because other parts of the world may
    // already listen to this preference.
    size_t listeners = world.settings.threadMode.changed().size();
    {
        auto* toggle = settingsSwitch(world.settings.threadMode);
        test::ShownWidget window(*toggle);
        // Proves that the switch did connect. Without this, the equal count after the block would
        // also hold for a switch that never listened.
        ASSERT_GT(world.settings.threadMode.changed().size(), listeners);
    }
    // The window and its switch are gone: a change must not reach them.
    EXPECT_EQ(world.settings.threadMode.changed().size(), listeners);
    // Two opposite values ensure at least one real change whatever the starting value, so a
    // listener left behind would be called.
    world.settings.threadMode.set(true);
    world.settings.threadMode.set(false);
}

}
}
