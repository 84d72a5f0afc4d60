// What the web layer's display tests share: GTK and the web layer set up
// once, a fresh browser store with its own settings in a temporary folder,
// real tabs with real WebKit views shown in a window, and helpers that wait
// on the main loop (with generous time-outs) for pages to load.
#pragma once

#include "TestServer.h"
#include "TestSupport.h"

#include "browser/BrowserStore.h"
#include "platform/Defaults.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"
#include "web/WebTabController.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

// Sets up GTK and the web layer once per test program.
void ensureWebLayer();

// Seconds a page may take in these tests: WebKit starts its processes on
// the first load.
inline constexpr double pageTimeout = 30.0;

class WebTest : public ::testing::Test {
protected:
    WebTest();
    ~WebTest() override;

    BrowserStore& store() { return *m_store; }

    // A tab in the current space, selected (its view made and shown in the
    // test window) unless told otherwise.
    enum class Kind { ordinary, isPrivate, ghost };
    std::shared_ptr<BrowserTab> openTab(Kind kind = Kind::ordinary);
    // Loads the address in the tab and waits until the page has finished.
    [[nodiscard]] bool loadAndWait(const std::shared_ptr<BrowserTab>& tab, const std::string& address);
    // Waits until the tab's view has finished loading a page whose address
    // satisfies `accept`; when none is given, a page whose load ended after
    // the one the tab's last wait saw (a load started before the call, even
    // one already ended, or one about to start).
    [[nodiscard]] bool waitForPage(const std::shared_ptr<BrowserTab>& tab, const std::function<bool(const std::string&)>& accept = {});

    static WebTabController* controllerOf(const std::shared_ptr<BrowserTab>& tab);
    static WebKitWebView* viewOf(const std::shared_ptr<BrowserTab>& tab);
    static std::string addressOf(const std::shared_ptr<BrowserTab>& tab);

    // Runs script in the page's own world (or the program's) and answers its
    // result as text: JSON for objects, the string itself for a string.
    std::optional<std::string> evaluate(const std::shared_ptr<BrowserTab>& tab, const std::string& script);
    std::optional<std::string> evaluateInProgramWorld(const std::shared_ptr<BrowserTab>& tab, const std::string& script);

    // Tears every tab down and lets WebKit let go of their connections (a
    // TLS server ending while a connection is still open waits for it).
    void closeAllTabs();

    // Shows the tab's page in the test window (replacing what it showed).
    void show(const std::shared_ptr<BrowserTab>& tab);
    // Clicks the centre of the element matching `selector` with real X
    // input, holding the given modifier keys ("ctrl", "shift", "ctrl+shift"),
    // with the given mouse button (1 left, 2 middle, 3 right).
    bool clickElement(const std::shared_ptr<BrowserTab>& tab, const std::string& selector, const std::string& modifiers = "", int button = 1);
    // Runs xdotool with these arguments to completion.
    static bool xdotool(std::vector<std::string> arguments);
    // The X window id of the test window.
    std::string windowID() const;

    TemporaryFolder m_folder;
    Defaults m_defaults;
    FixedAppearance m_appearance { false };
    SettingsStore m_settings { m_defaults, m_appearance };
    std::unique_ptr<BrowserStore> m_store;
    Gtk::Window* m_window { nullptr };

private:
    // Waits until the tab's view rests, not loading, on an address that
    // `ended` takes as the awaited page's; then notes its ended loads as seen.
    [[nodiscard]] bool waitForLoadEnded(const std::shared_ptr<BrowserTab>& tab, const std::function<bool(WebKitWebView*, const std::string& address)>& ended);
};

}
