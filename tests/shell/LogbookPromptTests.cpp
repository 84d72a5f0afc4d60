/*
 * Display tests of the question asked when a tab is closed under the ask policy: keep it in the
 * logbook or not. The fixture opens a page, a child below it and an unrelated tab. askAboutPage()
 * closes the page, which at first only sets the store's pending prompt, and then shows a view over
 * that prompt. The tests answer through the buttons, decide() or dismiss(), and read back the
 * logbook's entries, the open tabs, the prompt and the policy.
 */
#include "OverlayTestSupport.h"
#include "WindowTestSupport.h"

#include "library/LogbookStore.h"
#include "shell/LogbookPromptView.h"

#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>

namespace vantrel::test {
namespace {

class LogbookPromptTest : public WindowTest {
protected:
    LogbookPromptTest()
    {
        // Under any other policy closeTab() would settle the matter itself, and there would be no
        // prompt to test.
        world.settings.logbookPolicy.set(LogbookPolicy::ask);
        page = addTab("Recettes", "https://example.org/recettes");
        child = BrowserTab::create({ .url = Url::parse("https://example.org/tarte"), .title = "Tarte" });
        // This tab is built by hand, so its store and parent are set here before it goes below the
        // page.
        child->store = world.browser.weakHandle();
        child->parent = page;
        world.browser.appendChild(page, child);
        other = addTab("Autre", "https://example.org/autre");
    }

    LogbookPromptView& askAboutPage()
    {
        world.browser.closeTab(page);
        EXPECT_EQ(world.browser.logbookPrompt.get(), page);
        // A managed widget belongs to the parent that takes it in; `prompt` only points to it.
        prompt = Gtk::make_managed<LogbookPromptView>(world.browser, world.settings, &logbook, page);
        show(*prompt);
        return *prompt;
    }

    bool pageIsOpen() const { return world.browser.tabWithID(page->id) == page; }

    TemporaryFolder logbookFolder;
    // Declared after the folder whose path it is built from, so it is also destroyed before that
    // folder.
    LogbookStore logbook { { logbookFolder.path(), now, &world.browser } };
    std::shared_ptr<BrowserTab> page;
    std::shared_ptr<BrowserTab> child;
    std::shared_ptr<BrowserTab> other;
    LogbookPromptView* prompt { nullptr };
};

TEST_F(LogbookPromptTest, asksWithTheTabsTitle)
{
    EXPECT_EQ(LogbookPromptView::question("Recettes"), "Garder « Recettes » dans le Logbook ?");
    EXPECT_EQ(LogbookPromptView::question(""), "Garder «  » dans le Logbook ?");
    EXPECT_EQ(askAboutPage().questionLabel().get_text(), "Garder « Recettes » dans le Logbook ?");
}

TEST_F(LogbookPromptTest, keepRecordsTheTabWithItsSubTabsThenClosesIt)
{
    // The click emits the signal directly, so the expectations can follow without running the main
    // loop.
    click(askAboutPage().keepButton());
    ASSERT_EQ(logbook.entries.get().size(), 1u);
    EXPECT_EQ(logbook.entries.get().front().title, "Recettes");
    EXPECT_EQ(logbook.entries.get().front().children.size(), 1u);
    EXPECT_FALSE(pageIsOpen());
    EXPECT_EQ(world.browser.logbookPrompt.get(), nullptr);
    // Nobody ticked the box to remember the choice, so a single answer leaves the policy alone.
    EXPECT_EQ(world.settings.logbookPolicy.get(), LogbookPolicy::ask);
}

TEST_F(LogbookPromptTest, closeWithoutKeepingRecordsNothing)
{
    click(askAboutPage().discardButton());
    EXPECT_TRUE(logbook.entries.get().empty());
    EXPECT_FALSE(pageIsOpen());
    EXPECT_EQ(world.browser.logbookPrompt.get(), nullptr);
}

TEST_F(LogbookPromptTest, rememberingTurnsTheChoiceIntoThePolicy)
{
    struct Case {
        bool keep;
        LogbookPolicy policy;
    };
    for (const auto& item : { Case { true, LogbookPolicy::always }, Case { false, LogbookPolicy::never } }) {
        // The first round leaves the policy at always, and its page is closed. Without a fresh ask
        // and a fresh page, the second round's closeTab() would raise no prompt.
        world.settings.logbookPolicy.set(LogbookPolicy::ask);
        page = addTab("Recettes", "https://example.org/recettes");
        auto& view = askAboutPage();
        view.setRemember(true);
        view.decide(item.keep);
        EXPECT_EQ(world.settings.logbookPolicy.get(), item.policy);
        // The next close is handled without asking.
        auto next = addTab("Suivant", "https://example.org/suivant");
        world.browser.closeTab(next);
        EXPECT_EQ(world.browser.logbookPrompt.get(), nullptr);
        EXPECT_EQ(world.browser.tabWithID(next->id), nullptr);
    }
}

TEST_F(LogbookPromptTest, aClickBesideTheCardKeepsTheTabAndTheSettings)
{
    auto& view = askAboutPage();
    // The box is ticked on purpose: the tick counts only together with a decision, and dismissing
    // is none.
    view.setRemember(true);
    view.dismiss();
    EXPECT_TRUE(pageIsOpen());
    EXPECT_TRUE(logbook.entries.get().empty());
    EXPECT_EQ(world.settings.logbookPolicy.get(), LogbookPolicy::ask);
    EXPECT_EQ(world.browser.logbookPrompt.get(), nullptr);
}

TEST_F(LogbookPromptTest, aTabClosedMeanwhileIsNeitherRecordedNorRemovedAgain)
{
    auto& view = askAboutPage();
    view.setRemember(true);
    // The page leaves the store behind the prompt's back. The late decision must then drop the
    // record and the remembered policy alike, yet still clear the prompt; the unrelated tab shows
    // that nothing else was removed instead.
    world.browser.removeTab(page);
    view.decide(true);
    EXPECT_TRUE(logbook.entries.get().empty());
    EXPECT_EQ(world.settings.logbookPolicy.get(), LogbookPolicy::ask);
    EXPECT_EQ(world.browser.logbookPrompt.get(), nullptr);
    EXPECT_NE(world.browser.tabWithID(other->id), nullptr);
}

}
}
