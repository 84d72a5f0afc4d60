// A bin of a fixed width whatever its content would like: the update
// detail and the what's-new card keep their set width, and their wrapping
// texts break inside it.
#pragma once

#include <gtkmm/widget.h>

namespace vantrel {

class FixedWidth : public Gtk::Widget {
public:
    FixedWidth(int width, Gtk::Widget& child);
    ~FixedWidth() override;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    int m_width;
    Gtk::Widget* m_child;
    sigc::connection m_destroyConnection;
};

}
