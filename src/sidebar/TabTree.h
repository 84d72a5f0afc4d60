// One tab of the sidebar's tree with, while it is expanded, the trees of its
// children one level deeper. It rebuilds only its own child list when that
// list or the tab's expansion changes, keeping the rows of children that
// stay; a collapsed tab builds nothing for its descendants.
#pragma once

#include "browser/BrowserTab.h"
#include "sidebar/IdleUpdate.h"
#include "platform/Connections.h"

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <unordered_map>

namespace vantrel {

class BrowserStore;
class TabRow;

class TabTree : public Gtk::Box {
public:
    TabTree(BrowserStore& store, std::shared_ptr<BrowserTab> tab, int depth);
    ~TabTree() override;

    using Trees = std::unordered_map<Uuid, std::unique_ptr<TabTree>>;
    // Makes `box` hold one tree per tab of `tabs`, in order, after `anchor`
    // (first when none), reusing the trees of tabs already shown. With a
    // limit, builds at most that many new trees and stops at the first tab
    // past it; answers whether every tab has its tree.
    static bool reconcile(Gtk::Box& box, Gtk::Widget* anchor, Trees& trees, const BrowserTab::Children& tabs, BrowserStore& store,
        int depth, std::optional<size_t> buildLimit = std::nullopt);

    TabRow& row() { return *m_row; }
    const std::shared_ptr<BrowserTab>& tab() const { return m_tab; }
    // The tree of a descendant shown now, or null.
    TabTree* treeFor(const Uuid& id);
    TabRow* rowFor(const Uuid& id);
    // Applies a pending child-list change now, in this whole subtree.
    void flush();

private:
    void updateChildren();

    BrowserStore& m_store;
    std::shared_ptr<BrowserTab> m_tab;
    int m_depth;
    TabRow* m_row { nullptr };
    Trees m_children;
    IdleUpdate m_childrenUpdate { [this] { updateChildren(); } };
    Connections m_connections;
};

}
