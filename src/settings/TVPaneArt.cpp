/*
 * Builds the two TV pictures as managed widgets, which the container they join then owns.
 */
#include "settings/TVPaneArt.h"

#include "tv/TVBackdrop.h"
#include "tv/TVWordmark.h"

namespace vantrel {

Gtk::Widget* makeTVBackdropPreview(SettingsStore& settings)
{
    return Gtk::make_managed<TVBackdrop>(settings);
}

Gtk::Widget* makeTVWordmark(double size)
{
    return Gtk::make_managed<TVWordmark>(size);
}

}
