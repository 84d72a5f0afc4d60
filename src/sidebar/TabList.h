// The tab trees of the current context (the current space, or the private
// tabs in private mode), one per top-level tab. Follows the store's change
// records: a tree edit re-lists the trees and keeps the rows of tabs that
// stay; a change of one tab never rebuilds anything here.
#pragma once

#include "sidebar/IdleUpdate.h"
#include "platform/Connections.h"
#include "sidebar/TabTree.h"

#include <gtkmm/box.h>

namespace vantrel {

class BrowserStore;
class TabRow;

class TabList : public Gtk::Box {
public:
    explicit TabList(BrowserStore& store);
    ~TabList() override;

    // The row of a tab shown now (its ancestors expanded), or null.
    TabRow* rowFor(const Uuid& id);
    size_t treeCount() const { return m_trees.size(); }
    // Applies pending tree changes now (they otherwise wait for the next
    // turn of the main loop).
    void flush();

private:
    void update();

    BrowserStore& m_store;
    TabTree::Trees m_trees;
    IdleUpdate m_update { [this] { update(); } };
    Connections m_connections;
};

}
