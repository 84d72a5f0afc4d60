// Pictures of the page tools as a person sees them, light and dark: the
// Boost panel in its sheet, the Media Pin window with its control bar over a
// real pinned video, and the downloads panel in its popover. Written to
// $VANTREL_PAGETOOLS_SNAPSHOTS when set (else to a scratch folder).
#include "PageToolsTestSupport.h"

#include "browser/BrowserTab.h"
#include "design/ColorScheme.h"
#include "design/Gallery.h"
#include "design/VnSheetChrome.h"
#include "library/BoostStore.h"
#include "library/DownloadStore.h"
#include "pagetools/BoostPanel.h"
#include "pagetools/DownloadsButton.h"
#include "pagetools/DownloadsPanel.h"
#include "pagetools/MediaPinView.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "web/MediaPinController.h"

#include <gtkmm/popover.h>
#include <gtkmm/settings.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantrel::test {
namespace {

// Takes each picture in both schemes, into the folder named by the environment or the fixture's
// temporary one. The pictures are not compared with a reference: a test checks only that each was
// written and has a plausible size.
class PageToolsSnapshotTest : public PageToolsTest {
protected:
    PageToolsSnapshotTest()
    {
        const char* chosen = std::getenv("VANTREL_PAGETOOLS_SNAPSHOTS");
        folder = chosen ? chosen : scratch.path();
        ensureDirectory(folder);
    }
    ~PageToolsSnapshotTest() override
    {
        // The dark preference and the boosts belong to the whole process, so both are put back for
        // the tests that follow.
        Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme() = false;
        BoostStore::shared().boosts.set({});
        SerialQueue::disk().drain();
    }

    // Sets the scheme in two places, GTK's own preference and the test window, so that both agree
    // in the picture.
    void useScheme(ColorScheme scheme)
    {
        Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme() = isDark(scheme);
        setColorScheme(*viewWindow, scheme);
    }

    // For example, "boost-panel" in the dark scheme gives boost-panel-dark.png in the chosen
    // folder.
    std::string picture(const char* name, ColorScheme scheme) const
    {
        return joinPath(folder, std::string(name) + (isDark(scheme) ? "-dark.png" : "-light.png"));
    }

