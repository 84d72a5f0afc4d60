/*
 * Builds the fixture around one application, its shortcuts and its menu commands, then opens a
 * single browser window on request and drives it with real input. The constructor prepares
 * everything except the window, so a test must call openMainWindow before it uses the window, view
 * or input accessors. The destructor undoes this in reverse, starting with the window.
 */
#include "LiveWindow.h"

#include "design/ShortcutLabels.h"

namespace vantrel::test {

LiveWindowTest::LiveWindowTest()
{
    world.settings.hasOnboarded.set(true);
    world.settings.termsAccepted.set(true);
    // Each test registers an application of its own on the session bus.
    static int runs = 0;
    application = Gtk::Application::create("studio.quilm.VantrelTests.Live" + std::to_string(++runs), Gio::Application::Flags::NON_UNIQUE);
    application->register_application();
    // The commands hold on to this object's target by reference, so it has to exist first.
    shortcuts = std::make_unique<Shortcuts>(world.defaults);
    commands = std::make_unique<QuilmCommands>(application, world.browser, world.settings, *shortcuts);
    installShortcutLabels(*shortcuts);
}

LiveWindowTest::~LiveWindowTest()
{
    if (m_mainWindow) {
        application->remove_window(*m_mainWindow);
        m_mainWindow->close();
        // Tabs are torn down while the window still exists, and the loop then runs briefly so
        // pending work finishes before the delete.
        for (const auto& tab : world.browser.allTabs())
            tab->tearDown();
        runFor(0.05);
        delete m_mainWindow;
    }
    ShortcutLabels::setLookup(nullptr);
}

void LiveWindowTest::TearDown()
{
    EXPECT_EQ(m_contrast.faults(), "") << "texts that do not read";
}

BrowserWindow& LiveWindowTest::openMainWindow(int width, int height, bool offerInstall)
{
    BrowserWindowView::Stores stores { world.browser, world.settings, world.memory, dragWatcher, nullptr, &world.history };
    m_mainWindow = new BrowserWindow(stores, commands->primaryMenu(), offerInstall);
    m_mainWindow->set_default_size(width, height);
    application->add_window(*m_mainWindow);
    m_mainWindow->present();
    // EXPECT, since ASSERT cannot be used in a function that returns a value; a timeout is
    // recorded and the opening goes on.
    EXPECT_TRUE(runUntil([&] { return m_mainWindow->get_mapped() && m_mainWindow->get_width() > 0; }, 10)) << "the window was never laid out";
    runFor(0.2);
    m_input = std::make_unique<RealInput>(*m_mainWindow);
    m_input->focus();
    return *m_mainWindow;
}

bool LiveWindowTest::waitForContrastWatch(double timeout)
{
    return runUntil([&] { return !m_contrast.waiting(); }, timeout);
}

bool LiveWindowTest::waitForPage(const std::shared_ptr<BrowserTab>& tab, const std::string& url, double timeout)
{
    // The null check comes first because a tab may have no address yet; the match is exact, so a
    // redirect elsewhere times out.
    return runUntil([&] { return tab->url.get() && tab->url.get()->absoluteString() == url && !tab->isLoading.get() && tab->progress.get() >= 1; },
        timeout);
}

}
