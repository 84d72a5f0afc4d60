// The grain laid over backgrounds: one 128 × 128 texture of random grey
// values, made once per process (it differs from launch to launch) and tiled
// over the view at the overlay's opacity. An opacity of 0.001 or less draws
// nothing at all.
#pragma once

#include <gdkmm/texture.h>
#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace vantrel {

class NoiseOverlay : public Gtk::Widget {
public:
    static constexpr int grainSize = 128;

    explicit NoiseOverlay(double opacity);

    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

    // Whether an opacity draws any grain.
    static bool draws(double opacity) { return opacity > 0.001; }
    // The shared grain texture.
    static Glib::RefPtr<Gdk::Texture> grain();
    // Appends the tiled grain over `bounds`. Inside a blend node whose bottom
    // is the backdrop it is drawn with the overlay mode; alone it is laid on
    // top at the opacity.
    static void appendGrain(GtkSnapshot* snapshot, const graphene_rect_t& bounds, double opacity);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double m_opacity;
};

}
