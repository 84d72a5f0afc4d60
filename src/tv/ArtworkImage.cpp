/*
 * Turns downloaded or stored picture bytes into a bounded pixbuf, wraps it as an image for the
 * interface, and reads its size or PNG bytes back. decodeArtwork() looks at the content: SVG
 * documents are drawn by librsvg, everything else goes through a GdkPixbuf loader whose size
 * callback can shrink or refuse a picture before its pixels are decoded. The side a picture
 * declared travels with it, first in DecodedArtwork, then attached to the pixbuf by makeTVImage(),
 * where imagePixelSide() finds it. Most of the care here is for ownership, since GLib hands out
 * both borrowed and owned references.
 */
#include "tv/ArtworkImage.h"

#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"

#include <gio/gio.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

// Where a picture decoded here keeps the side it declared.
constexpr const char* pixelSideKey = "vantrel-artwork-pixel-side";

// The raster formats artwork comes in; anything else a loader happens to
// read (a camera format, a text picture, a drawing) is refused here.
constexpr std::array acceptedFormats { "png", "jpeg", "gif", "ico", "bmp", "webp" };

// GdkPixbuf hands over a newly allocated name, so it is copied and freed. No format gives an empty
// name, which isAccepted() refuses.
std::string formatName(GdkPixbufFormat* format)
{
    if (!format)
        return {};
    char* name = gdk_pixbuf_format_get_name(format);
    std::string result = name ? name : "";
    g_free(name);
    return result;
}

bool isAccepted(const std::string& format)
{
    return std::any_of(acceptedFormats.begin(), acceptedFormats.end(), [&](const char* known) { return format == known; });
}

// The side that fits `width` × `height` into `side`, keeping proportions.
std::pair<int, int> fitted(int width, int height, int side)
{
    if (width <= side && height <= side)
        return { width, height };
    // One factor for both sides: 3000 × 1000 into 1600 gives 1600 × 533. The lower bound of 1
    // matters for very thin pictures: 4000 × 1 would otherwise round to a height of 0.
    double scale = double(side) / std::max(width, height);
    return { std::max(1, static_cast<int>(std::lround(width * scale))), std::max(1, static_cast<int>(std::lround(height * scale))) };
}

// What the size callback is told and what it reports. It lives on decodeRaster()'s stack, so the
// loader must be closed before that function returns.
struct Preparation {
    const ArtworkLimits* limits { nullptr };
    bool refused { false };
    int declaredWidth { 0 };
    int declaredHeight { 0 };
};

// Called by the loader, during a write or the close, once the header has told the size and before
// the pixels are decoded.
void sizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data)
{
    auto* preparation = static_cast<Preparation*>(data);
    std::string format = formatName(gdk_pixbuf_loader_get_format(loader));
    auto refuse = [&] {
        // A zero size stops the loader before it allocates the picture.
        preparation->refused = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    };
    if (!isAccepted(format) || width <= 0 || height <= 0) {
        refuse();
        return;
    }
    // Noted before any reduction, because the picture is later ranked by the size it came with.
    preparation->declaredWidth = width;
    preparation->declaredHeight = height;
    const auto& limits = *preparation->limits;
    // JPEG's decoder reduces while it decodes: it never holds more than
    // about the size asked. The other decoders allocate the whole picture
    // first, so a side past the limit is refused.
    if (format == "jpeg") {
        // A JPEG of 6000 × 4000 with a kept side of 1600 is decoded at 1600 × 1067. Returning here
        // means that largestDeclaredSide does not apply to JPEG.
        auto [keptWidth, keptHeight] = fitted(width, height, limits.largestKeptSide);
        if (keptWidth != width || keptHeight != height)
            gdk_pixbuf_loader_set_size(loader, keptWidth, keptHeight);
        return;
    }
    // A side of exactly the limit still passes. The picture is then decoded whole, and keptCopy()
    // reduces it afterwards.
    if (std::max(width, height) > limits.largestDeclaredSide)
        refuse();
}

// A raster drawn into the vector square, stretched to it.
PixbufPointer squared(GdkPixbuf* source, int side)
{
    return PixbufPointer(gdk_pixbuf_scale_simple(source, side, side, GDK_INTERP_BILINEAR));
}

