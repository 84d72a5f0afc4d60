// Holds one child and never takes more than a fixed width for it: a longer
// child (an ellipsizing label) is given the cap and shortens itself; a
// shorter one keeps its whole width. With
// Growth::toCap the child asks for the whole cap where there is room (the
// address field, as wide as allowed).
#pragma once

#include <gtkmm/widget.h>

namespace vantrel {

class WidthCap : public Gtk::Widget {
public:
    enum class Growth { natural, toCap };
    WidthCap(Gtk::Widget& child, int maximumWidth, Growth growth = Growth::natural);
    ~WidthCap() override;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    Gtk::Widget* m_child;
    int m_maximumWidth;
    Growth m_growth;
};

}
