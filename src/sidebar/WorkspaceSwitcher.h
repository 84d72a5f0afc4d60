// The row of space icons, one per space, and a "plus" for a new one: a click
// switches to that space; a soft circle marks the current one (none in
// private mode). Everything is read from the store on each change.
#pragma once

#include "sidebar/IdleUpdate.h"
#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <vector>

namespace vantrel {

class BrowserStore;

class WorkspaceSwitcher : public Gtk::Box {
public:
    explicit WorkspaceSwitcher(BrowserStore& store);
    ~WorkspaceSwitcher() override;

    // One button per space, in the store's order.
    const std::vector<Gtk::Button*>& items() const { return m_items; }
    // The index of the highlighted item, none in private mode.
    std::optional<size_t> highlighted() const;
    Gtk::Button& newSpaceButton() { return *m_plus; }
    // Applies a pending change now.
    void flush() { m_rebuild.flush(); }

private:
    void rebuild();

    BrowserStore& m_store;
    std::vector<Gtk::Button*> m_items;
    Gtk::Button* m_plus { nullptr };
    IdleUpdate m_rebuild { [this] { rebuild(); } };
    Connections m_connections;
    Connections m_workspaceConnections;
};

}
