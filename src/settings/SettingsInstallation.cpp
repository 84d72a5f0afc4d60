/*
 * Connects the settings window to the rest of the program. Installation registers the pane
 * factories, the "settings" command and the chooser that selects a pane by its raw name; the
 * factories build nothing until a pane asks for them. Opening gathers the shared stores into one
 * context and hands it to the window.
 */
#include "settings/SettingsInstallation.h"

#include "browser/BrowserStore.h"
#include "platform/SettingsLink.h"
#include "profiles/ProfileDirectory.h"
#include "settings/AgentsSettings.h"
#include "settings/AppearanceSettings.h"
#include "settings/ImportSettings.h"
#include "settings/PrivacyPanes.h"
#include "settings/ProfilesCard.h"
#include "settings/ShortcutsSettings.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"
#include "settings/TVSettings.h"
#include "settings/UpdatesSettings.h"
#include "shell/CommandActions.h"
#include "shell/Shortcuts.h"
#include "storage/SettingsStore.h"

#include <giomm/application.h>

namespace vantrel {

void openSettingsWindow()
{
    SettingsPanes::Context context { SettingsStore::shared(), BrowserStore::shared(), Shortcuts::shared() };
    // The cast gives null when there is no default application or it is not a GTK one, and the
    // window is then opened with that null.
    auto application = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
    SettingsWindow::open(context, application);
}

void installSettingsWindow()
{
    installPrivacyPanes();
    installAppearanceSettings();
    CommandActions::setHandler("settings", [](BrowserStore&) { openSettingsWindow(); });
    installImportSettings();
    installTVSettings();
    installUpdatesSettings();
    installAgentsSettings();
    SettingsPanes::shortcuts = [](SettingsPanes::Context& context) -> Gtk::Widget* {
        return Gtk::make_managed<ShortcutsSettings>(context.shortcuts);
    };
    SettingsPanes::profilesCard = [](SettingsPanes::Context&) -> Gtk::Widget* {
        return Gtk::make_managed<ProfilesCard>(ProfileDirectory::shared());
    };
    setSettingsPaneChooser([](std::string_view raw) {
        auto pane = settingsPaneFromRawValue(raw);
        // An unknown name, or no current window, changes nothing: choosing a pane does not open
        // the window.
        if (auto* window = SettingsWindow::current(); window && pane)
            window->view().select(*pane);
    });
}

}
