// The switch of a Boolean preference, as every Boolean line of the settings
// uses it: no label, no inset of its own, on while the preference is true.
// Flipping it stores the preference at once through the store's setter;
// building it or a change made elsewhere writes nothing.
//
//   Row("Mode compact", detail, *settingsSwitch(settings.compactMode))
#pragma once

#include "design/Binding.h"

namespace Gtk {
class Switch;
}

namespace vantrel {

Gtk::Switch* settingsSwitch(Preference<bool>& preference);

}
