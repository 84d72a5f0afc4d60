// Switching, cycling, creating, editing and deleting spaces, and emptying
// the current context.
#include "browser/BrowserStore.h"

#include "browser/BrowserStoreMutation.h"
#include "browser/SpaceIcon.h"
#include "storage/SettingsStore.h"

#include <algorithm>

namespace vantrel {

void BrowserStore::switchToWorkspace(const Uuid& id)
{
    if (deferredWhileDelivering([id](BrowserStore& store) { store.switchToWorkspace(id); }))
        return;
    // The shown space is switched to only to leave private mode.
    if (id == currentWorkspaceID.get() && !privateMode.get())
        return;
    const auto spaces = workspaces.get();
    auto found = std::find_if(spaces.begin(), spaces.end(), [&](const auto& space) { return space->id == id; });
    if (found == spaces.end())
        return;
    auto target = *found;
    auto incoming = found - spaces.begin();
    auto current = std::find_if(spaces.begin(), spaces.end(), [&](const auto& space) { return space->id == currentWorkspaceID.get(); });
    auto outgoing = current == spaces.end() ? 0 : current - spaces.begin();

    Mutation mutation(*this, switchSpring);
    m_pendingChange.spacesChanged = true;
    if (privateMode.get())
        exitPrivateMode(Animated::no);
    // Only the left pane's tab is remembered.
    if (auto leaving = currentWorkspace())
        leaving->lastSelected = selectedID.get();
    workspaceDirection.set(incoming < outgoing ? Edge::leading : Edge::trailing);

    secondaryID.set(std::nullopt);
    focusedPane.set(Pane::primary);
    currentWorkspaceID.set(id);
    // The remembered tab counts only while it is still one of this space's
    // tabs: one moved to another space meanwhile is not shown here.
    if (auto remembered = currentSpaceTab(target->lastSelected)) {
        selectedID.set(remembered->id);
    } else if (target->tabs.get().empty()) {
        openFirst({});
    } else {
        selectedID.set(target->tabs.get().front()->id);
    }
    // Written directly above: no stamp of lastActive and no awake-tab limit,
    // but the shown web page needs its view.
    if (auto shown = tabWithID(selectedID.get()); shown && !shown->internalPage.get())
        shown->ensureController();
    scheduleSessionSave();
}

void BrowserStore::cycleWorkspace(int offset)
{
    const auto& spaces = workspaces.get();
    auto found = std::find_if(spaces.begin(), spaces.end(), [&](const auto& space) { return space->id == currentWorkspaceID.get(); });
    if (found == spaces.end())
        return;
    auto count = static_cast<long>(spaces.size());
    auto index = ((found - spaces.begin() + offset) % count + count) % count;
    switchToWorkspace(spaces[static_cast<size_t>(index)]->id);
}

std::shared_ptr<Workspace> BrowserStore::createWorkspace(std::string name, std::optional<std::string> icon)
{
    std::vector<std::string> used;
    for (const auto& space : workspaces.get())
        used.push_back(space->icon.get());
    auto workspace = Workspace::create(Uuid::random(), std::move(name), icon ? *icon : defaultSpaceIcon(used));
    auto append = [workspace](BrowserStore& store) {
        {
            Mutation mutation(store, spaceAppendSpring);
            store.m_pendingChange.spacesChanged = true;
            store.workspaces.modify([&](auto& spaces) { spaces.push_back(workspace); });
        }
        store.switchToWorkspace(workspace->id);
    };
    if (!deferredWhileDelivering(append))
        append(*this);
    return workspace;
}

void BrowserStore::appendWorkspace(const std::shared_ptr<Workspace>& workspace)
{
    if (!workspace)
        return;
    if (deferredWhileDelivering([workspace](BrowserStore& store) { store.appendWorkspace(workspace); }))
        return;
    Mutation mutation(*this, spaceAppendSpring);
    m_pendingChange.spacesChanged = true;
    workspaces.modify([&](auto& spaces) { spaces.push_back(workspace); });
}

void BrowserStore::deleteWorkspace(const std::shared_ptr<Workspace>& workspace)
{
    if (!workspace)
        return;
    if (deferredWhileDelivering([workspace](BrowserStore& store) { store.deleteWorkspace(workspace); }))
        return;
    const auto spaces = workspaces.get();
    if (spaces.size() < 2)
        return;
    // Not recorded in the Logbook: deleting a space is not closing tabs.
    for (const auto& tab : workspace->tabs.get())
        tab->tearDown();
    if (workspace->id == currentWorkspaceID.get()) {
        auto other = std::find_if(spaces.begin(), spaces.end(), [&](const auto& space) { return space->id != workspace->id; });
        if (other != spaces.end())
            switchToWorkspace((*other)->id);
    }
    {
        Mutation mutation(*this, spaceRemovalSpring);
        m_pendingChange.spacesChanged = true;
        for (const auto& tab : flattenTabs(workspace->tabs.get()))
            noteRemoved(tab->id);
        workspaces.modify([&](auto& list) { std::erase_if(list, [&](const auto& space) { return space->id == workspace->id; }); });
    }
    scheduleSessionSave();
}

void BrowserStore::startNewSpace()
{
    spaceEditorTarget.set(nullptr);
    showSpaceEditor.set(true);
}

void BrowserStore::editSpace(const std::shared_ptr<Workspace>& workspace)
{
    spaceEditorTarget.set(workspace);
    showSpaceEditor.set(true);
}

void BrowserStore::closeAllTabs()
{
    if (deferredWhileDelivering([](BrowserStore& store) { store.closeAllTabs(); }))
        return;
    auto roots = currentTabs();
    // The clear-tabs button cannot ask about each tab, so "ask" records them
    // all; "never" and ghost tabs leave no trace, as with a single close.
    bool recording = !privateMode.get() && m_logbook && m_settings.logbookPolicy.get() != LogbookPolicy::never;
    if (recording) {
        for (const auto& tab : roots) {
            if (!tab->internalPage.get() && !tab->isGhost && !tab->isPrivate)
                m_logbook->add(ClosedTab::from(*tab));
        }
    }
    Mutation mutation(*this, clearingSpring);
    for (const auto& tab : flattenTabs(roots))
        noteRemoved(tab->id);
    for (const auto& tab : roots)
        tab->tearDown();
    setCurrentTabs({});
    secondaryID.set(std::nullopt);
    focusedPane.set(Pane::primary);
    openFirst({});
}

}
