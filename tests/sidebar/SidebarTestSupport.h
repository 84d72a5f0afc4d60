// What the sidebar's display tests share: GTK, the fonts and the stylesheets
// set up once, a fresh world of stores in a temporary folder, tabs built into
// the current space, and a window that shows a view.
#pragma once

#include "TestSupport.h"

#include "browser/BrowserStore.h"
#include "display/WidgetSearch.h"
#include "platform/Defaults.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::test {

struct SidebarWorld {
    TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
    BrowserStore browser { { folder.path(), settings } };
};

class SidebarTest : public ::testing::Test {
protected:
    SidebarTest();
    ~SidebarTest() override;

    // A web tab (with an address) or a new-tab page, appended to the current
    // space's top level, or as the last child of `parent`.
    std::shared_ptr<BrowserTab> addTab(const std::string& title, std::optional<std::string> url = std::nullopt,
        const std::shared_ptr<BrowserTab>& parent = nullptr);
    // The current context as a short string: "A[B C*] D", the selected tab
    // starred, collapsed children left out.
    std::string tree() const;
    // Shows `widget` alone in the test window and lets it draw.
    void show(Gtk::Widget& widget, int width = 300, int height = 640);

    SidebarWorld world;
    BrowserStore& store { world.browser };
    Gtk::Window* window { nullptr };
};

// Everything the main loop has queued runs.
void settle();

// What a finished click on a button does.
void click(Gtk::Widget& button);

}
