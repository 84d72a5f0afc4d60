// Private mode, the wipe of the private session, and ghost tabs.
#include "browser/BrowserStore.h"

#include "browser/BrowserHooks.h"
#include "browser/BrowserStoreMutation.h"
#include "platform/Localize.h"

namespace vantrel {

// Switches between normal and private tabs, wipes the private session and opens ghost tabs. The
// enter and exit methods handle deferral and animation, then call activatePrivateMode or
// deactivatePrivateMode to change the state. Their nested Mutations join the outer one, so the
// views receive one record per switch.
void BrowserStore::enterPrivateMode()
{
    if (deferredWhileDelivering([](BrowserStore& store) { store.enterPrivateMode(); }))
        return;
    // A second entry would overwrite normalSelection with a private tab's id.
    if (privateMode.get())
        return;
    // Read before activatePrivateMode puts a private tab into selectedID.
    normalSelection = selectedID.get();
    if (auto workspace = currentWorkspace())
        workspace->lastSelected = selectedID.get();
    Mutation mutation(*this, privateModeSpring);
    activatePrivateMode();
}

void BrowserStore::activatePrivateMode()
{
    Mutation mutation(*this);
    m_pendingChange.spacesChanged = true;
    secondaryID.set(std::nullopt);
    focusedPane.set(Pane::primary);
    privateMode.set(true);
    if (!privateTabs.get().empty()) {
        selectedID.set(privateTabs.get().front()->id);
        return;
    }
    openFirst({});
}

void BrowserStore::exitPrivateMode(Animated animated)
{
    if (deferredWhileDelivering([animated](BrowserStore& store) { store.exitPrivateMode(animated); }))
        return;
    // Without an animation here, one given by a nested operation, such as openFirst, can still
    // fill in.
    Mutation mutation(*this, animated == Animated::yes ? std::optional(privateModeSpring) : std::nullopt);
    deactivatePrivateMode();
    // Still empty when the space has no tabs to come back to.
    if (!selectedID.get())
        openFirst({});
}

void BrowserStore::deactivatePrivateMode()
{
    Mutation mutation(*this);
    m_pendingChange.spacesChanged = true;
    secondaryID.set(std::nullopt);
    focusedPane.set(Pane::primary);
    privateMode.set(false);
    // The tab to come back to must still be one of this space's tabs.
    std::optional<Uuid> candidate;
    // If the remembered tab has been closed and the space holds B and C, B is selected; with no
    // tabs the selection becomes empty.
    if (auto remembered = currentSpaceTab(normalSelection))
        candidate = remembered->id;
    else if (auto tabs = currentTabs(); !tabs.empty())
        candidate = tabs.front()->id;
    selectedID.set(candidate);
}

void BrowserStore::wipePrivateSession()
{
    if (deferredWhileDelivering([](BrowserStore& store) { store.wipePrivateSession(); }))
        return;
    {
        Mutation mutation(*this);
        // A copy, so the tabs outlive the clearing of privateTabs below.
        auto roots = privateTabs.get();
        for (const auto& tab : flattenTabs(roots))
            noteRemoved(tab->id);
        // Sub-tabs stay attached here, whereas removeTab empties the child list first to let them
        // keep their web views.
        for (const auto& tab : roots)
            tab->tearDown();
        noteTreeChanged();
        privateTabs.set({});
        // A private peek browses with the same data: it goes with it.
        if (auto shown = peek.get(); shown && shown->isPrivate) {
            m_pendingChange.peekChanged = true;
            peek.set(nullptr);
            shown->tearDown();
        }
        // Comes after the private tabs and peek are torn down, and before leaving the mode may
        // open another tab.
        replacePrivateSession();
        // The outer scope has no animation, so the exit's spring is used for the whole wipe.
        if (privateMode.get())
            exitPrivateMode(Animated::yes);
    }
    // Outside the scope, so an outermost wipe delivers its change before the toast is shown.
    showToast(Toast {
        .icon = "flame.fill",
        .title = L("Session privée effacée"),
        .subtitle = L("Onglets, cookies et données détruits"),
        .tint = "purple",
    });
}

void BrowserStore::openGhostTab(const std::shared_ptr<BrowserTab>& source)
{
    // A deferred call repeats this check, since the address may have changed by then.
    if (!source || !source->url.get())
        return;
    if (deferredWhileDelivering([source](BrowserStore& store) { store.openGhostTab(source); }))
        return;
    // Only the address and the title: no history, no cookies, no logins.
    auto ghost = makeTab({ .url = source->url.get(), .title = source->title.get(), .isGhost = true, .isPrivate = source->isPrivate });
    {
        Mutation mutation(*this, ghostInsertionSpring);
        insertTabAfter(source, ghost);
        select(ghost);
    }
    showToast(Toast {
        .icon = "theatermasks.fill",
        .title = L("Onglet fantôme"),
        .subtitle = L("Cookies et stockage vierges, effacés à la fermeture"),
        .tint = "purple",
        .style = Toast::Style::zelth,
    });
}

}
