/*
 * Fills four static slots of SettingsPanes with factories; no widget is built until a slot is
 * called.
 */
#include "settings/PrivacyPanes.h"

#include "settings/FactoryResetCard.h"
#include "settings/LegalSettings.h"
#include "settings/PasswordSettings.h"
#include "settings/SettingsPanes.h"
#include "settings/ShieldSettings.h"

namespace vantrel {

void installPrivacyPanes()
{
    // The factories capture nothing, so they can outlive this call: what a pane needs comes from
    // the context or from shared services. Each call makes a new managed widget.
    SettingsPanes::shield = [](SettingsPanes::Context& context) -> Gtk::Widget* {
        return Gtk::make_managed<ShieldSettings>(context.settings, context.browser, ShieldSettings::sharedServices());
    };
    SettingsPanes::passwords = [](SettingsPanes::Context& context) -> Gtk::Widget* {
        return Gtk::make_managed<PasswordSettings>(context.settings, PasswordSettings::sharedServices());
    };
    SettingsPanes::legal = [](SettingsPanes::Context&) -> Gtk::Widget* { return Gtk::make_managed<LegalSettings>(); };
    SettingsPanes::factoryResetCard = [](SettingsPanes::Context&) -> Gtk::Widget* { return Gtk::make_managed<FactoryResetCard>(); };
}

}
