// chrome.webNavigation: each navigation of a tab the extension may see is
// reported step by step, once each, a failed load with its error and no
// step of the error page shown for it; a private tab's never. The frames
// inside a page are followed with their place in the tree; a commit says
// how it came about; history states, fragments and tabs opened from links
// are reported.
#include "RuntimeTestFixture.h"

#include <gio/gio.h>

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

constexpr const char* navigationID = "local-parcours";

class ExtensionNavigationTest : public ExtensionRuntimeTest {
protected:
    ExtensionNavigationTest()
    {
        server.page("/framed", "<!DOCTYPE html><html><head><title>Cadres</title></head><body><iframe src=\"/inner\"></iframe></body></html>");
        server.page("/inner", "<!DOCTYPE html><html><body><p>Cadre</p><iframe src=\"/two\"></iframe></body></html>");
        server.page("/history", "<!DOCTYPE html><html><head><title>Histoire</title></head><body style=\"margin:0\">"
                                "<a id=\"frag\" href=\"#bas\" style=\"display:block;font-size:40px\">Bas</a>"
                                "<a id=\"away\" href=\"/two\" style=\"display:block;font-size:40px\">Deux</a>"
                                "<div style=\"height:3000px\"></div><p id=\"bas\">Fin</p></body></html>");
    }

    InstalledExtension navigation { navigationID, "Parcours", true, fixture("navigation-extension") };

    bool start()
    {
        extensions->items.set({ record, navigation });
        return loadExtension(navigation) && backgroundReady(navigationID, "Array.isArray(globalThis.steps)");
    }

    json steps() { return backgroundValue(navigationID, "globalThis.steps.map((s) => [s.event, s.url, s.frameId, s.stamped])"); }
    // The steps from `from` on, each as [event, frame, parent frame, url].
    json framesSteps(size_t from)
    {
        return backgroundValue(navigationID, "globalThis.steps.slice(" + std::to_string(from) + ").map((s) => [s.event, s.frameId, s.parentFrameId, s.url])");
    }
    size_t stepCount() { return backgroundValue(navigationID, "globalThis.steps.length").get<size_t>(); }
    // The last onCommitted's transition: [type, qualifiers].
    json lastTransition()
    {
        return backgroundValue(navigationID, "(() => { const c = globalThis.steps.filter((s) => s.event === 'onCommitted' && s.frameId === 0).pop(); "
                                             "return c ? [c.url, c.transitionType, c.transitionQualifiers] : null; })()");
    }
    json completeLoad(const std::string& url)
    {
        return json::array({ json::array({ "onBeforeNavigate", url, 0, true }), json::array({ "onCommitted", url, 0, true }),
            json::array({ "onDOMContentLoaded", url, 0, true }), json::array({ "onCompleted", url, 0, true }) });
    }
};

TEST_F(ExtensionNavigationTest, aLoadAReloadAndAFailureAreReportedOnceEachStepAndAPrivateTabNever)
{
    auto tab = openTab();
    ASSERT_TRUE(start());
    std::string two = server.url("/two");

    ASSERT_TRUE(loadAndWait(tab, two));
    ASSERT_TRUE(backgroundReady(navigationID, "globalThis.steps.length >= 4"));
    EXPECT_EQ(steps(), completeLoad(two));
    int tabID = backgroundValue(navigationID, "globalThis.steps[0].tabId").get<int>();
    EXPECT_EQ(backgroundValue(navigationID, "globalThis.steps.every((s) => s.tabId === " + std::to_string(tabID) + ")"), true);

    tab->controller->reload();
    ASSERT_TRUE(backgroundReady(navigationID, "globalThis.steps.length >= 8"));
    json expected = completeLoad(two);
    for (const auto& step : completeLoad(two))
        expected.push_back(step);
    EXPECT_EQ(steps(), expected);

    // Nothing listens there: the failure, then nothing of the error page.
    std::string closed = closedAddress();
    tab->controller->loadRequest(*Url::parse(closed));
    ASSERT_TRUE(backgroundReady(navigationID, "globalThis.steps.some((s) => s.event === 'onErrorOccurred')"));
    ASSERT_TRUE(runUntil([&] { return !webkit_web_view_is_loading(viewOf(tab)); }, pageTimeout));
    expected.push_back(json::array({ "onBeforeNavigate", closed, 0, true }));
    expected.push_back(json::array({ "onErrorOccurred", closed, 0, true }));
    std::string error = backgroundValue(navigationID, "globalThis.steps[globalThis.steps.length - 1].error").get<std::string>();
    EXPECT_EQ(error.rfind("net::ERR_", 0), 0u) << error;
    evaluateIn(runtime->backgroundView(navigationID), "chrome.webNavigation.getFrame({ tabId: " + std::to_string(tabID)
            + ", frameId: 0 }).then((f) => { globalThis.frame = f; }); chrome.webNavigation.getAllFrames({ tabId: " + std::to_string(tabID)
            + " }, (list) => { globalThis.frames = list; }); 0");
    ASSERT_TRUE(backgroundReady(navigationID, "globalThis.frame !== undefined && globalThis.frames !== undefined"));
    EXPECT_EQ(backgroundValue(navigationID, "[globalThis.frame.url, globalThis.frame.errorOccurred, globalThis.frame.parentFrameId]"),
        json::array({ closed, true, -1 }));
    EXPECT_EQ(backgroundValue(navigationID, "globalThis.frames.map((f) => [f.frameId, f.url])"), json::array({ json::array({ 0, closed }) }));

    // A private tab's load is never heard; the ordinary load after it is.
    auto hidden = openTab(Kind::isPrivate);
    ASSERT_TRUE(loadAndWait(hidden, server.url("/")));
    ASSERT_TRUE(loadAndWait(tab, two));
    for (const auto& step : completeLoad(two))
        expected.push_back(step);
    ASSERT_TRUE(backgroundReady(navigationID, "globalThis.steps.length >= " + std::to_string(expected.size())));
    EXPECT_EQ(steps(), expected);
    EXPECT_EQ(backgroundValue(navigationID, "globalThis.steps.every((s) => s.tabId === " + std::to_string(tabID) + ")"), true);
    // The listener filtered on "/two" heard its three completions only.
    EXPECT_EQ(backgroundValue(navigationID, "globalThis.filtered"), json::array({ two, two, two }));
}

