/*
 * Maps a wizard step to a newly built widget for it, or to null when the step has no content here.
 */
#include "onboarding/WelcomeStepContent.h"

#include "onboarding/AgentsStep.h"
#include "onboarding/GlassStep.h"
#include "onboarding/LayoutStep.h"
#include "onboarding/OnboardingImport.h"
#include "onboarding/WelcomeSetupModel.h"

namespace vantrel::WelcomeStepContent {

Gtk::Widget* make(int step, SettingsStore& settings)
{
    switch (step) {
    case WelcomeSetupModel::stepImport:
        // The import step works on its own set of services; the other three steps built here share
        // `settings`.
        return Gtk::make_managed<OnboardingImport>(OnboardingImportModel::Services::wizard());
    case WelcomeSetupModel::stepLayout:
        return Gtk::make_managed<LayoutStep>(settings);
    case WelcomeSetupModel::stepGlass:
        return Gtk::make_managed<GlassStep>(settings);
    case WelcomeSetupModel::stepAgents:
        return Gtk::make_managed<AgentsStep>(settings);
    default:
        return nullptr;
    }
}

}
