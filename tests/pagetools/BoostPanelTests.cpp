// The Boost panel on a real tab: its switches, slider and CSS editor,
// driven by real pointer and key input, restyle the page at once and store
// the site's Boost; "Réinitialiser" takes it all back.
#include "PageToolsTestSupport.h"

#include "browser/BrowserTab.h"
#include "library/BoostStore.h"
#include "pagetools/BoostPanel.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/switch.h>
#include <gtkmm/textview.h>

#include <gtest/gtest.h>

#include <array>

namespace vantrel::test {
namespace {

// Drives a BoostPanel with real pointer and key input and checks that each change shows up in the
// panel, in the page's style element or zoom level, and in the JSON file. The store obtained
// through shared() outlives a single test, so the fixture empties it before and after. Writes go
// through the disk queue, which must be drained before the file is read. Page changes arrive later
// than the click, so they are polled for with a time limit. For the forced dark mode, ViewPixels
// renders the test window and reads real colours instead of trusting the style text.
class BoostPanelTest : public PageToolsTest {
protected:
    BoostPanelTest()
    {
        server.page("/", "<title>Accueil</title><p>Bonjour</p>");
        BoostStore::shared().boosts.set({});
    }
    ~BoostPanelTest() override
    {
        BoostStore::shared().boosts.set({});
        // Waits for disk work still queued, so that none of it runs into the next test.
        SerialQueue::disk().drain();
    }

    std::optional<std::string> styleText(const std::shared_ptr<BrowserTab>& tab)
    {
        // Tells two cases apart: "(aucun)" means the page has no such element, an empty string
        // means the element is there without rules. The reset test depends on the difference.
        return evaluate(tab, "(() => { const s = document.getElementById('zelth-boost'); return s ? s.textContent : '(aucun)'; })()");
    }
    std::map<std::string, Boost> savedBoosts()
    {
        SerialQueue::disk().drain();
        // A missing or undecodable file reads as an empty map, so calling at() on the result
        // throws when the site was not saved, and the test fails.
        return decodeBoosts(readFile(BoostStore::shared().filePath()).value_or("")).value_or(std::map<std::string, Boost>());
    }
    // Takes X key names such as "braceleft", not characters. It focuses only the window; the
    // caller must first call grab_focus() on the widget meant to receive the keys.
    bool pressKeys(std::vector<std::string> keys)
    {
        if (!xdotool({ "windowfocus", surfaceID(*viewWindow) }))
            return false;
        // Leaves the focus change time to reach the window, since keys sent earlier could be lost.
        runFor(0.2);
        // The command goes in front of the keys: { "Right" } becomes key --delay 40 Right, with 40
        // ms between strokes.
        keys.insert(keys.begin(), { "key", "--delay", "40" });
        return xdotool(keys);
    }

