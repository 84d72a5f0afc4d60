/*
 * Activates the default application's settings action, then hands the wanted pane to a chooser
 * kept for the whole process.
 */
#include "platform/SettingsLink.h"

#include <giomm/application.h>

namespace vantrel {

namespace {

std::function<void(std::string_view)>& paneChooser()
{
    static std::function<void(std::string_view)> chooser;
    return chooser;
}

}

bool openSettingsLink()
{
    auto application = Gio::Application::get_default();
    if (!application || !application->has_action(settingsActionName))
        return false;
    application->activate_action(settingsActionName);
    return true;
}

}

namespace vantrel {

bool openSettingsLink(std::string_view pane)
{
    if (!openSettingsLink())
        return false;
    // Looked up only after the action has run, so a chooser installed during that activation is
    // found too.
    if (paneChooser())
        paneChooser()(pane);
    return true;
}

void setSettingsPaneChooser(std::function<void(std::string_view pane)> chooser)
{
    paneChooser() = std::move(chooser);
}

}
