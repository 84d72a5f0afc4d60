/*
 * Sends real input and holds the test until the target window has seen it, and sets up the world
 * the simple mode's display tests run in. A counter is placed on the receiving window before
 * RealInput sends anything, and the main loop then runs until the expected number of events has
 * passed through. The fixture's constructor sets the settings and global hooks, openView creates
 * the view and its input, and the destructor takes the hooks down. Tests must call openView before
 * view() or input(), which dereference what it stores.
 */
#include "SimpleTestSupport.h"

#include "browser/SiteZoom.h"
#include "design/ColorScheme.h"
#include "shell/LogbookPromptView.h"
#include "shell/OverlayStylesheet.h"
#include "shell/WindowSlots.h"
#include "simple/SimpleStylesheet.h"

#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/label.h>

namespace vantrel::test {

namespace {

// Counts the events of one type that reach a window, from its creation on.
class EventCount {
public:
    EventCount(Gtk::Widget& native, Gdk::Event::Type type)
        : m_kept(native)
        , m_native(native)
        , m_type(type)
        , m_controller(Gtk::EventControllerLegacy::create())
    {
        // The capture phase runs before the handlers of the widgets below, so a child that claims
        // the event cannot hide it from the count.
        m_controller->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
        m_controller->signal_event().connect([this](const Glib::RefPtr<const Gdk::Event>& event) {
            if (event->get_event_type() == m_type)
                ++m_count;
            // False leaves the event unhandled, so it still travels on to the widget under test.
            return false;
        }, false);
        m_native.add_controller(m_controller);
    }
    // The handler holds a raw this, so the controller must leave the window before the counter
    // dies.
    ~EventCount() { m_native.remove_controller(m_controller); }
    EventCount(const EventCount&) = delete;
    EventCount& operator=(const EventCount&) = delete;

