#include "SimpleTestSupport.h"

#include "browser/SiteZoom.h"
#include "design/ColorScheme.h"
#include "shell/LogbookPromptView.h"
#include "shell/OverlayStylesheet.h"
#include "shell/WindowSlots.h"
#include "simple/SimpleStylesheet.h"

#include <gtkmm/label.h>

namespace vantrel::test {

Date morningInParis()
{
    return *parseIso8601("2026-01-15T09:30:00Z");
}

SimpleHome::Environment fixedHome(Date date, bool defaultProfile, std::string profileName)
{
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
    world.browser.setLogbookSink(nullptr);
}

SimpleModeView& SimpleTest::openView(SimpleHome::Environment home)
{
    m_view = Gtk::make_managed<SimpleModeView>(world.browser, world.settings, std::move(home));
    show(*m_view);
    m_input = std::make_unique<RealInput>(*window);
    m_input->focus();
    settle();
    return *m_view;
}

void SimpleTest::settle(double seconds)
{
    runFor(seconds);
    if (m_view)
        m_view->refreshNow();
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
    runUntil([&] { return done; }, 10);
    return answer ? std::stod(*answer) : -1;
}

Gtk::Widget* findLabel(Gtk::Widget& root, const std::string& text)
{
    return findWidget<Gtk::Label>(root, [&](Gtk::Label& label) { return std::string(label.get_text()) == text; });
}

std::string testPage(const std::string& title)
{
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title
        + "</title></head><body style=\"margin:0\"><h1>" + title + "</h1><p>Une page pour lire en grand.</p></body></html>";
}

}
