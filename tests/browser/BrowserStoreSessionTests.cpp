/*
 * Checks what the store writes to its session file, when it writes it, and what a new store reads
 * back. Changes schedule a delayed save on the main loop, while saveSessionNow writes at once and
 * cancels the delayed one. A second makeStore in the same test plays the part of a restart.
 */
#include "BrowserTestSupport.h"

#include "platform/SerialQueue.h"

namespace vantrel {
namespace {

using test::BrowserStoreTest;

// Recurses through the children, so "A[B] E" means B inside A with E beside A. Addresses and page
// kinds aren't shown.
std::string describeSession(const std::vector<SessionTab>& tabs)
{
    std::string out;
    for (const auto& tab : tabs) {
        if (!out.empty())
            out += ' ';
        out += tab.title;
        if (!tab.children.empty())
            out += '[' + describeSession(tab.children) + ']';
    }
    return out;
}

class BrowserStoreSession : public BrowserStoreTest {
protected:
    // What "workspaces.json" holds, as "Perso[A[B]] Travail[]".
    std::string savedState()
    {
        // Writes go through a queue. Draining it first means that "(no file)" rules out even a
        // write still waiting there.
        SerialQueue::disk().drain();
        auto text = readDataFile("workspaces.json");
        if (!text)
            return "(no file)";
        auto spaces = decodeSessionWorkspaces(*text);
        if (!spaces)
            return "(damaged)";
        std::string out;
        for (const auto& space : *spaces) {
            if (!out.empty())
                out += ' ';
            out += space.name + '[' + describeSession(space.tabs) + ']';
        }
        return out;
    }
};

// N and D are ordinary tabs but go with their ghost parents G and C, whereas B stays and loses
// just its ghost child H. The mode the store is in makes no difference.
TEST_F(BrowserStoreSession, leavesGhostSubtreesAndPrivateTabsOut)
{
    makeStore();
    build("A[G~[N] B[H~]] C~[D] E*");
    store->privateTabs.set({ makeTab("P", true) });
    for (bool privateMode : { false, true }) {
        store->privateMode.set(privateMode);
        store->saveSessionNow();
        EXPECT_EQ(savedState(), "Perso[A[B] E] Travail[]");
    }
}

// Address, title, internal page, expanded state and children are kept. The folder flag, the zoom
// and the thread's answer are lost, so after the restart zoom is back at 1.0 and the thread has no
// answer.
TEST_F(BrowserStoreSession, keepsOnlyTheFiveStoredValuesOfATab)
{
    makeStore();
    build("A*[B]");
    auto a = tab("A");
    a->isExpanded.set(false);
    a->isFolder.set(true);
    a->zoom.set(2);
    auto thread = store->openThread("best pizza", std::string("the answer"));
    store->saveSessionNow();

    auto spaces = decodeSessionWorkspaces(*readDataFile("workspaces.json"));
    ASSERT_TRUE(spaces);
    const auto& tabs = (*spaces)[0].tabs;
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0], (SessionTab { std::nullopt, "best pizza", InternalPage::thread, true, {} }));
    EXPECT_EQ(tabs[1], (SessionTab { Url::parse("https://A.test/"), "A", std::nullopt, false, { { Url::parse("https://B.test/"), "B", std::nullopt, true, {} } } }));

    makeStore();
    auto restored = tab("best pizza");
    EXPECT_FALSE(restored->threadAnswer.get());
    EXPECT_FALSE(tab("A")->isFolder.get());
    EXPECT_FALSE(tab("A")->isExpanded.get());
    EXPECT_EQ(tab("A")->zoom.get(), 1.0);
}

TEST_F(BrowserStoreSession, aBurstOfChangesIsWrittenOnceAfterTheLastOne)
{
    makeStore();
    build("A*");
    // The loop never lets the main loop run, so no delayed save can fire between the changes. Each
    // thread opens in front, which is why T9 comes first in the file.
    for (const char* title : { "T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8", "T9" }) {
        store->openThread(title, std::nullopt);
        EXPECT_EQ(savedState(), "(no file)");
    }
    // The debounce runs on the main loop.
    ASSERT_TRUE(test::runUntil([&] { return !store->sessionSaver.hasPending(); }, 5.0));
    EXPECT_EQ(savedState(), "Perso[T9 T8 T7 T6 T5 T4 T3 T2 T1 T0 A] Travail[]");
}

TEST_F(BrowserStoreSession, savingNowDropsThePendingSave)
{
    makeStore();
    build("A B*");
    store->closeTab(tab("B"));
    ASSERT_TRUE(store->sessionSaver.hasPending());
    store->saveSessionNow();
    EXPECT_FALSE(store->sessionSaver.hasPending());
    EXPECT_EQ(savedState(), "Perso[A] Travail[]");
}

TEST_F(BrowserStoreSession, aRestartBringsTheSpacesBackInOrderWithTheFirstCurrent)
{
    makeStore();
    build("A*");
    auto second = store->workspaces.get()[1];
    store->currentWorkspaceID.set(second->id);
    build("B*");
    store->saveSessionNow();

    // `second` keeps the old space alive after its store is replaced, so its id can be compared
    // with the restored one.
    auto& restarted = makeStore();
    EXPECT_EQ(state(), "Perso[A*] Travail[B]");
    EXPECT_EQ(restarted.currentWorkspaceID.get(), restarted.workspaces.get()[0]->id);
    EXPECT_EQ(restarted.workspaces.get()[1]->id, second->id);
}

}
}
