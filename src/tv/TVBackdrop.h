// The full-screen background of the TV mode, as the TV pane of the settings
// chooses it: the horizon picture of the day under a darkening gradient, a
// near-black fill, the user's own photo, or a soft grey. It follows
// "tvBackgroundZelth" and "tvPhotoPath" and is rebuilt the moment either
// changes. It fills the space it is given and takes no pointer input.
#pragma once

#include "design/DecoratedBin.h"
#include "platform/Connections.h"
#include "tv/TVBackdropLook.h"

#include <gdkmm/texture.h>

#include <string>

namespace vantrel {

class MountainView;
class SettingsStore;

class TVBackdrop : public DecoratedBin {
public:
    explicit TVBackdrop(SettingsStore& settings);
    ~TVBackdrop() override;

    TVBackdropLook look() const { return m_look; }
    // The horizon picture view while the look is a horizon phase.
    MountainView* mountain() const { return m_mountain; }
    // How many times the backdrop was rebuilt (once at creation).
    int rebuilds() const { return m_rebuilds; }

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override;
    void drawInFront(GtkSnapshot* snapshot, double width, double height) override;

private:
    void rebuild();

    SettingsStore& m_settings;
    TVBackdropLook m_look { TVBackdropLook::grey };
    MountainView* m_mountain { nullptr };
    Glib::RefPtr<Gdk::Texture> m_photo;
    int m_rebuilds { 0 };
    Connections m_connections;
};

}
