// The horizon backdrop picture for the part of the day, loaded from the
// program's resources and kept in a process-wide cache until critical memory
// pressure empties it.
#pragma once

#include "platform/Date.h"

#include <gdkmm/texture.h>

#include <optional>
#include <string>

namespace vantrel {

// "horizon-" + phase (+ "-mini"), with "brume" drawn as "coucher".
std::string horizonResourceName(const std::string& mode, bool mini, Date date = now());

// The file the name resolves to: png at the top level, png in "Walls", then
// jpg at the top level of the images folder.
std::optional<std::string> horizonResourcePath(const std::string& name);

Glib::RefPtr<Gdk::Texture> horizonWallpaperImage(const std::string& mode, bool mini, Date date = now());

void clearHorizonWallpaperCache();
size_t horizonWallpaperCacheCount();

}
