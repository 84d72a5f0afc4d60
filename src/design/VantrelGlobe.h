// The product's mark: a globe cut in two by a tilted coral band, a cool
// upper half and a warm lower one, with an optional soft shadow, a white rim
// around the band and a moving highlight. It can assemble: the halves slide
// and fade in, then the band draws itself along its curve. The onboarding,
// the agent panel, the mascot and the update screens draw it.
//
//   auto* globe = Gtk::make_managed<VantrelGlobe>(VantrelGlobe::Look { .size = 96, .shine = 0.5 });
//   globe->animateTo(1, 0.5, Spring { 0.8, 0.8 });
#pragma once

#include "design/AnimatedValue.h"
#include "design/BrandGeometry.h"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <cairo.h>

namespace vantrel {

class VantrelGlobe : public Gtk::Widget {
public:
    struct Look {
        // The side of the square the globe occupies, in points.
        double size = 64;
        // Assembly progress: 0 nothing yet, 1 complete (beyond 1 as 1).
        double assemble = 1;
        // Where the highlight crosses the disc, 0 left … 1 right; a
        // negative value draws no highlight.
        double shine = -1;
        // Accepted for callers that pass it; it changes nothing drawn.
        bool reflection = false;
        bool shadow = true;
        bool rim = true;
    };

    explicit VantrelGlobe(Look look);
    VantrelGlobe(double size, double assemble, double shine, bool reflection, bool shadow, bool rim);
    ~VantrelGlobe() override;

    Look look() const;
    // Moves assemble and shine together, animated along `curve`.
    void animateTo(double assemble, double shine, const AnimationCurve& curve = Immediate {});

    // Draws a globe in the square (0, 0, size, size) of the snapshot: the
    // shadow (when asked) blurred, the rest with cairo.
    static void draw(GtkSnapshot* snapshot, const Look& look);
    // The globe without its shadow, in (0, 0, size, size) of `cr`. The
    // halves slide in from outside that square while they assemble.
    static void drawBody(cairo_t* cr, const Look& look);

    // How far beyond its square the sliding halves and the shadow may
    // reach, as a fraction of the size.
    static constexpr double overhang = 0.4;
    // Colour of the shadow under the disc.
    static constexpr const char* shadowColor = "#2A2E6B";

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Look m_look;
    AnimatedValue m_assemble;
    AnimatedValue m_shine;
};

}