// Gives the caller a reference of its own in either case. The loader owns `decoded` and drops it
// when it goes away, so even an unchanged picture needs the extra reference.
PixbufPointer keptCopy(GdkPixbuf* decoded, int side)
{
    int width = gdk_pixbuf_get_width(decoded);
    int height = gdk_pixbuf_get_height(decoded);
    auto [keptWidth, keptHeight] = fitted(width, height, side);
    if (keptWidth == width && keptHeight == height)
        return PixbufPointer(GDK_PIXBUF(g_object_ref(decoded)));
    return PixbufPointer(gdk_pixbuf_scale_simple(decoded, keptWidth, keptHeight, GDK_INTERP_BILINEAR));
}

std::optional<DecodedArtwork> decodeRaster(std::string_view bytes, const ArtworkLimits& limits, bool namedAsVector)
{
    std::unique_ptr<GdkPixbufLoader, GObjectRelease> loader(gdk_pixbuf_loader_new());
    Preparation preparation { &limits };
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(sizePrepared), &preparation);
    GError* error = nullptr;
    bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
    // Frees the error and sets it back to null, as GLib requires before the same variable is
    // passed to another call.
    g_clear_error(&error);
    // Closing also ends the loader's work when writing failed.
    bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
    g_clear_error(&error);
    // Both results count: a truncated picture may be written without complaint and fail on
    // closing. A declared width of 0 means that the size callback did not accept any picture.
    if (!written || !closed || preparation.refused || preparation.declaredWidth <= 0)
        return std::nullopt;
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!decoded)
        return std::nullopt;
    DecodedArtwork artwork;
    // A raster served under an .svg name is treated as a drawing: stretched to the square and
    // given the nominal side. With a vectorSide of 300 and a vectorScale of 2, it has 600 × 600
    // pixels but reports 300.
    if (namedAsVector) {
        artwork.pixbuf = squared(decoded, static_cast<int>(std::lround(limits.vectorSide * limits.vectorScale)));
        artwork.pixelSide = limits.vectorSide;
        artwork.isVector = true;
    } else {
        artwork.pixbuf = keptCopy(decoded, limits.largestKeptSide);
        // The declared side, not the kept one, so a picture reduced for memory still ranks by its
        // full size.
        artwork.pixelSide = std::max(preparation.declaredWidth, preparation.declaredHeight);
    }
    if (!artwork.pixbuf)
        return std::nullopt;
    return artwork;
}

// Whether the bytes are an SVG document: its root comes first, after an
// optional byte-order mark, white space, an XML declaration, comments or a
// document type.
bool looksLikeSVG(std::string_view bytes)
{
    // Looks at the first 4096 bytes only; a root that starts later is not recognized, and the
    // bytes go to the raster path.
    std::string_view head = bytes.substr(0, 4096);
    if (head.starts_with("\xEF\xBB\xBF"))
        head.remove_prefix(3);
    size_t start = head.find_first_not_of(" \t\r\n");
    // The test for npos comes first: a head that is empty or all white space has no character to
    // look at.
    if (start == std::string_view::npos || head[start] != '<')
        return false;
    head.remove_prefix(start);
    // A mere "<svg" somewhere is not enough: a page that begins with "<html" is refused even if it
    // embeds a drawing.
    if (!head.starts_with("<svg") && !head.starts_with("<?xml") && !head.starts_with("<!--") && !head.starts_with("<!DOCTYPE"))
        return false;
    return head.find("<svg") != std::string_view::npos;
}

