// Custom widgets here own children they parented themselves. A managed
// widget loses its GTK object before its C++ destructor runs, so the
// children are let go when the object is disposed, and again (for an
// unmanaged one) in the destructor.
#pragma once

#include <gtkmm/widget.h>

namespace vantrel {

inline void unparentChildren(Gtk::Widget& widget)
{
    if (!widget.gobj())
        return;
    while (auto* child = widget.get_first_child())
        child->unparent();
}

// Connects the release to the widget's disposal.
inline void releaseChildrenOnDestroy(Gtk::Widget& widget)
{
    widget.signal_destroy().connect([&widget] { unparentChildren(widget); });
}

}
