// A line of buttons that wraps: the buttons follow one another from the
// leading edge, and the last one sits at the trailing end of its line. When
// the width does not hold them all, the next button starts a new line.
#pragma once

#include <gtkmm/widget.h>

#include <vector>

namespace vantrel {

class ActionLine : public Gtk::Widget {
public:
    ActionLine();
    ~ActionLine() override;

    void append(Gtk::Widget& button);
    // How many lines the last layout used.
    int lineCount() const { return m_lineCount; }

    static constexpr int spacing = 6;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    struct Placed {
        Gtk::Widget* widget;
        int x;
        int y;
        int width;
        int height;
    };
    std::vector<Placed> layout(int width, int& height, int& lines) const;
    void release();

    std::vector<Gtk::Widget*> m_buttons;
    int m_lineCount { 0 };
};

}
