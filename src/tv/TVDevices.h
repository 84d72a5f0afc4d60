// Watching screens and game controllers for the TV mode, from launch to the
// end of the run: a screen added while the mode is closed opens it, or
// offers to, as "tvPolicy" says; a controller (already there at launch, or
// plugged in later) drives the mode through TVManager::handle and, when it
// connects while the mode is closed, shows a notice that opens it. Main
// thread only.
#pragma once

#include "tv/TVControllerInput.h"
#include "tv/TVScreenWatch.h"

#include <gdkmm/monitor.h>
#include <giomm/listmodel.h>
#include <glibmm/refptr.h>
#include <sigc++/connection.h>

#include <map>
#include <vector>

typedef struct _ManetteDevice ManetteDevice;
typedef struct _ManetteMonitor ManetteMonitor;

namespace vantrel {

class BrowserStore;
class SettingsStore;
class TVManager;

class TVDevices {
public:
    struct Dependencies {
        BrowserStore& browser;
        SettingsStore& settings;
        TVManager& manager;
        // The screens to watch; none means the default display's monitors.
        Glib::RefPtr<Gio::ListModel> monitors {};
    };

    static constexpr double screenOfferDuration = 12;
    static constexpr double controllerNoticeDuration = 8;

    static TVDevices& shared();
    explicit TVDevices(Dependencies dependencies, TVStick::StartRepeating startRepeating = TVStick::mainLoopRepeating());
    ~TVDevices();

    TVDevices(const TVDevices&) = delete;
    TVDevices& operator=(const TVDevices&) = delete;

    // Starts watching the display's monitors and the game controllers
    // (binding those already connected). Once; later calls do nothing.
    void observe();

    // Reacts to a change of the monitor list.
    void screensChanged();
    // Binds a controller that just connected and shows its notice when the
    // mode is closed.
    void controllerConnected(ManetteDevice* device);
    // Connects the controller's events to the TV commands; binding it again
    // first drops the handlers of the earlier binding.
    void bindController(ManetteDevice* device);
    // Forgets a controller that went away.
    void controllerDisconnected(ManetteDevice* device);
    // The notice of a controller that connected while the mode is closed:
    // its A button opens the mode while the notice shows.
    void showControllerNotice(const std::string& controllerName);

    // The name a screen is known by: manufacturer and model, else its
    // connector, else "Écran".
    static std::string screenName(const Glib::RefPtr<Gdk::Monitor>& monitor);
    // How many event handlers a controller has from this watcher.
    size_t handlerCount(ManetteDevice* device) const;
    TVControllerInput& input() { return m_input; }
    const TVScreenWatch& screenWatch() const { return m_screens; }

private:
    Glib::RefPtr<Gio::ListModel> monitorList() const;
    std::vector<Glib::RefPtr<Gdk::Monitor>> monitors() const;
    Glib::RefPtr<Gdk::Monitor> mainMonitor() const;
    void offerScreen(const Glib::RefPtr<Gdk::Monitor>& monitor, const std::string& name);

    Dependencies m_dependencies;
    TVControllerInput m_input;
    TVScreenWatch m_screens;
    bool m_observing { false };
    sigc::connection m_monitorsChanged;
    ManetteMonitor* m_controllers { nullptr };
    std::vector<gulong> m_controllerSignals;
    std::map<ManetteDevice*, std::vector<gulong>> m_bindings;
};

}