    TemporaryFolder scratch;
    std::string folder;
    TestServer server;
};

TEST_F(PageToolsSnapshotTest, theBoostPanelInItsSheet)
{
    server.page("/", "<title>Journal</title><p>Bonjour</p>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    // Stored before the panel is built, under the host of the open tab, so that the panel opens
    // with settings to show instead of defaults.
    BoostStore::shared().setBoost(Boost { .dark = true, .calm = true, .zoom = 1.2, .css = "article p { line-height: 1.8 }" }, "127.0.0.1");
    for (auto scheme : { ColorScheme::light, ColorScheme::dark }) {
        useScheme(scheme);
        viewWindow->add_css_class("vn-sheet");
        auto* panel = Gtk::make_managed<BoostPanel>(tab, BoostStore::shared());
        auto* chrome = Gtk::make_managed<VnSheetChrome>(*panel, true, true);
        showView(*chrome, 330, 470);
        runFor(0.4);
        std::string path = picture("boost-panel", scheme);
        EXPECT_TRUE(writeWidgetPng(*viewWindow, path)) << path;
        // A file that cannot be read counts as 0 bytes and fails here too.
        EXPECT_GT(readFile(path).value_or("").size(), 1000u);
        // Takes the sheet out of the window, so the next pass starts from an empty one with a new
        // panel.
        viewWindow->unset_child();
    }
}

TEST_F(PageToolsSnapshotTest, theMediaPinWindowWithItsControlBar)
{
    if (!webmClip())
        GTEST_SKIP() << "GStreamer could not make the clip";
    server.handle("/clip.webm", rangedFile(*webmClip(), "video/webm"));
    server.page("/video", videoPage("/clip.webm"));
    for (auto scheme : { ColorScheme::light, ColorScheme::dark }) {
        useScheme(scheme);
        // Each pass has a session of its own that keeps nothing on disk. The call returns a new
        // reference, which adopt() takes over without adding another.
        auto session = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        MediaPinController::show({ .url = *Url::parse(server.url("/video")), .startTime = 4, .session = session, .ordinary = false });
        auto pin = MediaPinController::current();
        // Both are checked, since the lines below use the window without testing it again.
        ASSERT_TRUE(pin && pin->window());
        ASSERT_TRUE(runUntil([&] { return pin->model()->ready.get(); }, pageTimeout));
        auto* view = findWidget<MediaPinView>(*pin->window());
        ASSERT_TRUE(view);
        // The control bar shows only under the pointer, so the view must be hovered for the
        // picture to include it.
        ASSERT_TRUE(pointAt(*view));
        ASSERT_TRUE(runUntil([&] { return view->isHovered(); }, 5));
        // Gives the picture a speed other than normal, set through the model without opening the
        // menu.
        pin->model()->selectSpeed(1.5);
        runFor(0.6);
        std::string path = picture("media-pin", scheme);
        // The window may not have drawn its first frame yet on a busy machine.
        EXPECT_TRUE(runUntil([&] { return writeWidgetPng(*pin->window(), path); }, 10)) << path;
        EXPECT_GT(readFile(path).value_or("").size(), 1000u);
        // Closed before the next pass, so that current() then returns the pin made for the other
        // scheme.
        pin->close();
        runFor(0.2);
    }
}

TEST_F(PageToolsSnapshotTest, theDownloadsPanelInItsPopover)
{
    // A store of its own in the temporary folder, so these made-up rows never enter the shared
    // one.
    DownloadStore downloads(DownloadStore::Dependencies { m_folder.path() });
    std::string file = m_folder.file("Rapport annuel 2025.pdf");
    // Puts a real file of 48,213 bytes behind the finished row, the same size as the row gives.
    // The other two rows point to paths under a made-up folder.
    ASSERT_TRUE(writeAtomically(std::string(48'213, 'x'), file));
    auto add = [&](const std::string& name, DownloadItem::State state, double progress, int64_t bytes, Date date, const std::string& path) {
        downloads.insert(DownloadItem { .id = Uuid::random(), .name = name, .path = path, .source = "127.0.0.1", .date = date, .state = state, .bytes = bytes,
            .progress = progress });
    };
    // One row for each of the three states, dated 26 hours ago, five minutes ago and now, so that
    // one picture shows them side by side.
    add("Rapport annuel 2025.pdf", DownloadItem::State::Done, 1, 48'213, now() - std::chrono::hours(26), file);
    // The long accented name shows how a row copes with a title of that length.
    add("image-disque-très-longue-version-finale-définitive.iso", DownloadItem::State::Failed, 0.3, 1'200'000, now() - std::chrono::minutes(5), "/nulle/part/x.iso");
    add("photos-vacances.zip", DownloadItem::State::Active, 0.42, 3'400'000, now(), "/nulle/part/photos-vacances.zip");
    for (auto scheme : { ColorScheme::light, ColorScheme::dark }) {
        useScheme(scheme);
        auto* button = Gtk::make_managed<DownloadsButton>(downloads);
        button->set_halign(Gtk::Align::START);
        button->set_valign(Gtk::Align::START);
        showView(*button, 420, 420);
        button->setOpen(true);
        // The panel may not exist at once after setOpen(), so it is tested for null before its
        // width is read.
        ASSERT_TRUE(runUntil([&] { return button->panel() && button->panel()->get_width() > 0; }, 5));
        // The popover is given the scheme directly as well, since it is the widget drawn into the
        // picture, not the window.
        setColorScheme(*button->popover(), scheme);
        runFor(0.4);
        std::string path = picture("downloads-panel", scheme);
        EXPECT_TRUE(writeWidgetPng(*button->popover(), path)) << path;
        EXPECT_GT(readFile(path).value_or("").size(), 1000u);
        // The popover is closed while its button is still in the window, and only then is the
        // button removed.
        button->setOpen(false);
        viewWindow->unset_child();
        runFor(0.2);
    }
}

}
}
