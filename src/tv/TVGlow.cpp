#include "tv/TVGlow.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace vantrel {

GlowHSV ambientGlowHSV(GlowRGB mean)
{
    float hue = 0;
    float saturation = 0;
    float value = 0;
    gtk_rgb_to_hsv(static_cast<float>(std::clamp(mean.red, 0.0, 1.0)), static_cast<float>(std::clamp(mean.green, 0.0, 1.0)),
        static_cast<float>(std::clamp(mean.blue, 0.0, 1.0)), &hue, &saturation, &value);
    return { hue, std::min(saturation * 1.35, 1.0), std::max(std::min(value * 1.25, 1.0), 0.35) };
}

GlowRGB ambientGlowColor(GlowRGB mean)
{
    auto hsv = ambientGlowHSV(mean);
    float red = 0;
    float green = 0;
    float blue = 0;
    gtk_hsv_to_rgb(static_cast<float>(hsv.hue), static_cast<float>(hsv.saturation), static_cast<float>(hsv.value), &red, &green, &blue);
    return { red, green, blue };
}

namespace {

GlowRGB averageOf(const guchar* pixels, int width, int height, size_t stride, int columns, int rows)
{
    double red = 0;
    double green = 0;
    double blue = 0;
    for (int row = 0; row < rows; ++row) {
        const int y = static_cast<int>((row + 0.5) * height / rows);
        const guchar* line = pixels + static_cast<size_t>(y) * stride;
        for (int column = 0; column < columns; ++column) {
            const int x = static_cast<int>((column + 0.5) * width / columns);
            const guchar* pixel = line + static_cast<size_t>(x) * 4;
            blue += pixel[0];
            green += pixel[1];
            red += pixel[2];
        }
    }
    const double count = static_cast<double>(rows) * columns * 255.0;
    return GlowRGB { red / count, green / count, blue / count };
}

}

std::optional<GlowRGB> meanColor(GdkTexture* texture, GskRenderer* renderer, int sampleWidth)
{
    if (!texture || sampleWidth <= 0)
        return std::nullopt;
    const int width = gdk_texture_get_width(texture);
    const int height = gdk_texture_get_height(texture);
    if (width <= 0 || height <= 0)
        return std::nullopt;
    if (renderer && gsk_renderer_is_realized(renderer)) {
        // The renderer scales the picture down; only the small copy is read.
        const int smallHeight = std::clamp(sampleWidth * height / width, 1, height);
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(sampleWidth), static_cast<float>(smallHeight));
        GskRenderNode* node = gsk_texture_node_new(texture, &bounds);
        GdkTexture* small = gsk_renderer_render_texture(renderer, node, &bounds);
        gsk_render_node_unref(node);
        if (small) {
            const int smallWidth = gdk_texture_get_width(small);
            const int realHeight = gdk_texture_get_height(small);
            const size_t stride = static_cast<size_t>(smallWidth) * 4;
            std::vector<guchar> pixels(stride * static_cast<size_t>(realHeight));
            gdk_texture_download(small, pixels.data(), stride);
            g_object_unref(small);
            if (smallWidth > 0 && realHeight > 0)
                return averageOf(pixels.data(), smallWidth, realHeight, stride, smallWidth, realHeight);
        }
    }
    // Without a renderer: the texture read in the engine's native layout (B,
    // G, R, A premultiplied, little-endian) and averaged over a grid of
    // about four times sampleWidth columns.
    const size_t stride = static_cast<size_t>(width) * 4;
    std::vector<guchar> pixels(stride * static_cast<size_t>(height));
    gdk_texture_download(texture, pixels.data(), stride);
    const int columns = std::clamp(sampleWidth * 4, 1, width);
    const int rows = std::clamp(static_cast<int>(static_cast<long>(columns) * height / width), 1, height);
    return averageOf(pixels.data(), width, height, stride, columns, rows);
}

PageSnapshotFunction& pageSnapshotFunction()
{
    static PageSnapshotFunction function = [](WebKitWebView* view, std::function<void(GdkTexture*)> done) {
        auto* callback = new std::function<void(GdkTexture*)>(std::move(done));
        webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::function<void(GdkTexture*)>> callback(static_cast<std::function<void(GdkTexture*)>*>(data));
                GError* error = nullptr;
                GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
                if (error)
                    g_error_free(error);
                (*callback)(texture);
                if (texture)
                    g_object_unref(texture);
            },
            callback);
    };
    return function;
}

std::optional<std::string> thumbnailJPEG(GdkTexture* texture, int width)
{
    if (!texture || width <= 0)
        return std::nullopt;
    const int sourceWidth = gdk_texture_get_width(texture);
    const int sourceHeight = gdk_texture_get_height(texture);
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return std::nullopt;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkPixbuf* full = gdk_pixbuf_get_from_texture(texture);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!full)
        return std::nullopt;
    const int height = std::max(1, static_cast<int>(static_cast<long>(sourceHeight) * width / sourceWidth));
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(full, width, height, GDK_INTERP_BILINEAR);
    g_object_unref(full);
    if (!scaled)
        return std::nullopt;
    // JPEG has no alpha channel.
    GdkPixbuf* opaque = scaled;
    if (gdk_pixbuf_get_has_alpha(scaled)) {
        opaque = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
        if (opaque)
            gdk_pixbuf_composite_color(scaled, opaque, 0, 0, width, height, 0, 0, 1, 1, GDK_INTERP_NEAREST, 255, 0, 0, 16, 0xFFFFFFFF, 0xFFFFFFFF);
        g_object_unref(scaled);
        if (!opaque)
            return std::nullopt;
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save_to_buffer(opaque, &buffer, &size, "jpeg", &error, "quality", "72", nullptr);
    g_object_unref(opaque);
    if (error)
        g_error_free(error);
    if (!saved || !buffer)
        return std::nullopt;
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

void takePageSnapshot(WebKitWebView* view, std::function<void(GdkTexture* texture)> done)
{
    if (!view) {
        done(nullptr);
        return;
    }
    pageSnapshotFunction()(view, std::move(done));
}

}
