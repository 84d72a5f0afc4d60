/*
 * Shows a muted, looping media file as the content of a widget that expands to fill its parent.
 * The constructor ties the stream to the view: each invalidation from the media queues a redraw,
 * and mapping and unmapping start and pause playback. snapshot_vfunc then paints the current frame
 * scaled to cover the view.
 */
#include "design/VideoLoopView.h"

#include "design/MountainView.h"

namespace vantrel {

VideoLoopView::VideoLoopView(std::string path)
    : m_path(std::move(path))
{
    set_can_target(false);
    set_hexpand(true);
    set_vexpand(true);
    set_overflow(Gtk::Overflow::HIDDEN);
    m_media = Gtk::MediaFile::create_for_filename(m_path);
    m_media->set_muted(true);
    m_media->set_loop(true);
    m_contents = m_media->signal_invalidate_contents().connect([this] { queue_draw(); });
    m_size = m_media->signal_invalidate_size().connect([this] { queue_draw(); });
    // A page kept aside (a background tab) decodes nothing.
    signal_map().connect([this] { m_media->play(); });
    signal_unmap().connect([this] { m_media->pause(); });
}

VideoLoopView::~VideoLoopView()
{
    // Both handlers capture this, so they are cut before pause and clear can make the media signal
    // a view that is being destroyed.
    m_contents.disconnect();
    m_size.disconnect();
    // Playback ends with the view.
    m_media->pause();
    m_media->clear();
}

void VideoLoopView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // Requests no space, so the video's own size never pushes the layout; the expand flags claim
    // the room.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void VideoLoopView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    double width = get_width();
    double height = get_height();
    int videoWidth = m_media->get_intrinsic_width();
    int videoHeight = m_media->get_intrinsic_height();
    // The intrinsic size is 0 until the stream is prepared, which leaves no aspect ratio to scale
    // by.
    if (videoWidth <= 0 || videoHeight <= 0)
        return;
    GtkSnapshot* snapshot = snapshotRef->gobj();
    graphene_rect_t bounds;
    graphene_rect_init(&bounds, 0, 0, width, height);
    // A 1920×1080 video covering a 400×400 view is drawn about 711×400, and the clip cuts the 311
    // points that stick out.
    auto area = coverRect(width, height, videoWidth, videoHeight);
    gtk_snapshot_push_clip(snapshot, &bounds);
    gtk_snapshot_save(snapshot);
    graphene_point_t origin { area.origin.x, area.origin.y };
    gtk_snapshot_translate(snapshot, &origin);
    gdk_paintable_snapshot(GDK_PAINTABLE(m_media->gobj()), snapshot, area.size.width, area.size.height);
    gtk_snapshot_restore(snapshot);
    gtk_snapshot_pop(snapshot);
}

}
