/*
 * Starts the toolkit once per process and gives each display test a fresh world, a browser store
 * and a window of its own. The constructor brings the toolkit up first, because a window cannot
 * exist without it. A test then makes its updater, builds a view on it, hands the view to show,
 * and may ask for a picture. The destructor runs the other way: views go first, the world they
 * rest on last.
 */
#include "UpdateViewsTestSupport.h"
#include "RealInput.h"

#include "design/Fonts.h"
#include "design/Gallery.h"
#include "design/Stylesheets.h"
#include "platform/FileSystem.h"

#include <gtkmm/init.h>
#include <gtkmm/label.h>

#include <cstdlib>

namespace vantrel::test {

namespace {

// The updater's private test bus takes DISPLAY away when it comes up (so
// that its daemon starts no X helpers); the views need it back.
const std::string displayAtStart = [] {
    // Runs during static initialisation, before a test or fixture can touch the environment. An
    // unset variable becomes an empty string, which later means there is nothing to put back.
    const char* display = std::getenv("DISPLAY");
    return std::string(display ? display : "");
}();

}

void ensureUpdateViewsToolkit()
{
    // The initialiser of a local static runs on the first call alone, so DISPLAY is put back once
    // and later calls return at once.
    static bool ready = [] {
        if (!displayAtStart.empty())
            setenv("DISPLAY", displayAtStart.c_str(), 1);
        gtk_init();
        Gtk::init_gtkmm_internals();
        registerAppFonts();
        installStylesheets();
        installAreaStylesheet("updates.css");
        return true;
    }();
    (void)ready;
}

UpdateInfo sampleRecord(const std::string& version)
{
    UpdateInfo info;
    info.version = version;
    info.url = *Url::parse("https://localhost/downloads/Vantrel.zip");
    info.sha256 = std::string(64, 'a');
    return info;
}

bool showsText(Gtk::Widget& root, const std::string& text)
{
    return findWidget(root, [&](Gtk::Widget& widget) {
        auto* label = dynamic_cast<Gtk::Label*>(&widget);
        // A label that is hidden or not yet mapped does not count, even when its text matches.
        return label && std::string(label->get_text()) == text && label->is_drawable();
    }) != nullptr;
}

UpdateViewsTest::UpdateViewsTest()
{
    ensureUpdateViewsToolkit();
    world = std::make_unique<UpdateWorld>();
    browser = std::make_unique<BrowserStore>(BrowserStore::Dependencies { world->folder.path(), *world->settings });
    window = new Gtk::Window();
    window->set_default_size(900, 640);
}

UpdateViewsTest::~UpdateViewsTest()
{
    // The view leaves the window while the updater and browser it may refer to are still alive.
    window->unset_child();
    window->close();
    delete window;
    runFor(0.05);
    updater.reset();
    browser.reset();
    world.reset();
}

Updater& UpdateViewsTest::makeUpdater()
{
    updater = world->makeUpdater();
    return *updater;
}

void UpdateViewsTest::show(Gtk::Widget& widget)
{
    window->set_child(widget);
    window->present();
    // A mapped widget can still be without a size, so the width is waited for too.
    EXPECT_TRUE(runUntil([&] { return widget.get_mapped() && widget.get_width() > 0; }, 5)) << "the widget was never laid out";
    EXPECT_TRUE(waitForFrames(widget, 1)) << "the widget never drew";
}

void UpdateViewsTest::picture(const std::string& name)
{
    const char* folder = std::getenv("VANTREL_PICTURES");
    if (!folder)
        return;
    runFor(1.6);
    EXPECT_TRUE(writeWidgetPng(*window, joinPath(folder, name + ".png")));
}

}
