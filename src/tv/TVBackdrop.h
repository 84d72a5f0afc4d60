// The full-screen background of the TV mode, as the TV pane of the settings
// chooses it: the horizon picture of the day under a darkening gradient, a
// near-black fill, the user's own photo, or a soft grey. It follows
// "tvBackgroundZelth" and "tvPhotoPath" and is rebuilt the moment either
// changes. The photo is read and decoded on the artwork worker (a regular
// file of bounded size, scaled down to a backdrop's size), so a slow, huge or
// odd file never holds up the window; until it arrives the look is the one
// without a photo. It fills the space it is given and takes no pointer input.
#pragma once

#include "design/DecoratedBin.h"
#include "platform/Connections.h"
#include "tv/TVBackdropLook.h"

#include <gdkmm/texture.h>

#include <memory>
#include <optional>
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
    // Whether a photo is being read; the look follows once it is back.
    bool isLoadingPhoto() const { return m_loadingPhoto; }

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override;
    void drawInFront(GtkSnapshot* snapshot, double width, double height) override;

private:
    void rebuild();
    void loadPhoto(const std::string& path);
    void applyLook();

    SettingsStore& m_settings;
    TVBackdropLook m_look { TVBackdropLook::grey };
    MountainView* m_mountain { nullptr };
    Glib::RefPtr<Gdk::Texture> m_photo;
    std::optional<std::string> m_photoPath;
    // Only the newest read counts: an older one that ends later is dropped.
    unsigned m_photoRequest { 0 };
    bool m_loadingPhoto { false };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    int m_rebuilds { 0 };
    Connections m_connections;
};

}
