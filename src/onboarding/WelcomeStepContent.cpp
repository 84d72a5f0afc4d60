#include "onboarding/WelcomeStepContent.h"

#include "design/Accessibility.h"
#include "onboarding/AgentsStep.h"
#include "onboarding/OnboardingImport.h"

#include <gtkmm/label.h>

namespace vantrel::WelcomeStepContent {

Gtk::Widget* make(int step, SettingsStore& settings)
{
    if (step < 3 || step > 6)
        return nullptr;
    if (step == 3)
        return Gtk::make_managed<OnboardingImport>(OnboardingImportModel::Services::wizard());
    if (step == 6)
        return Gtk::make_managed<AgentsStep>(settings);
    auto* label = Gtk::make_managed<Gtk::Label>("Cette étape arrive bientôt.");
    label->set_opacity(0.7);
    setAccessibleName(*label, label->get_text());
    return label;
}

}
