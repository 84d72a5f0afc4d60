/*
 * Runs the launch and the quit as ordered calls through a table of functions, where an empty entry
 * is skipped. standardServices fills the table with closures over the given stores and with launch
 * hooks that are looked up only when their step runs. One flag each keeps the launch and the quit
 * to a single run, while saveEverythingNow may be called repeatedly. The quit and the explicit
 * save both ask whether a factory reset is running before they write the session or the history.
 */
#include "shell/AppDelegate.h"

#include "browser/BrowserStore.h"
#include "library/HistoryStore.h"
#include "platform/AppLifecycle.h"
#include "platform/Defaults.h"
#include "platform/MainQueue.h"
#include "platform/StartupTrace.h"
#include "shell/LaunchHooks.h"
#include "shell/MemoryMonitor.h"
#include "shell/ProblemReport.h"
#include "shell/SessionJournal.h"
#include "storage/AppHelpers.h"
#include "storage/SettingsStore.h"

namespace vantrel {

namespace {

// Calling an empty std::function throws std::bad_function_call, so optional steps go through this
// test.
void runIfPresent(const std::function<void()>& step)
{
    if (step)
        step();
}

// A hook read when the step runs, so that one installed after the services
// were made still counts.
std::function<void()> hook(const std::function<void()>& installed)
{
    // Captures the reference, not a copy of the function, so `installed` must outlive the closure.
    // The closure itself is never empty, even while no hook is installed.
    return [&installed] { runIfPresent(installed); };
}

}

AppDelegate::Services AppDelegate::standardServices(BrowserStore& browser, HistoryStore* history, SessionJournal& journal, MemoryMonitor& memory, Defaults& defaults)
{
    // The closures hold references to the stores and a bare `history` pointer, so all of these
    // must outlive every copy of the table.
    Services services;
    services.startJournal = [&journal, &browser] {
        journal.start(SessionJournal::launchLine(SessionJournal::appVersionString(), SessionJournal::systemName()), [&browser] {
            browser.showToast(ProblemReport::crashNotice([] { ProblemReport::reportProblem(); }));
        });
    };
    // Both branches have to hand `finished` on, since the update check is started from nowhere
    // else.
    services.startContentRules = [](std::function<void()> finished) {
        if (LaunchHooks::startContentRules) {
            LaunchHooks::startContentRules(std::move(finished));
            return;
        }
        // No shield yet: nothing to compile, and the update check still
        // waits for the turn of the main loop after the launch.
        MainQueue::post(std::move(finished));
    };
    services.autoCheckForUpdates = hook(LaunchHooks::autoCheckForUpdates);
    services.startHousekeeping = [&browser] { browser.startHousekeeping(); };
    services.startMemoryMonitor = [&memory] { memory.start(); };
    services.observeScreensAndControllers = hook(LaunchHooks::observeScreensAndControllers);
    services.startRemoteServer = hook(LaunchHooks::startRemoteServer);
    services.applyAppIcon = hook(LaunchHooks::applyAppIcon);
    services.applyAppearance = [&browser] { scheduleAppearanceApply(browser.settings().appearanceMode.get()); };
    services.loadExtensionList = hook(LaunchHooks::loadExtensionList);
    services.loadEnabledExtensions = hook(LaunchHooks::loadEnabledExtensions);

    services.endSession = [&journal] { journal.markNormalQuit(); };
    // Read on each call, so a reset that begins after the table was made is still seen.
    services.factoryResetRunning = [] { return LaunchHooks::factoryResetRunning; };
    services.saveSession = [&browser] { browser.saveSessionNow(); };
    services.saveHistory = [history] { (history ? *history : HistoryStore::shared()).saveNow(); };
    services.removeDropzoneSessionFolder = hook(LaunchHooks::removeDropzoneSessionFolder);
    services.installReadyUpdate = hook(LaunchHooks::installReadyUpdate);
    services.setInstalledIcon = hook(LaunchHooks::setInstalledIcon);
    services.flushSaves = [] { AppLifecycle::flushForQuit(); };
    services.saveEverything = [] { AppLifecycle::saveEverything(); };
    services.synchronizeDefaults = [&defaults] { defaults.synchronize(); };
    services.drainJournal = [&journal] { journal.drain(journalDrainBound); };
    return services;
}

AppDelegate::Services AppDelegate::sharedServices()
{
    return standardServices(BrowserStore::shared(), nullptr, SessionJournal::shared(), MemoryMonitor::shared(), Defaults::standard());
}

AppDelegate::AppDelegate(Services services)
    : m_services(std::move(services))
{
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_launched)
        return;
    // Set before the steps run, so a call made from inside one of them returns at once.
    m_launched = true;
    const auto& services = m_services;
    runIfPresent(services.startJournal);
    // Without this entry the update check does not run either, as it is only reached through the
    // rules' completion.
    if (services.startContentRules) {
        // The update check never starts before the rule lists are compiled.
        auto check = services.autoCheckForUpdates;
        // The task holds copies of the functions and a weak pointer instead of `this`: if the
        // delegate is gone by then, it starts nothing. Once the rules have started, the check uses
        // only its own copy and no longer depends on the delegate.
        MainQueue::post([alive = std::weak_ptr<bool>(m_alive), start = services.startContentRules, check] {
            if (!alive.expired())
                start([check] { runIfPresent(check); });
        });
    }
    runIfPresent(services.startHousekeeping);
    runIfPresent(services.startMemoryMonitor);
    runIfPresent(services.observeScreensAndControllers);
    runIfPresent(services.startRemoteServer);
    runIfPresent(services.applyAppIcon);
    runIfPresent(services.applyAppearance);
    runIfPresent(services.loadExtensionList);
    // With the standard table this test always passes; a hook that is not installed is skipped
    // only when the posted task runs.
    if (services.loadEnabledExtensions) {
        MainQueue::post([alive = std::weak_ptr<bool>(m_alive), load = services.loadEnabledExtensions] {
            if (!alive.expired())
                load();
        });
    }
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    const auto& services = m_services;
    // Each step is marked in a traced run: a quit's time can be read step by
    // step on a busy machine.
    auto run = [](const char* name, const std::function<void()>& step) {
        // The mark follows the step, so it stands for the step's end; an empty step is marked as
        // well.
        runIfPresent(step);
        StartupTrace::mark(name);
    };
    run("quit: session ended", services.endSession);
    // Asked after the session is marked as ended, so that mark is made during a reset too. A
    // missing function counts as no reset.
    bool resetting = services.factoryResetRunning && services.factoryResetRunning();
    if (!resetting) {
        run("quit: session saved", services.saveSession);
        run("quit: history saved", services.saveHistory);
        run("quit: dropzone folder removed", services.removeDropzoneSessionFolder);
        run("quit: update installed", services.installReadyUpdate);
        run("quit: icon set", services.setInstalledIcon);
        // Comes after the session and history saves, so that writes they leave pending go out with
        // it.
        run("quit: saves flushed", services.flushSaves);
    }
    // Also during a factory reset: the running flag and the quit line.
    run("quit: defaults written", services.synchronizeDefaults);
    // Last, so that lines the earlier steps add to the journal are covered by the bounded wait.
    run("quit: journal drained", services.drainJournal);
}

// Sets no flag, so a quit that follows still runs its whole sequence.
void AppDelegate::saveEverythingNow()
{
    const auto& services = m_services;
    if (services.factoryResetRunning && services.factoryResetRunning())
        return;
    runIfPresent(services.saveSession);
    runIfPresent(services.saveHistory);
    runIfPresent(services.saveEverything);
}

void AppDelegate::openURLs(BrowserStore& browser, const std::vector<Url>& urls)
{
    // Addresses are handled one at a time: for A then B, B is inserted and selected last, so it
    // ends up in front of A and is the tab shown.
    for (const auto& url : urls) {
        auto tab = BrowserTab::create({ .url = url, .isPrivate = browser.privateMode.get(), .createdAt = browser.currentTime() });
        tab->store = browser.weakHandle();
        // The lambda captures `tab` by reference and relies on running before perform returns;
        // select then finds the tab in the list.
        browser.perform(Animation::spring(0.42, 0.82), [&] { browser.insertTab(nullptr, tab); });
        browser.select(tab);
        browser.scheduleSessionSave();
    }
}

}
