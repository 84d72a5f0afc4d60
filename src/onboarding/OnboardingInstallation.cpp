/*
 * Registers the factory that builds the onboarding view over the shared intro stage, with a quit
 * callback that asks the application to quit.
 */
#include "onboarding/OnboardingInstallation.h"

#include "onboarding/IntroStage.h"
#include "onboarding/OnboardingView.h"
#include "platform/AppLifecycle.h"
#include "shell/WindowSlots.h"

namespace vantrel {

void installOnboarding()
{
    WindowSlots::onboarding = [](BrowserStore&, SettingsStore& settings) -> Gtk::Widget* {
        return Gtk::make_managed<OnboardingView>(settings, IntroStage::shared(), [] { AppLifecycle::requestQuit(); });
    };
}

}
