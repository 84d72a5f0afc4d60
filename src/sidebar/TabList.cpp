/*
 * Keeps a column of tab trees in step with the store's current tabs. Store signals only schedule
 * m_update, so several changes can share one update(), which lets TabTree::reconcile() build a
 * limited number of rows. When work remains, a low-priority idle callback calls update() again
 * until the list is complete.
 */
#include "sidebar/TabList.h"

#include "browser/BrowserStore.h"
#include "sidebar/TabRow.h"

namespace vantrel {

TabList::TabList(BrowserStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 2)
    , m_store(store)
{
    add_css_class("vn-tab-list");
    m_connections += store.changes().connect([this](const BrowserStoreChange& change) {
        // Records that touch neither the set of tabs, their order nor the spaces are ignored here.
        if (!change.inserted.empty() || !change.removed.empty() || !change.moved.empty() || change.treeChanged || change.spacesChanged)
            m_update.schedule();
    });
    m_connections += store.privateMode.changed().connect([this] { m_update.schedule(); });
    m_connections += store.currentWorkspaceID.changed().connect([this] { m_update.schedule(); });
    m_connections += store.privateTabs.changed().connect([this] { m_update.schedule(); });
    m_connections += store.workspaces.changed().connect([this] { m_update.schedule(); });
    update();
}

TabList::~TabList()
{
    // Both sources of later calls are cut before the trees are taken out.
    m_continuation.disconnect();
    m_connections.clear();
    for (auto& [id, tree] : m_trees) {
        if (tree->get_parent() == this)
            remove(*tree);
    }
}

void TabList::update()
{
    // This pass replaces a waiting one, so two never queue up.
    m_continuation.disconnect();
    if (!TabTree::reconcile(*this, nullptr, m_trees, m_store.currentTabs(), m_store, 0, rowsPerPass))
        continueLater();
}

void TabList::continueLater()
{
    // Below the frame clock's priority: the rows in view are drawn first.
    m_continuation = Glib::signal_idle().connect(
        [this] {
            update();
            // Ends this idle source only; update() may already have connected a new one for the
            // remaining rows.
            return false;
        },
        Glib::PRIORITY_LOW);
}

void TabList::flush()
{
    m_update.flush();
    // Each round takes over the waiting pass. update() connects another while rows remain, and the
    // loop ends when it doesn't.
    while (m_continuation.connected()) {
        m_continuation.disconnect();
        update();
    }
    for (auto& [id, tree] : m_trees)
        tree->flush();
}

TabRow* TabList::rowFor(const Uuid& id)
{
    for (auto& [treeID, tree] : m_trees) {
        if (auto* row = tree->rowFor(id))
            return row;
    }
    return nullptr;
}

}
