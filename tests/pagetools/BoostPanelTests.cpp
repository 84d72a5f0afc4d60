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

namespace vantrel::test {
namespace {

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
        SerialQueue::disk().drain();
    }

    std::optional<std::string> styleText(const std::shared_ptr<BrowserTab>& tab)
    {
        return evaluate(tab, "(() => { const s = document.getElementById('zelth-boost'); return s ? s.textContent : '(aucun)'; })()");
    }
    std::map<std::string, Boost> savedBoosts()
    {
        SerialQueue::disk().drain();
        return decodeBoosts(readFile(BoostStore::shared().filePath()).value_or("")).value_or(std::map<std::string, Boost>());
    }
    bool pressKeys(std::vector<std::string> keys)
    {
        if (!xdotool({ "windowfocus", surfaceID(*viewWindow) }))
            return false;
        runFor(0.2);
        keys.insert(keys.begin(), { "key", "--delay", "40" });
        return xdotool(keys);
    }

    TestServer server;
};

TEST(BoostPanelTextTest, theZoomReadsInWholePercentOnTheSliderSteps)
{
    struct Case {
        double zoom;
        const char* text;
    };
    for (auto item : { Case { 0.7, "70 %" }, Case { 1.0, "100 %" }, Case { 1.15, "115 %" }, Case { 1.2, "120 %" }, Case { 1.35, "135 %" },
             Case { 1.6, "160 %" }, Case { 1.234, "123 %" } })
        EXPECT_EQ(BoostPanel::zoomText(item.zoom), item.text) << item.zoom;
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
    EXPECT_TRUE(runUntil([&] { return styleText(tab) == boostCSS(true, false, false, ""); }, pageTimeout));
    EXPECT_TRUE(savedBoosts().at("127.0.0.1").dark);
    EXPECT_TRUE(panel->resetButton().get_visible());

    // The slider with the keyboard: four steps of 5 %.
    panel->zoomSlider().grab_focus();
    ASSERT_TRUE(pressKeys({ "Right", "Right", "Right", "Right" }));
    ASSERT_TRUE(runUntil([&] { return panel->boost().zoom == 1.2; }, 5)) << panel->boost().zoom;
    EXPECT_EQ(panel->zoomLabel().get_text(), "120 %");
    EXPECT_TRUE(runUntil([&] { return webkit_web_view_get_zoom_level(viewOf(tab)) == 1.2; }, 5));
    EXPECT_EQ(savedBoosts().at("127.0.0.1").zoom, 1.2);

    // Typing CSS: each keystroke lands in the page as text.
    panel->cssEditor().grab_focus();
    ASSERT_TRUE(pressKeys({ "p", "braceleft", "braceright" }));
    ASSERT_TRUE(runUntil([&] { return panel->boost().css == "p{}"; }, 5)) << panel->boost().css;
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
    auto tab = BrowserTab::create({});
    tab->store = store().weakHandle();
    SerialQueue::disk().drain();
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

}
}
