/*
 * Fills two slots with functions that build a new managed widget at each call, so whoever calls a
 * slot needs no knowledge of the simple mode's own classes.
 */
#include "simple/SimpleModeInstallation.h"

#include "settings/SettingsPanes.h"
#include "settings/SimpleModeCard.h"
#include "shell/WindowSlots.h"
#include "simple/SimpleModeView.h"

namespace vantrel {

void installSimpleMode()
{
    WindowSlots::simpleMode = [](BrowserStore& browser, SettingsStore& settings) -> Gtk::Widget* {
        return Gtk::make_managed<SimpleModeView>(browser, settings);
    };
    SettingsPanes::simpleModeCard = [](SettingsPanes::Context& context) -> Gtk::Widget* {
        return Gtk::make_managed<SimpleModeCard>(context.settings);
    };
}

}
