#include "settings/PaneTransition.h"

#include <gtkmm/binlayout.h>

#include <algorithm>

namespace vantrel {

PaneTransition::PaneTransition()
{
    set_layout_manager(Gtk::BinLayout::create());
    set_hexpand(true);
    m_progress.changed().connect([this] { queue_draw(); });
    // A managed holder loses its GTK object before its C++ destructor runs.
    signal_destroy().connect([this] { setBody(nullptr, false); });
}

PaneTransition::~PaneTransition()
{
    if (gobj())
        setBody(nullptr, false);
}

void PaneTransition::setBody(Gtk::Widget* body, bool animated)
{
    if (m_body)
        m_body->unparent();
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

void PaneTransition::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    if (!m_body)
        return;
    double progress = std::clamp(m_progress.value(), 0.0, 1.0);
    GtkSnapshot* snapshot = snapshotRef->gobj();
    gtk_snapshot_save(snapshot);
    if (progress < 1)
        gtk_snapshot_push_opacity(snapshot, progress);
    graphene_point_t shift = GRAPHENE_POINT_INIT(0, static_cast<float>((1 - m_progress.value()) * offset));
    gtk_snapshot_translate(snapshot, &shift);
    snapshot_child(*m_body, snapshotRef);
    if (progress < 1)
        gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
}

}
