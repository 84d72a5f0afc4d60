// The tab trees of the current context (the current space, or the private
// tabs in private mode), one per top-level tab. Follows the store's change
// records: a tree edit re-lists the trees and keeps the rows of tabs that
// stay; a change of one tab never rebuilds anything here. A long list is
// built a screenful at a time: the first rows before the window's next
// frame, the rest when the main loop is idle.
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

    // New rows built in one pass: more than a tall window shows.
    static constexpr size_t rowsPerPass = 30;

private:
    void update();
    void continueLater();

    BrowserStore& m_store;
    TabTree::Trees m_trees;
    IdleUpdate m_update { [this] { update(); } };
    sigc::connection m_continuation;
    Connections m_connections;
};

}
