/*
 * Limits a page's column to a maximum width and centres it inside a vertically scrolling window.
 * The frame puts its column in a clamp and the clamp in itself; the clamp then applies one width
 * rule both when measuring and when allocating, so the height it asks for matches the width the
 * child gets. The child's own minimum overrides the maximum.
 */
#include "pages/PageFrame.h"

#include "pages/PagesStylesheet.h"

#include <algorithm>

namespace vantrel {

WidthClamp::WidthClamp(Gtk::Widget& child, int maximumWidth)
    : m_child(&child)
    , m_maximumWidth(maximumWidth)
{
    child.set_parent(*this);
    set_hexpand(true);
    // A managed child must leave before the toolkit finalizes this widget.
    signal_destroy().connect([this] {
        if (m_child) {
            m_child->unparent();
            m_child = nullptr;
        }
    });
}

WidthClamp::~WidthClamp()
{
    if (m_child)
        m_child->unparent();
}

Gtk::SizeRequestMode WidthClamp::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void WidthClamp::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    if (!m_child) {
        minimum = natural = 0;
        return;
    }
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        m_child->measure(orientation, -1, minimum, natural, minimumBaseline, naturalBaseline);
        // With a maximum of 876, a natural width of 1000 becomes 876, but a minimum of 900 stays
        // 900.
        natural = std::max(minimum, std::min(natural, m_maximumWidth));
        minimumBaseline = naturalBaseline = -1;
        return;
    }
    int width = forSize < 0 ? -1 : std::min(forSize, m_maximumWidth);
    int childMinimum = 0;
    int childNatural = 0;
    m_child->measure(Gtk::Orientation::HORIZONTAL, -1, childMinimum, childNatural, minimumBaseline, naturalBaseline);
    // GTK expects a child to be measured for no less than its minimum width, so a narrower request
    // is raised first.
    if (width >= 0)
        width = std::max(width, childMinimum);
    m_child->measure(orientation, width, minimum, natural, minimumBaseline, naturalBaseline);
    minimumBaseline = naturalBaseline = -1;
}

void WidthClamp::size_allocate_vfunc(int width, int height, int baseline)
{
    if (!m_child)
        return;
    int childMinimum = 0;
    int childNatural = 0;
    int ignored = 0;
    m_child->measure(Gtk::Orientation::HORIZONTAL, -1, childMinimum, childNatural, ignored, ignored);
    // Given 1000 with a maximum of 876, the child gets 876 at x 62; given 500, it fills the width
    // from x 0, unless its minimum is larger.
    int childWidth = std::max(childMinimum, std::min(width, m_maximumWidth));
    int x = std::max(0, (width - childWidth) / 2);
    m_child->size_allocate(Gtk::Allocation(x, 0, childWidth, height), baseline);
}

PageFrame::PageFrame(int spacing, int maximumWidth)
{
    installPagesStylesheet();
    add_css_class("vn-page");
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_overlay_scrolling(false);
    set_hexpand(true);
    set_vexpand(true);
    m_column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    m_column->set_margin(padding);
    m_column->set_halign(Gtk::Align::FILL);
    m_column->set_valign(Gtk::Align::START);
    // The column's margins count in its measured width, so 820 of content needs a clamp of 876.
    auto* clamp = Gtk::make_managed<WidthClamp>(*m_column, maximumWidth + 2 * padding);
    set_child(*clamp);
}

}
