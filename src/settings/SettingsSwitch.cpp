/*
 * Binds the switch to the preference itself, so callers connect no handler of their own.
 */
#include "settings/SettingsSwitch.h"

#include "settings/SettingsBindings.h"

namespace vantrel {

Gtk::Switch* settingsSwitch(Preference<bool>& preference)
{
    auto* control = makeSwitch(Binding<bool>(preference));
    control->add_css_class("vn-settings-switch");
    return control;
}

}
