// What a library page shows when it has nothing to list: an illustration, a
// title in the display face and a short centred explanation.
#pragma once

#include <gtkmm/box.h>

#include <string>

namespace vantrel {

class VnEmpty : public Gtk::Box {
public:
    static constexpr double illustrationSize = 64;
    static constexpr double textMaximumWidth = 240;

    VnEmpty(const std::string& illustration, const std::string& title, const std::string& text);
};

}
