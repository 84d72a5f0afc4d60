// The store's toasts at the bottom of the window, newest last, each with its
// symbol, title, subtitle and action.
//
// FIXME: the toast stack of the window's overlays (with its styles and
// animations) takes this place once it is installed in WindowSlots.
#pragma once

#include "platform/Connections.h"

#include <gtkmm/box.h>

namespace vantrel {

class BrowserStore;

class ToastStrip : public Gtk::Box {
public:
    explicit ToastStrip(BrowserStore& browser);

private:
    void showToasts();

    BrowserStore& m_browser;
    Connections m_connections;
};

}
