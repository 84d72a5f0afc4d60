// The two TV-mode pictures the TV pane and the channel editor draw: the TV
// mode's own backdrop (following "tvBackgroundZelth" and "tvPhotoPath") and
// its "vantrel cinéma" wordmark.
#pragma once

namespace Gtk {
class Widget;
}

namespace vantrel {

class SettingsStore;

// The TV backdrop for the current background setting, following it.
Gtk::Widget* makeTVBackdropPreview(SettingsStore& settings);

// The wordmark at a point size.
Gtk::Widget* makeTVWordmark(double size);

}
