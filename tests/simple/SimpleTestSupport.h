// What the simple mode's display tests share: the browser window's test
// world (stores in a temporary folder, a test window, a page server on
// 127.0.0.1), the simple screen shown alone in the window in a chosen
// scheme, a fixed clock for the greeting, a recording Logbook behind the
// question before a close, and real keys and pointer through the X server.
#pragma once

#include "RealInput.h"
#include "WindowTestSupport.h"

#include "browser/LogbookSink.h"
#include "display/WidgetSearch.h"
#include "simple/SimpleModeView.h"

#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

namespace vantrel::test {

// Closed tabs as the Logbook would record them.
class SimpleRecordingLogbook : public LogbookSink {
public:
    void add(const ClosedTab& tab) override { recorded.insert(recorded.begin(), tab); }
    void reopenLatest(BrowserStore&) override { }
    std::vector<ClosedTab> recorded;
};

// Real input that returns once the window has taken in the events it sent:
// the pointer's releases at the widget's window (or popover), the key presses
// at the test window. The handlers have run by then, however busy the
// machine; a window that goes away on the way (a menu closed by its item)
// ends the wait.
class ArrivingInput : public RealInput {
public:
    explicit ArrivingInput(Gtk::Window& window)
        : RealInput(window)
        , m_window(window)
    {
    }

    bool clickCentre(Gtk::Widget& widget, int button = 1);
    bool key(const std::string& combination);
    bool type(const std::string& text);

private:
    Gtk::Window& m_window;
};

// A Thursday in January, 10:30 in Paris.
Date morningInParis();
SimpleHome::Environment fixedHome(Date date = morningInParis(), bool defaultProfile = true, std::string profileName = "Principal");

class SimpleTest : public WindowTest {
protected:
    SimpleTest();
    ~SimpleTest() override;

    // The simple screen alone in the test window, drawn, with the keyboard.
    SimpleModeView& openView(SimpleHome::Environment home = fixedHome());
    SimpleModeView& view() { return *m_view; }
    ArrivingInput& input() { return *m_input; }
    // Lets the view follow the browser state now (chips and page area
    // otherwise change on the next turn).
    void settle();
    // Runs the main loop, the view following the browser state, until
    // `done` (what an input just sent leads to) or the timeout.
    [[nodiscard]] bool settleUntil(const std::function<bool()>& done, double timeoutSeconds = 5);

    // A tab of the current space, selected.
    std::shared_ptr<BrowserTab> addSelectedTab(const std::string& title, std::optional<std::string> url = std::nullopt);
    // A page of the local server titled `title`, at `path`: pages shown in
    // the tests come from there, so their titles never depend on a network.
    std::string localPage(const std::string& path, const std::string& title);
    // Waits until the tab shows `url` fully loaded.
    [[nodiscard]] bool waitForPage(const std::shared_ptr<BrowserTab>& tab, const std::string& url, double timeout = 30);
    // The page's window.innerWidth, or -1.
    double innerWidth(const std::shared_ptr<BrowserTab>& tab);

    PageServer server;
    SimpleRecordingLogbook logbook;

private:
    SimpleModeView* m_view { nullptr };
    std::unique_ptr<ArrivingInput> m_input;
};

// The first label under `root` whose text is `text`, or null.
Gtk::Widget* findLabel(Gtk::Widget& root, const std::string& text);

// The page the tests load: says its width.
std::string testPage(const std::string& title);

}
