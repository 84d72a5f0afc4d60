/*
 * Hands the horizon wallpaper's cache-clearing function to the browser layer's hook.
 */
#include "shell/MemoryRelief.h"

#include "browser/BrowserHooks.h"
#include "design/HorizonWallpaper.h"

namespace vantrel {

void installMemoryReliefHooks()
{
    setHorizonCacheEmptier(clearHorizonWallpaperCache);
}

}
