// Artwork as the TV views draw it: the texture of a store picture (made
// once per picture and kept with it), and the page thumbnails of the
// recents, read from the profile's "Media" folder and kept while their file
// does not change, so a redraw does not read the disk again.
#pragma once

#include "tv/TVStore.h"

#include <gdkmm/texture.h>

#include <string>

namespace vantrel {

// The drawable texture of a picture of the store (a texture, or a decoded
// picture turned into one); none for none.
Glib::RefPtr<Gdk::Texture> tvTexture(const TVImage& image);
// The same picture fitted in a square of `pixels` (never enlarged), scaled
// with a good filter once and kept with the picture: GTK 4.8 draws a
// texture that it shrinks much with plain linear filtering.
Glib::RefPtr<Gdk::Texture> tvTexture(const TVImage& image, int pixels);

// The thumbnail file as a texture, or none when it is missing, unreadable
// or no picture. Large pictures are kept small.
Glib::RefPtr<Gdk::Texture> tvThumbnail(const std::string& path);

}