    TestServer server;
};

// The colours the tab's view shows, read back from what the test window
// draws, as a person would see them.
class ViewPixels {
public:
    // Renders the whole window once and copies the result to memory; the object is a still picture
    // and does not follow later drawing. If any step has nothing to give, m_bytes stays empty and
    // valid() returns false.
    ViewPixels(Gtk::Window& window, WebKitWebView* view)
    {
        GtkWidget* root = GTK_WIDGET(window.gobj());
        graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
        // Finds the view's top left corner in window coordinates, which at() later adds to each
        // point because the picture covers the window and not just the view.
        if (!gtk_widget_compute_point(GTK_WIDGET(view), root, &origin, &m_origin))
            return;
        m_viewWidth = gtk_widget_get_width(GTK_WIDGET(view));
        m_viewHeight = gtk_widget_get_height(GTK_WIDGET(view));
        m_width = gtk_widget_get_width(root);
        m_height = gtk_widget_get_height(root);
        GdkPaintable* paintable = gtk_widget_paintable_new(root);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, m_width, m_height);
        // This also frees the snapshot. The node is null when nothing was drawn.
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        if (node) {
            graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(m_width), static_cast<float>(m_height));
            // The bounds fix the texture at the window's logical size, one pixel per widget unit,
            // which is what the buffer size and the row stride below count on.
            GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(root)), node, &bounds);
            m_bytes.resize(static_cast<size_t>(m_width) * m_height * 4);
            // GDK writes four bytes per pixel in its default format, which lies in memory as blue,
            // green, red, alpha on a little-endian machine.
            gdk_texture_download(texture, m_bytes.data(), static_cast<size_t>(m_width) * 4);
            g_object_unref(texture);
            gsk_render_node_unref(node);
        }
        g_object_unref(paintable);
    }

    // Must hold before at() or range() is called, as an empty buffer has no pixel to read. The
    // size test also turns away a view that has not been laid out yet.
    bool valid() const { return !m_bytes.empty() && m_viewWidth > 100 && m_viewHeight > 100; }
    int viewWidth() const { return m_viewWidth; }
    int viewHeight() const { return m_viewHeight; }
    // Red, green, blue at a point of the view.
    std::array<int, 3> at(int x, int y) const
    {
        // A point outside the window is moved to the nearest edge pixel, so the read stays inside
        // the buffer.
        int wx = std::clamp(static_cast<int>(m_origin.x) + x, 0, m_width - 1);
        int wy = std::clamp(static_cast<int>(m_origin.y) + y, 0, m_height - 1);
        // Rows follow each other without padding: in a window 1000 wide, pixel (2, 3) starts at
        // byte (3 * 1000 + 2) * 4 = 12008.
        const guchar* pixel = m_bytes.data() + (static_cast<size_t>(wy) * m_width + wx) * 4;
        return { pixel[2], pixel[1], pixel[0] };
    }
    // A plain mean in whole numbers: the red 224, 32, 32 gives 288 / 3 = 96.
    static int lightness(std::array<int, 3> colour) { return (colour[0] + colour[1] + colour[2]) / 3; }
    // The lightest and darkest points of a band of rows.
    std::pair<int, int> range(int top, int bottom) const
    {
        // The two start at opposite ends so that the first pixel replaces both. The bottom row is
        // excluded, and an empty band returns { 0, 255 }.
        int lightest = 0;
        int darkest = 255;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < m_viewWidth; ++x) {
                int value = lightness(at(x, y));
                lightest = std::max(lightest, value);
                darkest = std::min(darkest, value);
            }
        return { lightest, darkest };
    }

private:
    std::vector<guchar> m_bytes;
    graphene_point_t m_origin = GRAPHENE_POINT_INIT(0, 0);
    int m_width { 0 };
    int m_height { 0 };
    int m_viewWidth { 0 };
    int m_viewHeight { 0 };
};

TEST(BoostPanelTextTest, theZoomReadsInWholePercentOnTheSliderSteps)
{
    struct Case {
        double zoom;
        const char* text;
    };
    // 1.15 * 100 falls just under 115 in floating point, so the text has to be rounded; cutting
    // the decimals would show 114 %.
    for (auto item : { Case { 0.7, "70 %" }, Case { 1.0, "100 %" }, Case { 1.15, "115 %" }, Case { 1.2, "120 %" }, Case { 1.35, "135 %" },
             Case { 1.6, "160 %" }, Case { 1.234, "123 %" } })
        EXPECT_EQ(BoostPanel::zoomText(item.zoom), item.text) << item.zoom;
    // The comparisons are exact, so a step has to be the very double written here. 1.174 is 0.024
    // from 1.15 and 0.026 from 1.2, so it goes down; 0.2 and 2.0 stop at the ends of the scale,
    // 0.7 and 1.6.
    EXPECT_EQ(BoostPanel::steppedZoom(1.19), 1.2);
    EXPECT_EQ(BoostPanel::steppedZoom(1.174), 1.15);
    EXPECT_EQ(BoostPanel::steppedZoom(0.2), 0.7);
    EXPECT_EQ(BoostPanel::steppedZoom(2.0), 1.6);
}