// Unpremultiplies cairo's pixels into a new RGBA picture.
PixbufPointer pixbufFromSurface(cairo_surface_t* surface)
{
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    PixbufPointer pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
    if (!pixbuf)
        return {};
    // Cairo asks for a flush before its pixels are read directly, so that pending drawing reaches
    // memory.
    cairo_surface_flush(surface);
    const unsigned char* source = cairo_image_surface_get_data(surface);
    int sourceStride = cairo_image_surface_get_stride(surface);
    guchar* target = gdk_pixbuf_get_pixels(pixbuf.get());
    int targetStride = gdk_pixbuf_get_rowstride(pixbuf.get());
    for (int y = 0; y < height; ++y) {
        // Rows are found by stride, not by width, because both libraries may pad them, and by
        // different amounts.
        const auto* row = reinterpret_cast<const uint32_t*>(source + y * sourceStride);
        guchar* out = target + y * targetStride;
        for (int x = 0; x < width; ++x) {
            // Cairo stores a pixel as one 32-bit number in the machine's byte order, with alpha in
            // the top byte. Reading it whole makes the shifts right on any machine, while the
            // pixbuf wants separate bytes in the order R, G, B, A.
            uint32_t pixel = row[x];
            unsigned alpha = pixel >> 24;
            // Undoes the multiplication by alpha, rounding to the nearest: a stored 64 at alpha
            // 128 gives (64 × 255 + 64) / 128 = 128. Alpha 0 gives 0 rather than a division by
            // zero, and the cap keeps a value above its alpha from wrapping round in a byte.
            auto channel = [&](unsigned value) -> guchar { return alpha ? static_cast<guchar>(std::min(255u, (value * 255 + alpha / 2) / alpha)) : 0; };
            out[4 * x] = channel((pixel >> 16) & 0xFF);
            out[4 * x + 1] = channel((pixel >> 8) & 0xFF);
            out[4 * x + 2] = channel(pixel & 0xFF);
            out[4 * x + 3] = static_cast<guchar>(alpha);
        }
    }
    return pixbuf;
}

// Renders an SVG document from memory. No base file is given, so the
// drawing cannot reach files or other documents; only what it holds (and
// data: addresses) is drawn.
std::optional<DecodedArtwork> decodeSVG(std::string_view bytes, const ArtworkLimits& limits)
{
    // The stream borrows the bytes without copying them. That holds because the document is parsed
    // in full by the next call, while the caller's bytes are still there.
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_stream_sync(stream, nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &error);
    g_object_unref(stream);
    g_clear_error(&error);
    if (!handle)
        return std::nullopt;
    int side = static_cast<int>(std::lround(limits.vectorSide * limits.vectorScale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);
    // The drawing keeps its proportions, centred in the square.
    RsvgRectangle viewport { 0, 0, double(side), double(side) };
    bool rendered = rsvg_handle_render_document(handle, cr, &viewport, &error);
    g_clear_error(&error);
    // Ends the drawing context; the surface has its own reference and stays readable until it is
    // destroyed below.
    cairo_destroy(cr);
    g_object_unref(handle);
    std::optional<DecodedArtwork> result;
    // Cairo returns a surface in an error state instead of null when it cannot create one, so its
    // status is checked before the pixels are touched.
    if (rendered && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        DecodedArtwork artwork;
        artwork.pixbuf = pixbufFromSurface(surface);
        artwork.pixelSide = limits.vectorSide;
        artwork.isVector = true;
        if (artwork.pixbuf)
            result = std::move(artwork);
    }
    cairo_surface_destroy(surface);
    return result;
}

// The pointer is borrowed: it is valid while the image lives and must not be released.
GObject* objectOf(const TVImage& image)
{
    return image ? G_OBJECT(image->gobj()) : nullptr;
}

}

void GObjectRelease::operator()(gpointer object) const
{
    if (object)
        g_object_unref(object);
}

ArtworkLimits ArtworkLimits::icon()
{
    return ArtworkLimits {};
}

// Backdrops differ from icons in the kept side alone; the other limits are the defaults.
ArtworkLimits ArtworkLimits::backdrop()
{
    ArtworkLimits limits;
    limits.largestKeptSide = 1600;
    return limits;
}

bool hasSVGExtension(std::string_view address)
{
    // The query and fragment go first, then everything up to the last slash. "icons/logo.SVG?v=2"
    // becomes "logo.SVG" and matches, as case is ignored; "logo.svg.png" and "set.svg/logo" do
    // not.
    address = address.substr(0, address.find_first_of("?#"));
    size_t slash = address.rfind('/');
    std::string_view name = slash == std::string_view::npos ? address : address.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot != std::string_view::npos && g_ascii_strcasecmp(std::string(name.substr(dot + 1)).c_str(), "svg") == 0;
}

// The content decides before the name does: real SVG is drawn as such under any name, and
// namedAsVector matters just for bytes that turn out to be something else.
std::optional<DecodedArtwork> decodeArtwork(std::string_view bytes, const ArtworkLimits& limits, bool namedAsVector)
{
    if (bytes.empty())
        return std::nullopt;
    if (looksLikeSVG(bytes))
        return decodeSVG(bytes, limits);
    return decodeRaster(bytes, limits, namedAsVector);
}

