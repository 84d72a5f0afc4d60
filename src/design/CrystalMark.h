// The globe set on a white rounded tile with a hairline border and a soft
// shadow: the crystal mark. The maker's logo mark (QuilmLogoMark) draws it.
#pragma once

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace vantrel {

class CrystalMark : public Gtk::Widget {
public:
    CrystalMark(double size, double assemble = 1, double shine = -1);
    ~CrystalMark() override;

    double size() const { return m_size; }
    void setAssemble(double assemble);
    void setShine(double shine);

    // Draws the mark in the square (0, 0, size, size) of the snapshot.
    static void draw(GtkSnapshot* snapshot, double size, double assemble, double shine);

    // The tile's corner radius, as a fraction of the size.
    static constexpr double cornerFraction = 0.225;
    // The disc's diameter, as a fraction of the size.
    static constexpr double discFraction = 0.511;
    // The shadow is lighter on small tiles: 0.08 up to 40 points, 0.14 above.
    static double shadowOpacity(double size);
    // The side of the globe square drawn on a tile of `size`.
    static double globeSize(double size);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double m_size;
    double m_assemble;
    double m_shine;
};

}
