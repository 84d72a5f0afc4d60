// The tab trees, the selection of the two panes and the split view.
#include "browser/BrowserStore.h"

#include "browser/BrowserStoreMutation.h"

#include <algorithm>

namespace vantrel {

namespace {

bool showsWebPage(const BrowserTab& tab)
{
    return !tab.internalPage.get().has_value();
}

}

// Gives null when the list is empty or holds only the excluded tab. With times 10:00, 10:05 and
// 10:05, the second tab is chosen.
std::shared_ptr<BrowserTab> BrowserStore::mostRecentlyActive(const Tabs& tabs, const std::optional<Uuid>& excluding) const
{
    std::shared_ptr<BrowserTab> chosen;
    for (const auto& tab : tabs) {
        if (excluding && tab->id == *excluding)
            continue;
        // Strictly later only: among equal times the first in tree order wins.
        if (!chosen || tab->lastActive > chosen->lastActive)
            chosen = tab;
    }
    return chosen;
}

// Shows a tab in the given pane, or in the focused one when none is given. The focus itself does
// not move.
void BrowserStore::select(const std::shared_ptr<BrowserTab>& tab, std::optional<Pane> pane)
{
    if (!tab)
        return;
    if (deferredWhileDelivering([tab, pane](BrowserStore& store) { store.select(tab, pane); }))
        return;
    Mutation mutation(*this);
    tab->store = weakHandle();
    tab->lastActive = m_clock();
    Pane target = pane.value_or(focusedPane.get());
    // The split counts as open only while the stored id still leads to a tab. Otherwise a request
    // for the right pane falls through to the left one.
    bool split = tabWithID(secondaryID.get()) != nullptr;
    if (target == Pane::secondary && split) {
        // One tab is never shown in both panes.
        if (tab->id == selectedID.get())
            return;
        secondaryID.set(tab->id);
    } else {
        // Choosing the right tab for the left pane swaps the panes; with no
        // left tab the split closes.
        if (tab->id == secondaryID.get())
            secondaryID.set(selectedID.get());
        // With A on the left and B on the right, selecting B for the left pane has just put A on
        // the right, and B now takes the left.
        selectedID.set(tab->id);
    }
    if (showsWebPage(*tab))
        tab->ensureController();
    // Comes last, when the tab already has its new lastActive time and its web view.
    enforceAwakeTabLimit();
}

// Loads the address in the right pane when that pane shows a web page or the new-tab page. Any
// other internal page there is not overwritten: a new child of the source tab takes its place in
// the pane.
void BrowserStore::openInSecondaryPane(const Url& url, const std::shared_ptr<BrowserTab>& source)
{
    if (!source)
        return;
    if (deferredWhileDelivering([url, source](BrowserStore& store) { store.openInSecondaryPane(url, source); }))
        return;
    if (auto right = tabWithID(secondaryID.get())) {
        auto page = right->internalPage.get();
        if (!page || *page == InternalPage::newTab) {
            right->load(url);
            return;
        }
    }
    // The new tab takes over the ghost and private flags, so a link opened from a private tab
    // stays private.
    auto tab = makeTab({ .url = url, .isGhost = source->isGhost, .isPrivate = source->isPrivate });
    // Set here because appendChild only adds to the parent's list and does not write the child's
    // parent link.
    tab->parent = source;
    Mutation mutation(*this, insertionSpring);
    appendChild(source, tab);
    scheduleSessionSave();
    secondaryID.set(tab->id);
}

// Closing the split keeps the left tab and moves the focus there. Opening it fills the right pane
// and moves the focus to it.
void BrowserStore::toggleSplit()
{
    if (deferredWhileDelivering([](BrowserStore& store) { store.toggleSplit(); }))
        return;
    Mutation mutation(*this);
    if (tabWithID(secondaryID.get())) {
        secondaryID.set(std::nullopt);
        focusedPane.set(Pane::primary);
        return;
    }
    // The tree is flattened so that nested tabs can be chosen too. The selected tab is excluded
    // because it is already on the left.
    auto chosen = mostRecentlyActive(flattenTabs(currentTabs()), selectedID.get());
    if (!chosen) {
        chosen = makeTab({ .isPrivate = privateMode.get() });
        insertTab(nullptr, chosen);
    }
    secondaryID.set(chosen->id);
    focusedPane.set(Pane::secondary);
    if (showsWebPage(*chosen))
        chosen->ensureController();
}

// The dropped tab takes the pane on the side of the drop, and another tab must fill the other
// pane. Which one depends on whether the dropped tab was the left one already.
void BrowserStore::dropTabIntoSplit(const Uuid& id, DropSide side)
{
    if (deferredWhileDelivering([id, side](BrowserStore& store) { store.dropTabIntoSplit(id, side); }))
        return;
    auto dropped = tabWithID(id);
    if (!dropped)
        return;
    Mutation mutation(*this, splitDropSpring);
    if (dropped->id == selectedID.get()) {
        auto other = tabWithID(secondaryID.get());
        // With no split open yet, the most recently used other tab becomes the partner. If the
        // dropped tab is the only one, nothing changes.
        if (!other)
            other = mostRecentlyActive(flattenTabs(currentTabs()), dropped->id);
        if (!other)
            return;
        if (side == DropSide::left) {
            secondaryID.set(other->id);
        } else {
            // With A on the left and B on the right, dropping A on the right gives B on the left
            // and A on the right.
            selectedID.set(other->id);
            secondaryID.set(dropped->id);
        }
    } else if (side == DropSide::right) {
        secondaryID.set(dropped->id);
    } else {
        // The former left tab moves to the right. With A and B shown, dropping C on the left gives
        // C and A, and B leaves the split; dropping B there simply swaps the two.
        auto previous = selectedID.get();
        selectedID.set(dropped->id);
        secondaryID.set(previous);
    }
    focusedPane.set(side == DropSide::left ? Pane::primary : Pane::secondary);
    dropped->lastActive = m_clock();
    if (showsWebPage(*dropped))
        dropped->ensureController();
}

// Moves a tab to the end of the target's children, or to the end of the current top level when
// there is no target or its id is not found.
void BrowserStore::moveTab(const Uuid& id, const std::optional<Uuid>& targetID)
{
    if (deferredWhileDelivering([id, targetID](BrowserStore& store) { store.moveTab(id, targetID); }))
        return;
    auto tab = tabWithID(id);
    if (!tab || (targetID && *targetID == id))
        return;
    auto target = tabWithID(targetID);
    if (!target) {
        // A private tab would be written to disk inside a space, and a
        // space's tab would be wiped with the private session.
        if (tab->isPrivate != privateMode.get())
            return;
        // This outer mutation spans both steps, so appendTopLevelTab finds the id that detachTab
        // noted as moved and does not report it as newly inserted.
        Mutation mutation(*this, moveSpring);
        detachTab(tab);
        appendTopLevelTab(tab);
        scheduleSessionSave();
        return;
    }
    // Walks up from the target to its root. For a chain A > B > C, moving A onto C visits C, B,
    // then A, and stops there. Without this check the tree would contain a loop of owning
    // pointers.
    for (auto ancestor = target; ancestor; ancestor = ancestor->parent.lock()) {
        if (ancestor->id == tab->id)
            return; // Never under itself or one of its own descendants.
    }
    if (tab->isPrivate != target->isPrivate)
        return;
    Mutation mutation(*this, moveSpring);
    // Leaves the old list before entering the new one. The child is then added by hand, as
    // appendChild would report it as inserted although it is only moving.
    detachTab(tab);
    tab->parent = target;
    target->children.modify([&](Tabs& children) { children.push_back(tab); });
    target->isExpanded.set(true);
    noteTreeChanged();
    scheduleSessionSave();
}

// Removes the tab from its list but leaves its parent link as it was. The caller sets that next:
// appendTopLevelTab clears it and moveTab points it to the new parent.
void BrowserStore::detachTab(const std::shared_ptr<BrowserTab>& tab)
{
    if (!tab)
        return;
    if (deferredWhileDelivering([tab](BrowserStore& store) { store.detachTab(tab); }))
        return;
    Mutation mutation(*this);
    noteMoved(tab->id);
    auto holder = holderOf(*tab);
    if (!holder) {
        // In no list: the current list is written back as it is.
        setCurrentTabs(currentTabs());
        return;
    }
    // Taken out of the list that really holds it, which for a tab of a
    // background space or of the private context is not the current one:
    // no tab may end up in two lists.
    auto tabs = topLevelTabs(holder);
    std::erase_if(tabs, [&](const auto& entry) { return entry->id == tab->id; });
    setTopLevelTabs(holder, std::move(tabs));
}

void BrowserStore::appendTopLevelTab(const std::shared_ptr<BrowserTab>& tab)
{
    if (!tab)
        return;
    if (deferredWhileDelivering([tab](BrowserStore& store) { store.appendTopLevelTab(tab); }))
        return;
    Mutation mutation(*this);
    // A tab detached in the same mutation moves; any other one enters.
    const auto& moved = m_pendingChange.moved;
    if (std::find(moved.begin(), moved.end(), tab->id) == moved.end())
        noteInserted(tab->id);
    tab->parent.reset();
    auto tabs = currentTabs();
    tabs.push_back(tab);
    setCurrentTabs(std::move(tabs));
}

// Places the tab right after the anchor at the top level: with A, B, C and anchor B the result is
// A, B, tab, C. With no anchor, or one that is not in the current top-level list, the tab goes to
// the front.
void BrowserStore::insertTab(const std::shared_ptr<BrowserTab>& anchor, const std::shared_ptr<BrowserTab>& tab)
{
    if (!tab)
        return;
    if (deferredWhileDelivering([anchor, tab](BrowserStore& store) { store.insertTab(anchor, tab); }))
        return;
    Mutation mutation(*this);
    noteInserted(tab->id);
    auto tabs = currentTabs();
    auto position = tabs.begin();
    if (anchor) {
        auto found = std::find_if(tabs.begin(), tabs.end(), [&](const auto& entry) { return entry->id == anchor->id; });
        if (found != tabs.end())
            position = found + 1;
    }
    tabs.insert(position, tab);
    setCurrentTabs(std::move(tabs));
}

// Expands the parent so that the new child can be seen. The caller must have set the child's
// parent link.
void BrowserStore::appendChild(const std::shared_ptr<BrowserTab>& parent, const std::shared_ptr<BrowserTab>& child)
{
    if (!parent || !child)
        return;
    if (deferredWhileDelivering([parent, child](BrowserStore& store) { store.appendChild(parent, child); }))
        return;
    Mutation mutation(*this);
    noteInserted(child->id);
    noteTreeChanged();
    parent->children.modify([&](Tabs& children) { children.push_back(child); });
    parent->isExpanded.set(true);
}

// Makes the tab the next sibling of the anchor, at whatever depth the anchor lies.
void BrowserStore::insertTabAfter(const std::shared_ptr<BrowserTab>& anchor, const std::shared_ptr<BrowserTab>& tab)
{
    if (!anchor || !tab)
        return;
    if (deferredWhileDelivering([anchor, tab](BrowserStore& store) { store.insertTabAfter(anchor, tab); }))
        return;
    Mutation mutation(*this);
    noteInserted(tab->id);
    if (auto parent = anchor->parent.lock()) {
        const auto& siblings = parent->children.get();
        auto found = std::find_if(siblings.begin(), siblings.end(), [&](const auto& entry) { return entry->id == anchor->id; });
        if (found != siblings.end()) {
            // The position is carried into the edit as an index: an anchor at index 1 puts the new
            // tab at index 2.
            auto index = found - siblings.begin();
            tab->parent = parent;
            noteTreeChanged();
            parent->children.modify([&](Tabs& children) { children.insert(children.begin() + index + 1, tab); });
            return;
        }
    }
    // Reached for a top-level anchor, or when the parent is gone or does not list it. An anchor
    // missing here too sends the tab to the front.
    auto tabs = currentTabs();
    auto found = std::find_if(tabs.begin(), tabs.end(), [&](const auto& entry) { return entry->id == anchor->id; });
    tabs.insert(found == tabs.end() ? tabs.begin() : found + 1, tab);
    setCurrentTabs(std::move(tabs));
}

// Starts with the active tab's address for editing, or with empty text for a new tab or a tab
// without a URL.
void BrowserStore::openCommandBar(bool newTab)
{
    std::string text;
    if (!newTab) {
        if (auto active = activeTab(); active && active->url.get())
            text = active->url.get()->absoluteString();
    }
    commandBar.set(CommandBarState { newTab, std::move(text) });
}

void BrowserStore::showBookmarksPage()
{
    showInternalPage(InternalPage::bookmarks);
}

// Keeps to one tab per page where it can: the first tab in the current context that shows the
// page, nested ones included, is selected instead of opening another.
void BrowserStore::showInternalPage(InternalPage page)
{
    if (deferredWhileDelivering([page](BrowserStore& store) { store.showInternalPage(page); }))
        return;
    for (const auto& tab : flattenTabs(currentTabs())) {
        if (tab->internalPage.get() == page) {
            select(tab);
            return;
        }
    }
    auto tab = makeTab({ .internalPage = page, .isPrivate = privateMode.get() });
    {
        // Inserting and selecting share one mutation, so both belong to the same change.
        Mutation mutation(*this, insertionSpring);
        insertTab(nullptr, tab);
        select(tab);
    }
    scheduleSessionSave();
}

}
