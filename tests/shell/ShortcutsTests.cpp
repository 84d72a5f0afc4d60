/*
 * Checks keyboard shortcuts as defaults plus a saved list of overrides. Setting a combo takes it
 * away from the action that held it, stores the change as JSON in the defaults and notifies
 * listeners; a new Shortcuts object over the same defaults loads the list again. The other tests
 * cover how a combo is made from a key press, how it is written for the user, and how views get
 * labels through the static ShortcutLabels lookup.
 */
#include "TestSupport.h"

#include "platform/Defaults.h"
#include "design/ShortcutLabels.h"
#include "shell/Shortcuts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace vantrel {
namespace {

// The command flag is the one drawn as Ctrl; the control flag is drawn as Super.
KeyCombo ctrl(std::string key)
{
    return KeyCombo { .key = std::move(key), .command = true };
}

class ShortcutsTest : public testing::Test {
protected:
    test::TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };

    // Returns JSON null when nothing was ever stored, which differs from the empty array left once
    // all overrides are gone.
    nlohmann::json saved() const
    {
        auto bytes = defaults.data(Shortcuts::key);
        return bytes ? nlohmann::json::parse(*bytes) : nlohmann::json();
    }
};

// An action without a default and an unknown id both give no combo, so callers cannot tell them
// apart here.
TEST_F(ShortcutsTest, aFreshInstallHasTheDefaultsAndNoTwoActionsShareOne)
{
    Shortcuts shortcuts(defaults);
    EXPECT_EQ(shortcuts.combo("newTab"), ctrl("t"));
    EXPECT_EQ(shortcuts.combo("organize"), std::nullopt);
    EXPECT_EQ(shortcuts.combo("noSuchAction"), std::nullopt);
    // A fixed count: adding or removing an action means changing it too.
    EXPECT_EQ(ShortcutAction::all().size(), 47u);
    std::set<std::string> seen;
    for (const auto& action : ShortcutAction::all()) {
        if (action.defaultCombo) {
            // insert() reports false for a label already seen. Comparing the drawn text also
            // catches two combos that differ inside but look alike to the user.
            EXPECT_TRUE(seen.insert(action.defaultCombo->displayText()).second) << action.id;
        }
    }
}

TEST_F(ShortcutsTest, takingAnotherActionsComboRemovesItThereAndAResetDoesNotLookForConflicts)
{
    Shortcuts shortcuts(defaults);
    int notifications = 0;
    shortcuts.custom.changed().connect([&] { ++notifications; });

    shortcuts.set(ctrl("t"), "newEmptyTab");
    EXPECT_EQ(shortcuts.combo("newTab"), std::nullopt);
    EXPECT_EQ(shortcuts.combo("newEmptyTab"), ctrl("t"));
    // holder() leaves out the action it is asked for, so null means that nobody else has Ctrl+T.
    EXPECT_EQ(shortcuts.holder(ctrl("t"), "newEmptyTab"), nullptr);
    // One set() makes two changes: newTab loses the combo and newEmptyTab gains it.
    EXPECT_EQ(notifications, 2);
    // A shortcut taken away is saved as an id without a combo. Without that entry, newTab would
    // get its default back on the next launch.
    EXPECT_EQ(saved(), nlohmann::json::parse(R"([{"id":"newEmptyTab","combo":{"key":"t","command":true,"shift":false,"option":false,"control":false}},{"id":"newTab"}])"));

    // Resetting only drops the override and does not check who uses the default now, so both
    // actions end up on Ctrl+T.
    shortcuts.reset("newTab");
    EXPECT_EQ(shortcuts.combo("newTab"), ctrl("t"));
    EXPECT_EQ(shortcuts.combo("newEmptyTab"), ctrl("t"));
}

TEST_F(ShortcutsTest, settingTheDefaultOrRemovingWhatHasNoDefaultForgetsTheOverride)
{
    Shortcuts shortcuts(defaults);
    // Ctrl+Alt+T is already the default of newEmptyTab, so there is nothing to override and an
    // empty list is saved.
    shortcuts.set(KeyCombo { .key = "t", .command = true, .option = true }, "newEmptyTab");
    EXPECT_FALSE(shortcuts.isCustomized("newEmptyTab"));
    EXPECT_EQ(saved(), nlohmann::json::array());

    // "organize" has no default, so removing its combo changes nothing. "reload" below has one, so
    // its removal has to be remembered.
    shortcuts.set(std::nullopt, "organize");
    EXPECT_FALSE(shortcuts.isCustomized("organize"));

    shortcuts.set(std::nullopt, "reload");
    EXPECT_TRUE(shortcuts.isCustomized("reload"));
    EXPECT_EQ(shortcuts.combo("reload"), std::nullopt);
    EXPECT_EQ(saved(), nlohmann::json::parse(R"([{"id":"reload"}])"));

    shortcuts.resetAll();
    EXPECT_EQ(saved(), nlohmann::json::array());
    EXPECT_EQ(shortcuts.combo("reload"), ctrl("r"));
}

