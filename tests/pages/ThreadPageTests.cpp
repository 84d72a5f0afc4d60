// The thread page: its count line, its numbered cards that select their
// page, the synthesis button offered only with the agents on and a research
// engine installed, the synthesis rendered from model text that must never
// become markup or a dangerous link, and a thread closed while a synthesis
// runs.
#include "PagesTestSupport.h"
#include "RealInput.h"

#include "agents/AgentHooks.h"
#include "agents/views/AgentMascotView.h"
#include "pages/InternalPageView.h"
#include "pages/ThreadPage.h"

#include <pango/pango.h>

namespace vantrel::test {
namespace {

// Adds to the stores one selected thread tab and a fake engine whose runs the test ends by hand,
// in whatever order it wants.
class ThreadPageTest : public PagesTest {
protected:
    ThreadPageTest()
    {
        thread = BrowserTab::create({ .title = std::string("Vélos pliants"), .internalPage = InternalPage::thread });
        thread->store = browser->weakHandle();
        browser->perform(std::nullopt, [&] { browser->insertTab(nullptr, thread); });
        browser->select(thread);
    }
    // The hook is static and its function captures this fixture, so it must be cleared before runs
    // is destroyed.
    ~ThreadPageTest() override { AgentHooks::threadSynthesis = nullptr; }

    // Links both ways by hand, parent on the child and child on the thread, without going through
    // the browser store's insertion. Pages are appended, so the order of calls is the order of the
    // cards. Without a url the tab stays blank.
    std::shared_ptr<BrowserTab> addPage(const std::optional<std::string>& url, const std::string& title)
    {
        auto child = BrowserTab::create({ .url = url ? std::optional<Url>(makeURL(*url)) : std::nullopt, .title = title });
        child->store = browser->weakHandle();
        child->parent = thread;
        thread->children.modify([&](auto& children) { children.push_back(child); });
        return child;
    }

    // A stand-in for the research engine: each run waits until the test
    // ends it, holding the thread weakly as the engine does.
    struct Run {
        // Weak, so a pending run does not keep a closed thread alive; the closing test depends on
        // this.
        std::weak_ptr<BrowserTab> thread;
        void end(const std::string& text)
        {
            // Does nothing once the thread is gone, so a late end is harmless.
            if (auto tab = thread.lock())
                tab->threadAnswer.set(text);
        }
    };
    void installFakeEngine()
    {
        // Records the request and returns at once; no answer appears until the test calls end on
        // that run. Tests install this before building the page that should offer the button.
        AgentHooks::threadSynthesis = [this](const std::shared_ptr<BrowserTab>& tab, BrowserStore&) { runs.push_back(Run { tab }); };
    }

