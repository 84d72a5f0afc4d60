#include "design/MountainView.h"

#include "design/Drawing.h"
#include "design/HorizonWallpaper.h"
#include "design/KeptPicture.h"
#include "storage/AppHelpers.h"

#include <glibmm/main.h>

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

// The picture covering width × height pixels as the texture node would draw
// it, or none without the memory for it.
std::shared_ptr<KeptPicture> makeKeptHorizon(GdkTexture* texture, int width, int height)
{
    int pictureWidth = gdk_texture_get_width(texture);
    int pictureHeight = gdk_texture_get_height(texture);
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pictureWidth, pictureHeight);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    std::shared_ptr<KeptPicture> made;
    if (cairo_surface_status(source) == CAIRO_STATUS_SUCCESS && cairo_surface_status(target) == CAIRO_STATUS_SUCCESS) {
        // Cairo's image layout is GDK's default memory format.
        cairo_surface_flush(source);
        gdk_texture_download(texture, cairo_image_surface_get_data(source), static_cast<gsize>(cairo_image_surface_get_stride(source)));
        cairo_surface_mark_dirty(source);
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
        cairo_surface_flush(target);
        made = std::make_shared<KeptPicture>(width, height, cairo_image_surface_get_data(target), cairo_image_surface_get_stride(target));
    }
    cairo_surface_destroy(source);
    cairo_surface_destroy(target);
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
    m_timer = Glib::signal_timeout().connect_seconds([this] {
        tick();
        return true;
    }, tickSeconds);
}

MountainView::~MountainView()
{
    m_timer.disconnect();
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
                shared = makeKeptHorizon(m_picture->gobj(), pixelWidth, pixelHeight);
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
