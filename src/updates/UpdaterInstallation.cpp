/*
 * Connects the updater to launch, quit and the windows by filling hooks and slots with functions
 * that run later. installUpdater sets the launch and quit hooks, then has the views and the
 * install prompt registered. The view slots receive a function that returns the updater rather
 * than the updater itself, so it is looked up only when a widget is made.
 */
#include "updates/UpdaterInstallation.h"

#include "browser/BrowserStore.h"
#include "design/Stylesheets.h"
#include "shell/LaunchHooks.h"
#include "shell/WindowSlots.h"
#include "sidebar/SidebarActivity.h"
#include "storage/SettingsStore.h"
#include "updates/ApplicationsInstall.h"
#include "updates/InstallPrompt.h"
#include "updates/MajorReleaseView.h"
#include "updates/NowPlayingCard.h"
#include "updates/SecurityRestartView.h"
#include "updates/SidebarUpdateBadge.h"
#include "updates/UpdateLayer.h"
#include "updates/Updater.h"

namespace vantrel {

void installUpdater()
{
    LaunchHooks::autoCheckForUpdates = [] {
        // The store is given a plain pointer, which stays valid because the shared updater is
        // never destroyed.
        auto& updater = Updater::shared();
        // The housekeeping's tick asks again once a minute; whether a check
        // is due is the updater's decision.
        BrowserStore::shared().setAutomaticUpdateCheck(&updater);
        updater.autoCheckIfDue();
    };
    LaunchHooks::installReadyUpdate = [] { Updater::shared().finishAtQuit(); };
    installUpdateViews(&Updater::shared);
    installInstallPrompt();
}

void installUpdateViews(std::function<Updater&()> updater)
{
    // The slots outlive this call, so each keeps its own copy of the updater function.
    WindowSlots::updateLayer = [updater](BrowserStore& browser, SettingsStore& settings) -> Gtk::Widget* {
        installAreaStylesheet("updates.css");
        return Gtk::make_managed<UpdateLayer>(updater(), browser, settings);
    };
    SidebarActivity::Slots::updateBadge = [updater]() -> Gtk::Widget* {
        installAreaStylesheet("updates.css");
        return Gtk::make_managed<SidebarUpdateBadge>(updater());
    };
    NowPlayingCard::install();
    // The layer passes its updater in, so these two screens capture nothing.
    UpdateLayer::Screens::majorRelease = [](Updater& updater) -> Gtk::Widget* {
        return Gtk::make_managed<MajorReleaseView>(updater);
    };
    UpdateLayer::Screens::securityRestart = [](Updater& updater) -> Gtk::Widget* {
        return Gtk::make_managed<SecurityRestartView>(updater);
    };
}

void installInstallPrompt()
{
    // Decided once for the run: the program does not move while it runs.
    static const bool offered = ApplicationsInstall::shouldOfferForRunningProgram();
    WindowSlots::offersInstall = [] { return offered; };
    WindowSlots::installPrompt = [](std::function<void()> dismiss) -> Gtk::Widget* {
        // A new install object is made for each prompt, and the motion setting is read at that
        // moment.
        auto install = ApplicationsInstall::forRunningProgram([] { BrowserStore::shared().scheduleSessionSave(); });
        return Gtk::make_managed<InstallPrompt>(std::move(dismiss), std::move(install), SettingsStore::shared().reduceMotion.get());
    };
}

}
