// The library as extensions reach it: the runtime follows the bookmark and
// download stores once an extension is loaded, and serves Chrome's
// "<scheme>://<id>/_favicon/?pageUrl=<address>&size=<n>" to an extension
// with "favicon" from the icons the profile kept on disk (a private
// window's icons never reach the disk, so never an extension), drawn at the
// size asked; a page without one gets the plain globe.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionRuntimeParts.h"
#include "library/FaviconCache.h"
#include "platform/FileSystem.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

// The plain icon of a site (a globe) or of a file (a sheet with a folded
// corner) at `size`, as PNG.
std::string defaultIconPNG(int size, bool sheet)
{
    // Clamping keeps the surface at least one pixel wide and bounds its memory: 0 or a negative
    // size draws 1 by 1, and 1000 draws 256 by 256.
    size = std::clamp(size, 1, 256);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cairo = cairo_create(surface);
    double side = size;
    // The pen grows with the icon but stays at least one pixel wide: 64 gives 4, 16 gives 1, and 8
    // still gives 1 instead of a half.
    cairo_set_line_width(cairo, std::max(1.0, side / 16));
    if (sheet) {
        double left = side * 0.2, right = side * 0.8, top = side * 0.08, bottom = side * 0.92, fold = side * 0.2;
        cairo_move_to(cairo, left, top);
        cairo_line_to(cairo, right - fold, top);
        cairo_line_to(cairo, right, top + fold);
        cairo_line_to(cairo, right, bottom);
        cairo_line_to(cairo, left, bottom);
        cairo_close_path(cairo);
        cairo_set_source_rgb(cairo, 0.96, 0.96, 0.96);
        // The preserving fill keeps the outline for the stroke that follows; a plain fill would
        // clear the path and leave the sheet without an edge.
        cairo_fill_preserve(cairo);
        cairo_set_source_rgb(cairo, 0.45, 0.45, 0.45);
        cairo_stroke(cairo);
        cairo_move_to(cairo, right - fold, top);
        cairo_line_to(cairo, right - fold, top + fold);
        cairo_line_to(cairo, right, top + fold);
        cairo_stroke(cairo);
    } else {
        double middle = side / 2, radius = side * 0.42;
        cairo_arc(cairo, middle, middle, radius, 0, 2 * M_PI);
        cairo_set_source_rgb(cairo, 0.85, 0.88, 0.92);
        cairo_fill_preserve(cairo);
        cairo_set_source_rgb(cairo, 0.4, 0.45, 0.52);
        cairo_stroke(cairo);
        cairo_save(cairo);
        cairo_translate(cairo, middle, middle);
        // Only the path is built under this squeeze, and the restore comes before the stroke so
        // that the line keeps an even width. At size 100 the ellipse reaches 42 up and down from
        // the middle but 18.9 to each side.
        cairo_scale(cairo, 0.45, 1.0);
        cairo_arc(cairo, 0, 0, radius, 0, 2 * M_PI);
        cairo_restore(cairo);
        cairo_stroke(cairo);
        cairo_move_to(cairo, middle - radius, middle);
        cairo_line_to(cairo, middle + radius, middle);
        cairo_stroke(cairo);
    }
    cairo_destroy(cairo);
    std::string png;
    // Cairo hands the file over in pieces, so each call appends to the string passed as the
    // closure.
    cairo_surface_write_to_png_stream(surface, [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    }, &png);
    cairo_surface_destroy(surface);
    return png;
}

namespace {

// The PNG bytes drawn again at `size`, or none when they do not decode.
std::optional<std::string> scaledPNG(const std::string& data, int size)
{
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader)
        return std::nullopt;
    // The size has to be set before the first write, since the loader decodes as bytes arrive.
    // Both sides get the same value, so an icon that is not square is stretched to one.
    gdk_pixbuf_loader_set_size(loader, size, size);
    bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(data.data()), data.size(), nullptr);
    // Close runs even after a failed write, because a loader must be closed before its last
    // reference goes. Both results count: data that is cut short may fail only here.
    bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::optional<std::string> png;
    gchar* buffer = nullptr;
    gsize length = 0;
    if (pixbuf && gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", nullptr, nullptr)) {
        png = std::string(buffer, length);
        g_free(buffer);
    }
    // The loader owns the pixbuf, so it is released only after the pixels have been saved.
    g_object_unref(loader);
    return png;
}

// Completes the request with the PNG bytes. The stream gets its own copy, freed with g_free,
// because `body` ends with this call while WebKit may still read.
void finishWith(WebKitURISchemeRequest* request, std::string body)
{
    gsize size = body.size();
    GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(body.data(), size), static_cast<gssize>(size), g_free);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_content_type(response, "image/png");
    // Its pages read the type from the headers, as from any site's.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", "image/png");
    // The response takes ownership of the headers, so only the response and the stream are
    // released below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

}

// Each path finishes the request exactly once: with an error when the permission is lacking,
// otherwise with an image. A query that cannot be parsed leaves the defaults, an empty address and
// 16 pixels, and so gives the globe.
void ExtensionRuntime::serveFavicon(WebKitURISchemeRequest* request, const Loaded& loaded, const std::string& query)
{
    if (!loaded.grants->hasPermission("favicon")) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "The \"favicon\" permission is required");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    std::string pageURL;
    int size = 16;
    if (GHashTable* parameters = g_uri_parse_params(query.c_str(), static_cast<gssize>(query.size()), "&", G_URI_PARAMS_WWW_FORM, nullptr)) {
        if (auto* value = static_cast<const char*>(g_hash_table_lookup(parameters, "pageUrl")))
            pageURL = value;
        if (auto* value = static_cast<const char*>(g_hash_table_lookup(parameters, "size"))) {
            char* end = nullptr;
            long asked = std::strtol(value, &end, 10);
            // The whole value must be a positive number: "32" gives 32 and "9999" gives 256, while
            // "32px", "0" and "-5" keep 16.
            if (end && *end == '\0' && asked > 0)
                size = static_cast<int>(std::min(asked, 256L));
        }
        g_hash_table_unref(parameters);
    }
    std::optional<std::string> icon;
    FaviconCache* favicons = m_dependencies.favicons ? m_dependencies.favicons() : nullptr;
    auto page = Url::parse(pageURL);
    // The host is checked before it is used to find a file. Whatever fails here, or a stored icon
    // that does not decode, leaves `icon` empty for the globe below.
    if (favicons && page && (page->scheme() == "http" || page->scheme() == "https") && page->host() && FaviconCache::isUsableHost(*page->host())) {
        if (auto stored = readRegularFile(favicons->filePath(*page->host()), FaviconCache::maximumIconBytes))
            icon = scaledPNG(*stored, size);
    }
    finishWith(request, icon ? *icon : defaultIconPNG(size, false));
}

}
