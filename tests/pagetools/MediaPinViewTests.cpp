// The Media Pin view over a model whose window is a recorder: what shows for
// each state of the model, and the controls driven by the real pointer.
#include "PageToolsTestSupport.h"

#include "pagetools/MediaPinView.h"
#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/spinner.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace vantrel::test {
namespace {

// Stands in for the window the model drives. It keeps each script it is given, counts snapshots
// and closes, and calls completions back before the call returns, so a test needs no web page to
// see how the model reacts.
class RecordingWindow final : public MediaPinModel::Target {
public:
    void evaluate(const std::string& script, std::function<void(std::optional<std::string>)> completion) override
    {
        scripts.push_back(script);
        // Only a script containing "v.pause()" gets a value, the state after the toggle: while
        // playing is true the answer is "false". The flag flips only after this line, so the
        // answer has to be the inverse of the current value. Other scripts get an empty answer.
        if (completion)
            completion(script.find("v.pause()") != std::string::npos ? std::optional<std::string>(playing ? "false" : "true") : std::nullopt);
        if (script.find("v.pause()") != std::string::npos)
            playing = !playing;
    }
    // Reports success each time, and calls the completion without testing it, so callers must pass
    // a real function.
    void snapshot(std::function<void(bool)> completion) override
    {
        ++snapshots;
        completion(true);
    }
    void close() override { ++closes; }

    std::vector<std::string> scripts;
    bool playing { true };
    int snapshots { 0 };
    int closes { 0 };
};

// Builds the view over a plain box in place of the web page. The fixture holds its own shared
// pointer to the recorder, so tests can read through `window` what the model asked of it.
class MediaPinViewTest : public PageToolsTest {
protected:
    MediaPinViewTest()
    {
        model->controller = window;
        page = Gtk::make_managed<Gtk::Box>();
        page->add_css_class("vn-pin-test-page");
        view = Gtk::make_managed<MediaPinView>(model, *page);
        showView(*view, 480, 270);
    }