TEST_F(BoostPanelTest, everyChangeRestylesThePageAtOnceAndTheResetRemovesTheSite)
{
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    auto* panel = Gtk::make_managed<BoostPanel>(tab, BoostStore::shared());
    showView(*panel, 330, 430);
    EXPECT_EQ(panel->host(), "127.0.0.1");
    EXPECT_FALSE(panel->resetButton().get_visible()) << "no reset for the default Boost";
    EXPECT_EQ(panel->zoomLabel().get_text(), "100 %");

    ASSERT_TRUE(clickWidget(panel->darkSwitch()));
    ASSERT_TRUE(runUntil([&] { return panel->boost().dark; }, 5));
    // The expected text comes from boostCSS itself, so this checks that the rules reach the page,
    // not what they say.
    EXPECT_TRUE(runUntil([&] { return styleText(tab) == boostCSS(true, false, false, ""); }, pageTimeout));
    EXPECT_TRUE(savedBoosts().at("127.0.0.1").dark);
    EXPECT_TRUE(panel->resetButton().get_visible());

    // The slider with the keyboard: four steps of 5 %.
    panel->zoomSlider().grab_focus();
    ASSERT_TRUE(pressKeys({ "Right", "Right", "Right", "Right" }));
    // Adding 0.05 four times need not give exactly 1.2 in floating point; the equality holds only
    // when the value is brought back to its step.
    ASSERT_TRUE(runUntil([&] { return panel->boost().zoom == 1.2; }, 5)) << panel->boost().zoom;
    EXPECT_EQ(panel->zoomLabel().get_text(), "120 %");
    // The zoom goes through WebKit's own zoom level and is no part of the style text, which is why
    // boostCSS takes no zoom.
    EXPECT_TRUE(runUntil([&] { return webkit_web_view_get_zoom_level(viewOf(tab)) == 1.2; }, 5));
    EXPECT_EQ(savedBoosts().at("127.0.0.1").zoom, 1.2);

    // Typing CSS: each keystroke lands in the page as text.
    panel->cssEditor().grab_focus();
    ASSERT_TRUE(pressKeys({ "p", "braceleft", "braceright" }));
    ASSERT_TRUE(runUntil([&] { return panel->boost().css == "p{}"; }, 5)) << panel->boost().css;
    // The dark rules from the first click must still be there beside the typed ones.
    EXPECT_TRUE(runUntil([&] { return styleText(tab) == boostCSS(true, false, false, "p{}"); }, pageTimeout));

    ASSERT_TRUE(clickWidget(panel->resetButton()));
    ASSERT_TRUE(runUntil([&] { return panel->boost() == Boost {}; }, 5));
    EXPECT_FALSE(panel->darkSwitch().get_active());
    EXPECT_EQ(panel->zoomLabel().get_text(), "100 %");
    EXPECT_EQ(std::string(panel->cssEditor().get_buffer()->get_text()), "");
    EXPECT_FALSE(panel->resetButton().get_visible());
    EXPECT_TRUE(savedBoosts().empty()) << "the site left boosts.json";
    EXPECT_TRUE(runUntil([&] { return styleText(tab) == ""; }, pageTimeout)) << "the element stays, empty";
    EXPECT_TRUE(runUntil([&] { return webkit_web_view_get_zoom_level(viewOf(tab)) == 1.0; }, 5));
}

TEST_F(BoostPanelTest, thePanelOpensOnTheStoredBoostOfTheSite)
{
    // Stored before the panel exists, so each widget must take its state from the store when it is
    // built. Dark is left out and keeps its default, off.
    BoostStore::shared().setBoost(Boost { .readable = true, .calm = true, .zoom = 0.85, .css = "h1{}" }, "127.0.0.1");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    auto* panel = Gtk::make_managed<BoostPanel>(tab, BoostStore::shared());
    showView(*panel, 330, 430);
    EXPECT_FALSE(panel->darkSwitch().get_active());
    EXPECT_TRUE(panel->readableSwitch().get_active());
    EXPECT_TRUE(panel->calmSwitch().get_active());
    EXPECT_EQ(panel->zoomLabel().get_text(), "85 %");
    EXPECT_EQ(std::string(panel->cssEditor().get_buffer()->get_text()), "h1{}");
    EXPECT_TRUE(panel->resetButton().get_visible());
}

