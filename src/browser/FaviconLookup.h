// The site icon a new tab starts with, taken from the local favicon cache
// (never the network). The library installs the lookup; until then tabs
// start without an icon.
#pragma once

#include <giomm/icon.h>

#include <functional>
#include <string>

namespace vantrel {

// An icon as the views draw it (a texture is a Gio::Icon too). Compared by
// identity.
using FaviconImage = Glib::RefPtr<Gio::Icon>;

void setFaviconLookup(std::function<FaviconImage(const std::string& host)> lookup);
// The cached icon of `host`, or none.
FaviconImage cachedFavicon(const std::string& host);

}
