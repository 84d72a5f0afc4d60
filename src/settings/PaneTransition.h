// The holder of the settings window's pane body. A change of pane fades the
// old body out while it sinks 6 points and fades the new one in as it rises
// the last 6 points into place, on the window's spring (response 0.4 s,
// damping 0.9). Layout is the bodies' own; only the drawing moves, and the
// old body takes no input while it leaves.
#pragma once

#include "design/AnimatedValue.h"

#include <gtkmm/widget.h>

namespace vantrel {

class PaneTransition : public Gtk::Widget {
public:
    PaneTransition();
    ~PaneTransition() override;

    // Shows `body` in place of the previous one, with the transition unless
    // `animated` is false (then the previous one goes at once).
    void setBody(Gtk::Widget* body, bool animated);
    Gtk::Widget* body() const { return m_body; }
    // The body on its way out, while it fades.
    Gtk::Widget* leavingBody() const { return m_leaving; }
    // 0 when a new body starts to appear, 1 when it is in place.
    double progress() const { return m_progress.value(); }

    static constexpr double offset = 6;
    static constexpr Spring spring { 0.4, 0.9 };

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void dropLeaving();
    void drawChild(const Glib::RefPtr<Gtk::Snapshot>& snapshot, Gtk::Widget& child, double opacity, double shift);

    Gtk::Widget* m_body { nullptr };
    Gtk::Widget* m_leaving { nullptr };
    AnimatedValue m_progress { *this, 1 };
};

}
