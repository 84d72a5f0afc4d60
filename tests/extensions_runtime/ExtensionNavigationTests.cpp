// chrome.webNavigation: each navigation of a tab the extension may see is
// reported step by step, once each, a failed load with its error and no
// step of the error page shown for it; a private tab's never.
#include "RuntimeTestFixture.h"

#include <gio/gio.h>

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

constexpr const char* navigationID = "local-parcours";

// An address on 127.0.0.1 where nothing listens.
std::string closedAddress()
{
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
    g_socket_bind(socket, any, FALSE, nullptr);
    GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
    guint16 port = bound ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)) : 9;
    if (bound)
        g_object_unref(bound);
    g_object_unref(any);
    g_object_unref(loopback);
    g_socket_close(socket, nullptr);
    g_object_unref(socket);
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

class ExtensionNavigationTest : public ExtensionRuntimeTest {
protected:
    InstalledExtension navigation { navigationID, "Parcours", true, fixture("navigation-extension") };

    bool start()
    {
        extensions->items.set({ record, navigation });
        return loadExtension(navigation) && backgroundReady(navigationID, "Array.isArray(globalThis.steps)");
    }

    json steps() { return backgroundValue(navigationID, "globalThis.steps.map((s) => [s.event, s.url, s.frameId, s.stamped])"); }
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

}
}
