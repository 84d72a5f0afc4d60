// The space switcher in a horizontal scroller without bars, so any number
// of spaces fits a narrow place; it opens centred.
#pragma once

#include <gtkmm/scrolledwindow.h>

namespace vantrel {

class BrowserStore;
class WorkspaceSwitcher;

class WorkspaceStrip : public Gtk::ScrolledWindow {
public:
    explicit WorkspaceStrip(BrowserStore& store);

    WorkspaceSwitcher& switcher() { return *m_switcher; }

private:
    WorkspaceSwitcher* m_switcher { nullptr };
};

}
