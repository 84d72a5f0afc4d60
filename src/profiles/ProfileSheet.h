// Shows the profile sheet (NewProfileSheet in the shared sheet frame, no OK
// bar, Escape closing it) as a modal window over the window of `anchor`,
// in that window's light or dark look. `closed` runs once the sheet is
// gone, whichever way it was closed.
#pragma once

#include "storage/ZelthProfile.h"

#include <functional>
#include <optional>

namespace Gtk {
class Widget;
class Window;
}

namespace vantrel {

class NewProfileSheet;
class ProfileDirectory;

namespace ProfileSheet {

Gtk::Window* present(Gtk::Widget& anchor, ProfileDirectory& directory, std::optional<ZelthProfile> editing, std::function<void()> closed = {});

// The sheet shown in `window` (one made by present), or null.
NewProfileSheet* content(Gtk::Window& window);

}

}