TEST_F(ExtensionNavigationTest, theFramesOfAPageAreReportedWithTheirPlaceInTheTree)
{
    auto tab = openTab();
    ASSERT_TRUE(start());
    std::string page = server.url("/framed");
    std::string inner = server.url("/inner");
    std::string two = server.url("/two");
    ASSERT_TRUE(loadAndWait(tab, page));
    ASSERT_TRUE(backgroundReady(navigationID, "globalThis.steps.length >= 12 && globalThis.steps.some((s) => s.event === 'onCompleted' && s.frameId === 0)"));
    json all = framesSteps(0);
    // Each frame's own steps, in order, with its parent: the page, the
    // frame in it (1), the frame in that one (2).
    auto ofFrame = [&](int frame) {
        json list = json::array();
        for (const auto& step : all) {
            if (step[1] == frame)
                list.push_back(step);
        }
        return list;
    };
    auto four = [](int frame, int parent, const std::string& url) {
        json list = json::array();
        for (const char* event : { "onBeforeNavigate", "onCommitted", "onDOMContentLoaded", "onCompleted" })
            list.push_back(json::array({ event, frame, parent, url }));
        return list;
    };
    EXPECT_EQ(ofFrame(0), four(0, -1, page));
    EXPECT_EQ(ofFrame(1), four(1, 0, inner));
    EXPECT_EQ(ofFrame(2), four(2, 1, two));
    EXPECT_EQ(all.size(), 12u) << all.dump();
    // The page commits before its frames start, and completes after them;
    // a frame completes after the frame inside it.
    auto at = [&](const char* event, int frame) {
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i][0] == event && all[i][1] == frame)
                return i;
        }
        return all.size();
    };
    EXPECT_LT(at("onCommitted", 0), at("onBeforeNavigate", 1));
    EXPECT_LT(at("onCommitted", 1), at("onBeforeNavigate", 2));
    EXPECT_LT(at("onCompleted", 2), at("onCompleted", 1));
    EXPECT_EQ(at("onCompleted", 0), all.size() - 1);
    // The frames' first documents are "auto_subframe"; each names its
    // parent's document.
    EXPECT_EQ(backgroundValue(navigationID, "globalThis.steps.filter((s) => s.event === 'onCommitted').map((s) => s.transitionType).slice(1)"),
        json::array({ "auto_subframe", "auto_subframe" }));
    EXPECT_EQ(backgroundValue(navigationID, "(() => { const c = globalThis.steps.filter((s) => s.event === 'onCommitted'); "
                                            "return [c[1].parentDocumentId === c[0].documentId, c[2].parentDocumentId === c[1].documentId, "
                                            "new Set(c.map((s) => s.documentId)).size, typeof c[0].documentId]; })()"),
        json::array({ true, true, 3, "string" }));

    int tabID = backgroundValue(navigationID, "globalThis.steps[0].tabId").get<int>();
    evaluateIn(runtime->backgroundView(navigationID), "chrome.webNavigation.getAllFrames({ tabId: " + std::to_string(tabID)
            + " }).then((list) => { globalThis.frames = list; }); chrome.webNavigation.getFrame({ tabId: " + std::to_string(tabID)
            + ", frameId: 2 }).then((f) => { globalThis.frame = f; }); 0");
    ASSERT_TRUE(backgroundReady(navigationID, "globalThis.frame !== undefined && globalThis.frames !== undefined"));
    EXPECT_EQ(backgroundValue(navigationID, "globalThis.frames.map((f) => [f.frameId, f.parentFrameId, f.url])"),
        json::array({ json::array({ 0, -1, page }), json::array({ 1, 0, inner }), json::array({ 2, 1, two }) }));
    EXPECT_EQ(backgroundValue(navigationID, "[globalThis.frame.url, globalThis.frame.parentFrameId, globalThis.frame.frameType]"),
        json::array({ two, 1, "sub_frame" }));

    // The next page has no frames left.
    ASSERT_TRUE(loadAndWait(tab, two));
    ASSERT_TRUE(backgroundReady(navigationID, "globalThis.steps.length >= 16"));
    evaluateIn(runtime->backgroundView(navigationID), "chrome.webNavigation.getAllFrames({ tabId: " + std::to_string(tabID)
            + " }).then((list) => { globalThis.after = list; }); 0");
    ASSERT_TRUE(backgroundReady(navigationID, "globalThis.after !== undefined"));
    EXPECT_EQ(backgroundValue(navigationID, "globalThis.after.map((f) => f.frameId)"), json::array({ 0 }));
}

