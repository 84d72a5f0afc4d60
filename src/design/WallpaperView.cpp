/*
 * Shows one backdrop chosen from the settings. Each watched setting leads to rebuild(), which
 * makes a new child for the current kind and records in m_shown what is really on display. White
 * has no child and is painted by drawBehind(); no background, or a file that cannot be used,
 * leaves the view clear.
 */
#include "design/WallpaperView.h"

#include "design/AnimatedImageView.h"
#include "design/Drawing.h"
#include "design/FluidGradient.h"
#include "design/MountainView.h"
#include "design/SceneKind.h"
#include "design/VideoLoopView.h"
#include "storage/SettingsStore.h"

#include <glib/gstdio.h>

namespace vantrel {

WallpaperView::WallpaperView(SettingsStore& settings, Clock clock)
    : m_settings(settings)
    , m_clock(std::move(clock))
{
    add_css_class("vn-wallpaper");
    // The backdrop takes neither pointer nor focus, so input goes to what lies around it;
    // rebuild() does the same for each new child's pointer input.
    set_can_target(false);
    set_can_focus(false);
    set_hexpand(true);
    set_vexpand(true);
    set_overflow(Gtk::Overflow::HIDDEN);
    // The connections are kept so that the destructor can cut them: the settings are only
    // referenced and may outlive the view.
    auto watch = [this](sigc::signal<void()>& signal) { m_connections.push_back(signal.connect(sigc::mem_fun(*this, &WallpaperView::rebuild))); };
    watch(settings.backgroundKind.changed());
    watch(settings.scene.changed());
    watch(settings.animatedBackgrounds.changed());
    watch(settings.reduceMotion.changed());
    watch(settings.customImagePath.changed());
    watch(settings.customVideoPath.changed());
    watch(settings.mountain.changed());
    rebuild();
}

WallpaperView::~WallpaperView()
{
    for (auto& connection : m_connections)
        connection.disconnect();
}

bool WallpaperView::sceneAnimates(const SettingsStore& settings)
{
    // Reduced motion wins: a scene moves only with animated backgrounds on and reduced motion off.
    return settings.animatedBackgrounds.get() && !settings.reduceMotion.get();
}

void WallpaperView::rebuild()
{
    Gtk::Widget* content = nullptr;
    // Stays clear unless a case succeeds, so a picture that fails to load is not reported as
    // shown.
    Shown shown = Shown::clear;
    switch (m_settings.backgroundKind.get()) {
    case BackgroundKind::none:
        break;
    case BackgroundKind::white:
        shown = Shown::white;
        break;
    case BackgroundKind::scene: {
        auto scene = sceneKindOrAurora(m_settings.scene.get());
        content = Gtk::make_managed<FluidGradient>(scenePalette(scene), sceneAnimates(m_settings));
        shown = Shown::scene;
        break;
    }
    case BackgroundKind::image: {
        const auto& path = m_settings.customImagePath.get();
        if (auto picture = loadBackdropPicture(path)) {
            content = Gtk::make_managed<AnimatedImageView>(path, picture);
            shown = Shown::image;
        }
        break;
    }
    case BackgroundKind::video: {
        const auto& path = m_settings.customVideoPath.get();
        GStatBuf info {};
        // An empty path, a missing file or a folder is turned down before a video view is made for
        // it.
        if (!path.empty() && g_stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            content = Gtk::make_managed<VideoLoopView>(path);
            shown = Shown::video;
        }
        break;
    }
    case BackgroundKind::mountain:
        content = Gtk::make_managed<MountainView>(m_settings.mountain.get(), m_clock);
        shown = Shown::mountain;
        break;
    }
    if (content)
        content->set_can_target(false);
    // Set before the redraw is queued, because drawBehind() reads it to decide whether to paint
    // white.
    m_shown = shown;
    setChild(content);
    queue_draw();
}

void WallpaperView::drawBehind(GtkSnapshot* snapshot, double width, double height)
{
    if (m_shown != Shown::white)
        return;
    auto bounds = drawing::rect(0, 0, width, height);
    GdkRGBA white { 1, 1, 1, 1 };
    gtk_snapshot_append_color(snapshot, &white, &bounds);
}

}
