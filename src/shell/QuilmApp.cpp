#include "shell/QuilmApp.h"

#include "browser/BrowserHooks.h"
#include "browser/OutsideAddresses.h"
#include "library/LibraryServices.h"
#include "shell/ApplicationActivity.h"
#include "shell/LaunchHooks.h"
#include "shell/MemoryRelief.h"
#include "web/ContentBlocker.h"
#include "web/FirstLoadGate.h"
#include "shell/ViewInstallation.h"
#include "shell/WindowSlots.h"
#include "browser/BrowserStore.h"
#include "browser/DamagedFileNotice.h"
#include "browser/SaveFailureNotice.h"
#include "design/Accessibility.h"
#include "design/ActiveWindow.h"
#include "design/ColorScheme.h"
#include "design/Gallery.h"
#include "design/Stylesheets.h"
#include "library/BookmarkStore.h"
#include "library/HistoryStore.h"
#include "platform/AppLifecycle.h"
#include "platform/DamagedFileReports.h"
#include "platform/FileSystem.h"
#include "platform/QuitSignals.h"
#include "platform/StartupTrace.h"
#include "shell/BrowserWindow.h"
#include "shell/AgentEntry.h"
#include "shell/CommandActions.h"
#include "shell/DragWatcher.h"
#include "shell/MemoryMonitor.h"
#include "shell/OverlayViews.h"
#include "shell/QuilmCommands.h"
#include "shell/QuitQuestion.h"
#include "shell/SessionJournal.h"
#include "shell/Shortcuts.h"
#include "shell/WindowStylesheet.h"
#include "storage/AppHelpers.h"
#include "storage/DataFolders.h"
#include "storage/SettingsStore.h"
#include "web/PageActions.h"
#include "web/WebTabController.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <gtkmm/settings.h>

#include <cstring>

namespace vantrel {

namespace {

// The shield's hold on the first page loads of a run.
constexpr const char* shieldListsHolder = "shield";
// Addresses handed over at start have their tabs, and ask for their pages,
// before the launch steps put their own holds in place.
constexpr const char* launchHolder = "launch";

}

std::optional<QuilmApp::WindowPicture> QuilmApp::takeWindowPictureRequest(int& argc, char** argv)
{
    std::optional<WindowPicture> picture;
    bool dark = false;
    int kept = 1;
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--window-png") == 0 && index + 1 < argc)
            picture = WindowPicture { argv[++index] };
        else if (std::strcmp(argv[index], "--dark") == 0)
            dark = true;
        else
            argv[kept++] = argv[index];
    }
    if (picture)
        picture->dark = dark;
    else if (dark)
        argv[kept++] = const_cast<char*>("--dark"); // Not ours: left for the toolkit.
    argc = kept;
    argv[argc] = nullptr;
    return picture;
}

Glib::RefPtr<QuilmApp> QuilmApp::create(std::optional<WindowPicture> picture)
{
    return Glib::make_refptr_for_instance<QuilmApp>(new QuilmApp(std::move(picture)));
}

QuilmApp::QuilmApp(std::optional<WindowPicture> picture)
    : Gtk::Application(applicationID,
          picture ? Gio::Application::Flags::HANDLES_OPEN | Gio::Application::Flags::NON_UNIQUE : Gio::Application::Flags::HANDLES_OPEN)
    , m_picture(std::move(picture))
{
}

QuilmApp::~QuilmApp()
{
    QuitSignals::stopWatching();
}

void QuilmApp::installPlatformHooks()
{
    setClipboardWriter([](const std::string& text) {
        if (auto display = Gdk::Display::get_default())
            display->get_clipboard()->set_text(text);
    });
    setAppearanceApplier([](Appearance appearance) {
        auto settings = Gtk::Settings::get_default();
        if (!settings)
            return;
        bool dark = appearance == Appearance::Dark
            || (appearance == Appearance::System && SettingsStore::shared().systemDark.get());
        settings->property_gtk_application_prefer_dark_theme() = dark;
    });
    // Quitting from anywhere (a relaunch, for instance) goes through the
    // application, so the quit sequence runs once, on the main loop.
    AppLifecycle::setQuitHandler([this] { quit(); });
    WebTabController::install();
    // The clean captures of the menus are the web layer's.
    for (bool wholePage : { false, true }) {
        CommandActions::setHandler(wholePage ? "shotFull" : "shot", [wholePage](BrowserStore& browser) {
            auto tab = browser.activeTab();
            if (auto* controller = tab ? dynamic_cast<WebTabController*>(tab->controller.get()) : nullptr)
                captureFullPage(*controller, wholePage);
        });
    }
    // The shield attaches to every web view, so it goes in before the first one.
    ContentBlocker::install(ContentBlocker::shared());
    LaunchHooks::startContentRules = [](std::function<void()> finished) {
        ContentBlocker::startShared([finished = std::move(finished)] {
            FirstLoadGate::release(shieldListsHolder);
            if (finished)
                finished();
        });
    };
    installMemoryReliefHooks();
    installLibraryHooks();
    installSubsystemViews();
    installAgentEntry();
}

