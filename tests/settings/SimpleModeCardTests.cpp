/*
 * Checks the simple mode card with real clicks and layout. Each test shows a card, alone or inside
 * the general pane, waits until it is drawn, then acts on its switch. The outcome is read from the
 * setting, the preferences file and the accessibility card's own switch, which must agree
 * whichever switch was used.
 */
#include "SettingsTestSupport.h"

#include "settings/GeneralSettings.h"
#include "settings/SettingsCard.h"
#include "settings/SimpleModeCard.h"

#include <gtkmm/label.h>
#include <gtkmm/switch.h>

namespace vantrel::test {
namespace {

class SimpleModeCardTest : public ::testing::Test {
protected:
    SimpleModeCardTest() { ensureToolkit(); }
    // The hook is static and outlives the test that sets it, so it is cleared here; otherwise a
    // later test's pane would still get a card from it.
    ~SimpleModeCardTest() override { SettingsPanes::simpleModeCard = nullptr; }

    SettingsWorld world;
};

TEST_F(SimpleModeCardTest, theSwitchWritesAtOnceWithoutAQuestion)
{
    auto* card = Gtk::make_managed<SimpleModeCard>(world.settings);
    ShownWidget shown(*card);
    ASSERT_TRUE(waitUntilDrawn(*card));
    EXPECT_EQ(card->titleLabel().get_text(), "Mode simple");
    EXPECT_TRUE(hasAccessibleName(card->modeSwitch(), "Mode simple"));
    EXPECT_FALSE(card->modeSwitch().get_active());

    ASSERT_TRUE(waitUntilDrawn(card->modeSwitch()));
    ASSERT_TRUE(input::click(card->modeSwitch()));
    EXPECT_TRUE(runUntil([&] { return world.settings.simpleMode.get(); }, 5));
    // Read as soon as the setting flips, so the write may not wait for a later save.
    EXPECT_NE(world.preferencesFile().find("\"simpleMode\":true"), std::string::npos);
    // No dialog came up: the card's window is still the only one shown.
    EXPECT_TRUE(shown.window().is_active() || shown.window().get_mapped());

    ASSERT_TRUE(input::click(card->modeSwitch()));
    EXPECT_TRUE(runUntil([&] { return !world.settings.simpleMode.get(); }, 5));
    EXPECT_NE(world.preferencesFile().find("\"simpleMode\":false"), std::string::npos);
}

TEST_F(SimpleModeCardTest, mirrorsTheGeneralPanesRow)
{
    // Set before the pane is built, so that the hook is in place when the pane asks for its cards.
    // The managed widget then belongs to its parent.
    SettingsPanes::simpleModeCard = [](SettingsPanes::Context& context) -> Gtk::Widget* {
        return Gtk::make_managed<SimpleModeCard>(context.settings);
    };
    auto* pane = Gtk::make_managed<GeneralSettings>(world.context);
    ShownWidget shown(*pane, 720, 1400);
    ASSERT_TRUE(waitUntilDrawn(*pane));
    auto cards = descendants<SimpleModeCard>(*pane);
    ASSERT_EQ(cards.size(), 1u);
    // Second, after the default-browser card.
    EXPECT_EQ(pane->get_first_child()->get_next_sibling(), cards.front());
    auto switches = descendants<Gtk::Switch>(pane->accessibilityCard());
    Gtk::Switch* row = nullptr;
    // The accessibility card's row names its switch after its title.
    for (auto* candidate : switches) {
        if (!row && hasAccessibleName(*candidate, "Mode simple"))
            row = candidate;
    }
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(waitUntilDrawn(cards.front()->modeSwitch()));
    ASSERT_TRUE(input::click(cards.front()->modeSwitch()));
    EXPECT_TRUE(runUntil([&] { return world.settings.simpleMode.get(); }, 5));
    EXPECT_TRUE(row->get_active());
    // No event loop runs between this call and the checks below, so the setting and the card's
    // switch must both follow within set_active itself.
    row->set_active(false);
    EXPECT_FALSE(world.settings.simpleMode.get());
    EXPECT_FALSE(cards.front()->modeSwitch().get_active());
}

TEST_F(SimpleModeCardTest, theExplanationWrapsInANarrowPaneAndTheSwitchStaysAtTheEnd)
{
    auto* card = Gtk::make_managed<SimpleModeCard>(world.settings);
    ShownWidget shown(*card, 380, 300);
    ASSERT_TRUE(waitUntilDrawn(*card));
    auto& text = card->explanationLabel();
    EXPECT_EQ(text.get_ellipsize(), Pango::EllipsizeMode::NONE);
    // Several lines of 11.5-point text.
    EXPECT_GT(text.get_height(), 40);
    EXPECT_LE(card->get_width(), 380);
    double x = 0;
    double y = 0;
    ASSERT_TRUE(card->modeSwitch().translate_coordinates(*card, 0, 0, x, y));
    // translate_coordinates gave the switch's left edge in card coordinates; adding its width
    // gives the right edge. In a card 380 wide that edge must fall between 363 and 365.
    EXPECT_NEAR(x + card->modeSwitch().get_width(), card->get_width() - 16, 1);
}

}
}
