// The frame the library pages share: a vertical scroll view over the thin
// material, holding a leading-aligned column padded 28 pt, at most a given
// width and centred in the page. The page appends its parts to column().
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

namespace vantrel {

// One child at most `maximumWidth` wide, centred in the width it is given.
class WidthClamp : public Gtk::Widget {
public:
    WidthClamp(Gtk::Widget& child, int maximumWidth);
    ~WidthClamp() override;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    Gtk::Widget* m_child;
    int m_maximumWidth;
};

class PageFrame : public Gtk::ScrolledWindow {
public:
    static constexpr int padding = 28;

    PageFrame(int spacing = 14, int maximumWidth = 820);

    Gtk::Box& column() { return *m_column; }

private:
    Gtk::Box* m_column = nullptr;
};

}
