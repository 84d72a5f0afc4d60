// Channel artwork as pictures: bytes from a server or a file decoded with
// gdk-pixbuf (rasters) or librsvg (drawings), under limits that keep a
// hostile picture from costing more than an icon may, and the two small
// operations the views and the cache need: a picture's side in pixels and
// its PNG bytes. gdk-pixbuf and librsvg are image libraries, not the
// toolkit, so this layer stays free of GTK. Decoding is safe on any thread;
// pictures become TVImage values on the main thread.
#pragma once

#include "tv/TVStore.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class SerialQueue;

struct ArtworkLimits {
    // A raster that declares a larger side is refused before a pixel is
    // decoded; a JPEG is decoded at a reduced size instead, which its
    // decoder does without ever holding the whole picture.
    int largestDeclaredSide { 4096 };
    // What is kept of a decoded picture: it is scaled down to fit this
    // side, and keeps its declared side for the size rules.
    int largestKeptSide { 1024 };
    // A drawing (SVG) is rendered into a square of this many points, at
    // this many pixels per point.
    double vectorSide { 512 };
    double vectorScale { 2 };

    // Icons from the network, and backdrops (larger, never drawings' size).
    static ArtworkLimits icon();
    static ArtworkLimits backdrop();
};

// The largest file read for a picture the user chose.
inline constexpr size_t largestArtworkFileBytes = 64u << 20;

struct GObjectRelease {
    void operator()(gpointer object) const;
};
using PixbufPointer = std::unique_ptr<GdkPixbuf, GObjectRelease>;

// A decoded picture, not yet a TVImage (it may live on a worker thread).
struct DecodedArtwork {
    PixbufPointer pixbuf;
    // The side the picture declared (a drawing: its square's side in
    // points), which the 120 and 512 pixel rules read.
    double pixelSide { 0 };
    bool isVector { false };
};

// Whether an address or path names a drawing by its extension ("svg", in
// any case), its query and fragment left aside.
bool hasSVGExtension(std::string_view addressOrPath);

// Decodes a PNG, JPEG, GIF, ICO, BMP or WebP picture, or an SVG drawing.
// `namedAsVector`: the address ends in ".svg", so even a raster is drawn
// into the vector square. None for anything else, damaged data, a PDF, or a
// raster over the limits.
std::optional<DecodedArtwork> decodeArtwork(std::string_view bytes, const ArtworkLimits& limits, bool namedAsVector = false);
// The same from a file (at most largestArtworkFileBytes are read).
std::optional<DecodedArtwork> loadArtworkFile(const std::string& path, const ArtworkLimits& limits);

// Main thread: the picture as the store keeps it.
TVImage makeTVImage(DecodedArtwork artwork);

// The side of a picture in pixels: the side it declared when it was
// decoded here, else the larger of its width and height; 0 for none.
double imagePixelSide(const TVImage& image);
// The picture as PNG bytes, or none.
std::optional<std::string> iconPNGData(const TVImage& image);

// The worker that decodes pictures and writes the artwork cache, one job
// after another, so at most one large picture is in memory at a time.
SerialQueue& artworkQueue();

}
