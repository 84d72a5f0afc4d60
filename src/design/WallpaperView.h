// The start-page backdrop the person chose: nothing, plain white, a moving
// colour scene, their own picture (animated pictures play), their own video
// loop, or the horizon picture of the time of day. It follows the settings
// live and never takes clicks. A picture or video that cannot be shown
// leaves the area clear, so whatever lies behind (the window's glass) shows.
#pragma once

#include "design/DecoratedBin.h"
#include "platform/Date.h"
#include "storage/SettingsEnums.h"

#include <sigc++/connection.h>

#include <vector>

namespace vantrel {

class SettingsStore;

class WallpaperView : public DecoratedBin {
public:
    // What is drawn now.
    enum class Shown { clear, white, scene, image, video, mountain };

    explicit WallpaperView(SettingsStore& settings, Clock clock = now);
    ~WallpaperView() override;

    Shown shown() const { return m_shown; }
    // The view drawing the backdrop (a FluidGradient, AnimatedImageView,
    // VideoLoopView or MountainView), null for clear and white.
    Gtk::Widget* content() const { return child(); }

    // Whether a scene moves with these settings: animated backdrops on and
    // reduced motion off.
    static bool sceneAnimates(const SettingsStore& settings);

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override;

private:
    void rebuild();

    SettingsStore& m_settings;
    Clock m_clock;
    Shown m_shown = Shown::clear;
    std::vector<sigc::connection> m_connections;
};

}
