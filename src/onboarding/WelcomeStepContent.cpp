#include "onboarding/WelcomeStepContent.h"

#include "design/Accessibility.h"

#include <gtkmm/label.h>

namespace vantrel::WelcomeStepContent {

Gtk::Widget* make(int step, SettingsStore&)
{
    if (step < 3 || step > 6)
        return nullptr;
    auto* label = Gtk::make_managed<Gtk::Label>("Cette étape arrive bientôt.");
    label->set_opacity(0.7);
    setAccessibleName(*label, label->get_text());
    return label;
}

}
