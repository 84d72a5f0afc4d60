// A site's Boost in real pages served on 127.0.0.1: one style element whose
// text is the Boost's style text, the page zoom, and both again at every new
// document of the site.
#include "WebTestSupport.h"

#include "browser/BrowserTab.h"
#include "library/BoostStore.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "storage/DataFolders.h"
#include "web/BoostApplication.h"

#include <gtest/gtest.h>

namespace vantrel::test {
namespace {

class BoostTest : public WebTest {
protected:
    BoostTest()
    {
        server.page("/", "<title>Accueil</title><p>Bonjour</p>");
        server.page("/autre", "<title>Autre</title><p>Encore</p>");
        BoostStore::shared().boosts.set({});
    }
    ~BoostTest() override
    {
        BoostStore::shared().boosts.set({});
        // Waits for the disk work queued so far, so that a late write does not run into the next
        // test.
        SerialQueue::disk().drain();
    }

    std::optional<std::string> styleText(const std::shared_ptr<BrowserTab>& tab)
    {
        // A missing element gives "(aucun)" and an empty one gives an empty string. The tests need
        // the difference, because removing a Boost empties the element but leaves it in the page.
        return evaluate(tab, "(() => { const s = document.getElementById('zelth-boost'); return s ? s.textContent : '(aucun)'; })()");
    }
    std::optional<std::string> styleCount(const std::shared_ptr<BrowserTab>& tab)
    {
        // Counts with a selector because getElementById returns a single element and would hide a
        // duplicate.
        return evaluate(tab, "String(document.querySelectorAll('#zelth-boost').length)");
    }

    TestServer server;
};

TEST_F(BoostTest, theStyleElementIsMadeOnceAndTakesTheUserCSSAsText)
{
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    auto& controller = *controllerOf(tab);

    // Quotes, backslashes and line breaks reach the page as written; markup
    // in the CSS stays text.
    const std::string css = "p{content:\"a'b\\\\c\"}\n/* deux\r\nlignes */</style><script>window.__pris=1</script><img src=x onerror=\"window.__pris=2\">";
    applyBoost(controller, Boost { .calm = true, .css = css });
    // The page runs the script on its own time, so the text is polled. The expected value comes
    // from boostCSS with the same choices, calm being its third flag and dark its first.
    ASSERT_TRUE(runUntil([&] { return styleText(tab) == boostCSS(false, false, true, css); }, pageTimeout)) << styleText(tab).value_or("");
    // This Boost has dark but not calm, so the text must be replaced as a whole; adding to the old
    // text would not match.
    applyBoost(controller, Boost { .dark = true, .css = css });
    ASSERT_TRUE(runUntil([&] { return styleText(tab) == boostCSS(true, false, false, css); }, pageTimeout));
    EXPECT_EQ(styleCount(tab), "1") << "applying twice reuses the element";
    // Had the closing style tag in the CSS been read as markup, the script and image after it
    // would now be elements of the page.
    EXPECT_EQ(evaluate(tab, "String(document.querySelectorAll('script, img').length)"), "0");
    EXPECT_EQ(evaluate(tab, "String(window.__pris)"), "undefined");
    EXPECT_EQ(evaluate(tab, "document.getElementById('zelth-boost').tagName"), "STYLE");
    // Reads the computed style, which shows that the page applies the text and does not merely
    // hold it.
    EXPECT_EQ(evaluate(tab, "getComputedStyle(document.documentElement).filter.startsWith('invert')"), "true");
}

TEST_F(BoostTest, aStoredBoostComesBackOnEveryPageOfTheSiteAndTheDefaultTakesItAway)
{
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    EXPECT_EQ(styleText(tab), "(aucun)") << "no Boost, no element";

    BoostStore::shared().setBoost(Boost { .dark = true, .zoom = 1.2 }, "127.0.0.1");
    // The Boost is stored while the first page is open, and the next document of the same host has
    // to pick it up without a call to applyBoost.
    ASSERT_TRUE(loadAndWait(tab, server.url("/autre")));
    ASSERT_TRUE(runUntil([&] { return styleText(tab) == boostCSS(true, false, false, ""); }, pageTimeout));
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(viewOf(tab)), 1.2);
    EXPECT_DOUBLE_EQ(tab->zoom.get(), 1.2);

    // A reload, and another tab of the same site.
    controllerOf(tab)->reload();
    ASSERT_TRUE(waitForPage(tab));
    ASSERT_TRUE(runUntil([&] { return styleText(tab) == boostCSS(true, false, false, ""); }, pageTimeout));
    auto other = openTab();
    ASSERT_TRUE(loadAndWait(other, server.url("/")));
    ASSERT_TRUE(runUntil([&] { return styleText(other) == boostCSS(true, false, false, ""); }, pageTimeout));
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(viewOf(other)), 1.2);

    // Everything off and 100 %: the site leaves the store, the element
    // stays empty and the page is back at 1.0.
    BoostStore::shared().setBoost(Boost {}, "127.0.0.1");
    // This overload is given the host instead of a Boost. The page is already open, so it is
    // called here to bring it in line with the store.
    applyBoost(*controllerOf(other), std::optional<std::string>("127.0.0.1"));
    ASSERT_TRUE(runUntil([&] { return styleText(other) == ""; }, pageTimeout));
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(viewOf(other)), 1.0);
    EXPECT_DOUBLE_EQ(other->zoom.get(), 1.0);
    EXPECT_FALSE(BoostStore::shared().boost("127.0.0.1"));
    // The store's file is written on the disk queue, so the queue has to be empty before the file
    // is read.
    SerialQueue::disk().drain();
    EXPECT_EQ(readFile(BoostStore::shared().filePath()).value_or(""), "{}");
}

TEST_F(BoostTest, aBoostWithOnlyItsZoomKeepsTheZoomWhenThePageIsAtOne)
{
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    auto& controller = *controllerOf(tab);
    // Default Boost on a page at 1.0: the zoom is left alone.
    applyBoost(controller, Boost {});
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(viewOf(tab)), 1.0);
    applyBoost(controller, Boost { .zoom = 0.7 });
    // The zoom is read right after the call, without polling: it is set on the view itself, while
    // the style text has to go through the page.
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(viewOf(tab)), 0.7);
    applyBoost(controller, Boost { .zoom = 1e9 });
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(viewOf(tab)), 5.0) << "a hand-edited zoom is kept to what a page can show";
}

}
}
