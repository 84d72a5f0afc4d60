// chrome.sidePanel on the runtime: the panel opens only in answer to a
// person's gesture (the action's listeners, a command), its page reaches
// the background as the extension's own context, it follows the options of
// the tab in front, never shows in private mode, takes only the extension's
// own pages, and its header closes it.
#include "RuntimeTestFixture.h"

#include "browser/BrowserStore.h"
#include "extensions/ExtensionSidePanel.h"

#include <gtkmm/label.h>

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

constexpr const char* panelID = "local-carnet";
constexpr const char* gestureError = "`sidePanel.open()` may only be called in response to a user gesture.";

class ExtensionSidePanelTest : public ExtensionRuntimeTest {
protected:
    InstalledExtension panel { panelID, "Carnet latéral", true, fixture("panel-extension") };

    bool start()
    {
        extensions->items.set({ record, panel });
        return loadExtension(panel) && backgroundReady(panelID, "Array.isArray(globalThis.greetings)");
    }

    // Runs `call` (a function's body answering a promise) in the background
    // and answers what it settled with: {"ok": value} or {"error": text}.
    json run(const std::string& call)
    {
        static int calls = 0;
        std::string key = "call" + std::to_string(++calls);
        evaluateIn(runtime->backgroundView(panelID), "run(" + json(key).dump() + ", () => { return " + call + "; }); 0");
        std::string settled = "globalThis.results[" + json(key).dump() + "] !== 'pending'";
        if (!backgroundReady(panelID, settled))
            return json("unsettled");
        return backgroundValue(panelID, "globalThis.results[" + json(key).dump() + "]");
    }

    std::string shownPage()
    {
        auto shown = runtime->sidePanelShown();
        if (!shown)
            return "";
        return shown->address.substr(shown->address.rfind('/') + 1);
    }
};

TEST_F(ExtensionSidePanelTest, openAnswersOnlyAGestureAndThePanelsPageReachesTheBackground)
{
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    ASSERT_TRUE(start());

    // Called on its own, not in answer to the person.
    EXPECT_EQ(run("chrome.sidePanel.open({ windowId: chrome.windows.WINDOW_ID_CURRENT })"), (json { { "error", gestureError } }));
    EXPECT_FALSE(runtime->sidePanelShown());

    // A click on the action, whose listener opens the panel for its tab.
    runtime->performAction(panelID);
    ASSERT_TRUE(backgroundReady(panelID, "globalThis.openings.length === 1"));
    EXPECT_EQ(backgroundValue(panelID, "globalThis.openings"), json::array({ "ok" }));
    ASSERT_TRUE(runUntil([&] { return shownPage() == "panel.html"; }, pageTimeout));
    ASSERT_TRUE(backgroundReady(panelID, "globalThis.greetings.length === 1")) << backgroundValue(panelID, "globalThis.greetings").dump();
    EXPECT_EQ(backgroundValue(panelID, "globalThis.greetings[0].page"), "/panel.html");
    // The background's answer reaches the page a moment after it heard it.
    EXPECT_TRUE(runUntil([&] { return evaluateIn(runtime->sidePanelView(), "document.documentElement.dataset.linked || ''") == "yes"; }, pageTimeout));
    ASSERT_TRUE(backgroundReady(panelID, "globalThis.events.includes('opened')"));

    // The panel is one of the extension's contexts.
    json contexts = run("chrome.runtime.getContexts({ contextTypes: ['SIDE_PANEL'] })");
    ASSERT_TRUE(contexts.contains("ok") && contexts["ok"].size() == 1) << contexts.dump();
    EXPECT_EQ(contexts["ok"][0]["documentUrl"], extensionResourceURL(panelID, "panel.html"));

    // A later call, out of the listener, is refused again.
    EXPECT_EQ(run("chrome.sidePanel.open({ windowId: chrome.windows.WINDOW_ID_CURRENT })"), (json { { "error", gestureError } }));
    EXPECT_EQ(run("chrome.sidePanel.close({ windowId: chrome.windows.WINDOW_ID_CURRENT })"), (json { { "ok", nullptr } }));
    EXPECT_FALSE(runtime->sidePanelShown());
    EXPECT_FALSE(runtime->sidePanelView());

    // The command's listener is a gesture too.
    runtime->runCommand(panelID, "ouvrir-carnet");
    ASSERT_TRUE(backgroundReady(panelID, "globalThis.openings.length === 2"));
    EXPECT_EQ(backgroundValue(panelID, "globalThis.openings[1]"), "ok");
    EXPECT_TRUE(runUntil([&] { return shownPage() == "panel.html"; }, pageTimeout));
}

