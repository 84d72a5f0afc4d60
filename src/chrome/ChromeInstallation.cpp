/*
 * Fills three window slots with functions that build the chrome's widgets. Nothing is built at
 * installation: when a slot is called, it loads the stylesheets first and then returns a managed
 * widget, which belongs to the container it is put in.
 */
#include "chrome/ChromeInstallation.h"

#include "chrome/SpaceEditor.h"
#include "chrome/ThemeEditor.h"
#include "chrome/TopBarView.h"
#include "design/Stylesheets.h"
#include "shell/WindowSlots.h"
#include "sidebar/SidebarStylesheet.h"

namespace vantrel {

bool installChromeStylesheet()
{
    // The result covers "chrome.css" alone; how the sidebar's sheet fared is not reported.
    installSidebarStylesheet();
    return installAreaStylesheet("chrome.css");
}

void installWindowChrome()
{
    WindowSlots::topBar = [](BrowserStore& browser, SettingsStore& settings) -> Gtk::Widget* {
        installChromeStylesheet();
        return Gtk::make_managed<TopBarView>(browser, settings);
    };
    WindowSlots::themeEditor = [](BrowserStore& browser, SettingsStore& settings) -> Gtk::Widget* {
        installChromeStylesheet();
        return Gtk::make_managed<ThemeEditor>(browser, settings);
    };
    WindowSlots::spaceEditor = [](BrowserStore& browser, const std::shared_ptr<Workspace>& editing) -> Gtk::Widget* {
        installChromeStylesheet();
        return Gtk::make_managed<SpaceEditor>(browser, editing);
    };
}

}
