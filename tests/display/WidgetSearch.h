// Finding a widget in a tree of widgets: depth first, from the root itself,
// children in their order. Header-only, so that any test program can use it
// whichever test libraries it links.
#pragma once

#include <gtkmm/widget.h>

#include <functional>

namespace vantrel::test {

// The first widget under `root` (itself included) that `match` accepts, or
// null.
inline Gtk::Widget* findWidget(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match)
{
    if (match(root))
        return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* found = findWidget(*child, match))
            return found;
    }
    return nullptr;
}

// The first widget of type W under `root` (itself included) that `match`
// accepts (any, without one), or null.
template<typename W>
W* findWidget(Gtk::Widget& root, const std::function<bool(W&)>& match = {})
{
    if (auto* widget = dynamic_cast<W*>(&root); widget && (!match || match(*widget)))
        return widget;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* found = findWidget<W>(*child, match))
            return found;
    }
    return nullptr;
}

}
