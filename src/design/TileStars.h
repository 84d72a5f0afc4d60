// A transparent square of a given side: it reserves the place where a
// tile's decoration would go and draws nothing.
#pragma once

#include <gtkmm/widget.h>

namespace vantrel {

class TileStars : public Gtk::Widget {
public:
    explicit TileStars(double size);

    double size() const { return m_size; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;

private:
    double m_size;
};

}
