// A miniature browser window that shows a tab layout: the tabs in a column
// at the side (left or right) or in a bar along the top, beside a white page,
// over a blue-to-rose backdrop unless it is clear. The layout step draws one
// per choice; the glass step draws a clear one over the chosen colours. It
// takes whatever size its owner gives it; only the drawing changes with the
// layout, never its size.
#pragma once

#include "storage/SettingsEnums.h"

#include <gtkmm/widget.h>

#include <vector>

namespace vantrel {

class LayoutPreview : public Gtk::Widget {
public:
    static constexpr double cornerRadius = 14;
    static constexpr double inset = 9;
    static constexpr double spacing = 7;
    static constexpr double sidebarWidth = 48;
    static constexpr int sidebarTabCount = 5;
    static constexpr int topTabCount = 4;

    LayoutPreview(LayoutMode mode, bool right, bool clear);

    LayoutMode mode() const { return m_mode; }
    bool right() const { return m_right; }
    bool clear() const { return m_clear; }
    void setMode(LayoutMode mode);
    void setRight(bool right);

    // Where each part of the miniature lies in a preview of the given size,
    // in the preview's own points. `tabs` are the sidebar's tab rows or the
    // top bar's tabs, in order; `selectedTab` is the lit one.
    struct Frame {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
    };
    struct Geometry {
        std::vector<Frame> windowDots;
        // Only in the sidebar mode: the column and its address field.
        Frame sidebar;
        Frame addressField;
        std::vector<Frame> tabs;
        size_t selectedTab = 0;
        Frame page;
    };
    static Geometry geometry(LayoutMode mode, bool right, double width, double height);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    LayoutMode m_mode;
    bool m_right;
    bool m_clear;
};

}