// When an id appears twice the later entry wins, and a null combo means the same as an absent one:
// no shortcut. The first row thus ends with none, the second with Ctrl+K.
TEST_F(ShortcutsTest, savedOverridesLoadTheLaterOfTwoAndDamagedDataIsIgnoredUntouched)
{
    struct Case {
        const char* stored;
        std::optional<KeyCombo> reload;
    };
    const Case cases[] = {
        { R"([{"id":"reload","combo":{"key":"k","command":true,"shift":false,"option":false,"control":false}},{"id":"reload","combo":null}])", std::nullopt },
        { R"([{"id":"reload"},{"id":"reload","combo":{"key":"k","command":true,"shift":false,"option":false,"control":false}}])", ctrl("k") },
        // One combo lacks "control": the whole set is ignored.
        { R"([{"id":"home"},{"id":"reload","combo":{"key":"k","command":true,"shift":false,"option":false}}])", ctrl("r") },
        { R"({"id":"reload"})", ctrl("r") },
        { "not json", ctrl("r") },
    };
    for (const auto& testCase : cases) {
        defaults.setData(Shortcuts::key, testCase.stored);
        Shortcuts shortcuts(defaults);
        EXPECT_EQ(shortcuts.combo("reload"), testCase.reload) << testCase.stored;
        // Loading must not write back: data that cannot be read stays as it was stored.
        EXPECT_EQ(defaults.data(Shortcuts::key), std::string(testCase.stored));
    }
}

// The inner scope destroys the first object, so the second can know the overrides only from the
// defaults. An id that matches no action is kept as well, so its override is not lost.
TEST_F(ShortcutsTest, overridesSurviveARestartIncludingUnknownIds)
{
    {
        Shortcuts shortcuts(defaults);
        shortcuts.set(KeyCombo { .key = "right", .command = true, .option = true }, "nextSpace");
        shortcuts.set(ctrl("q"), "someFutureAction");
    }
    Shortcuts again(defaults);
    EXPECT_EQ(again.combo("nextSpace"), (KeyCombo { .key = "right", .command = true, .option = true }));
    EXPECT_TRUE(again.isCustomized("someFutureAction"));
}

// The modifiers come in a fixed order, Ctrl, Alt, Maj, Super, then the key, whatever order the
// fields have. The last row needs an uppercase that works beyond ASCII.
TEST(KeyComboTest, labelsAreDrawnLinuxStyle)
{
    struct Case {
        KeyCombo combo;
        const char* label;
    };
    const Case cases[] = {
        { { .key = "t", .command = true, .shift = true }, "Ctrl+Maj+T" },
        { { .key = "t", .command = true, .option = true }, "Ctrl+Alt+T" },
        { { .key = "b", .command = true, .option = true, .control = true }, "Ctrl+Alt+Super+B" },
        { { .key = "right", .command = true, .control = true }, "Ctrl+Super+→" },
        { { .key = "space", .command = true, .shift = true, .option = true, .control = true }, "Ctrl+Alt+Maj+Super+Espace" },
        { { .key = "[", .command = true }, "Ctrl+[" },
        { { .key = "é", .command = true }, "Ctrl+É" },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(testCase.combo.displayText(), testCase.label);
}

// Shift alone makes no shortcut, as it only types a capital. With a modifier the letter is stored
// in lower case and Shift stays as a flag. Space counts only as a named key: a blank or empty
// character gives nothing.
TEST(KeyComboTest, aKeyPressNeedsCtrlAltOrSuper)
{
    using Press = KeyCombo::KeyPress;
    struct Case {
        Press press;
        std::optional<KeyCombo> combo;
    };
    const Case cases[] = {
        { Press { .characters = "A", .shift = true }, std::nullopt },
        { Press { .characters = "A", .command = true, .shift = true }, KeyCombo { .key = "a", .command = true, .shift = true } },
        { Press { .namedKey = "space", .control = true }, KeyCombo { .key = "space", .control = true } },
        { Press { .characters = "a" }, std::nullopt },
        { Press { .characters = " ", .command = true }, std::nullopt },
        { Press { .characters = "", .command = true }, std::nullopt },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(KeyCombo::fromKeyPress(testCase.press), testCase.combo) << testCase.press.characters;
}

TEST_F(ShortcutsTest, theViewsBelowTheShellNameShortcutsWithTheOneFormatterAndFollowChanges)
{
    Shortcuts shortcuts(defaults);
    installShortcutLabels(shortcuts);
    int changes = 0;
    // The signal is static and the callback refers to a local counter, so it is disconnected
    // before the test ends.
    auto counting = ShortcutLabels::changed().connect([&] { ++changes; });
    struct Case {
        const char* action;
        std::optional<std::string> label;
    };
    for (const auto& item : { Case { "home", "Ctrl+Maj+H" }, Case { "compact", "Ctrl+Alt+B" }, Case { "private", "Ctrl+Maj+N" },
             Case { "newTab", "Ctrl+T" }, Case { "nextSpace", "Ctrl+Super+→" }, Case { "organize", std::nullopt }, Case { "noSuchAction", std::nullopt } })
        EXPECT_EQ(ShortcutLabels::label(item.action), item.label) << item.action;
    EXPECT_EQ(ShortcutLabels::titled("Accueil", "home"), "Accueil (Ctrl+Maj+H)");
    EXPECT_EQ(ShortcutLabels::titled("Ranger mes onglets", "organize"), "Ranger mes onglets");

    shortcuts.set(KeyCombo { .key = "h", .command = true, .option = true }, "home");
    // One signal for one set(), since no other action held Ctrl+Alt+H.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ShortcutLabels::label("home"), "Ctrl+Alt+H");
    shortcuts.set(std::nullopt, "home");
    EXPECT_EQ(ShortcutLabels::titled("Accueil", "home"), "Accueil");
    counting.disconnect();
    // The lookup is static while the shortcuts object is local, so it is cleared here and later
    // label requests do not go through it.
    ShortcutLabels::setLookup(nullptr);
}

}
}
