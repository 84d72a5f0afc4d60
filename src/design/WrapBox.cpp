/*
 * Places child widgets in centred rows, breaking the row when the next child would pass the width.
 * One const pass, layout(), yields both the child rectangles and the total height. Measuring for
 * height and allocating both run it, so the height asked for fits the rows placed at the same
 * width. The box parents its children itself and so has to unparent them before it goes.
 */
#include "design/WrapBox.h"

#include <algorithm>

namespace vantrel {

WrapBox::WrapBox(int columnSpacing, int lineSpacing)
    : Glib::ObjectBase("VantrelWrapBox")
    , m_columnSpacing(columnSpacing)
    , m_lineSpacing(lineSpacing)
{
    // GTK finalizes the box before its C++ destructor runs: the children go
    // with its dispose.
    signal_destroy().connect([this] { releaseChildren(); });
}

WrapBox::~WrapBox()
{
    releaseChildren();
}

// Runs from the destroy signal and again from the destructor; emptying the list leaves the second
// run nothing to unparent.
void WrapBox::releaseChildren()
{
    for (auto* child : m_children)
        child->unparent();
    m_children.clear();
}

void WrapBox::append(Gtk::Widget& child)
{
    child.set_parent(*this);
    m_children.push_back(&child);
    queue_resize();
}

Gtk::SizeRequestMode WrapBox::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

// At width 200 with a column spacing of 8, children 90, 80 and 60 wide give a first row of 90 + 8
// + 80 = 178, moved right by 11. The third would need 246, so it opens a new row, moved right by
// 70.
std::vector<WrapBox::Placed> WrapBox::layout(int width, int& height) const
{
    std::vector<Placed> placed;
    std::vector<Placed> line;
    int y = 0;
    int lineWidth = 0;
    int lineHeight = 0;
    auto closeLine = [&] {
        if (line.empty())
            return;
        // Centred, as the single row was.
        int offset = std::max(0, (width - lineWidth) / 2);
        for (auto item : line) {
            item.x += offset;
            item.y = y + (lineHeight - item.height) / 2;
            placed.push_back(item);
        }
        y += lineHeight + m_lineSpacing;
        line.clear();
        lineWidth = 0;
        lineHeight = 0;
    };
    for (auto* child : m_children) {
        if (!child->get_visible())
            continue;
        int minimumWidth = 0, naturalWidth = 0, ignored = 0;
        child->measure(Gtk::Orientation::HORIZONTAL, -1, minimumWidth, naturalWidth, ignored, ignored);
        // The natural width is cut to the box's width but not below the child's minimum.
        int childWidth = std::max(minimumWidth, std::min(naturalWidth, width));
        if (!line.empty() && lineWidth + m_columnSpacing + childWidth > width)
            closeLine();
        int minimumHeight = 0, naturalHeight = 0;
        child->measure(Gtk::Orientation::VERTICAL, childWidth, minimumHeight, naturalHeight, ignored, ignored);
        int x = line.empty() ? 0 : lineWidth + m_columnSpacing;
        line.push_back(Placed { child, x, 0, childWidth, naturalHeight });
        lineWidth = x + childWidth;
        lineHeight = std::max(lineHeight, naturalHeight);
    }
    closeLine();
    // Each closed row adds a line spacing, so the one after the last row comes off again; with no
    // visible child the height is 0.
    height = placed.empty() ? 0 : y - m_lineSpacing;
    return placed;
}

void WrapBox::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    minimumBaseline = -1;
    naturalBaseline = -1;
    minimum = 0;
    natural = 0;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        bool first = true;
        for (auto* child : m_children) {
            if (!child->get_visible())
                continue;
            int childMinimum = 0, childNatural = 0, ignored = 0;
            child->measure(orientation, -1, childMinimum, childNatural, ignored, ignored);
            // Rows can shrink to one child each, so the widest minimum is enough; the natural
            // width puts all visible children in one row.
            minimum = std::max(minimum, childMinimum);
            natural += childNatural + (first ? 0 : m_columnSpacing);
            first = false;
        }
        return;
    }
    int width = forSize;
    // Without a given width the height is that of the natural width.
    if (width < 0) {
        int ignored = 0;
        measure_vfunc(Gtk::Orientation::HORIZONTAL, -1, ignored, width, ignored, ignored);
    }
    int height = 0;
    layout(width, height);
    minimum = height;
    natural = height;
}

void WrapBox::size_allocate_vfunc(int width, int, int)
{
    int height = 0;
    for (const auto& item : layout(width, height))
        item.widget->size_allocate(Gtk::Allocation(item.x, item.y, item.width, item.height), -1);
}

}
