/*
 * Checks where the text typed in the command bar ends up. openCommandBarText() reads the text as
 * an address or a search, then loads it in the active tab or in a new one, depending on its flag
 * and on whether a tab is active. With thread mode on, a search instead becomes a thread holding
 * the results tab, except in private mode. The layouts use * for the tab selected in the primary
 * pane, + for the secondary pane and brackets for sub-tabs.
 */
#include "BrowserTestSupport.h"

namespace vantrel {
namespace {

using test::BrowserStoreTest;

// One opening: the layout and focused pane, the text and the new-tab flag, then the layout
// expected. A freshly opened tab shows its host as its title.
struct OpenCase {
    const char* before;
    Pane focused;
    const char* text;
    bool newTab;
    const char* after;
};

// In the third row the secondary pane has the focus, so B is the active tab: the new tab goes
// right after it and takes over that pane, while C stays selected in the primary one.
const OpenCase openCases[] = {
    // After a top-level active tab; first when the active tab is nested.
    { "A* B", Pane::primary, "example.com", true, "A example.com* B" },
    { "A[B*] C", Pane::primary, "example.com", true, "example.com* A[B] C" },
    { "A B+ C*", Pane::secondary, "example.com", true, "A B example.com+ C*" },
    // Without an active tab a new tab opens whatever the flag says.
    { "A B", Pane::primary, "example.com", false, "example.com* A B" },
};

TEST_F(BrowserStoreTest, commandBarTextOpensANewTabNextToTheActiveOne)
{
    makeStore();
    for (const auto& test : openCases) {
        SCOPED_TRACE(std::string(test.before) + " open " + test.text);
        build(test.before);
        store->focusedPane.set(test.focused);
        // The bar is opened first, so that the check below shows it being closed by the call.
        store->commandBar.set(CommandBarState { test.newTab, "" });
        // Cancelled last, once the setup is done, so that a pending save can only come from
        // opening the text.
        store->sessionSaver.cancel();
        store->openCommandBarText(test.text, test.newTab);
        EXPECT_EQ(currentState(), test.after);
        EXPECT_EQ(store->activeTab()->url.get(), Url::parse("https://example.com"));
        EXPECT_FALSE(store->commandBar.get());
        EXPECT_TRUE(store->sessionSaver.hasPending());
    }
}

TEST_F(BrowserStoreTest, commandBarTextLoadsInTheActiveTab)
{
    makeStore();
    build("A*");
    // Starts on an internal page to show that loading an address leaves it.
    tab("A")->internalPage.set(InternalPage::notebook);
    store->sessionSaver.cancel();
    store->openCommandBarText("cats", false);
    auto active = tab("duckduckgo.com");
    ASSERT_TRUE(active);
    EXPECT_FALSE(active->internalPage.get());
    EXPECT_EQ(active->url.get(), Url::parse("https://duckduckgo.com/?q=cats"));
    // Loading in a tab that is already there does not schedule a save by itself, unlike opening a
    // new one.
    EXPECT_FALSE(store->sessionSaver.hasPending());

    // An address without a host keeps the text as typed as its title.
    store->openCommandBarText("  about:blank ", false);
    EXPECT_EQ(currentState(), "  about:blank *");
}

TEST_F(BrowserStoreTest, anAddressCompletedWithHttpsIsMarkedForTheWebLayer)
{
    makeStore();
    struct Case {
        const char* text;
        bool newTab;
        // The address expected in completedAddress. It is set only where https was added to what
        // was typed, not for a typed scheme, localhost or a search.
        const char* marked; // None: no mark.
    } cases[] = {
        { "site.test:8080/page", false, "https://site.test:8080/page" },
        { "site.test:8080/page", true, "https://site.test:8080/page" },
        { "https://site.test/page", false, nullptr },
        { "http://site.test/page", true, nullptr },
        { "localhost:3000", false, nullptr },
        { "cats", false, nullptr },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        build("A*");
        // An old mark is put on the tab first, so the unmarked cases that load in place also prove
        // that it is cleared.
        tab("A")->completedAddress = Url::parse("https://old.test/");
        store->openCommandBarText(test.text, test.newTab);
        auto active = store->activeTab();
        ASSERT_TRUE(active);
        EXPECT_EQ(active->completedAddress, test.marked ? Url::parse(test.marked) : std::nullopt);
        if (test.marked) {
            EXPECT_EQ(active->url.get(), Url::parse(test.marked));
        }
    }
}

TEST_F(BrowserStoreTest, threadModeTurnsSearchesIntoThreads)
{
    settings.threadMode.set(true);
    makeStore();
    build("A*");
    // The surrounding blanks are trimmed from the thread's title. The thread goes first, and its
    // sub-tab with the results is selected rather than the thread itself.
    store->openCommandBarText("  best pizza rome\t", true);
    EXPECT_EQ(currentState(), "best pizza rome[duckduckgo.com*] A");
    EXPECT_EQ(tab("best pizza rome")->internalPage.get(), InternalPage::thread);

    // An address is not a search, so it opens as a plain tab even in thread mode. The active tab
    // is nested at this point, which puts the new one first.
    store->openCommandBarText("example.com", true);
    EXPECT_EQ(currentState(), "example.com* best pizza rome[duckduckgo.com] A");
    // The results tab still has its search address, so the second text was not loaded over it.
    EXPECT_EQ(tab("duckduckgo.com")->url.get(), Url::parse("https://duckduckgo.com/?q=best%20pizza%20rome"));
    EXPECT_EQ(store->activeTab()->url.get(), Url::parse("https://example.com"));
}

TEST_F(BrowserStoreTest, privateModeIgnoresThreadMode)
{
    settings.threadMode.set(true);
    makeStore();
    store->privateMode.set(true);
    build("P*");
    // The same kind of text gives a plain results tab next to P, private like it, and no thread.
    store->openCommandBarText("best pizza", true);
    EXPECT_EQ(currentState(), "P duckduckgo.com*");
    EXPECT_TRUE(store->activeTab()->isPrivate);
}

TEST_F(BrowserStoreTest, openThreadPutsTheThreadFirstWithoutSelectingIt)
{
    makeStore();
    build("A*");
    store->sessionSaver.cancel();
    auto thread = store->openThread("Question", std::string("Answer"));
    // The new thread stands before A, yet A keeps the selection.
    EXPECT_EQ(currentState(), "Question A*");
    EXPECT_EQ(thread->threadAnswer.get(), "Answer");
    EXPECT_EQ(thread->displayTitle(), "Question");
    EXPECT_TRUE(store->sessionSaver.hasPending());
}

}
}