TEST_F(ExtensionNavigationTest, aHistoryStateAFragmentAndALinkOpenedBesideAreReported)
{
    auto tab = openTab();
    ASSERT_TRUE(start());
    std::string page = server.url("/history");
    ASSERT_TRUE(loadAndWait(tab, page));
    ASSERT_TRUE(backgroundReady(navigationID, "globalThis.steps.some((s) => s.event === 'onCompleted')"));
    size_t loaded = stepCount();
    int tabID = backgroundValue(navigationID, "globalThis.steps[0].tabId").get<int>();

    // The page's script moves its address: a history state.
    evaluate(tab, "history.pushState({ page: 2 }, '', '/history/suite'); 0");
    std::string moved = server.url("/history/suite");
    ASSERT_TRUE(backgroundReady(navigationID, "globalThis.steps.length > " + std::to_string(loaded)));
    EXPECT_EQ(framesSteps(loaded), json::array({ json::array({ "onHistoryStateUpdated", 0, -1, moved }) }));

    // The person clicks a link to a place in the page: a fragment.
    ASSERT_TRUE(clickElement(tab, "#frag"));
    ASSERT_TRUE(backgroundReady(navigationID, "globalThis.steps.length > " + std::to_string(loaded + 1)));
    EXPECT_EQ(framesSteps(loaded + 1), json::array({ json::array({ "onReferenceFragmentUpdated", 0, -1, moved + "#bas" }) }));
    EXPECT_EQ(backgroundValue(navigationID, "[globalThis.steps[globalThis.steps.length - 1].transitionType, globalThis.steps[globalThis.steps.length - 1].tabId]"),
        json::array({ "link", tabID }));

    // A middle click opens the other link in a new tab, named with the tab
    // it came from.
    evaluate(tab, "scrollTo(0, 0); 0");
    ASSERT_TRUE(clickElement(tab, "#away", "", 2));
    ASSERT_TRUE(backgroundReady(navigationID, "globalThis.steps.some((s) => s.event === 'onCreatedNavigationTarget')"));
    json created = backgroundValue(navigationID, "globalThis.steps.find((s) => s.event === 'onCreatedNavigationTarget')");
    EXPECT_EQ(created["sourceTabId"], tabID);
    EXPECT_EQ(created["url"], server.url("/two"));
    ASSERT_TRUE(created["tabId"].is_number_integer());
    EXPECT_NE(created["tabId"], tabID);
    // The page itself stayed.
    EXPECT_EQ(std::string(webkit_web_view_get_uri(viewOf(tab))), moved + "#bas");
}

TEST_F(ExtensionNavigationTest, aCommitSaysWhetherALinkAReloadOrATypedAddressMadeIt)
{
    auto tab = openTab();
    store().select(tab);
    ASSERT_TRUE(start());
    std::string page = server.url("/history");
    std::string two = server.url("/two");

    // The person types the address in the command bar and confirms it.
    store().openCommandBarText(page, false);
    ASSERT_TRUE(waitForPage(tab));
    ASSERT_TRUE(backgroundReady(navigationID, "globalThis.steps.some((s) => s.event === 'onCompleted' && s.frameId === 0)"));
    EXPECT_EQ(lastTransition(), json::array({ page, "typed", json::array({ "from_address_bar" }) }));

    // Reloaded.
    size_t before = stepCount();
    tab->controller->reload();
    ASSERT_TRUE(backgroundReady(navigationID, "globalThis.steps.length >= " + std::to_string(before + 4)));
    EXPECT_EQ(lastTransition(), json::array({ page, "reload", json::array() }));

    // A link the person clicks.
    before = stepCount();
    ASSERT_TRUE(clickElement(tab, "#away"));
    ASSERT_TRUE(backgroundReady(navigationID, "globalThis.steps.length >= " + std::to_string(before + 4)));
    EXPECT_EQ(lastTransition(), json::array({ two, "link", json::array() }));

    // Back to the page through the history.
    before = stepCount();
    controllerOf(tab)->goBack();
    ASSERT_TRUE(backgroundReady(navigationID, "globalThis.steps.length >= " + std::to_string(before + 2)));
    ASSERT_TRUE(backgroundReady(navigationID, "globalThis.steps.filter((s) => s.event === 'onCommitted').length >= 4"));
    EXPECT_EQ(lastTransition(), json::array({ page, "link", json::array({ "forward_back" }) }));
}

}
}
