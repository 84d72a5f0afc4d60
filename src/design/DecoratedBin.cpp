/*
 * Parents one child by hand and paints it between two drawing hooks, all under one scale and
 * opacity. Since set_parent() is used directly, the child must be unparented before the bin's GTK
 * object is finalised: the destroy signal does this, or else the destructor.
 */
#include "design/DecoratedBin.h"

#include <gtkmm/binlayout.h>

namespace vantrel {

DecoratedBin::DecoratedBin()
{
    set_layout_manager(Gtk::BinLayout::create());
    // A managed bin loses its GTK object before its C++ destructor runs: the
    // child is let go when the object is disposed.
    m_destroyConnection = signal_destroy().connect([this] { setChild(nullptr); });
}

DecoratedBin::~DecoratedBin()
{
    // Disconnected first so that the handler, which uses this object, cannot run during or after
    // destruction.
    m_destroyConnection.disconnect();
    if (gobj())
        setChild(nullptr);
}

void DecoratedBin::setChild(Gtk::Widget* child)
{
    if (child == m_child)
        return;
    // Unparenting drops the bin's reference, perhaps the last one, so the old child is not touched
    // afterwards. The new child must have no parent yet.
    if (m_child)
        m_child->unparent();
    m_child = child;
    if (m_child)
        m_child->set_parent(*this);
}

void DecoratedBin::setContentScale(double scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    queue_draw();
}

void DecoratedBin::setContentOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    queue_draw();
}

void DecoratedBin::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    double width = get_width();
    double height = get_height();
    // Leaves before anything is saved or pushed, so there is nothing to undo.
    if (m_opacity <= 0)
        return;
    gtk_snapshot_save(snapshot);
    if (m_opacity < 1)
        gtk_snapshot_push_opacity(snapshot, m_opacity);
    if (m_scale != 1) {
        // Moving to the centre, scaling and moving back keeps the centre fixed: at width 100 and
        // scale 1.1 the left edge lands at -5.
        graphene_point_t center = GRAPHENE_POINT_INIT(static_cast<float>(width / 2), static_cast<float>(height / 2));
        gtk_snapshot_translate(snapshot, &center);
        gtk_snapshot_scale(snapshot, static_cast<float>(m_scale), static_cast<float>(m_scale));
        graphene_point_t back = GRAPHENE_POINT_INIT(static_cast<float>(-width / 2), static_cast<float>(-height / 2));
        gtk_snapshot_translate(snapshot, &back);
    }
    drawBehind(snapshot, width, height);
    if (m_child)
        snapshot_child(*m_child, snapshotRef);
    drawInFront(snapshot, width, height);
    // Same test as for the push, since each push needs exactly one pop.
    if (m_opacity < 1)
        gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
}

}
