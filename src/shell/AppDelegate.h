// The application's lifecycle: what runs once launching has finished, what
// runs at quit so that nothing is lost, and the addresses the desktop hands
// over. Each step is a service call; the standard services are the shared
// stores and the hooks of later subsystems. Main thread only.
#pragma once

#include "platform/Url.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {

class BrowserStore;
class Defaults;
class HistoryStore;
class MemoryMonitor;
class SessionJournal;

class AppDelegate {
public:
    // Seconds the quit waits at most for the journal's last lines.
    static constexpr double journalDrainBound = 2.0;

    struct Services {
        // Launch, in this order.
        std::function<void()> startJournal;
        // Asynchronous: calls `finished` when the rule lists are installed.
        std::function<void(std::function<void()> finished)> startContentRules;
        std::function<void()> autoCheckForUpdates;
        std::function<void()> startHousekeeping;
        std::function<void()> startMemoryMonitor;
        std::function<void()> observeScreensAndControllers;
        std::function<void()> startRemoteServer;
        std::function<void()> applyAppIcon;
        std::function<void()> applyAppearance;
        std::function<void()> loadExtensionList;
        std::function<void()> loadEnabledExtensions;

        // Quit, in this order.
        std::function<void()> endSession; // Running flag off, "Fermeture normale."
        std::function<bool()> factoryResetRunning;
        std::function<void()> saveSession;
        std::function<void()> saveHistory;
        std::function<void()> removeDropzoneSessionFolder;
        std::function<void()> installReadyUpdate;
        std::function<void()> setInstalledIcon;
        // Pending debounced saves and the disk queue.
        std::function<void()> flushSaves;
        // The same saves alone, for a quit the person may still call off.
        std::function<void()> saveEverything;
        std::function<void()> synchronizeDefaults;
        std::function<void()> drainJournal;
    };

    // The program's services over the given stores. `history` may be null:
    // then the shared history store is saved at quit.
    static Services standardServices(BrowserStore& browser, HistoryStore* history, SessionJournal& journal, MemoryMonitor& memory, Defaults& defaults);
    // Over the shared instances.
    static Services sharedServices();

    explicit AppDelegate(Services services);

    // Starts the services. Waits for nothing: the content rules and then the
    // update check run after it returns.
    void applicationDidFinishLaunching();
    // Closing the last window leaves the program running.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    // Puts everything away; returns once it is on disk. Runs once.
    void applicationWillTerminate();
    // Writes every change now, the session, the history and what waits for
    // a quiet spell, and tries once more what the disk refused; returns once
    // the disk queue is drained. Before a quit the person asked for, so that
    // what the disk refuses can be told while there is still a choice.
    // Nothing during a factory reset.
    void saveEverythingNow();

    // Each address becomes a new tab at the front of the current tab list,
    // selected in the focused pane; the session save is scheduled.
    static void openURLs(BrowserStore& browser, const std::vector<Url>& urls);

private:
    Services m_services;
    bool m_launched { false };
    bool m_terminated { false };
    // Expires with the delegate: its delayed launch tasks then do nothing.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
