// The grip between the two panes of a split: a thin capsule in a 6-point
// strip as tall as the content area. Dragging anywhere along the strip
// moves the share of the width given to the left pane, within 0.2 to 0.8.
#pragma once

#include "design/AnimatedValue.h"

#include <gtkmm/gesturedrag.h>
#include <gtkmm/widget.h>

#include <functional>

namespace vantrel {

class SplitHandle : public Gtk::Widget {
public:
    static constexpr double width = 6;
    static constexpr double gripHeight = 44;
    static constexpr double minimumRatio = 0.2;
    static constexpr double maximumRatio = 0.8;
    static constexpr double dragThreshold = 10;

    // `ratio` reads and writes the content area's split ratio; `total` is
    // the content area's full width.
    SplitHandle(std::function<double()> ratio, std::function<void(double)> setRatio, std::function<double()> total);

    bool hover() const { return m_hover; }

    // The ratio after one movement of a drag: each update closes a twentieth
    // of the distance between the grip and the pointer, `translation` being
    // the pointer's x minus the drag's start in the grip's own coordinates.
    static double draggedRatio(double ratio, double translation, double total);

    // One movement of a drag, as the drag gesture reports it.
    void dragMoved(double translation);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void setHover(bool hover);

    std::function<double()> m_ratio;
    std::function<void(double)> m_setRatio;
    std::function<double()> m_total;
    bool m_hover { false };
    bool m_dragging { false };
    AnimatedValue m_hoverAmount { *this, 0 };
    Glib::RefPtr<Gtk::GestureDrag> m_drag;
};

}
