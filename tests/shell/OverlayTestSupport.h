// What the overlays' display tests share: a click that reaches a button's
// handlers at once (activate() plays the press first, on a timer).
#pragma once

#include <gtkmm/button.h>

namespace vantrel::test {

inline void click(Gtk::Button& button)
{
    g_signal_emit_by_name(button.gobj(), "clicked");
}

}
