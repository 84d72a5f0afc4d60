#include "onboarding/WelcomeStepContent.h"

#include "design/Accessibility.h"
#include "onboarding/GlassStep.h"
#include "onboarding/LayoutStep.h"
#include "onboarding/WelcomeSetupModel.h"

#include <gtkmm/label.h>

namespace vantrel::WelcomeStepContent {

Gtk::Widget* make(int step, SettingsStore& settings)
{
    if (step < 3 || step > 6)
        return nullptr;
    if (step == WelcomeSetupModel::stepLayout)
        return Gtk::make_managed<LayoutStep>(settings);
    if (step == WelcomeSetupModel::stepGlass)
        return Gtk::make_managed<GlassStep>(settings);
    auto* label = Gtk::make_managed<Gtk::Label>("Cette étape arrive bientôt.");
    label->set_opacity(0.7);
    setAccessibleName(*label, label->get_text());
    return label;
}

}
