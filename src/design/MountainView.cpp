#include "design/MountainView.h"

#include "design/Drawing.h"
#include "design/HorizonWallpaper.h"
#include "design/KeptPicture.h"
#include "storage/AppHelpers.h"

#include <glibmm/main.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vantrel {

namespace {

// The horizon scaled to one view's size in device pixels, shared by the
// views of that size while one of them holds it: every new-tab page of a
// window has the same size, and a new tab then draws its backdrop at once.
struct KeptHorizon {
    Glib::RefPtr<Gdk::Texture> source;
    std::weak_ptr<KeptPicture> picture;
};

KeptHorizon& keptHorizon()
{
    static KeptHorizon kept;
    return kept;
}

// A picture's pixels in cairo's layout (premultiplied ARGB32), or none
// without the memory for them.
cairo_surface_t* downloadPicture(GdkTexture* texture)
{
    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gdk_texture_get_width(texture), gdk_texture_get_height(texture));
    if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pixels);
        return nullptr;
    }
    // Cairo's image layout is GDK's default memory format.
    cairo_surface_flush(pixels);
    gdk_texture_download(texture, cairo_image_surface_get_data(pixels), static_cast<gsize>(cairo_image_surface_get_stride(pixels)));
    cairo_surface_mark_dirty(pixels);
    return pixels;
}

// The horizon's pixels, converted from its 16-bit picture on a worker as
// soon as a view holds the picture under the cairo renderer: GTK converts
// such a picture pixel by pixel through floating point, which the window's
// first frame would otherwise wait for (and a quit asked meanwhile with it).
// The scaling waits for it, needing the view's size; the converted pixels
// are let go once scaled, as they were when the frame converted them.
//
// Only the frame that takes the pixels waits for the worker: a download let
// go before (its view gone, a new hour's picture, the program's end) leaves
// the worker to free what it made, so that neither the main loop nor the
// exit waits for a conversion nobody will use.
struct HorizonDownload {
    struct Shared {
        std::mutex lock;
        std::condition_variable done;
        bool finished { false };
        bool abandoned { false };
        cairo_surface_t* pixels { nullptr };
    };

    Glib::RefPtr<Gdk::Texture> texture;
    std::shared_ptr<Shared> shared { std::make_shared<Shared>() };

    ~HorizonDownload()
    {
        std::lock_guard hold(shared->lock);
        shared->abandoned = true;
        if (shared->finished && shared->pixels) {
            cairo_surface_destroy(shared->pixels);
            shared->pixels = nullptr;
        }
    }

    // The converted pixels (none without the memory for them), once the
    // worker is done; taken once.
    cairo_surface_t* take()
    {
        std::unique_lock hold(shared->lock);
        shared->done.wait(hold, [&] { return shared->finished; });
        return std::exchange(shared->pixels, nullptr);
    }
};

std::unique_ptr<HorizonDownload>& horizonDownload()
{
    // Never destroyed: at the program's end a conversion still running is
    // not waited for.
    static auto* download = new std::unique_ptr<HorizonDownload>();
    return *download;
}

void startHorizonDownload(const Glib::RefPtr<Gdk::Texture>& texture)
{
    auto& download = horizonDownload();
    if (!texture || (download && download->texture == texture))
        return;
    auto started = std::make_unique<HorizonDownload>();
    started->texture = texture;
    // The worker holds the texture and the shared state for as long as it
    // runs, and gives its hold on the texture back to the main loop: the
    // texture is never let go last, and finalised, on the worker.
    GdkTexture* held = GDK_TEXTURE(g_object_ref(texture->gobj()));
    try {
        std::thread([shared = started->shared, held] {
            cairo_surface_t* pixels = downloadPicture(held);
            {
                std::lock_guard hold(shared->lock);
                if (shared->abandoned) {
                    if (pixels)
                        cairo_surface_destroy(pixels);
                } else {
                    shared->pixels = pixels;
                }
                shared->finished = true;
                shared->done.notify_all();
            }
            g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer texture) {
                g_object_unref(texture);
                return G_SOURCE_REMOVE;
            }, held, nullptr);
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the first frame converts the picture itself.
        g_object_unref(held);
        return;
    }
    download = std::move(started);
}

// The pixels of `texture`, from the download started for it or converted now.
cairo_surface_t* takePicturePixels(const Glib::RefPtr<Gdk::Texture>& texture)
{
    auto& download = horizonDownload();
    if (download && download->texture == texture) {
        cairo_surface_t* pixels = download->take();
        download.reset();
        // Without the memory on the worker, none here either, most likely;
        // tried once more all the same.
        return pixels ? pixels : downloadPicture(texture->gobj());
    }
    return downloadPicture(texture->gobj());
}

// Whether the window's renderer will be GTK's cairo one whatever it shows:
// the one chosen before the toolkit started, as GTK reads it.
bool cairoRendererChosen()
{
    const char* renderer = std::getenv("GSK_RENDERER");
    return renderer && std::string_view(renderer) == "cairo";
}

// Converts the picture ahead of a view's first frame, unless a kept horizon
// of it already serves the views (another window's, of the same size most
// often: then nothing would take the pixels).
void prepareHorizon(const Glib::RefPtr<Gdk::Texture>& texture)
{
    auto& kept = keptHorizon();
    if (!texture || !cairoRendererChosen() || (kept.source == texture && !kept.picture.expired()))
        return;
    startHorizonDownload(texture);
}

// A view that goes before drawing lets the pixels converted for its
// picture go (a later view converts them again).
void dropHorizonDownload(const Glib::RefPtr<Gdk::Texture>& texture)
{
    auto& download = horizonDownload();
    if (download && download->texture == texture)
        download.reset();
}