TEST_F(BoostPanelTest, aPageWithoutAHostCanBeEditedButNothingIsStored)
{
    // Nothing is loaded in this tab, so host() is empty and there is no key to store a Boost
    // under.
    auto tab = BrowserTab::create({});
    tab->store = store().weakHandle();
    SerialQueue::disk().drain();
    // Read after a drain, so earlier writes are already in it. It is an optional, so the
    // comparison at the end also catches a file that did not exist and was created.
    auto before = readFile(BoostStore::shared().filePath());
    auto* panel = Gtk::make_managed<BoostPanel>(tab, BoostStore::shared());
    showView(*panel, 330, 430);
    EXPECT_EQ(panel->host(), "");
    ASSERT_TRUE(clickWidget(panel->calmSwitch()));
    ASSERT_TRUE(runUntil([&] { return panel->boost().calm; }, 5));
    EXPECT_TRUE(panel->resetButton().get_visible());
    EXPECT_TRUE(BoostStore::shared().boosts.get().empty());
    SerialQueue::disk().drain();
    EXPECT_EQ(readFile(BoostStore::shared().filePath()), before) << "nothing written";
}

TEST_F(BoostPanelTest, theForcedDarkModeGivesADarkViewportWithLightTextAndPicturesInTheirColours)
{
    // A red square inside a <picture>: both match the media rule, and the
    // picture must still read red.
    const std::string picture = "<picture style='display:block;margin-top:40px'><img style='display:block;width:120px;height:120px' "
                                "src=\"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='10' height='10'%3E"
                                "%3Crect width='10' height='10' fill='%23e02020'/%3E%3C/svg%3E\"></picture>";
    const std::string text = "<p style='font:bold 40px sans-serif;margin:0;padding:10px'>Bonjour tout le monde</p>";
    server.page("/nu", "<!doctype html><title>Nu</title><body style='margin:0'>" + text + picture);
    server.page("/blanc", "<!doctype html><title>Blanc</title><body style='margin:0;background:#fff;color:#222'>" + text + picture);
    // This page is dark from the start. A mode that merely inverted colours would turn its 32 into
    // 223 and fail the background check.
    server.page("/sombre", "<!doctype html><title>Sombre</title><body style='margin:0;background:#202020;color:#eee'>" + text + picture);

    for (const char* path : { "/nu", "/blanc", "/sombre" }) {
        SCOPED_TRACE(path);
        // The three pages share one host. With the previous pass still stored, the panel would
        // open with dark on and the click would turn it off.
        BoostStore::shared().boosts.set({});
        auto tab = openTab();
        ASSERT_TRUE(loadAndWait(tab, server.url(path)));
        auto* panel = Gtk::make_managed<BoostPanel>(tab, BoostStore::shared());
        showView(*panel, 330, 430);
        ASSERT_TRUE(clickWidget(panel->darkSwitch()));
        ASSERT_TRUE(runUntil([&] { return styleText(tab) == boostCSS(true, false, false, ""); }, pageTimeout));

        // What the view shows once it has drawn the restyled page: the
        // viewport's far corner (below the short body) dark, the text line
        // light on it, the picture still red.
        int background = 255;
        // These start at values that fail the check, and live outside the lambda so that the
        // failure message can give the last reading.
        int lightestText = 0;
        int darkestText = 255;
        std::array<int, 3> red {};
        bool drawn = runUntil([&] {
            ViewPixels pixels(*m_window, viewOf(tab));
            if (!pixels.valid())
                return false;
            background = ViewPixels::lightness(pixels.at(pixels.viewWidth() - 8, pixels.viewHeight() - 8));
            // The band starts below the 10 px padding and covers the line of 40 px text. The order
            // matches the pair from range(): lightest first.
            std::tie(lightestText, darkestText) = pixels.range(10, 58);
            // About 60 for the text line, 40 of margin and 60 for half the 120 px square: near its
            // centre, with room for a taller line.
            red = pixels.at(60, 60 + 40 + 60);
            return background <= 40 && lightestText >= 200 && red[0] >= 140 && red[0] >= red[1] + 60;
        }, pageTimeout);
        EXPECT_TRUE(drawn) << "background " << background << ", text from " << darkestText << " to " << lightestText << ", picture "
                           << red[0] << "," << red[1] << "," << red[2];
        // Drops the panel before the tab it was built on is closed, so the next pass starts with
        // neither.
        viewWindow->unset_child();
        closeAllTabs();
    }
}

}
}