void QuilmApp::watchQuitSignals()
{
    QuitSignals::watch([this] {
        StartupTrace::mark("quit asked");
        quit();
    });
}

void QuilmApp::on_startup()
{
    Gtk::Application::on_startup();
    StartupTrace::mark("toolkit started");
    StartupTrace::watchMainLoop();
    installAccessibleNames();
    // The stylesheets wait for the first window: an address handed over at
    // start has its web view made and its page requested before them.
    installOverlayViews();
    installPlatformHooks();
    StartupTrace::mark("hooks installed");
    watchQuitSignals();
    // Held while it starts, before its first window. Once the last browser
    // window closes the program ends, as programs on this desktop do: no
    // menu bar or dock is left to reach it by. A settings window left open
    // goes with it.
    hold();
    signal_window_removed().connect([this](Gtk::Window*) {
        for (auto* window : get_windows()) {
            if (dynamic_cast<BrowserWindow*>(window))
                return;
        }
        quit();
    });

    // The person's quit writes every change first, and asks when the disk
    // refuses some; a quit of the program's own (a relaunch) or of the
    // desktop (a signal) goes straight on.
    m_quitQuestion = std::make_unique<QuitQuestion>(
        *this, [this] {
            if (m_delegate)
                m_delegate->saveEverythingNow();
        },
        [] { AppLifecycle::requestQuit(); });
    auto quitAction = Gio::SimpleAction::create("quit");
    quitAction->signal_activate().connect([this](const Glib::VariantBase&) { m_quitQuestion->ask(); });
    add_action(quitAction);

    auto& browser = BrowserStore::shared();
    StartupTrace::mark("browser state restored");
    announceStoreNotices();
    m_activity = std::make_unique<ApplicationActivity>(*this, browser);
    connectLibraryStores();
    CommandActions::setHandler("newWindow", [this](BrowserStore&) { openWindow().present(); });
    installShortcutLabels(Shortcuts::shared());
    m_commands = std::make_unique<QuilmCommands>(Glib::RefPtr<Gtk::Application>(this, [](Gtk::Application*) {}), browser, SettingsStore::shared(), Shortcuts::shared());
    set_menubar(m_commands->menuBar());

    m_delegate = std::make_unique<AppDelegate>(AppDelegate::sharedServices());
}

void QuilmApp::announceStoreNotices()
{
    // Store files found damaged (the preferences and the session just now,
    // the library's files as they load) and saves the disk refuses are told
    // in the toasts of the browser window. The welcome and the terms show
    // none, and a toast given while they play would be gone before the
    // window shows: the reports wait until they are over.
    // Until it is shown a notice is kept on disk too: a person who quits
    // during the welcome hears of the damaged file at a later start.
    DamagedFileReports::keepIn(joinPath(applicationFolder(), DamagedFileReports::keptFileName));
    auto& settings = SettingsStore::shared();
    auto announce = [this, &settings] {
        if (!settings.hasOnboarded.get() || !settings.termsAccepted.get())
            return;
        auto& browser = BrowserStore::shared();
        announceDamagedFiles(browser);
        announceSaveFailures(browser);
        // Last: this cuts the connection running it.
        m_noticeGate.clear();
    };
    m_noticeGate += settings.hasOnboarded.changed().connect(announce);
    m_noticeGate += settings.termsAccepted.changed().connect(announce);
    announce();
}

void QuilmApp::finishLaunching()
{
    // Once, after the addresses handed over at start have their tabs (as
    // the desktop delivers them before the launch has finished) and before
    // the first window.
    if (!m_delegate || m_launchFinished)
        return;
    m_launchFinished = true;
    // The first pages wait until the shield's lists are on their views (a
    // first start compiles them, in a few seconds).
    FirstLoadGate::hold(shieldListsHolder);
    m_delegate->applicationDidFinishLaunching();
    FirstLoadGate::release(launchHolder);
    StartupTrace::mark("launch services started");
}

