// Ending tabs: the user's close under the Logbook policy, and the removal
// that promotes sub-tabs and repairs the selection.
#include "browser/BrowserStore.h"

#include "browser/BrowserStoreMutation.h"
#include "storage/SettingsStore.h"

#include <algorithm>

namespace vantrel {

void BrowserStore::closeTab(const std::shared_ptr<BrowserTab>& tab)
{
    if (!tab)
        return;
    if (deferredWhileDelivering([tab](BrowserStore& store) { store.closeTab(tab); }))
        return;
    closeUnderPolicy(tab, Question::replaces);
}

bool BrowserStore::closeUnderPolicy(const std::shared_ptr<BrowserTab>& tab, Question question)
{
    // Private and ghost browsing leaves no Logbook trace, and a built-in page
    // is not worth reopening.
    bool offered = !tab->isPrivate && !tab->isGhost && !tab->internalPage.get();
    if (!offered) {
        removeTab(tab);
        return true;
    }
    switch (m_settings.logbookPolicy.get()) {
    case LogbookPolicy::always:
        // Recorded before it leaves the tree, so the entry holds its sub-tabs.
        if (m_logbook)
            m_logbook->add(ClosedTab::from(*tab));
        removeTab(tab);
        return true;
    case LogbookPolicy::ask:
        if (question == Question::waits && logbookPrompt.get())
            m_queuedQuestions.push_back(tab);
        else
            logbookPrompt.set(tab);
        return false;
    case LogbookPolicy::never:
        removeTab(tab);
        return true;
    }
    return false;
}

void BrowserStore::askNextQueuedQuestion()
{
    while (!logbookPrompt.get() && !m_queuedQuestions.empty()) {
        auto next = m_queuedQuestions.front().lock();
        m_queuedQuestions.pop_front();
        // A tab closed some other way meanwhile is not asked about.
        if (next && tabWithID(next->id) == next)
            logbookPrompt.set(next);
    }
}

void BrowserStore::unlink(const std::shared_ptr<BrowserTab>& tab)
{
    auto children = tab->children.get();
    for (const auto& child : children)
        noteMoved(child->id);
    auto holder = holderOf(*tab);
    if (holder.parent) {
        // Promoted sub-tabs go to the end of the parent's list.
        holder.parent->children.modify([&](Tabs& siblings) {
            std::erase_if(siblings, [&](const auto& entry) { return entry->id == tab->id; });
            for (const auto& child : children) {
                child->parent = holder.parent;
                siblings.push_back(child);
            }
        });
        noteTreeChanged();
        return;
    }
    if (!holder)
        return; // Already out of every tree.
    // A top-level tab leaves the list that really holds it (a background
    // space's or the private one when it is not the current context), and
    // its sub-tabs take its place there.
    auto tabs = topLevelTabs(holder);
    auto found = std::find_if(tabs.begin(), tabs.end(), [&](const auto& entry) { return entry->id == tab->id; });
    auto index = found - tabs.begin();
    tabs.erase(found);
    for (const auto& child : children)
        child->parent.reset();
    tabs.insert(tabs.begin() + index, children.begin(), children.end());
    setTopLevelTabs(holder, std::move(tabs));
}

void BrowserStore::removeTab(const std::shared_ptr<BrowserTab>& tab)
{
    if (!tab)
        return;
    if (deferredWhileDelivering([tab](BrowserStore& store) { store.removeTab(tab); }))
        return;
    auto flat = flattenTabs(currentTabs());
    auto position = std::find_if(flat.begin(), flat.end(), [&](const auto& entry) { return entry->id == tab->id; });
    size_t neighbourIndex = position == flat.end() ? 0 : static_cast<size_t>(position - flat.begin());

    tabCloseAnimationID.set(tab->id);
    Mutation mutation(*this, removalSpring);
    noteRemoved(tab->id);
    unlink(tab);
    tab->children.set({});
    // Only its own web view goes: the promoted sub-tabs keep theirs.
    tab->tearDown();

    if (tab->id == secondaryID.get()) {
        secondaryID.set(std::nullopt);
        focusedPane.set(Pane::primary);
    }
    if (tab->id == selectedID.get()) {
        auto remaining = flattenTabs(currentTabs());
        if (!remaining.empty()) {
            select(remaining[std::min(neighbourIndex, remaining.size() - 1)], Pane::primary);
        } else {
            auto fresh = makeTab({ .isPrivate = privateMode.get() });
            insertTab(nullptr, fresh);
            select(fresh);
            scheduleSessionSave();
        }
    }
    scheduleSessionSave();
}

}