    // Waits for `count` events, or for the window to go.
    void await(int count) const
    {
        // An unmapped window counts as success here: a menu closed by its own item will deliver
        // nothing more.
        EXPECT_TRUE(runUntil([&] { return m_count >= count || !m_native.get_mapped(); }, 10)) << "the events never came";
    }

private:
    // Declared first, so it is destroyed last, after the destructor has used m_native.
    KeepAlive m_kept;
    Gtk::Widget& m_native;
    Gdk::Event::Type m_type;
    Glib::RefPtr<Gtk::EventControllerLegacy> m_controller;
    int m_count { 0 };
};

}

bool ArrivingInput::clickCentre(Gtk::Widget& widget, int button)
{
    // A widget inside a popover has the popover as its native, so the counter sits on the surface
    // that receives the click. Without a native, the click is sent with no wait.
    auto* native = dynamic_cast<Gtk::Widget*>(widget.get_native());
    if (!native)
        return RealInput::clickCentre(widget, button);
    // A secondary click opens a menu on its press, and the menu's own
    // surface takes the release: the press is what reaches this window.
    EventCount arrivals(*native, button == 1 ? Gdk::Event::Type::BUTTON_RELEASE : Gdk::Event::Type::BUTTON_PRESS);
    bool sent = RealInput::clickCentre(widget, button);
    if (sent)
        arrivals.await(1);
    return sent;
}

bool ArrivingInput::key(const std::string& combination)
{
    EventCount presses(m_window, Gdk::Event::Type::KEY_PRESS);
    bool sent = RealInput::key(combination);
    // One press per key named ("ctrl+a": two).
    int named = 1;
    // Plus signs separate the key names, so "ctrl+shift+a" gives 1 + 2 = 3 presses.
    for (char character : combination)
        named += character == '+';
    if (sent)
        presses.await(named);
    return sent;
}

bool ArrivingInput::type(const std::string& text)
{
    EventCount presses(m_window, Gdk::Event::Type::KEY_PRESS);
    bool sent = RealInput::type(text);
    // Counts characters, not bytes: "é" takes two bytes in UTF-8 but one press is awaited.
    if (sent)
        presses.await(static_cast<int>(g_utf8_strlen(text.c_str(), -1)));
    return sent;
}

Date morningInParis()
{
    return *parseIso8601("2026-01-15T09:30:00Z");
}

SimpleHome::Environment fixedHome(Date date, bool defaultProfile, std::string profileName)
{
    // The date is captured by value, so the clock stands still and does not depend on this call's
    // parameter.
    return { .clock = [date] { return date; }, .timeZone = "Europe/Paris", .defaultProfile = defaultProfile, .profileName = std::move(profileName) };
}

SimpleTest::SimpleTest()
{
    installOverlayStylesheet();
    installSimpleStylesheet();
    setColorScheme(*window, ColorScheme::light);
    world.settings.hasOnboarded.set(true);
    world.settings.termsAccepted.set(true);
    world.settings.simpleMode.set(true);
    world.browser.setLogbookSink(&logbook);
    WindowSlots::logbookPrompt = [this](BrowserStore& browser, const std::shared_ptr<BrowserTab>& tab) -> Gtk::Widget* {
        return Gtk::make_managed<LogbookPromptView>(browser, world.settings, &logbook, tab);
    };
    // Each test starts with no zoom remembered for the test server.
    saveSiteZoom(std::string("127.0.0.1"), 1.0);
}

SimpleTest::~SimpleTest()
{
    WindowSlots::logbookPrompt = nullptr;
    if (m_view && m_view->showHelp())
        m_view->setShowHelp(false);
    // The logbook is a member of this class and dies before the inherited world, so the browser
    // must let go of it here.
    world.browser.setLogbookSink(nullptr);
}

SimpleModeView& SimpleTest::openView(SimpleHome::Environment home)
{
    m_view = Gtk::make_managed<SimpleModeView>(world.browser, world.settings, std::move(home));
    show(*m_view);
    m_input = std::make_unique<ArrivingInput>(*window);
    m_input->focus();
    settle();
    return *m_view;
}

void SimpleTest::settle()
{
    if (m_view)
        m_view->refreshNow();
}

bool SimpleTest::settleUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    // The view is refreshed before each look, so `done` can test widgets as well as stores.
    return runUntil([&] {
        settle();
        return done();
    }, timeoutSeconds);
}

std::shared_ptr<BrowserTab> SimpleTest::addSelectedTab(const std::string& title, std::optional<std::string> url)
{
    auto tab = addTab(title, std::move(url));
    world.browser.select(tab);
    return tab;
}

std::string SimpleTest::localPage(const std::string& path, const std::string& title)
{
    server.page(path, testPage(title));
    return server.url(path);
}

bool SimpleTest::waitForPage(const std::shared_ptr<BrowserTab>& tab, const std::string& url, double timeout)
{
    return runUntil([&] { return tab->url.get() && tab->url.get()->absoluteString() == url && !tab->isLoading.get() && tab->progress.get() >= 1; },
        timeout);
}

double SimpleTest::innerWidth(const std::shared_ptr<BrowserTab>& tab)
{
    if (!tab->controller)
        return -1;
    std::optional<std::string> answer;
    bool done = false;
    tab->controller->evaluateJSONInProgramWorld("window.innerWidth", [&](std::optional<std::string> json) {
        answer = std::move(json);
        done = true;
    });
    EXPECT_TRUE(runUntil([&] { return done; }, 10)) << "the script never answered";
    return answer ? std::stod(*answer) : -1;
}

Gtk::Widget* findLabel(Gtk::Widget& root, const std::string& text)
{
    return findWidget<Gtk::Label>(root, [&](Gtk::Label& label) { return std::string(label.get_text()) == text; });
}

std::string testPage(const std::string& title)
{
    // The title goes into the HTML unescaped, so it must hold no markup characters.
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title
        + "</title></head><body style=\"margin:0\"><h1>" + title + "</h1><p>Une page pour lire en grand.</p></body></html>";
}

}
