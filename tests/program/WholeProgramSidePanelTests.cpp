// An extension's side panel in the whole program, driven as a person drives
// it: a real click on the extension's button in the sidebar opens its panel
// beside the page (the extension asked for that), the panel's page reaches
// the extension's background, the extension switching the panel off for the
// tab in front hides it, and a real click on the panel's close button
// closes it.
#include "HttpTestServer.h"
#include "RealInput.h"
#include "TestSupport.h"
#include "WidgetSearch.h"
#include "WholeProgramTest.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "extensions/ExtensionBar.h"
#include "extensions/ExtensionRuntime.h"
#include "extensions/ExtensionSidePanel.h"
#include "extensions/ExtensionStore.h"
#include "program/ProgramParts.h"
#include "shell/BrowserWindow.h"
#include "shell/CommandBarView.h"
#include "shell/QuilmApp.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace vantrel {
namespace {

using test::findWidget;
using test::runFor;
using test::runUntil;

constexpr const char* panelID = "local-carnet";

template <typename View>
View* shownIn(Gtk::Widget& root)
{
    return dynamic_cast<View*>(findWidget(root, [](Gtk::Widget& widget) { return widget.get_mapped() && dynamic_cast<View*>(&widget) != nullptr; }));
}

// What the extension's background computes, as text.
std::optional<std::string> inBackground(ExtensionRuntime& runtime, const std::string& script)
{
    WebKitWebView* view = runtime.backgroundView(panelID);
    return view ? evaluateInView(view, script) : std::nullopt;
}

class WholeProgramSidePanel : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        installProgramParts();
        SettingsStore::shared().hasOnboarded.set(true);
        SettingsStore::shared().termsAccepted.set(true);
        // The program's application, made by an earlier suite of this
        // program or here.
        auto application = std::dynamic_pointer_cast<QuilmApp>(Gio::Application::get_default());
        if (!application) {
            application = QuilmApp::create();
            ASSERT_TRUE(application->register_application());
        }
        app() = application;
    }

    static Glib::RefPtr<QuilmApp>& app()
    {
        static Glib::RefPtr<QuilmApp> application;
        return application;
    }

    void SetUp() override
    {
        m_window = &app()->openWindow();
        m_window->set_default_size(1200, 800);
        m_window->present();
        ASSERT_TRUE(runUntil([&] { return m_window->get_mapped() && m_window->get_width() > 0; }, 30));
        runFor(0.3);
        m_input = std::make_unique<test::RealInput>(*m_window);
        ASSERT_TRUE(m_input->available());
        ASSERT_TRUE(m_input->focus());
    }

    void TearDown() override
    {
        m_input.reset();
        if (m_window) {
            m_window->close();
            runFor(0.2);
        }
    }

    // Types an address in the command bar, as a person opens a page.
    [[nodiscard]] bool openPage(const std::string& url)
    {
        EXPECT_TRUE(runUntil([&] { return m_window->is_active(); }, 10)) << "the window never took the keyboard";
        if (!m_input->key("ctrl+l") || !runUntil([&] { return shownIn<CommandBarView>(*m_window) != nullptr; }, 20))
            return false;
        runFor(0.3);
        if (!m_input->type(url) || !m_input->key("Return"))
            return false;
        return runUntil([&] {
            auto tab = BrowserStore::shared().activeTab();
            return tab && tab->url.get() && tab->url.get()->absoluteString() == url && !tab->isLoading.get() && !shownIn<CommandBarView>(*m_window);
        }, 30);
    }

    BrowserWindow* m_window { nullptr };
    std::unique_ptr<test::RealInput> m_input;
};

