// The circular flash over the whole window when private mode is switched on
// (a black circle) or off (a white one): it grows from near the sidebar's
// bottom corner and fades out over 0.75 s. It draws nothing at rest and
// never takes the pointer.
#pragma once

#include "design/AnimatedValue.h"

#include <gtkmm/widget.h>

namespace vantrel {

class PrivateWipe : public Gtk::Widget {
public:
    static constexpr double duration = 0.75;
    static constexpr double blurRadius = 30;

    explicit PrivateWipe(bool active);

    // A change of private mode plays the wipe; the same value does nothing.
    void setActive(bool active);
    bool active() const { return m_active; }
    bool toDark() const { return m_toDark; }
    double progress() const { return m_progress.value(); }

    // The circle for a window w × h at a progress: centre, diameter, opacity.
    struct Circle {
        double centerX, centerY, diameter, opacity;
    };
    static Circle circle(double width, double height, double progress, bool toDark);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    bool m_active;
    bool m_toDark { true };
    AnimatedValue m_progress { *this, 1 };
};

}
