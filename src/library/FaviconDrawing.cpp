#include "library/FaviconDrawing.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace vantrel {

namespace {

constexpr int64_t maximumPixels = int64_t(2048) * 2048;

// The formats a site icon comes in; anything else a loader happens to read
// (a text format, a camera picture) is no icon.
constexpr std::array acceptedFormats { "png", "jpeg", "gif", "ico", "svg", "bmp", "webp" };

bool isAccepted(GdkPixbufFormat* format)
{
    if (!format)
        return false;
    char* name = gdk_pixbuf_format_get_name(format);
    bool accepted = false;
    for (const char* known : acceptedFormats)
        accepted = accepted || (name && std::strcmp(name, known) == 0);
    g_free(name);
    return accepted;
}

struct ObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, ObjectDeleter>;

struct Preparation {
    bool refused { false };
};

void sizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data)
{
    auto* preparation = static_cast<Preparation*>(data);
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
    if (!isAccepted(format) || width <= 0 || height <= 0 || int64_t(width) * height > maximumPixels) {
        // A zero size tells the loader to stop before it allocates anything.
        preparation->refused = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    // A drawing (SVG) keeps its proportions when drawn: it is drawn with its
    // shorter side at the icon's size, then stretched like any picture.
    if (gdk_pixbuf_format_is_scalable(format)) {
        double scale = double(faviconSide) / std::min(width, height);
        auto side = [&](int length) { return std::clamp(static_cast<int>(std::lround(length * scale)), faviconSide, 1024); };
        gdk_pixbuf_loader_set_size(loader, side(width), side(height));
    }
}

}

std::optional<std::string> drawFaviconPNG(std::string_view data)
{
    if (data.empty())
        return std::nullopt;
    Owned<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    Preparation preparation;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(sizePrepared), &preparation);
    GError* error = nullptr;
    bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(data.data()), data.size(), &error);
    g_clear_error(&error);
    // Closing also frees the loader's work when writing failed.
    bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
    g_clear_error(&error);
    if (!written || !closed || preparation.refused || !isAccepted(gdk_pixbuf_loader_get_format(loader.get())))
        return std::nullopt;
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!decoded || gdk_pixbuf_get_width(decoded) <= 0 || gdk_pixbuf_get_height(decoded) <= 0)
        return std::nullopt;
    Owned<GdkPixbuf> square(gdk_pixbuf_scale_simple(decoded, faviconSide, faviconSide, GDK_INTERP_BILINEAR));
    if (!square)
        return std::nullopt;
    gchar* buffer = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_buffer(square.get(), &buffer, &size, "png", &error, nullptr)) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::string png(buffer, size);
    g_free(buffer);
    return png;
}

}
