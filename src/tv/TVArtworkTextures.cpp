/*
 * Turns decoded pictures into GDK textures and keeps them, so that asking again for the same one
 * converts nothing. Full-size and scaled textures hang on the pixbuf as object data and are
 * released with it, while thumbnails of files sit in a static list. Nothing here takes a lock, so
 * the calls have to stay on one thread.
 */
#include "tv/TVArtworkTextures.h"

#include "tv/ArtworkImage.h"

#include <gdk/gdk.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <vector>
#include <tuple>

namespace vantrel {

namespace {

constexpr const char* textureKey = "vantrel-tv-texture";
constexpr const char* scaledKey = "vantrel-tv-scaled-textures";
using ScaledTextures = std::vector<std::pair<int, Glib::RefPtr<Gdk::Texture>>>;
constexpr size_t thumbnailCacheSize = 48;

struct Thumbnail {
    std::string path;
    int64_t modified { 0 };
    int64_t size { 0 };
    Glib::RefPtr<Gdk::Texture> texture;
};

}

Glib::RefPtr<Gdk::Texture> tvTexture(const TVImage& image)
{
    if (!image)
        return {};
    GObject* object = G_OBJECT(image->gobj());
    // The picture may already be a texture. Glib::wrap takes over a reference, so one is added for
    // it here and at the end.
    if (GDK_IS_TEXTURE(object))
        return Glib::wrap(GDK_TEXTURE(g_object_ref(object)));
    if (!GDK_IS_PIXBUF(object))
        return {};
    // The texture lives as long as its picture.
    auto* texture = static_cast<GdkTexture*>(g_object_get_data(object, textureKey));
    if (!texture) {
        texture = gdk_texture_new_for_pixbuf(GDK_PIXBUF(object));
        g_object_set_data_full(object, textureKey, texture, g_object_unref);
    }
    return Glib::wrap(GDK_TEXTURE(g_object_ref(texture)));
}

Glib::RefPtr<Gdk::Texture> tvTexture(const TVImage& image, int pixels)
{
    // Only a pixbuf can be scaled here; any other picture goes to the full-size version, which
    // also deals with null.
    if (!image || pixels <= 0 || !GDK_IS_PIXBUF(image->gobj()))
        return tvTexture(image);
    auto* pixbuf = GDK_PIXBUF(image->gobj());
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    // Pictures are only ever scaled down.
    if (std::max(width, height) <= pixels)
        return tvTexture(image);
    // A few sizes per picture: the logo of a tile and the big logo.
    auto* sizes = static_cast<ScaledTextures*>(g_object_get_data(G_OBJECT(pixbuf), scaledKey));
    if (!sizes) {
        sizes = new ScaledTextures;
        g_object_set_data_full(G_OBJECT(pixbuf), scaledKey, sizes, [](gpointer data) { delete static_cast<ScaledTextures*>(data); });
    }
    for (const auto& [side, texture] : *sizes) {
        if (side == pixels)
            return texture;
    }
    // The longer side becomes `pixels`: 1024 by 512 at 256 gives 256 by 128. A very thin picture,
    // 1000 by 1 at 100, would round to a height of 0 and is held at 1.
    double scale = double(pixels) / std::max(width, height);
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, std::max(1, static_cast<int>(std::lround(width * scale))),
        std::max(1, static_cast<int>(std::lround(height * scale))), GDK_INTERP_HYPER);
    if (!scaled)
        return tvTexture(image);
    auto texture = Glib::wrap(gdk_texture_new_for_pixbuf(scaled));
    g_object_unref(scaled);
    // At three sizes the one added first makes room; being used again does not move a size back.
    if (sizes->size() >= 3)
        sizes->erase(sizes->begin());
    sizes->emplace_back(pixels, texture);
    return texture;
}

Glib::RefPtr<Gdk::Texture> tvThumbnail(const std::string& path)
{
    static std::list<Thumbnail> cache;
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    // In nanoseconds, so that two writes within the same second can be told apart.
    int64_t modified = int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    for (auto entry = cache.begin(); entry != cache.end(); ++entry) {
        if (entry->path != path)
            continue;
        if (entry->modified == modified && entry->size == status.st_size) {
            // Moves the entry to the front without copying it, which keeps the least recently used
            // one at the back.
            cache.splice(cache.begin(), cache, entry);
            return cache.front().texture;
        }
        // The file has changed. Its old entry goes, so a path has one entry at most, and the loop
        // must stop because the iterator is no longer valid.
        cache.erase(entry);
        break;
    }
    Glib::RefPtr<Gdk::Texture> texture;
    if (auto decoded = loadArtworkFile(path, ArtworkLimits::icon()))
        texture = tvTexture(makeTVImage(std::move(*decoded)));
    // An empty texture is kept too, so a file that cannot be decoded is not read again while its
    // entry lasts and its time and size stay the same.
    cache.push_front(Thumbnail { path, modified, status.st_size, texture });
    if (cache.size() > thumbnailCacheSize)
        cache.pop_back();
    return texture;
}

}