    std::shared_ptr<BrowserTab> thread;
    // In the order they were started, so runs[0] is the oldest.
    std::vector<Run> runs;
};

TEST_F(ThreadPageTest, countLineCardsAndEmptyHint)
{
    // French keeps the singular for zero as well as one; the plural starts at two.
    EXPECT_EQ(ThreadPage::countText(0), "0 page dans ce fil");
    EXPECT_EQ(ThreadPage::countText(1), "1 page dans ce fil");
    EXPECT_EQ(ThreadPage::countText(2), "2 pages dans ce fil");

    auto* page = Gtk::make_managed<ThreadPage>(*environment, thread);
    ShownPageWindow shown(*page, 1000, 700);
    EXPECT_EQ(std::string(page->titleLabel().get_text()), "Vélos pliants");
    EXPECT_EQ(std::string(page->countLabel().get_text()), "0 page dans ce fil");
    EXPECT_TRUE(page->showsEmptyHint());
    EXPECT_TRUE(showsText(*page, "Les pages que vous ouvrez depuis ce fil viendront s'y ranger."));

    addPage("https://www.velo.test/a", "Comparatif");
    addPage("https://shop.www.cycles.test/", "Boutique");
    addPage(std::nullopt, "");
    // Pages added while the page is shown arrive in place, not waiting for
    // an entrance.
    for (auto* card : page->cards())
        EXPECT_FALSE(card->has_css_class("vn-thread-card-waiting"));
    // The main loop has not been run since the pages were added, so the count line must have
    // followed the thread's children synchronously.
    EXPECT_EQ(std::string(page->countLabel().get_text()), "3 pages dans ce fil");
    EXPECT_FALSE(page->showsEmptyHint());
    ASSERT_EQ(page->cards().size(), 3u);
    struct Expected {
        // Host, card number and title, in the order the card's labels are met in the tree.
        std::vector<std::string> texts;
    } expected[] {
        { { "velo.test", "1", "Comparatif" } },
        { { "shop.cycles.test", "2", "Boutique" } },
        { { "", "3", "Nouvel onglet" } },
    };
    for (size_t index = 0; index < 3; ++index) {
        // Only the last three texts are compared, which relies on each card having at least three
        // visible labels.
        auto texts = labelTexts(*page->cards()[index]);
        // The favicon's fallback letter may come first.
        std::vector<std::string> tail(texts.end() - 3, texts.end());
        EXPECT_EQ(tail, expected[index].texts) << index;
    }
}

TEST_F(ThreadPageTest, aClickOnACardSelectsItsPageAndTheButtonStartsASynthesis)
{
    addPage("https://a.test/", "A");
    auto second = addPage("https://b.test/", "B");
    settings.aiEnabled.set(true);
    installFakeEngine();
    auto* page = Gtk::make_managed<ThreadPage>(*environment, thread);
    ShownPageWindow shown(*page, 1000, 700);
    RealInput input(shown.window());
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    // Taken before the click, to show afterwards that selecting a card reuses the existing tab
    // instead of opening another.
    size_t tabs = BrowserStore::flattenTabs(browser->currentTabs()).size();
    // A card has no width until it is laid out, and the pointer needs a real place to go.
    ASSERT_TRUE(runUntil([&] { return page->cards()[1]->get_width() > 0; }, 3));
    // The cards there at the start come in one after another.
    EXPECT_TRUE(runUntil([&] {
        return std::none_of(page->cards().begin(), page->cards().end(), [](auto* card) { return card->has_css_class("vn-thread-card-waiting"); });
    }, 3));
    // The pointer comes over the card first, as a person's does.
    ASSERT_TRUE(input.moveTo(*page->cards()[1], 40, 40));
    // Waiting for the hover state proves that the pointer's motion has reached the card before the
    // press is sent.
    ASSERT_TRUE(runUntil([&] { return (page->cards()[1]->get_state_flags() & Gtk::StateFlags::PRELIGHT) == Gtk::StateFlags::PRELIGHT; }, 3)) << "the card never showed the pointer over it";
    ASSERT_TRUE(input.clickCentre(*page->cards()[1]));
    EXPECT_TRUE(runUntil([&] { return browser->selectedID.get() == second->id; }, 3));
    EXPECT_EQ(BrowserStore::flattenTabs(browser->currentTabs()).size(), tabs);
    EXPECT_EQ(thread->children.get().size(), 2u);

    // The synthesis button under the pointer starts one run at once.
    ASSERT_TRUE(page->synthesisButton());
    ASSERT_TRUE(input.clickCentre(*page->synthesisButton()));
    // The click travels through the real input path and its effect arrives later, hence the wait
    // rather than an immediate check.
    EXPECT_TRUE(runUntil([&] { return runs.size() == 1; }, 3));
}

TEST_F(ThreadPageTest, theSynthesisButtonNeedsTheAgentsAndAnEngine)
{
    settings.aiEnabled.set(true);
    {
        // The agents are already on here, so the missing button can only come from the missing
        // engine. The block ends this window before the second page is built.
        auto* page = Gtk::make_managed<ThreadPage>(*environment, thread);
        ShownPageWindow shown(*page);
        EXPECT_EQ(page->synthesisButton(), nullptr) << "no engine installed: nothing to press";
    }
    installFakeEngine();
    auto* page = Gtk::make_managed<ThreadPage>(*environment, thread);
    ShownPageWindow shown(*page);
    ASSERT_TRUE(page->synthesisButton());
    EXPECT_EQ(page->synthesisTitle(), "✦ Synthétiser le fil");
    // The label's parent is the card around the synthesis; it stays hidden while the thread has no
    // answer.
    EXPECT_FALSE(page->answerLabel()->get_parent()->get_visible());

    // Two clicks, two runs; the one that ends last wins.
    click(*page->synthesisButton());
    // The first run is still pending, so this also shows that a running synthesis does not block a
    // new one.
    click(*page->synthesisButton());
    ASSERT_EQ(runs.size(), 2u);
    // Ended in reverse order on purpose. The later start shows first, then the older run replaces
    // it, because each end simply sets the thread's answer.
    runs[1].end("Deuxième");
    EXPECT_EQ(std::string(page->answerLabel()->get_text()), "Deuxième");
    EXPECT_EQ(page->synthesisTitle(), "✦ Mettre à jour la synthèse");
    runs[0].end("Première");
    EXPECT_EQ(std::string(page->answerLabel()->get_text()), "Première");
    // The card is led by Ivra's mascot, idle, at 28 points.
    auto* mascot = dynamic_cast<AgentMascotView*>(page->answerLabel()->get_parent()->get_first_child());
    ASSERT_NE(mascot, nullptr);
    EXPECT_EQ(mascot->kind(), AgentKind::zidore);
    EXPECT_EQ(mascot->activity(), AgentActivity::idle);
    EXPECT_EQ(mascot->size(), 28);

    // With the agents off the button goes, the synthesis stays.
    settings.aiEnabled.set(false);
    EXPECT_EQ(page->synthesisButton(), nullptr);
    EXPECT_TRUE(page->answerLabel()->get_parent()->get_visible());
}

TEST_F(ThreadPageTest, theSynthesisButtonKeepsItsSizeAndTheTitleItsRoomWhenTheSynthesisArrives)
{
    // A long title, so that any room taken by the button would show as a narrower or cut title.
    thread->title.set("Horaires des ferries pour Ouessant cet été");
    settings.aiEnabled.set(true);
    installFakeEngine();
    auto* page = Gtk::make_managed<ThreadPage>(*environment, thread);
    ShownPageWindow shown(*page, 900, 700);
    RealInput input(shown.window());
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    ASSERT_TRUE(page->synthesisButton());
    // Sizes are read once the button has come to rest; a width taken during a movement would make
    // the later comparison meaningless.
    ASSERT_TRUE(waitUntilResting(*page->synthesisButton()));
    int width = page->synthesisButton()->get_width();
    int titleWidth = page->titleLabel().get_width();

    ASSERT_TRUE(input.clickCentre(*page->synthesisButton()));
    ASSERT_TRUE(runUntil([&] { return runs.size() == 1; }, 3));
    runs[0].end("Trois départs par jour.");
    ASSERT_EQ(page->synthesisTitle(), "✦ Mettre à jour la synthèse");
    ASSERT_TRUE(waitUntilResting(*page->synthesisButton()));
    // The title has gone from "✦ Synthétiser le fil" to the longer "✦ Mettre à jour la synthèse",
    // so the button must have had room for the longer one from the start.
    EXPECT_EQ(page->synthesisButton()->get_width(), width) << "the button did not change size under the pointer";
    EXPECT_EQ(page->titleLabel().get_width(), titleWidth);
    EXPECT_FALSE(page->titleLabel().get_layout()->is_ellipsized()) << "the title has room";
}

TEST_F(ThreadPageTest, closingTheThreadWhileASynthesisRunsDoesNoHarm)
{
    settings.aiEnabled.set(true);
    installFakeEngine();
    addPage("https://a.test/", "A");
    // Watches the tab's lifetime without extending it.
    std::weak_ptr<BrowserTab> weakThread = thread;
    {
        // Built through the factory for internal pages, so the thread page sits inside its usual
        // wrapper and has to be fetched from the wrapper's content.
        auto* view = makeInternalPageView(*environment, thread);
        ShownPageWindow shown(*view);
        auto* page = dynamic_cast<ThreadPage*>(&dynamic_cast<InternalPageView*>(view)->content());
        ASSERT_TRUE(page && page->synthesisButton());
        click(*page->synthesisButton());
        ASSERT_EQ(runs.size(), 1u);
        // Closed while its page is still on screen and the run is pending; the end of the block
        // then takes the window down.
        browser->closeTab(thread);
    }
    // The fixture's own reference has to go too, or the tab could not expire whatever the page and
    // the engine did.
    thread.reset();
    // Runs the main loop, since the last references may be released in a later turn.
    EXPECT_TRUE(runUntil([&] { return weakThread.expired(); }, 3));
    EXPECT_TRUE(weakThread.expired()) << "the running synthesis does not keep the closed thread";
    // The run finds its thread gone and sets nothing; the test passes through here to show that a
    // late answer does not crash.
    runs[0].end("Trop tard");
    EXPECT_TRUE(browser->currentTabs().empty() || browser->currentTabs().front()->internalPage.get() != InternalPage::thread);
}

TEST_F(ThreadPageTest, theSynthesisIsInlineMarkdownWithOnlyWebLinksLive)
{
    // Set before the page exists, so the page must render an answer it finds already there, with
    // no engine installed.
    thread->threadAnswer.set("# Points\n- **vite** et *léger*\n<b>&amp;</b> `code`\n[doc](https://doc.test/a?b=1&c=2) "
                             "[piège](javascript:alert(1)) [fichier](file:///etc/passwd)");
    auto* page = Gtk::make_managed<ThreadPage>(*environment, thread);
    ShownPageWindow shown(*page);
    auto* label = page->answerLabel();
    ASSERT_TRUE(label->get_parent()->get_visible());
    // Headings and list dashes stay as typed, and tags in the model text show literally. A link
    // target ends at the first closing parenthesis, so "javascript:alert(1" is taken as the target
    // and the second parenthesis is left over after "piège".
    EXPECT_EQ(std::string(label->get_text()), "# Points\n- vite et léger\n<b>&amp;</b> code\ndoc piège) fichier");
    // The label's source with its tags, unlike get_text above, which gives the text as displayed;
    // links can only be checked here.
    std::string markup = label->get_label();
    EXPECT_NE(markup.find("<b>vite</b>"), std::string::npos) << markup;
    EXPECT_NE(markup.find("<i>léger</i>"), std::string::npos) << markup;
    // The ampersand in the address must be escaped, as Pango markup would otherwise fail to parse.
    EXPECT_NE(markup.find("<a href=\"https://doc.test/a?b=1&amp;c=2\">doc</a>"), std::string::npos) << markup;
    EXPECT_EQ(markup.find("javascript"), std::string::npos) << markup;
    EXPECT_EQ(markup.find("file:"), std::string::npos) << markup;

    // A followed link opens a browser tab; anything else is swallowed.
    size_t before = browser->currentTabs().size();
    gboolean handled = false;
    // The handler's result lands in handled. True stops the emission before GTK's default handler,
    // which would open the address with the desktop's own application.
    g_signal_emit_by_name(label->gobj(), "activate-link", "https://doc.test/a", &handled);
    EXPECT_TRUE(handled);
    ASSERT_EQ(browser->currentTabs().size(), before + 1);
    // The new tab is expected at the front of the list.
    EXPECT_EQ(browser->currentTabs().front()->url.get()->absoluteString(), "https://doc.test/a");
    g_signal_emit_by_name(label->gobj(), "activate-link", "file:///etc/passwd", &handled);
    EXPECT_TRUE(handled) << "never handed to the desktop";
    // Still one more than before: the file link was handled but opened nothing.
    EXPECT_EQ(browser->currentTabs().size(), before + 1);
}

}
}
