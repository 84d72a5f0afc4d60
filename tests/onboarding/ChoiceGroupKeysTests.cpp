// The welcome's groups of options with the keyboard alone: each group is one
// stop for Tab, on the chosen option, and the arrow keys move to the next or
// previous option and choose it, as a person presses them.
#include "OnboardingTestSupport.h"
#include "RealInput.h"
#include "TestSupport.h"
#include "TestWaits.h"

#include "onboarding/BrowserChoiceSteps.h"
#include "onboarding/GlassStep.h"
#include "onboarding/LayoutStep.h"
#include "platform/Defaults.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <string>
#include <vector>

namespace vantrel::test {
namespace {

// The options of a group: what is heard as a radio button and can be chosen.
std::vector<Gtk::Widget*> groupOptions(Gtk::Widget& root)
{
    std::vector<Gtk::Widget*> options;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
            if (gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(child->gobj())) == GTK_ACCESSIBLE_ROLE_RADIO) {
                if (child->get_visible() && child->is_sensitive())
                    options.push_back(child);
            } else {
                walk(*child);
            }
        }
    };
    walk(root);
    return options;
}

bool optionChecked(Gtk::Widget& option)
{
    char* mismatch = gtk_test_accessible_check_state(GTK_ACCESSIBLE(option.gobj()), GTK_ACCESSIBLE_STATE_CHECKED, GTK_ACCESSIBLE_TRISTATE_TRUE);
    g_free(mismatch);
    return !mismatch;
}

// Which options are checked ("x") and which take Tab ("t"), one pair each.
std::string optionStates(const std::vector<Gtk::Widget*>& options)
{
    std::string states;
    for (auto* option : options)
        states += std::string(optionChecked(*option) ? "x" : "-") + (option->get_focusable() ? "t" : "-") + " ";
    return states;
}

class ChoiceGroupKeys : public ::testing::Test {
protected:
    TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
};

TEST_F(ChoiceGroupKeys, eachGroupIsOneTabStopAndTheArrowsMoveAndChoose)
{
    ensureToolkit();
    struct Group {
        const char* name;
        std::function<Gtk::Widget*(SettingsStore&)> make;
    };
    for (const Group& group : {
             Group { "search engines", [](SettingsStore& settings) -> Gtk::Widget* { return Gtk::make_managed<SearchEngineStep>(settings); } },
             Group { "layout cards", [](SettingsStore& settings) -> Gtk::Widget* { return Gtk::make_managed<LayoutStep>(settings); } },
             Group { "glass swatches", [](SettingsStore& settings) -> Gtk::Widget* { return Gtk::make_managed<GlassStep>(settings); } },
         }) {
        SCOPED_TRACE(group.name);
        Gtk::Widget* step = group.make(settings);
        // A button after the group, as the welcome's own, for Tab to go to.
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
        content->append(*step);
        content->append(*Gtk::make_managed<Gtk::Button>("Continuer"));
        ShownOnboardingWindow shown(*content, 900, 640);
        shown.window().add_css_class("vn-onboarding");
        RealInput input(shown.window());
        ASSERT_TRUE(input.focus());
        auto options = groupOptions(*step);
        ASSERT_GE(options.size(), 2u);
        // Only the chosen option takes Tab.
        size_t chosen = 0;
        for (size_t index = 0; index < options.size(); ++index) {
            if (optionChecked(*options[index]))
                chosen = index;
        }
        auto statesWith = [&](size_t checked) {
            std::string states;
            for (size_t index = 0; index < options.size(); ++index)
                states += index == checked ? "xt " : "-- ";
            return states;
        };
        EXPECT_EQ(optionStates(options), statesWith(chosen));
        ASSERT_TRUE(options[chosen]->grab_focus());

        // Right (or Down) chooses the next, going round at the end; Left
        // (or Up) the one before.
        size_t next = (chosen + 1) % options.size();
        for (const auto& [keyName, target] : std::vector<std::pair<std::string, size_t>> { { "Right", next }, { "Left", chosen }, { "Down", next }, { "Up", chosen } }) {
            ASSERT_TRUE(input.key(keyName));
            EXPECT_TRUE(runUntil([&] { return options[target]->has_focus() && optionStates(options) == statesWith(target); }, 5))
                << keyName << ": " << optionStates(options);
        }
        // Tab leaves the group at once.
        ASSERT_TRUE(input.key("Tab"));
        EXPECT_TRUE(runUntil([&] {
            for (auto* option : options) {
                if (option->has_focus())
                    return false;
            }
            return true;
        }, 5)) << "Tab stays among the options";
    }
}

}
}