// The size bound applies to the encoded file; the limits then bound the decoded picture. An
// unreadable file and an undecodable one both give nothing.
std::optional<DecodedArtwork> loadArtworkFile(const std::string& path, const ArtworkLimits& limits)
{
    auto bytes = readRegularFile(path, largestArtworkFileBytes);
    if (!bytes)
        return std::nullopt;
    return decodeArtwork(*bytes, limits, hasSVGExtension(path));
}

TVImage makeTVImage(DecodedArtwork artwork)
{
    if (!artwork.pixbuf)
        return {};
    // Ownership leaves the smart pointer here and passes to the wrapper returned below; keeping
    // both would release the pixbuf twice.
    GdkPixbuf* pixbuf = artwork.pixbuf.release();
    // The number is allocated on its own and freed by GLib together with the pixbuf.
    g_object_set_data_full(G_OBJECT(pixbuf), pixelSideKey, new double(artwork.pixelSide), [](gpointer data) { delete static_cast<double*>(data); });
    // The wrapper takes over the reference.
    return Glib::wrap(G_ICON(pixbuf), false);
}

double imagePixelSide(const TVImage& image)
{
    GObject* object = objectOf(image);
    if (!object)
        return 0;
    // The attached side comes first because the pixels may have been reduced: a JPEG of 2000 kept
    // at 1600 answers 2000. Images not made by makeTVImage() fall through to their actual size,
    // and an unknown kind gives 0.
    if (auto* declared = static_cast<double*>(g_object_get_data(object, pixelSideKey)))
        return *declared;
    if (GDK_IS_PIXBUF(object))
        return std::max(gdk_pixbuf_get_width(GDK_PIXBUF(object)), gdk_pixbuf_get_height(GDK_PIXBUF(object)));
    // A texture made elsewhere tells its size through its properties.
    GObjectClass* klass = G_OBJECT_GET_CLASS(object);
    // Asked first because g_object_get() logs a warning for a property the object does not have.
    if (g_object_class_find_property(klass, "width") && g_object_class_find_property(klass, "height")) {
        int width = 0;
        int height = 0;
        g_object_get(object, "width", &width, "height", &height, nullptr);
        return std::max(width, height);
    }
    return 0;
}

std::optional<std::string> iconPNGData(const TVImage& image)
{
    GObject* object = objectOf(image);
    if (!object)
        return std::nullopt;
    if (GDK_IS_PIXBUF(object)) {
        gchar* buffer = nullptr;
        gsize size = 0;
        GError* error = nullptr;
        bool saved = gdk_pixbuf_save_to_buffer(GDK_PIXBUF(object), &buffer, &size, "png", &error, nullptr);
        g_clear_error(&error);
        std::optional<std::string> bytes;
        // Built with its length, as PNG data holds zero bytes that would end a plain C string
        // early.
        if (saved && buffer)
            bytes = std::string(buffer, size);
        g_free(buffer);
        return bytes;
    }
    // A texture gives its pixels as a PNG stream when loaded as an icon.
    if (!G_IS_LOADABLE_ICON(object))
        return std::nullopt;
    GError* error = nullptr;
    GInputStream* stream = g_loadable_icon_load(G_LOADABLE_ICON(object), 0, nullptr, nullptr, &error);
    g_clear_error(&error);
    if (!stream)
        return std::nullopt;
    std::string bytes;
    std::array<char, 64 * 1024> chunk {};
    gssize count = 0;
    // A count of 0 is the end of the stream and a negative one an error, so a read that fails
    // midway discards the bytes gathered so far.
    while ((count = g_input_stream_read(stream, chunk.data(), chunk.size(), nullptr, &error)) > 0)
        bytes.append(chunk.data(), static_cast<size_t>(count));
    bool failed = count < 0;
    g_clear_error(&error);
    g_object_unref(stream);
    // A loadable icon may hand over its data in another format, so the signature is checked before
    // the bytes are passed on as PNG.
    if (failed || !bytes.starts_with("\x89PNG"))
        return std::nullopt;
    return bytes;
}

// Created on first use and not deleted, so no destructor runs at exit while a decoding job may
// still be at work.
SerialQueue& artworkQueue()
{
    static SerialQueue* queue = new SerialQueue("studio.quilm.tv.artwork");
    return *queue;
}

}
