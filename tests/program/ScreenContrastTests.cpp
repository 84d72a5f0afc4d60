// The screens a newcomer meets first, at the size of a laptop's screen, as
// drawn: the new-tab page (ordinary and private) and the agents' panel
// over a page. Every text on them reads against what lies behind it.
// With VANTREL_PICTURES set, the drawings are kept there as PNG.
#include "WholeProgramTest.h"

#include "agents/views/AgentPanelView.h"
#include "pages/NewTabPage.h"
#include "platform/FileSystem.h"
#include "shell/BrowserWindowView.h"

#include <cstdlib>

namespace vantrel {
namespace {

using test::runFor;
using test::runUntil;

std::string picture(const std::string& name)
{
    const char* folder = std::getenv("VANTREL_PICTURES");
    return folder ? joinPath(folder, name) : std::string();
}

std::string faultsOf(Gtk::Widget& root, const std::string& surface, const std::string& pictureName)
{
    test::measureTexts(root, picture(pictureName));
    return test::contrastFaultLines(root, surface);
}

class ScreenContrast : public WholeProgramTest {
protected:
    void SetUp() override
    {
        WholeProgramTest::SetUp();
        window().set_default_size(1440, 900);
        runUntil([&] { return window().get_width() == 1440; }, 10);
        runFor(0.3);
    }
};

TEST_F(ScreenContrast, theNewTabPageReads)
{
    backToWindow();
    // A new-tab page in front, as a new window or a new empty tab shows it.
    auto tab = BrowserTab::create({ .internalPage = InternalPage::newTab });
    tab->store = browser().weakHandle();
    browser().perform(std::nullopt, [&] { browser().insertTab(nullptr, tab); });
    browser().select(tab);
    NewTabPage* page = nullptr;
    ASSERT_TRUE(runUntil([&] { return (page = shown<NewTabPage>()) != nullptr && !shown<CommandBarView>(); }, 20));
    test::waitUntilResting(*page);
    runFor(0.5);
    EXPECT_EQ(faultsOf(window(), "Nouvel onglet", "new-tab-page.png"), "");
}

// A first private session, as a person opens one with Ctrl+Maj+N. Entering
// private mode again brings back the private tabs left from before, so the
// private tabs an earlier road left in this program are wiped first.
TEST_F(ScreenContrast, thePrivateNewTabPageReads)
{
    backToWindow();
    if (!browser().privateTabs.get().empty()) {
        browser().wipePrivateSession();
        auto toasts = browser().toasts.get();
        for (const auto& toast : toasts)
            browser().dismissToast(toast.id);
        ASSERT_TRUE(runUntil([&] { return browser().toasts.get().empty(); }, 10));
    }
    NewTabPage* page = nullptr;
    ASSERT_TRUE(input().key("ctrl+shift+n"));
    ASSERT_TRUE(runUntil([&] { return browser().privateMode.get(); }, 20));
    ASSERT_TRUE(runUntil([&] { return (page = shown<NewTabPage>()) != nullptr; }, 20));
    // The private look comes in with a spring.
    runFor(1.0);
    test::waitUntilResting(*page);
    EXPECT_EQ(faultsOf(window(), "Nouvel onglet privé", "new-tab-page-private.png"), "");
    ASSERT_TRUE(input().key("ctrl+shift+n"));
    EXPECT_TRUE(runUntil([&] { return !browser().privateMode.get(); }, 20));
}

TEST_F(ScreenContrast, theAgentsPanelOverAPageIsItsOwnWidthAndReads)
{
    test::HttpTestServer server;
    auto reply = test::HttpTestServer::Reply::text(200,
        "<html><head><meta charset=\"utf-8\"><title>Article</title></head><body style=\"font:18px sans-serif;margin:24px\">"
        "<h1>Un article</h1><p>Du texte noir sur fond blanc, sur toute la largeur de la page, pour que rien ne passe à travers le panneau.</p></body></html>");
    reply.headers = { { "Content-Type", "text/html; charset=utf-8" } };
    server.route("/article.html", reply);
    ASSERT_TRUE(openPage(server.url("/article.html")));
    ASSERT_TRUE(input().key("ctrl+e"));
    AgentPanelView* panel = nullptr;
    ASSERT_TRUE(runUntil([&] { return (panel = shown<AgentPanelView>()) != nullptr; }, 20));
    test::waitUntilResting(*panel);
    runFor(0.5);
    // The quick-action chips wrap inside the panel; they do not widen it
    // over the page.
    EXPECT_EQ(panel->get_width(), static_cast<int>(BrowserWindowView::sidePanelWidth));
    EXPECT_EQ(faultsOf(window(), "Narvés", "agents-panel.png"), "");
    ASSERT_TRUE(input().key("ctrl+e"));
    EXPECT_TRUE(runUntil([] { return !shown<AgentPanelView>(); }, 20));
}

}
}
