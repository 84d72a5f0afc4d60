// What the update views' display tests share: the toolkit and stylesheets
// once, an updater in its own world (preferences, settings, install unit
// at 1.0, a feed on 127.0.0.1), a browser store over the same settings, and
// a window to show views in.
#pragma once

#include "../updates/UpdateTestSupport.h"

#include "browser/BrowserStore.h"
#include "display/WidgetSearch.h"
#include "updates/Updater.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <string>

namespace vantrel::test {

void ensureUpdateViewsToolkit();

// A record with a real address and digest, for views only.
UpdateInfo sampleRecord(const std::string& version = "2.0");

// Whether `root` shows a label with exactly that text.
bool showsText(Gtk::Widget& root, const std::string& text);

class UpdateViewsTest : public ::testing::Test {
protected:
    UpdateViewsTest();
    ~UpdateViewsTest() override;

    // Makes the updater; call again after writing preferences it reads at
    // its creation ("justInstalled").
    Updater& makeUpdater();
    // Shows `widget` alone in the window and lets it draw.
    void show(Gtk::Widget& widget);
    // Writes the window to $VANTREL_PICTURES/<name>.png when that is set.
    void picture(const std::string& name);

    std::unique_ptr<UpdateWorld> world;
    std::unique_ptr<BrowserStore> browser;
    std::unique_ptr<Updater> updater;
    Gtk::Window* window { nullptr };
};

}
