/*
 * Exercises the command bar's keyboard and text handling by building the view directly and calling
 * its key, text and submit methods, without sending real input events. The fixture stores a state
 * in the shared browser model, then builds a view over that same model. Results are read on two
 * sides: the view's rows, index and symbols, and the browser's tabs, library, toasts and command
 * bar state. An empty command bar state means the bar is closed.
 */
#include "WindowTestSupport.h"

#include "design/SymbolImage.h"
#include "shell/CommandBarView.h"
#include "shell/SuggestionRow.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

class CommandBarViewTest : public test::WindowTest {
protected:
    // The state must be set before the view is built, because the view takes its starting text and
    // new tab flag from the model.
    std::unique_ptr<CommandBarView> open(bool newTab, std::string text = {})
    {
        world.browser.commandBar.set(CommandBarState { newTab, std::move(text) });
        return std::make_unique<CommandBarView>(CommandBarSources { world.browser, world.settings, nullptr, &world.history });
    }
};

TEST_F(CommandBarViewTest, arrowsStopAtTheEndsAndTypingSelectsTheFirstRowAgain)
{
    auto bar = open(true);
    EXPECT_TRUE(bar->suggestions().empty());
    // Down counts as handled even with no rows, and the index stays at 0.
    EXPECT_TRUE(bar->keyPressed(GDK_KEY_Down));
    EXPECT_EQ(bar->index(), 0);

    bar->setText(">");
    ASSERT_EQ(bar->suggestions().size(), 11u);
    EXPECT_EQ(bar->leadingSymbol().symbolName(), "command");
    // Twenty presses on eleven rows must stop at index 10; wrapping round would end at 20 % 11 =
    // 9.
    for (int press = 0; press < 20; ++press)
        bar->keyPressed(GDK_KEY_Down);
    EXPECT_EQ(bar->index(), 10);
    EXPECT_TRUE(bar->row(10)->selected());
    bar->keyPressed(GDK_KEY_Up);
    EXPECT_EQ(bar->index(), 9);
    bar->setText(">c");
    EXPECT_EQ(bar->index(), 0);
    for (int press = 0; press < 20; ++press)
        bar->keyPressed(GDK_KEY_Up);
    EXPECT_EQ(bar->index(), 0);
    EXPECT_FALSE(bar->keyPressed(GDK_KEY_a));
}

TEST_F(CommandBarViewTest, enterRunsTheSelectedRowThenCloses)
{
    auto bar = open(true);
    bar->setText(">Historique");
    ASSERT_EQ(bar->suggestions().size(), 1u);
    bar->keyPressed(GDK_KEY_Return);
    EXPECT_EQ(world.browser.library.get(), LibrarySection::history);
    EXPECT_FALSE(world.browser.commandBar.get());
}

TEST_F(CommandBarViewTest, theHoveredRowIsTheOneEnterRuns)
{
    auto bar = open(true);
    bar->setText(">p");
    // A copy, so the expected title is the one listed before the hover.
    auto titles = bar->suggestions();
    ASSERT_GE(titles.size(), 3u);
    bar->rowEntered(2);
    EXPECT_EQ(bar->index(), 2);
    std::string expected = titles[2].title;
    EXPECT_EQ(expected, "Media Pin");
    bar->submit();
    // Media Pin without a web page says so.
    EXPECT_EQ(world.browser.toasts.get().back().title, "Ouvrez d'abord une page web.");
}

TEST_F(CommandBarViewTest, withoutASelectedRowEnterOpensTheTypedText)
{
    // Nothing typed, nothing listed: Enter only closes.
    auto bar = open(true);
    ASSERT_TRUE(bar->suggestions().empty());
    bar->submit();
    EXPECT_FALSE(world.browser.commandBar.get());
    EXPECT_TRUE(world.browser.currentTabs().empty());

    // A command that names nothing is searched for as typed.
    bar = open(true);
    // The new view is built before the assignment destroys the old one, so both briefly share the
    // browser.
    bar->setText(">zzz");
    ASSERT_TRUE(bar->suggestions().empty());
    bar->submit();
    ASSERT_EQ(world.browser.currentTabs().size(), 1u);
    EXPECT_EQ(world.browser.currentTabs().front()->url.get()->host(), "duckduckgo.com");
    EXPECT_FALSE(world.browser.commandBar.get());

    // The search row opens the text as typed too: an address stays one.
    bar = open(true);
    bar->setText("exemple.test");
    bar->keyPressed(GDK_KEY_Down);
    ASSERT_EQ(bar->index(), 1);
    bar->submit();
    // The tab opened for ">zzz" is still there, hence 2, and the new page is found as the active
    // tab.
    ASSERT_EQ(world.browser.currentTabs().size(), 2u);
    EXPECT_EQ(world.browser.activeTab()->url.get()->host(), "exemple.test");
}

TEST_F(CommandBarViewTest, escapeAndTheBackdropClose)
{
    auto bar = open(true);
    EXPECT_TRUE(bar->keyPressed(GDK_KEY_Escape));
    EXPECT_FALSE(world.browser.commandBar.get());
    bar->close(); // Nothing left to close.
    EXPECT_FALSE(world.browser.commandBar.get());
}

TEST_F(CommandBarViewTest, theQueryRowFollowsTheTextAndTheNewTabFlag)
{
    auto bar = open(true);
    EXPECT_TRUE(bar->hintShown());
    EXPECT_TRUE(bar->badgeShown());
    EXPECT_EQ(bar->field().get_placeholder_text(), "Rechercher ou saisir une adresse…");
    bar->setText("?");
    EXPECT_FALSE(bar->hintShown());
    EXPECT_EQ(bar->leadingSymbol().symbolName(), "sparkles");
    // The leading space changes the symbol, yet the first row is still "ask".
    bar->setText(" ?quoi");
    EXPECT_EQ(bar->leadingSymbol().symbolName(), "magnifyingglass");
    EXPECT_EQ(bar->suggestions().front().id, "ask");

    auto current = open(false, "https://exemple.test/page");
    EXPECT_EQ(current->text(), "https://exemple.test/page");
    EXPECT_FALSE(current->badgeShown());
    current->setText("");
    EXPECT_EQ(current->field().get_placeholder_text(), "Saisir une adresse ou rechercher");
}

}
}
