#include "updates/UpdaterInstallation.h"

#include "browser/BrowserStore.h"
#include "design/Stylesheets.h"
#include "shell/LaunchHooks.h"
#include "shell/WindowSlots.h"
#include "sidebar/SidebarActivity.h"
#include "updates/NowPlayingCard.h"
#include "updates/SidebarUpdateBadge.h"
#include "updates/UpdateLayer.h"
#include "updates/Updater.h"

namespace vantrel {

void installUpdater()
{
    LaunchHooks::autoCheckForUpdates = [] {
        auto& updater = Updater::shared();
        // The housekeeping's tick asks again once a minute; whether a check
        // is due is the updater's decision.
        BrowserStore::shared().setAutomaticUpdateCheck(&updater);
        updater.autoCheckIfDue();
    };
    LaunchHooks::installReadyUpdate = [] { Updater::shared().finishAtQuit(); };
    installUpdateViews(&Updater::shared);
}

void installUpdateViews(std::function<Updater&()> updater)
{
    WindowSlots::updateLayer = [updater](BrowserStore& browser, SettingsStore& settings) -> Gtk::Widget* {
        installAreaStylesheet("updates.css");
        return Gtk::make_managed<UpdateLayer>(updater(), browser, settings);
    };
    SidebarActivity::Slots::updateBadge = [updater]() -> Gtk::Widget* {
        installAreaStylesheet("updates.css");
        return Gtk::make_managed<SidebarUpdateBadge>(updater());
    };
    NowPlayingCard::install();
}

}
