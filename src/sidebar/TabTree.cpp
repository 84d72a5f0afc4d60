/*
 * Keeps a box of child trees in step with a list of tabs, leaving the trees of unchanged tabs in
 * place. A change of the tab's child list or expansion schedules an update, which hands reconcile
 * either the children or an empty list. Each tree owns its children's trees in a map, and lookups
 * and flushes recurse through it.
 */
#include "sidebar/TabTree.h"

#include "sidebar/TabRow.h"

namespace vantrel {

TabTree::TabTree(BrowserStore& store, std::shared_ptr<BrowserTab> tab, int depth)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 2)
    , m_store(store)
    , m_tab(std::move(tab))
    , m_depth(depth)
{
    add_css_class("vn-tab-tree");
    m_row = Gtk::make_managed<TabRow>(store, m_tab, depth);
    append(*m_row);
    m_connections += m_tab->children.changed().connect([this] { m_childrenUpdate.schedule(); });
    m_connections += m_tab->isExpanded.changed().connect([this] { m_childrenUpdate.schedule(); });
    // Called directly rather than scheduled, so an expanded tab has its whole expanded subtree
    // when the constructor returns.
    updateChildren();
}

TabTree::~TabTree()
{
    m_connections.clear();
    for (auto& [id, tree] : m_children) {
        if (tree->get_parent() == this)
            remove(*tree);
    }
}

bool TabTree::reconcile(Gtk::Box& box, Gtk::Widget* anchor, Trees& trees, const BrowserTab::Children& tabs, BrowserStore& store, int depth,
    std::optional<size_t> buildLimit)
{
    Trees kept;
    for (const auto& tab : tabs) {
        auto found = trees.find(tab->id);
        // The tab object must match as well as its id, because a tree and its row stay bound to
        // the tab they were built with.
        if (found != trees.end() && found->second->tab() == tab) {
            kept.emplace(tab->id, std::move(found->second));
            trees.erase(found);
        }
    }
    for (auto& [id, tree] : trees) {
        if (tree->get_parent() == &box)
            box.remove(*tree);
    }
    trees.clear();
    Gtk::Widget* previous = anchor;
    size_t built = 0;
    bool complete = true;
    for (const auto& tab : tabs) {
        auto& tree = kept[tab->id];
        if (!tree) {
            // Only new trees count: with a limit of 2 and three new tabs, the third one's empty
            // entry is erased and the answer is false.
            if (buildLimit && built == *buildLimit) {
                // The rest waits for the next pass; trees kept further on
                // are put in order then.
                kept.erase(tab->id);
                complete = false;
                break;
            }
            tree = std::make_unique<TabTree>(store, tab, depth);
            ++built;
        }
        // With A, B, C shown and C, A wanted, B is already gone here: C moves up behind the
        // anchor, then A already follows C and stays put.
        if (tree->get_parent() != &box) {
            if (previous)
                box.insert_child_after(*tree, *previous);
            else
                box.prepend(*tree);
        } else if (tree->get_prev_sibling() != previous) {
            if (previous)
                box.reorder_child_after(*tree, *previous);
            else
                box.reorder_child_at_start(*tree);
        }
        previous = tree.get();
    }
    trees = std::move(kept);
    return complete;
}

void TabTree::updateChildren()
{
    static const BrowserTab::Children none;
    reconcile(*this, m_row, m_children, m_tab->isExpanded.get() ? m_tab->children.get() : none, m_store, m_depth + 1);
}

TabTree* TabTree::treeFor(const Uuid& id)
{
    if (m_tab->id == id)
        return this;
    for (auto& [childID, tree] : m_children) {
        if (auto* found = tree->treeFor(id))
            return found;
    }
    return nullptr;
}

TabRow* TabTree::rowFor(const Uuid& id)
{
    auto* tree = treeFor(id);
    return tree ? &tree->row() : nullptr;
}

}

namespace vantrel {

void TabTree::flush()
{
    // This tree goes first, so the loop below walks the children that remain after its own update.
    m_childrenUpdate.flush();
    for (auto& [id, tree] : m_children)
        tree->flush();
}

}
