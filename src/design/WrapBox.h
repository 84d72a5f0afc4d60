// A row of small controls (chips) that wraps onto further lines when the
// width runs out, each line centred, so every control stays in view and
// reachable however narrow the container and however long its texts.
#pragma once

#include <gtkmm/widget.h>

#include <vector>

namespace vantrel {

class WrapBox : public Gtk::Widget {
public:
    WrapBox(int columnSpacing, int lineSpacing);
    ~WrapBox() override;

    void append(Gtk::Widget& child);
    const std::vector<Gtk::Widget*>& children() const { return m_children; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void releaseChildren();
    struct Placed {
        Gtk::Widget* widget;
        int x;
        int y;
        int width;
        int height;
    };
    // Lines of the visible children at this width; the height they take.
    std::vector<Placed> layout(int width, int& height) const;

    std::vector<Gtk::Widget*> m_children;
    int m_columnSpacing;
    int m_lineSpacing;
};

}
