// The contents of the welcome wizard's choice steps that pick up existing
// data or the look: 3 import, 4 layout, 5 glass colours, 6 agents. The
// wizard frame places what this returns in the step's wrapper; each call
// builds a new managed widget reading and writing `settings` directly.
#pragma once

namespace Gtk {
class Widget;
}

namespace vantrel {

class SettingsStore;

namespace WelcomeStepContent {

// Steps 3 to 6; null for any other step.
Gtk::Widget* make(int step, SettingsStore& settings);

}

}