BrowserWindow& QuilmApp::openWindow()
{
    installStylesheets();
    installWindowStylesheet();
    StartupTrace::markOnce("stylesheets installed");
    BrowserWindowView::Stores stores {
        BrowserStore::shared(),
        SettingsStore::shared(),
        MemoryMonitor::shared(),
        DragWatcher::shared(),
        &BookmarkStore::shared(),
        &HistoryStore::shared(),
    };
    // Closing a window destroys it without its hide signal: managed, the
    // window frees itself when the toolkit lets it go.
    bool offerInstall = WindowSlots::offersInstall && WindowSlots::offersInstall();
    auto* window = Gtk::make_managed<BrowserWindow>(stores, m_commands->primaryMenu(), offerInstall);
    StartupTrace::mark("window built");
    if (StartupTrace::enabled())
        traceFirstFrame(*window);
    add_window(*window);
    if (m_picture)
        scheduleWindowPicture(*window);
    return *window;
}

void QuilmApp::traceFirstFrame(Gtk::Window& window)
{
    window.signal_realize().connect([&window] {
        StartupTrace::markOnce("window realized");
        auto surface = window.get_surface();
        if (!surface)
            return;
        auto clock = surface->get_frame_clock();
        if (!clock)
            return;
        // The paint that follows the first layout has put the window's
        // first frame on screen (only traced runs connect this).
        g_signal_connect(clock->gobj(), "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer) { StartupTrace::markOnce("first frame drawn"); }), nullptr);
    });
}

void QuilmApp::scheduleWindowPicture(BrowserWindow& window)
{
    // The dark look for this picture only: the glass follows the appearance
    // setting, which is put back as it was before quitting.
    std::optional<std::string> previousAppearance;
    if (m_picture->dark) {
        auto& settings = SettingsStore::shared();
        previousAppearance = settings.appearanceMode.get();
        settings.appearanceMode.set("dark");
        setColorScheme(window, ColorScheme::dark);
    }
    // Written once the pages have had time to load and draw.
    std::string path = m_picture->path;
    Glib::signal_timeout().connect_once(
        [this, &window, path, previousAppearance] {
            if (!writeWidgetPng(window, path))
                g_printerr("vantrel: could not write %s\n", path.c_str());
            if (previousAppearance)
                SettingsStore::shared().appearanceMode.set(*previousAppearance);
            quit();
        },
        4000);
    m_picture.reset();
}

void QuilmApp::on_activate()
{
    finishLaunching();
    if (!presentBrowserWindow())
        openWindowUnlessQuitting();
}

bool QuilmApp::presentBrowserWindow()
{
    // A browser window comes forward: the settings window alone is not one.
    if (auto* window = dynamic_cast<BrowserWindow*>(activeWindowOf(*this))) {
        window->present();
        return true;
    }
    for (auto* window : get_windows()) {
        if (dynamic_cast<BrowserWindow*>(window)) {
            window->present();
            return true;
        }
    }
    return false;
}

void QuilmApp::openWindowUnlessQuitting()
{
    // Building the first window and drawing its first frame are the two
    // longest turns of a start, and a quit signal waits for the turn it
    // comes in. Asked before either, the quit is taken first: the window is
    // neither built nor shown (nothing of a window is kept across starts).
    if (QuitSignals::pending())
        return;
    auto& window = openWindow();
    if (QuitSignals::pending())
        return;
    window.present();
}

void QuilmApp::on_open(const type_vec_files& files, const Glib::ustring&)
{
    std::vector<std::string> addresses;
    for (const auto& file : files)
        addresses.push_back(file->get_uri());
    // Only web addresses, files and about: pages open from outside.
    auto urls = admitOutsideAddresses(BrowserStore::shared(), addresses);
    // Their pages wait, as restored ones do, for the rule lists of the launch.
    if (!m_launchFinished && m_delegate)
        FirstLoadGate::hold(launchHolder);
    AppDelegate::openURLs(BrowserStore::shared(), urls);
    finishLaunching();
    // The window that shows the new tabs comes forward, their page with the
    // keyboard, as the person who handed them over expects. Without a window
    // they would be out of sight: a desktop with no menu bar gives no other
    // way to reach them.
    if (!presentBrowserWindow())
        openWindowUnlessQuitting();
}

void QuilmApp::on_shutdown()
{
    StartupTrace::mark("shutdown");
    if (m_delegate)
        m_delegate->applicationWillTerminate();
    Gtk::Application::on_shutdown();
    StartupTrace::mark("shutdown done");
}

}