TEST_F(ExtensionSidePanelTest, thePanelFollowsTheOptionsOfTheTabInFrontAndNeverShowsInPrivateMode)
{
    // Opening a tab leaves the store's own tab in front: bring the first one
    // forward, the tab whose options the extension changes below.
    auto first = openTab();
    ASSERT_TRUE(loadAndWait(first, server.url("/")));
    store().select(first);
    ASSERT_EQ(store().activeTab(), first);
    ASSERT_TRUE(start());
    EXPECT_EQ(run("chrome.sidePanel.getPanelBehavior()"), (json { { "ok", { { "openPanelOnActionClick", false } } } }));
    EXPECT_EQ(run("chrome.sidePanel.setPanelBehavior({ openPanelOnActionClick: true })"), (json { { "ok", nullptr } }));
    EXPECT_EQ(run("chrome.sidePanel.getPanelBehavior()"), (json { { "ok", { { "openPanelOnActionClick", true } } } }));

    // With the behaviour, the action opens and closes the panel itself.
    runtime->performAction(panelID);
    ASSERT_TRUE(runUntil([&] { return shownPage() == "panel.html"; }, pageTimeout));
    EXPECT_EQ(backgroundValue(panelID, "globalThis.openings"), json::array());
    runtime->performAction(panelID);
    EXPECT_FALSE(runtime->sidePanelShown());
    runtime->performAction(panelID);
    ASSERT_TRUE(runUntil([&] { return shownPage() == "panel.html"; }, pageTimeout));

    json id = run("chrome.tabs.query({ active: true }).then((tabs) => tabs[0].id)");
    ASSERT_TRUE(id.contains("ok") && id["ok"].is_number_integer()) << id.dump();
    std::string tabID = id["ok"].dump();

    // Switched off for the tab in front: hidden there.
    EXPECT_EQ(run("chrome.sidePanel.setOptions({ tabId: " + tabID + ", enabled: false })"), (json { { "ok", nullptr } }));
    EXPECT_FALSE(runtime->sidePanelShown());
    EXPECT_EQ(run("chrome.sidePanel.getOptions({ tabId: " + tabID + " })"),
        (json { { "ok", { { "tabId", id["ok"] }, { "enabled", false }, { "path", "panel.html" } } } }));
    // Another tab follows the window's options.
    auto second = openTab();
    ASSERT_TRUE(loadAndWait(second, server.url("/two")));
    store().select(second);
    ASSERT_TRUE(runUntil([&] { return shownPage() == "panel.html"; }, pageTimeout));
    store().select(first);
    EXPECT_FALSE(runtime->sidePanelShown());
    // A page of its own for the first tab.
    EXPECT_EQ(run("chrome.sidePanel.setOptions({ tabId: " + tabID + ", enabled: true, path: 'other.html' })"), (json { { "ok", nullptr } }));
    ASSERT_TRUE(runUntil([&] { return shownPage() == "other.html"; }, pageTimeout));
    ASSERT_TRUE(backgroundReady(panelID, "globalThis.greetings.some((g) => g.page === '/other.html')"));
    EXPECT_EQ(run("chrome.sidePanel.getOptions({})"), (json { { "ok", { { "enabled", true }, { "path", "panel.html" } } } }));

    // Private mode shows no extension's panel.
    store().privateMode.set(true);
    EXPECT_FALSE(runtime->sidePanelShown());
    store().privateMode.set(false);
    EXPECT_TRUE(runUntil([&] { return shownPage() == "other.html"; }, pageTimeout));
}

TEST_F(ExtensionSidePanelTest, onlyThePagesOfTheExtensionItselfAreTaken)
{
    ASSERT_TRUE(start());
    for (const char* path : { "https://example.org/panel.html", "../outside.html", "a/../../outside.html", "a/%2e%2e/b.html", "javascript:alert(1)",
             "//example.org/panel.html", "vantrel-extension://abcdefghijklmnopabcdefghijklmnop/panel.html", "file:///etc/passwd", "" }) {
        json answer = run("chrome.sidePanel.setOptions({ path: " + json(path).dump() + " })");
        ASSERT_TRUE(answer.contains("error")) << path << " " << answer.dump();
        EXPECT_EQ(answer["error"].get<std::string>().rfind("Invalid path", 0), 0u) << path;
    }
    EXPECT_EQ(run("chrome.sidePanel.getOptions({})"), (json { { "ok", { { "enabled", true }, { "path", "panel.html" } } } }));
    EXPECT_EQ(run("chrome.sidePanel.setOptions({ path: 'other.html?vue=1' })"), (json { { "ok", nullptr } }));
    EXPECT_EQ(run("chrome.sidePanel.setOptions({ enabled: 'oui' })"),
        (json { { "error", "Error in invocation of sidePanel.setOptions: 'enabled' must be a boolean." } }));
    EXPECT_EQ(run("chrome.sidePanel.setOptions({ tabId: 987654 })"), (json { { "error", "No tab with id: 987654." } }));
}

TEST_F(ExtensionSidePanelTest, theHeaderNamesTheExtensionAndItsButtonClosesThePanel)
{
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    ASSERT_TRUE(start());
    auto* box = Gtk::make_managed<Gtk::Box>();
    m_window->set_child(*box);
    auto* shownPanel = Gtk::make_managed<ExtensionSidePanel>(*runtime);
    box->append(*shownPanel);
    EXPECT_FALSE(shownPanel->get_visible());

    runtime->openSidePanel(panelID);
    ASSERT_TRUE(runUntil([&] { return shownPanel->get_visible() && shownPanel->extensionID() == panelID; }, pageTimeout));
    EXPECT_EQ(shownPanel->nameLabel().get_text(), "Carnet latéral");
    EXPECT_TRUE(gtk_widget_is_ancestor(GTK_WIDGET(runtime->sidePanelView()), GTK_WIDGET(shownPanel->gobj())));
    EXPECT_EQ(shownPanel->closeButton().get_tooltip_text(), "Fermer le panneau latéral");

    shownPanel->closeButton().activate();
    EXPECT_TRUE(runUntil([&] { return !shownPanel->get_visible(); }, pageTimeout));
    EXPECT_FALSE(runtime->sidePanelShown());
    box->remove(*shownPanel);
}

}
}