    std::shared_ptr<MediaPinModel> model { MediaPinModel::create() };
    std::shared_ptr<RecordingWindow> window { std::make_shared<RecordingWindow>() };
    Gtk::Box* page { nullptr };
    MediaPinView* view { nullptr };
};

TEST_F(MediaPinViewTest, aSpinnerShowsOnBlackUntilTheVideoIsPinned)
{
    EXPECT_TRUE(view->spinner().get_visible());
    EXPECT_TRUE(view->spinner().get_spinning());
    EXPECT_DOUBLE_EQ(page->get_opacity(), 0);
    // No main loop turn separates this from the checks below, so the view must have updated by the
    // time set() returns.
    model->ready.set(true);
    EXPECT_FALSE(view->spinner().get_visible());
    EXPECT_DOUBLE_EQ(page->get_opacity(), 1);
    EXPECT_FALSE(view->flash().get_can_target()) << "the flash lets clicks through";
}

TEST_F(MediaPinViewTest, theControlBarShowsOnlyWhileThePointerIsOverTheWindow)
{
    // The pointer is shared by the whole display and may still lie where an earlier test left it,
    // so it is first moved away from the view.
    ASSERT_TRUE(xdotool({ "mousemove", "1400", "880" }));
    runFor(0.3);
    EXPECT_FALSE(view->isHovered());
    EXPECT_FALSE(view->controlBar().get_can_target());

    ASSERT_TRUE(pointAt(*view));
    ASSERT_TRUE(runUntil([&] { return view->isHovered(); }, 5));
    EXPECT_TRUE(view->controlBar().get_can_target());
    // Matches the recorder, whose own flag starts true: the click on the play button is then
    // answered "false" and the model goes to paused.
    model->playing.set(true);
    EXPECT_EQ(view->playSymbol(), "pause.fill");

    // Play and pause follow the page's answer.
    ASSERT_TRUE(clickWidget(view->playButton()));
    ASSERT_TRUE(runUntil([&] { return !model->playing.get(); }, 5));
    EXPECT_EQ(view->playSymbol(), "play.fill");

    ASSERT_TRUE(clickWidget(view->forwardButton()));
    ASSERT_TRUE(runUntil([&] { return model->hint.get() == "+10 s"; }, 5));
    EXPECT_EQ(view->hintLabel().get_text(), "+10 s");
    EXPECT_TRUE(view->hintCapsule().get_visible());
    EXPECT_EQ(window->scripts.back(), "window.__quilmVideo && (window.__quilmVideo.currentTime += 10)");
    ASSERT_TRUE(clickWidget(view->backButton()));
    // The hint uses the minus sign U+2212, not the ASCII hyphen.
    ASSERT_TRUE(runUntil([&] { return model->hint.get() == "\u221210 s"; }, 5));

    ASSERT_TRUE(xdotool({ "mousemove", "1400", "880" }));
    ASSERT_TRUE(runUntil([&] { return !view->isHovered(); }, 5));
    EXPECT_FALSE(view->controlBar().get_can_target());
}

TEST_F(MediaPinViewTest, theSpeedMenuSetsTheChosenSpeedEvenWhenItIsTheCurrentOne)
{
    std::vector<std::string> titles;
    for (auto* item : view->speedItems())
        titles.push_back(dynamic_cast<Gtk::Label*>(item->get_child())->get_text());
    EXPECT_EQ(titles, (std::vector<std::string> { "0,75×", "1×", "1,25×", "1,5×", "1,75×", "2×", "2,5×", "3×" }));

    // The speed already equals the item chosen below, index 3 or "1,5×", so its value cannot prove
    // the click worked. The hint and the script do.
    model->speed.set(1.5);
    ASSERT_TRUE(pointAt(*view));
    ASSERT_TRUE(runUntil([&] { return view->isHovered(); }, 5));
    runFor(0.5);
    ASSERT_TRUE(clickWidget(view->speedMenu()));
    ASSERT_TRUE(runUntil([&] { return view->speedMenu().get_popover()->get_mapped(); }, 5));
    runFor(0.3);
    ASSERT_TRUE(clickWidget(*view->speedItems()[3]));
    ASSERT_TRUE(runUntil([&] { return model->hint.get() == "1,5×"; }, 5));
    EXPECT_EQ(model->speed.get(), 1.5);
    // The script needs a decimal point where the labels show a decimal comma.
    EXPECT_EQ(window->scripts.back(), "window.__quilmVideo && (window.__quilmVideo.playbackRate = 1.5)");
    EXPECT_EQ(dynamic_cast<Gtk::Label*>(view->speedMenu().get_child())->get_text(), "1,5×");
}

TEST_F(MediaPinViewTest, theCameraFlashesWhiteAndTheCloseButtonClosesTheWindow)
{
    model->ready.set(true);
    ASSERT_TRUE(pointAt(*view));
    ASSERT_TRUE(runUntil([&] { return view->isHovered(); }, 5));
    runFor(0.5);
    // Every opacity the flash takes, however slowly frames come: it must
    // reach full white before it fades.
    double peak = 0;
    Connections watch;
    // Runs at each change of the opacity, so a peak that falls between two polls of runUntil is
    // still caught.
    watch += view->flash().property_opacity().signal_changed().connect([&] {
        peak = std::max(peak, view->flash().get_opacity());
    });
    ASSERT_TRUE(clickWidget(view->snapshotButton()));
    ASSERT_TRUE(runUntil([&] { return window->snapshots == 1; }, 5));
    EXPECT_EQ(model->hint.get(), "Image copiée");
    // An opacity of 0 alone could also be the state before the flash starts, so the wait asks for
    // a peak as well.
    EXPECT_TRUE(runUntil([&] { return peak > 0 && view->flash().get_opacity() == 0; }, 5));
    // Full white at the flash's 0.85, as GTK keeps it (in 255ths).
    EXPECT_NEAR(peak, 0.85, 1.0 / 255);
    watch.clear();

    ASSERT_TRUE(clickWidget(view->closeButton()));
    EXPECT_TRUE(runUntil([&] { return window->closes == 1; }, 5));
}

}
}
