#include "design/MountainView.h"

#include "design/Drawing.h"
#include "design/HorizonWallpaper.h"
#include "storage/AppHelpers.h"

#include <glibmm/main.h>

namespace vantrel {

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
