#include "settings/SettingsInstallation.h"

#include "browser/BrowserStore.h"
#include "settings/ImportSettings.h"
#include "settings/SettingsWindow.h"
#include "shell/CommandActions.h"
#include "shell/Shortcuts.h"
#include "storage/SettingsStore.h"

#include <giomm/application.h>

namespace vantrel {

void openSettingsWindow()
{
    SettingsPanes::Context context { SettingsStore::shared(), BrowserStore::shared(), Shortcuts::shared() };
    auto application = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
    SettingsWindow::open(context, application);
}

void installSettingsWindow()
{
    CommandActions::setHandler("settings", [](BrowserStore&) { openSettingsWindow(); });
    installImportSettings();
}

}
