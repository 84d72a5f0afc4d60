// The small pictures of the update views (a kind's picture, a highlight
// line's): the program's picture of that name, or, while it has none, the
// symbol that stands in for it everywhere else, in a square of the size.
#pragma once

#include <string>

namespace Gtk {
class Widget;
}

namespace vantrel {

Gtk::Widget* makeUpdateIllustration(const std::string& name, double size);

}
