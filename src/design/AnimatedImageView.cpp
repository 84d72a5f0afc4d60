/*
 * Loads backdrop pictures through a process-wide cache and draws them, still or animated, cropped
 * to fill a widget. loadBackdropPicture stats the path, returns the cached picture while
 * modification time and size both match, and otherwise reads and decodes the bytes again. The view
 * receives a decoded picture, or null, in which case it draws nothing. For an animation, mapping
 * starts a chain of one-shot timers, each of which advances the iterator, replaces the current
 * frame and schedules the next, until unmapping or a frame without end stops it.
 */
#include "design/AnimatedImageView.h"

#include "design/MountainView.h"
#include "platform/FileSystem.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <glibmm/main.h>

#include <map>

namespace vantrel {

namespace {

// A backdrop picture (a photo, an animated GIF) is far below this; a larger
// file is not read.
constexpr uint64_t largestBackdropPictureBytes = 128u << 20;

// The file's stamp when it was looked at, with the picture decoded from it. The reference keeps
// the picture in memory until its entry is erased, replaced or cleared.
struct CachedPicture {
    gint64 modified = 0;
    goffset size = 0;
    Glib::RefPtr<Gdk::PixbufAnimation> picture;
};

std::map<std::string, CachedPicture>& pictureCache()
{
    static std::map<std::string, CachedPicture> cache;
    return cache;
}

}

Glib::RefPtr<Gdk::PixbufAnimation> loadBackdropPicture(const std::string& path)
{
    if (path.empty())
        return {};
    GStatBuf info {};
    if (g_stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        pictureCache().erase(path);
        return {};
    }
    // Whole nanoseconds, so two writes within one second still differ: 5 s and 7 ns become
    // 5000000007.
    gint64 modified = static_cast<gint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    auto& cache = pictureCache();
    if (auto found = cache.find(path); found != cache.end() && found->second.modified == modified && found->second.size == info.st_size)
        return found->second.picture;
    // The bytes come through the checked reader: a regular file of bounded
    // size, opened without blocking (the look at the path above only keys
    // the cache).
    auto bytes = readRegularFile(path, largestBackdropPictureBytes);
    Glib::RefPtr<Gdk::PixbufAnimation> picture;
    if (bytes && !bytes->empty()) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), nullptr);
        // Closing also ends the loader's work when writing failed.
        bool closed = gdk_pixbuf_loader_close(loader, nullptr);
        // Both steps must succeed: data that ends too early may only be reported on closing.
        if (written && closed) {
            // The loader owns the animation, so a reference is added for the wrapper to take over
            // before the loader is released.
            if (GdkPixbufAnimation* animation = gdk_pixbuf_loader_get_animation(loader))
                picture = Glib::wrap(GDK_PIXBUF_ANIMATION(g_object_ref(animation)));
        }
        g_object_unref(loader);
    }
    if (!picture) {
        cache.erase(path);
        return {};
    }
    // The stamp was taken before the read. If the file is replaced in between, the next call sees
    // another stamp and reads it again.
    cache[path] = CachedPicture { modified, static_cast<goffset>(info.st_size), picture };
    return picture;
}

// Views already showing a picture hold their own reference and keep it.
void clearBackdropPictureCache()
{
    pictureCache().clear();
}

size_t backdropPictureCacheCount()
{
    return pictureCache().size();
}

AnimatedImageView::AnimatedImageView(std::string path, Glib::RefPtr<Gdk::PixbufAnimation> picture)
    : m_path(std::move(path))
    , m_picture(std::move(picture))
{
    set_can_target(false);
    set_hexpand(true);
    set_vexpand(true);
    set_overflow(Gtk::Overflow::HIDDEN);
    if (!m_picture)
        return;
    // A still picture leaves the iterator null, so no timer is ever set up and isAnimated() is
    // false.
    if (m_picture->is_static_image()) {
        if (auto still = m_picture->get_static_image())
            m_frame = Gdk::Texture::create_for_pixbuf(still);
        return;
    }
    m_iterator = m_picture->get_iter(g_get_real_time());
    if (auto pixbuf = m_iterator->get_pixbuf())
        m_frame = Gdk::Texture::create_for_pixbuf(pixbuf);
    // Frames advance only while the picture is on screen.
    signal_map().connect([this] {
        if (!m_frameTimer.connected())
            scheduleNextFrame();
    });
    signal_unmap().connect([this] { m_frameTimer.disconnect(); });
}

AnimatedImageView::~AnimatedImageView()
{
    // The timer's callback captures this view, so it must not outlive it.
    m_frameTimer.disconnect();
}

void AnimatedImageView::scheduleNextFrame()
{
    int delay = m_iterator->get_delay_time();
    if (delay < 0 || !get_mapped())
        return; // The last frame stays.
    // Each frame has its own delay, hence a new timer per frame. Delays under 20 ms are raised to
    // it: 0 becomes 20, while 100 stays 100.
    m_frameTimer = Glib::signal_timeout().connect([this] {
        if (m_iterator->advance(g_get_real_time())) {
            if (auto pixbuf = m_iterator->get_pixbuf())
                m_frame = Gdk::Texture::create_for_pixbuf(pixbuf);
            queue_draw();
        }
        scheduleNextFrame();
        return false;
    }, static_cast<unsigned>(std::max(delay, 20)));
}

void AnimatedImageView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // The picture never decides the view's size.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void AnimatedImageView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    if (!m_frame)
        return;
    GtkSnapshot* snapshot = snapshotRef->gobj();
    double width = get_width();
    double height = get_height();
    graphene_rect_t bounds;
    graphene_rect_init(&bounds, 0, 0, width, height);
    // The covering area may reach past the view, hence the clip: a 100 by 100 picture filling a
    // 200 by 100 view is drawn 200 by 200.
    auto area = coverRect(width, height, m_frame->get_width(), m_frame->get_height());
    gtk_snapshot_push_clip(snapshot, &bounds);
    gtk_snapshot_append_texture(snapshot, m_frame->gobj(), &area);
    gtk_snapshot_pop(snapshot);
}

}
