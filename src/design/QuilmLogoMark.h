// The maker's logo mark: the crystal mark with a drop shadow, scaled about
// its centre and faded in by a growth value (0 invisible at 70 %, full
// opacity from 2/3, full size at 1; beyond 1 it keeps growing). The update
// screens, the settings window, the library pages and the terms gate show
// it. Its other fields are accepted from callers and change nothing drawn.
#pragma once

#include "design/ZidorePose.h"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace vantrel {

class QuilmLogoMark : public Gtk::Widget {
public:
    struct Fields {
        double size = 64;
        double grow = 1;
        double shine = -1;
        double zidore = 0;
        ZidoreLook look {};
        bool blink = false;
        ZidoreMood mood = ZidoreMood::still;
        bool orbit = false;
        bool animated = false;
    };

    explicit QuilmLogoMark(Fields fields);
    ~QuilmLogoMark() override;

    const Fields& fields() const { return m_fields; }
    void setGrow(double grow);
    void setShine(double shine);

    static double scaleFor(double grow);
    static double opacityFor(double grow);

    // Draws the mark centred in the square (0, 0, size, size).
    static void draw(GtkSnapshot* snapshot, double size, double grow, double shine);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Fields m_fields;
};

}
