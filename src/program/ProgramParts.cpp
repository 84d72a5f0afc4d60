#include "program/ProgramParts.h"

#include "agents/views/AgentViewsInstallation.h"
#include "chrome/ChromeInstallation.h"
#include "extensions/ExtensionsInstallation.h"
#include "onboarding/OnboardingInstallation.h"
#include "pagetools/PageToolsInstallation.h"
#include "settings/RemoteSettingsCard.h"
#include "settings/SettingsInstallation.h"
#include "shell/LaunchHooks.h"
#include "simple/SimpleModeInstallation.h"
#include "tv/RemoteInstallation.h"
#include "tv/TVDevices.h"
#include "tv/TVSpeechInstallation.h"
#include "tv/ZelthRemoteServer.h"
#include "updates/UpdaterInstallation.h"

namespace vantrel {

void installProgramParts()
{
    // Some parts connect to launch and quit steps: twice would run them twice.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    installSettingsWindow();
    installAgentViews();
    installExtensions();
    installSimpleMode();
    installOnboarding();
    installUpdater();
    installPageTools();
    installWindowChrome();
    installTVSpeech();
    installRemoteControl();
    // The TV mode sits below the shell, so its launch steps are handed to
    // the shell from here rather than from the TV's own files.
    LaunchHooks::observeScreensAndControllers = [] { TVDevices::shared().observe(); };
    LaunchHooks::startRemoteServer = [] { ZelthRemoteServer::shared().start(); };
    installRemoteSettingsCard();
}

}
