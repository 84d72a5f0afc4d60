// The ambient glow of the TV player: the mean colour of a page snapshot,
// made more saturated and brighter, never darker than 0.35, and the
// snapshots themselves (thumbnails and glow samples) behind one replaceable
// function.
#pragma once

#include <gdk/gdk.h>
#include <gsk/gsk.h>
#include <webkit/webkit.h>

#include <functional>
#include <optional>
#include <string>

namespace vantrel {

struct GlowRGB {
    double red { 0 };
    double green { 0 };
    double blue { 0 };
};

struct GlowHSV {
    double hue { 0 };
    double saturation { 0 };
    double value { 0 };
};

// The glow's hue, saturation and brightness for a mean colour.
GlowHSV ambientGlowHSV(GlowRGB mean);
GlowRGB ambientGlowColor(GlowRGB mean);

// The mean colour of a texture, read from a copy scaled down to
// `sampleWidth` pixels across (by `renderer` when given, which spares the
// main thread the read of the whole picture); none for an empty texture.
std::optional<GlowRGB> meanColor(GdkTexture* texture, GskRenderer* renderer = nullptr, int sampleWidth = 24);

// Takes a snapshot of the visible page and hands the texture (none on
// failure) to `done`, on the main thread. Tests put another function here.
using PageSnapshotFunction = std::function<void(WebKitWebView* view, std::function<void(GdkTexture* texture)> done)>;
PageSnapshotFunction& pageSnapshotFunction();
void takePageSnapshot(WebKitWebView* view, std::function<void(GdkTexture* texture)> done);

// A page thumbnail: the snapshot scaled to `width` pixels across and encoded
// as JPEG at quality 72; none when a step fails.
std::optional<std::string> thumbnailJPEG(GdkTexture* texture, int width = 640);

}
