/*
 * Fills the remote server's TV hooks with calls that look up the shared TV manager each time they
 * run, not at installation.
 */
#include "tv/RemoteInstallation.h"

#include "tv/TVManager.h"
#include "tv/ZelthRemoteServer.h"

namespace vantrel {

void installRemoteControl()
{
    ZelthRemoteServer::shared().tvControl = ZelthRemoteServer::TVControl {
        .isOpen = [] { return TVManager::shared().isOpen(); },
        .open = [] { TVManager::shared().open(); },
        .close = [] { TVManager::shared().close(); },
        .handle = [](TVCommand command) { TVManager::shared().handle(command); },
    };
}

}