TEST_F(WholeProgramSidePanel, theExtensionsButtonOpensItsPanelWhosePageReachesItsBackgroundAndTheCloseButtonClosesIt)
{
    auto* runtime = dynamic_cast<ExtensionRuntime*>(ExtensionEngine::shared());
    ASSERT_TRUE(runtime) << "the program runs extensions";
    test::HttpTestServer server;
    auto reply = test::HttpTestServer::Reply::html(200,
        "<html><head><title>Journal</title></head><body style=\"font-family: sans-serif\"><h1>Journal du jour</h1>"
        "<p>Une page ordinaire, à côté du panneau de l'extension.</p></body></html>");
    server.route("/page.html", reply);
    ASSERT_TRUE(openPage(server.url("/page.html")));

    // The extension, added and started as the person's would be.
    InstalledExtension record { panelID, "Carnet latéral", true, std::string(VANTREL_RUNTIME_FIXTURES) + "/panel-extension" };
    ExtensionStore::shared().items.set({ record });
    bool loaded = false;
    runtime->load(record, [&] { loaded = true; });
    ASSERT_TRUE(runUntil([&] { return loaded && runtime->isLoaded(panelID); }, 30));
    ASSERT_TRUE(runUntil([&] { return inBackground(*runtime, "String(Array.isArray(globalThis.greetings))") == "true"; }, 30));
    inBackground(*runtime, "run('behaviour', () => chrome.sidePanel.setPanelBehavior({ openPanelOnActionClick: true })); 0");
    ASSERT_TRUE(runUntil([&] { return inBackground(*runtime, "JSON.stringify(globalThis.results.behaviour)") == "{\"ok\":null}"; }, 30));

    // A click on the extension's button in the sidebar.
    ExtensionBar* bar = nullptr;
    ASSERT_TRUE(runUntil([&] { return (bar = shownIn<ExtensionBar>(*m_window)) && bar->button(panelID) && bar->button(panelID)->get_mapped(); }, 20));
    Gtk::Button* button = bar->button(panelID);
    ASSERT_TRUE(m_input->waitUntilResting(*button));
    ASSERT_TRUE(m_input->clickCentre(*button));

    ExtensionSidePanel* panel = nullptr;
    // Shown, then laid out on the next frame: its place is read once it has
    // one.
    ASSERT_TRUE(runUntil([&] { return (panel = shownIn<ExtensionSidePanel>(*m_window)) != nullptr && panel->get_width() > 0; }, 20))
        << "the panel opens beside the page";
    EXPECT_EQ(panel->nameLabel().get_text(), "Carnet latéral");
    EXPECT_TRUE(gtk_widget_is_ancestor(GTK_WIDGET(runtime->sidePanelView()), GTK_WIDGET(panel->gobj())));
    // Beside the page, at the window's right edge.
    graphene_point_t origin { 0, 0 }, placed;
    ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(panel->gobj()), GTK_WIDGET(m_window->gobj()), &origin, &placed));
    EXPECT_GT(placed.x, m_window->get_width() / 2.0);
    EXPECT_LE(placed.x + panel->get_width(), m_window->get_width());
    // Its page said hello to the background, which answered.
    ASSERT_TRUE(runUntil([&] { return inBackground(*runtime, "String(globalThis.greetings.length)") == "1"; }, 30));
    EXPECT_EQ(inBackground(*runtime, "globalThis.greetings[0].page"), "/panel.html");
    ASSERT_TRUE(runUntil([&] { return evaluateInView(runtime->sidePanelView(), "document.documentElement.dataset.linked || ''") == "yes"; }, 30));
    runFor(0.5);
    if (const char* shot = std::getenv("VANTREL_SIDE_PANEL_PICTURE")) {
        std::string command = std::string("import -window root ") + shot;
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    // The extension switches its panel off for the tab in front.
    inBackground(*runtime, "chrome.tabs.query({ active: true }).then((tabs) => run('off', () => chrome.sidePanel.setOptions({ tabId: tabs[0].id, enabled: false }))); 0");
    ASSERT_TRUE(runUntil([&] { return !panel->get_mapped(); }, 20)) << "hidden for that tab";
    inBackground(*runtime, "chrome.tabs.query({ active: true }).then((tabs) => run('on', () => chrome.sidePanel.setOptions({ tabId: tabs[0].id, enabled: true }))); 0");
    ASSERT_TRUE(runUntil([&] { return panel->get_mapped(); }, 20)) << "back once switched on";

    // The close button, as a person presses it.
    Gtk::Button& close = panel->closeButton();
    ASSERT_TRUE(m_input->waitUntilResting(close));
    ASSERT_TRUE(m_input->clickCentre(close));
    EXPECT_TRUE(runUntil([&] { return !panel->get_mapped() && !runtime->sidePanelShown(); }, 20));
    EXPECT_TRUE(runUntil([&] { return inBackground(*runtime, "String(globalThis.events.includes('closed'))") == "true"; }, 20));

    runtime->unload(panelID);
    ExtensionStore::shared().items.set({});
}

}
}
