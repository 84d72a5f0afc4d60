// The band of light that sweeps once over a tile when it takes the focus:
// a soft white stripe, tilted, entering on the left and leaving on the
// right in 0.8 s. Light adds to what is under it (it never darkens a
// colour), which GSK of GTK 4.8 cannot blend, so the band is painted as
// additive light through a cairo node. At rest the band lies outside the
// tile and nothing is drawn. With reduced motion it never moves. It takes
// the size of the tile it covers and no pointer input.
#pragma once

#include "design/AnimatedValue.h"

#include <gtkmm/widget.h>

#include <cairo.h>

namespace vantrel {

class SettingsStore;

class TVFocusShine : public Gtk::Widget {
public:
    // The band's position in tile widths, at rest before and after a sweep.
    static constexpr double restingPosition = -1.2;
    static constexpr double finalPosition = 1.6;
    static constexpr double sweepDuration = 0.8;
    // The band's width as a part of the tile's, its tilt (18°), and its
    // brightest light.
    static constexpr double bandWidth = 0.45;
    static constexpr double tilt = 3.14159265358979323846 / 10;
    static constexpr double peakOpacity = 0.35;

    // A shine created focused does not sweep until it gains the focus again.
    TVFocusShine(SettingsStore& settings, bool focused, double radius);
    ~TVFocusShine() override;

    void setFocused(bool focused);
    void setRadius(double radius);

    double position() const { return m_position.value(); }
    // Holds the band at `position` (a still of the sweep, for pictures).
    void holdAt(double position) { m_position.setValue(position); }
    bool isSweeping() const { return m_position.isAnimating(); }
    // How many sweeps started.
    int sweeps() const { return m_sweeps; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    cairo_surface_t* band(int pixels, int scale);

    SettingsStore& m_settings;
    bool m_focused;
    double m_radius;
    AnimatedValue m_position;
    int m_sweeps { 0 };
    cairo_surface_t* m_band { nullptr };
    int m_bandPixels { 0 };
};

}
