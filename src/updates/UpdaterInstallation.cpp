#include "updates/UpdaterInstallation.h"

#include "browser/BrowserStore.h"
#include "shell/LaunchHooks.h"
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
}

}
