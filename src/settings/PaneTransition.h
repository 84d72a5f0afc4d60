// The holder of the settings window's pane body: a new body fades in while
// rising the last 6 points into place, on the window's spring (response
// 0.4 s, damping 0.9). Layout is the body's own; only the drawing moves.
#pragma once

#include "design/AnimatedValue.h"

#include <gtkmm/widget.h>

namespace vantrel {

class PaneTransition : public Gtk::Widget {
public:
    PaneTransition();
    ~PaneTransition() override;

    // Shows `body` in place of the previous one (released), fading it in
    // unless `animated` is false.
    void setBody(Gtk::Widget* body, bool animated);
    Gtk::Widget* body() const { return m_body; }
    // 0 when a new body starts to appear, 1 when it is in place.
    double progress() const { return m_progress.value(); }

    static constexpr double offset = 6;
    static constexpr Spring spring { 0.4, 0.9 };

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Gtk::Widget* m_body { nullptr };
    AnimatedValue m_progress { *this, 1 };
};

}
