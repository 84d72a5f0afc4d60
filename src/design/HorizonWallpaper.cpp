/*
 * Finds the picture for a mode and a moment in three steps: a resource name from the day's phase,
 * a file for that name, and a texture that is loaded on first use and then shared through a static
 * map.
 */
#include "design/HorizonWallpaper.h"

#include "platform/Resources.h"
#include "storage/AppHelpers.h"

#include <map>

namespace vantrel {

namespace {

std::map<std::string, Glib::RefPtr<Gdk::Texture>>& cache()
{
    static std::map<std::string, Glib::RefPtr<Gdk::Texture>> images;
    return images;
}

}

std::string horizonResourceName(const std::string& mode, bool mini, Date date)
{
    std::string phase = dayPhase(mode, date);
    if (phase == "brume")
        phase = "coucher"; // There is no mist picture.
    std::string name = "horizon-" + phase;
    if (mini)
        name += "-mini";
    return name;
}

std::optional<std::string> horizonResourcePath(const std::string& name)
{
    if (auto path = Resources::path("images/" + name + ".png"))
        return path;
    if (auto path = Resources::path("images/Walls/" + name + ".png"))
        return path;
    return Resources::path("images/" + name + ".jpg");
}

Glib::RefPtr<Gdk::Texture> horizonWallpaperImage(const std::string& mode, bool mini, Date date)
{
    std::string name = horizonResourceName(mode, mini, date);
    // Keyed by resource name, so "brume" and "coucher" share one entry while the small and full
    // pictures have their own.
    auto& images = cache();
    if (auto found = images.find(name); found != images.end())
        return found->second;
    auto path = horizonResourcePath(name);
    if (!path)
        return {};
    try {
        auto texture = Gdk::Texture::create_from_filename(*path);
        if (texture)
            images[name] = texture;
        return texture;
    } catch (const Glib::Error&) {
        // An unreadable picture is not remembered: the next call tries again.
        return {};
    }
}

void clearHorizonWallpaperCache()
{
    // Drops the map's references; a texture that a widget still holds lives on until it is
    // released there.
    cache().clear();
}

size_t horizonWallpaperCacheCount()
{
    return cache().size();
}

}
