/*
 * Holds up to two bodies and draws both from one progress value. setBody moves the old body to
 * m_leaving, parents the new one and starts the animation; each change of the value queues a
 * redraw, and once it has settled dropLeaving unparents the old body. A plain Gtk::Widget has to
 * unparent its children itself, so the end of the holder also goes through setBody, with no new
 * body.
 */
#include "settings/PaneTransition.h"

#include <gtkmm/binlayout.h>

#include <algorithm>

namespace vantrel {

PaneTransition::PaneTransition()
{
    set_layout_manager(Gtk::BinLayout::create());
    set_hexpand(true);
    m_progress.changed().connect([this] {
        // A spring with damping below 1 can pass 1 before it settles, so the old body goes only
        // when the animation has ended too.
        if (m_progress.value() >= 1 && !m_progress.isAnimating())
            dropLeaving();
        queue_draw();
    });
    // A managed holder loses its GTK object before its C++ destructor runs.
    signal_destroy().connect([this] { setBody(nullptr, false); });
}

PaneTransition::~PaneTransition()
{
    // With the GTK object already gone, the destroy handler has emptied the holder and there is
    // nothing left to unparent.
    if (gobj())
        setBody(nullptr, false);
}

void PaneTransition::dropLeaving()
{
    if (!m_leaving)
        return;
    m_leaving->unparent();
    m_leaving = nullptr;
}

void PaneTransition::setBody(Gtk::Widget* body, bool animated)
{
    // A body still leaving from an earlier change goes at once.
    dropLeaving();
    if (m_body) {
        // With no new body there is nothing to fade to, so the old one goes at once even when
        // animated is true.
        if (animated && body) {
            // It stays a child of the holder while it fades, so it can still be drawn.
            m_leaving = m_body;
            m_leaving->set_can_target(false);
            m_leaving->set_can_focus(false);
        } else {
            m_body->unparent();
        }
    }
    m_body = body;
    if (m_body)
        m_body->set_parent(*this);
    if (animated && m_body) {
        m_progress.setValue(0);
        m_progress.animateTo(1, spring);
    } else {
        m_progress.setValue(1);
    }
    queue_draw();
}

void PaneTransition::drawChild(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef, Gtk::Widget& child, double opacity, double shift)
{
    // An overshoot to 1.02 would give the bodies opacities of 1.02 and -0.02; they become 1 and 0.
    // The shift is left unclamped, so the new body moves slightly past its place, by (1 - 1.02) *
    // 6 = -0.12 points.
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity <= 0)
        return;
    GtkSnapshot* snapshot = snapshotRef->gobj();
    gtk_snapshot_save(snapshot);
    if (opacity < 1)
        gtk_snapshot_push_opacity(snapshot, opacity);
    graphene_point_t moved = GRAPHENE_POINT_INIT(0, static_cast<float>(shift));
    gtk_snapshot_translate(snapshot, &moved);
    snapshot_child(child, snapshotRef);
    // Must test the same condition as the push above, or the snapshot's stack is left unbalanced.
    if (opacity < 1)
        gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
}

void PaneTransition::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    double progress = m_progress.value();
    // At progress 0.25 the old body is drawn at opacity 0.75, 1.5 points down, and the new one
    // over it at 0.25, 4.5 points down.
    if (m_leaving)
        drawChild(snapshot, *m_leaving, 1 - progress, progress * offset);
    if (m_body)
        drawChild(snapshot, *m_body, progress, (1 - progress) * offset);
}

}
