// What the browser state asks of the layers above it that it may not touch
// itself (the clipboard through GDK, WebKit's network sessions and caches,
// the icon and picture caches). Each layer installs its hooks once at start;
// until a hook is installed the state does without it and never pretends
// that the work was done.
#pragma once

#include "platform/Url.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vantrel {

// Puts plain text on the system clipboard.
void setClipboardWriter(std::function<void(const std::string& text)> writer);
// Whether the text went to a clipboard (false while none is installed).
bool writeToClipboard(const std::string& text);

// A link without its tracking parameters, or none when nothing is removed.
void setLinkCleaner(std::function<std::optional<Url>(const Url& link)> cleaner);
// The link cleaned by the installed cleaner, else as given.
Url linkWithoutTracking(const Url& link);

// Replaces the website data store shared by the private tabs with a fresh
// one; web views made afterwards use the new store. Installed by the web
// layer together with the tab controller factory.
void setPrivateSessionWiper(std::function<void()> wiper);
// Whether a wiper ran.
bool replacePrivateSession();

// Memory relief. The shared URL cache's responses, the favicon cache's
// in-memory table (its size and its emptying) and the cache of horizon
// pictures.
void setURLCacheEmptier(std::function<void()> emptier);
void setFaviconMemoryHooks(std::function<size_t()> count, std::function<void()> empty);
void setHorizonCacheEmptier(std::function<void()> emptier);
void emptyURLCache();
// The number of icons held in memory; 0 while no favicon cache is installed.
size_t faviconMemoryCount();
void emptyFaviconMemory();
void emptyHorizonCache();

}
