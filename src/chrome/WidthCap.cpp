#include "chrome/WidthCap.h"

#include <algorithm>

namespace vantrel {

WidthCap::WidthCap(Gtk::Widget& child, int maximumWidth, Growth growth)
    : m_child(&child)
    , m_maximumWidth(maximumWidth)
    , m_growth(growth)
{
    child.set_parent(*this);
    // The toolkit checks for children before this object's destructor runs.
    signal_destroy().connect([this] {
        if (m_child && m_child->get_parent() == this)
            m_child->unparent();
        m_child = nullptr;
    });
}

WidthCap::~WidthCap()
{
    if (m_child && m_child->get_parent() == this)
        m_child->unparent();
}

Gtk::SizeRequestMode WidthCap::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void WidthCap::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    if (!m_child) {
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
        return;
    }
    m_child->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        if (m_growth == Growth::toCap) {
            natural = m_maximumWidth;
            minimum = std::min(minimum, natural);
        } else {
            // A title keeps its width up to the cap: a row that runs short
            // of room scrolls rather than squeezing it.
            natural = std::min(natural, m_maximumWidth);
            minimum = natural;
        }
    }
}

void WidthCap::size_allocate_vfunc(int width, int height, int baseline)
{
    if (m_child)
        m_child->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

}
