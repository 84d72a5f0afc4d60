/*
 * Gives one child a set width and takes its height from the child measured at that width. The
 * child is parented by hand, so it has to be unparented by hand, on the destroy signal or in the
 * destructor, whichever comes first.
 */
#include "updates/FixedWidth.h"

namespace vantrel {

FixedWidth::FixedWidth(int width, Gtk::Widget& child)
    : m_width(width)
    , m_child(&child)
{
    child.set_parent(*this);
    m_destroyConnection = signal_destroy().connect([this] {
        if (m_child)
            m_child->unparent();
        // Cleared so that the destructor does not unparent the child a second time.
        m_child = nullptr;
    });
}

FixedWidth::~FixedWidth()
{
    // Disconnected first, so that the handler cannot run on a half-destroyed object.
    m_destroyConnection.disconnect();
    if (gobj() && m_child)
        m_child->unparent();
}

Gtk::SizeRequestMode FixedWidth::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void FixedWidth::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        minimum = natural = m_width;
        return;
    }
    int ignored = 0;
    minimum = natural = 0;
    // Asks for the height at m_width, not at the size offered; without a child it stays 0.
    if (m_child)
        m_child->measure(orientation, m_width, minimum, natural, ignored, ignored);
}

void FixedWidth::size_allocate_vfunc(int width, int height, int)
{
    if (m_child)
        m_child->size_allocate(Gtk::Allocation(0, 0, width, height), -1);
}

}
