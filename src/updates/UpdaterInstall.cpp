#include "updates/Updater.h"

#include "platform/AppLifecycle.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "platform/SerialQueue.h"
#include "platform/Subprocess.h"
#include "storage/AppHelpers.h"
#include "updates/UnitReplacement.h"
#include "updates/UpdateDownload.h"
#include "updates/UpdateRefusal.h"

#include <unistd.h>

namespace vantrel {

void Updater::installAndRelaunch(bool relaunch)
{
    if (!staged || applied)
        return;
    applied = true;
    // A program the system installed, or one run from its build tree, is
    // never replaced by itself: nothing moves.
    if (!m_install.bundlePath || !m_install.userWritable) {
        applied = false;
        state.set(State::failed(systemInstallMessage()));
        return;
    }
    const std::string bundle = *m_install.bundlePath;
    if (m_scheduleSessionSave)
        m_scheduleSessionSave();
    // The record of what is installed: the staged release, even when a
    // later check offers a newer one meanwhile.
    const auto& installed = m_stagedRelease ? m_stagedRelease : info.get();
    if (installed) {
        if (auto text = installed->encodedText())
            m_defaults.setData(justInstalledKey, *text);
    }
    m_defaults.remove(securityPostponedKey);

    if (auto failure = replaceInstallUnit(bundle, *staged, m_stagedFolder.value_or(""))) {
        applied = false;
        state.set(State::failed(failure->message));
        return;
    }
    m_stagedFolder.reset();
    if (!relaunch)
        return;

    int waitFor = m_relaunchAfterProcess.value_or(static_cast<int>(getpid()));
    if (!Subprocess::spawnDetached(relaunchCommand(RunningInstall::executableIn(bundle), waitFor))) {
        applied = false;
        state.set(State::failed(L("Impossible de relancer Vantrel.")));
        return;
    }
    AppLifecycle::requestQuit();
}

void Updater::finishAtQuit()
{
    if (state.get().is(State::Case::ready))
        installAndRelaunch(false);
    // Nothing of an update stays behind the program: neither a download cut
    // short by the quit nor a staged unit that was not installed.
    if (m_download) {
        m_download->cancel();
        m_download.reset();
        m_downloadWaiters.clear();
    }
    if (m_stagedFolder) {
        removeRecursively(*m_stagedFolder);
        m_stagedFolder.reset();
    }
    if (m_worker)
        m_worker->drain();
}

}