// The picture covering width × height pixels as the texture node would draw
// it, or none without the memory for it.
std::shared_ptr<KeptPicture> makeKeptHorizon(const Glib::RefPtr<Gdk::Texture>& texture, int width, int height)
{
    int pictureWidth = texture->get_width();
    int pictureHeight = texture->get_height();
    cairo_surface_t* source = takePicturePixels(texture);
    if (!source)
        return {};
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    std::shared_ptr<KeptPicture> made;
    if (cairo_surface_status(target) == CAIRO_STATUS_SUCCESS) {
        auto area = coverRect(width, height, pictureWidth, pictureHeight);
        cairo_t* cr = cairo_create(target);
        cairo_translate(cr, area.origin.x, area.origin.y);
        cairo_scale(cr, area.size.width / pictureWidth, area.size.height / pictureHeight);
        cairo_set_source_surface(cr, source, 0, 0);
        // As the renderer draws a texture: its edges padded, a good filter.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_rectangle(cr, 0, 0, pictureWidth, pictureHeight);
        cairo_fill(cr);
        cairo_destroy(cr);
        // The kept picture takes the scaled pixels as they are.
        made = std::make_shared<KeptPicture>(target);
    } else {
        cairo_surface_destroy(target);
    }
    cairo_surface_destroy(source);
    return made;
}

}

graphene_rect_t coverRect(double width, double height, double pictureWidth, double pictureHeight)
{
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return drawing::rect(0, 0, width, height);
    double scale = std::max(width / pictureWidth, height / pictureHeight);
    double drawnWidth = pictureWidth * scale;
    double drawnHeight = pictureHeight * scale;
    return drawing::rect((width - drawnWidth) / 2, (height - drawnHeight) / 2, drawnWidth, drawnHeight);
}

MountainView::MountainView(std::string mode, Clock clock)
    : m_mode(std::move(mode))
    , m_clock(std::move(clock))
    , m_fade(*this, 1)
{
    // A painted landscape says nothing to a screen reader.
    property_accessible_role() = Gtk::Accessible::Role::GROUP;
    set_can_target(false);
    set_hexpand(true);
    set_vexpand(true);
    set_overflow(Gtk::Overflow::HIDDEN);
    m_fade.changed().connect([this] {
        if (!m_fade.isAnimating())
            m_previous.reset();
        queue_draw();
    });
    Date date = m_clock();
    m_phase = dayPhase(m_mode, date);
    m_picture = horizonWallpaperImage(m_phase, false, date);
    prepareHorizon(m_picture);
    m_timer = Glib::signal_timeout().connect_seconds([this] {
        tick();
        return true;
    }, tickSeconds);
}

MountainView::~MountainView()
{
    m_timer.disconnect();
    if (!m_drewKept)
        dropHorizonDownload(m_picture);
}

void MountainView::tick()
{
    Date date = m_clock();
    std::string phase = dayPhase(m_mode, date);
    if (phase == m_phase)
        return;
    m_previous = m_picture;
    m_phase = phase;
    m_picture = horizonWallpaperImage(m_phase, false, date);
    prepareHorizon(m_picture);
    m_fade.setValue(0);
    m_fade.animateTo(1, TimedCurve { crossfadeSeconds });
    queue_draw();
}

void MountainView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    double width = get_width();
    double height = get_height();
    auto bounds = drawing::rect(0, 0, width, height);
    m_drewKept = false;
    if (m_keeping == Keeping::underCairo && m_picture && !m_previous && get_width() > 0 && get_height() > 0
        && KeptPicture::meansFor(GTK_WIDGET(gobj())) == KeptPicture::Means::cairoNode) {
        int scale = std::max(get_scale_factor(), 1);
        int pixelWidth = get_width() * scale;
        int pixelHeight = get_height() * scale;
        auto fits = [&](const std::shared_ptr<KeptPicture>& picture, const Glib::RefPtr<Gdk::Texture>& source) {
            return picture && source == m_picture && picture->width() == pixelWidth && picture->height() == pixelHeight;
        };
        if (!fits(m_keptPicture, m_keptSource)) {
            auto& kept = keptHorizon();
            auto shared = kept.picture.lock();
            if (!fits(shared, kept.source)) {
                shared = makeKeptHorizon(m_picture, pixelWidth, pixelHeight);
                kept = shared ? KeptHorizon { m_picture, shared } : KeptHorizon {};
            }
            m_keptPicture = shared;
            m_keptSource = shared ? m_picture : Glib::RefPtr<Gdk::Texture>();
        }
        if (m_keptPicture) {
            m_keptPicture->append(snapshot, KeptPicture::Means::cairoNode, bounds);
            m_drewKept = true;
            return;
        }
    }
    m_keptPicture.reset();
    m_keptSource.reset();
    gtk_snapshot_push_clip(snapshot, &bounds);
    auto draw = [&](const Glib::RefPtr<Gdk::Texture>& texture, double opacity) {
        if (!texture || opacity <= 0)
            return;
        auto area = coverRect(width, height, texture->get_width(), texture->get_height());
        gtk_snapshot_push_opacity(snapshot, opacity);
        gtk_snapshot_append_texture(snapshot, texture->gobj(), &area);
        gtk_snapshot_pop(snapshot);
    };
    double fade = std::clamp(m_fade.value(), 0.0, 1.0);
    if (m_previous)
        draw(m_previous, 1 - fade);
    draw(m_picture, m_previous ? fade : 1);
    gtk_snapshot_pop(snapshot);
}

}
