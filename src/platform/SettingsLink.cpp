#include "platform/SettingsLink.h"

#include <giomm/application.h>

namespace vantrel {

bool openSettingsLink()
{
    auto application = Gio::Application::get_default();
    if (!application || !application->has_action(settingsActionName))
        return false;
    application->activate_action(settingsActionName);
    return true;
}

}
