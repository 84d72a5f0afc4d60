// The two TV-mode pictures the TV pane and the channel editor draw: the TV
// backdrop (following "tvBackgroundZelth" and "tvPhotoPath") and the
// product wordmark. Both are made here and only here, so the TV mode's own
// views can take their place in one spot.
#pragma once

namespace Gtk {
class Widget;
}

namespace vantrel {

class SettingsStore;

// The TV backdrop for the current background setting, following it.
Gtk::Widget* makeTVBackdropPreview(SettingsStore& settings);

// The wordmark "vantrel" at a point size.
Gtk::Widget* makeTVWordmark(double size);

}
