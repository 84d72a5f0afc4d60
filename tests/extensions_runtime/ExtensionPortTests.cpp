// Ports between an extension's popup, background and content scripts.
#include "RuntimeTestFixture.h"

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

constexpr const char* portID = "local-passerelle";

class ExtensionPortTest : public ExtensionRuntimeTest {
protected:
    InstalledExtension passerelle { portID, "Passerelle", true, fixture("port-extension") };

    [[nodiscard]] bool logHas(const json& entry)
    {
        return runUntil([&] {
            json log = backgroundValue(portID, "globalThis.log");
            return log.is_array() && std::find(log.begin(), log.end(), entry) != log.end();
        }, pageTimeout);
    }
};

TEST_F(ExtensionPortTest, thePopupTheBackgroundAndAPageTalkOverPorts)
{
    extensions->items.set({ record, passerelle });
    ASSERT_TRUE(loadExtension(passerelle));
    ASSERT_TRUE(backgroundReady(portID, "Array.isArray(globalThis.log)"));

    // A content script opens a port; the background hears it with its tab.
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    EXPECT_TRUE(logHas(json::array({ "connect", "content", "tab" })));
    EXPECT_TRUE(logHas(json::array({ "message", "content", "Accueil" })));

    // The background opens one to the tab's content script.
    int tabID = runtime->tabSync().identifierOf(tab->id);
    evaluateIn(runtime->backgroundView(portID), "callTab(" + std::to_string(tabID) + "); 0");
    EXPECT_TRUE(logHas(json::parse(R"(["from-tab", {"back": "bonjour", "title": "Accueil"}])")));

    // A port nobody takes closes with Chrome's error.
    evaluateIn(runtime->backgroundView(portID), "lonely(); 0");
    EXPECT_TRUE(logHas(json::array({ "lonely-closed", "Could not establish connection. Receiving end does not exist." })));

    // The popup's port: its messages are answered in order, and its close
    // reaches the background.
    runtime->performAction(portID);
    ASSERT_TRUE(runUntil([&] { return runtime->popup() && runtime->popup()->webView(); }, pageTimeout));
    WebKitWebView* popup = runtime->popup()->webView();
    ASSERT_TRUE(runUntil([&] { return evaluateIn(popup, "String(globalThis.replies && globalThis.replies.length)") == "2"; }, pageTimeout));
    EXPECT_EQ(json::parse(evaluateIn(popup, "JSON.stringify(globalThis.replies)").value_or("null"), nullptr, false),
        json::parse(R"([{"echo": "ping"}, {"echo": {"n": 2}}])"));
    EXPECT_TRUE(logHas(json::array({ "connect", "popup", "page" })));
    runtime->popup()->dismiss();
    EXPECT_TRUE(logHas(json::array({ "disconnect", "popup" })));
    EXPECT_TRUE(runUntil([&] { return runtime->popup() == nullptr; }, 10)) << "the popup stayed";
}

}
}
