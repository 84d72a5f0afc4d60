/*
 * Holds the workspaces with their trees of tabs and the separate list of private tabs, restores
 * them from JSON files in the data folder and saves them again. Changes to the lists are made
 * within a Mutation, while the note functions gather in m_pendingChange what was inserted, removed
 * or moved. scheduleSessionSave() hands a snapshot to the session saver for later, and
 * saveSessionNow() writes one before it returns. Lookups by id walk the flattened trees, so they
 * find nested tabs as well.
 */
#include "browser/BrowserStore.h"

#include "browser/BrowserStoreMutation.h"
#include "platform/AppLifecycle.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/KeptSaves.h"
#include "platform/SerialQueue.h"
#include "storage/AppHelpers.h"
#include "storage/DataFolders.h"
#include "storage/SaveJSON.h"
#include "storage/SettingsStore.h"

#include <algorithm>

namespace vantrel {

namespace {

// Restored web pages wait for their first showing before a web view is
// made; a tab showing a built-in page costs nothing and is not "asleep".
void markRestoredTabsSuspended(const BrowserTab::Children& tabs)
{
    for (const auto& tab : tabs)
        tab->isSuspended.set(!tab->internalPage.get().has_value());
}

// Depth first, each parent before its children: the trees A(B(C)) and D give A, B, C, D.
void appendFlattened(BrowserTab::Children& out, const BrowserTab::Children& tabs)
{
    for (const auto& tab : tabs) {
        out.push_back(tab);
        appendFlattened(out, tab->children.get());
    }
}

// Counts every level, so flattenTabs() reserves the exact size at once: A(B(C)) and D give 4.
size_t countTree(const BrowserTab::Children& tabs)
{
    size_t count = tabs.size();
    for (const auto& tab : tabs)
        count += countTree(tab->children.get());
    return count;
}

}

// The store is made on the first call and never deleted, so the raw pointer held by the callbacks
// registered here stays valid until the process ends.
BrowserStore& BrowserStore::shared()
{
    static BrowserStore* instance = [] {
        auto* store = new BrowserStore(Dependencies { dataRoot(), SettingsStore::shared() });
        AppLifecycle::addSaveFlush("BrowserStore.sessionSaver", [store] { store->sessionSaver.flush(); });
        setSessionSaverForRelaunch([store] { store->saveSessionNow(); });
        SettingsStore::setContentRulesReapplier([store] { store->reapplyContentRules(); });
        return store;
    }();
    return *instance;
}

// m_handle owns nothing, as its deleter is empty; it exists so that weak handles can tell whether
// the store is still there. restore() comes last because the tabs it makes need the clock and such
// a handle.
BrowserStore::BrowserStore(Dependencies dependencies)
    : m_dataFolder(std::move(dependencies.dataFolder))
    , m_settings(dependencies.settings)
    , m_clock(dependencies.clock ? std::move(dependencies.clock) : Clock(now))
    , m_userDefaults(dependencies.userDefaults)
    , m_handle(this, [](BrowserStore*) {})
{
    // Answering the Logbook question (the prompt clears it) brings up the
    // next waiting one, on the next turn so that the answer's own removal
    // runs first.
    m_promptConnection = logbookPrompt.changed().connect([this] {
        if (logbookPrompt.get() || m_queuedQuestions.empty())
            return;
        MainQueue::post([handle = weakHandle()] {
            if (auto store = handle.lock())
                store->askNextQueuedQuestion();
        });
    });
    restore();
}

BrowserStore::~BrowserStore()
{
    // Disconnected first, since the callback uses the store through a raw `this`.
    m_promptConnection.disconnect();
    // Tabs and delayed work see the store gone from here on.
    m_handle.reset();
}

Defaults& BrowserStore::userDefaults() const
{
    return m_userDefaults ? *m_userDefaults : Defaults::standard();
}

std::string BrowserStore::filePath(const char* name) const
{
    return joinPath(m_dataFolder, name);
}

// Both branches leave at least one workspace in `spaces`, which the front() calls near the end
// rely on. Without any stored workspace, "Perso" and "Travail" are made, and "Perso" takes over
// the older tab list if there is one.
void BrowserStore::restore()
{
    favorites.set(loadJSONFrom(filePath(favoritesFileName), decodeFavorites, maximumFavoritesFileBytes).value_or(std::vector<Favorite>()));

    std::vector<std::shared_ptr<Workspace>> spaces;
    auto stored = loadJSONFrom(filePath(workspacesFileName), decodeSessionWorkspaces, maximumWorkspacesFileBytes);
    if (stored && !stored->empty()) {
        // With the setting off, the workspaces keep their name, icon and tint but start without
        // tabs. The end of this function then opens a new tab and schedules a save, which replaces
        // the stored tabs.
        bool restoreTabs = m_settings.restoreSession.get();
        spaces.reserve(stored->size());
        for (const auto& record : *stored) {
            // The icon is kept exactly as stored: older values are mapped
            // only where they are drawn.
            auto workspace = Workspace::create(record.id, record.name, record.icon);
            workspace->tint.set(record.tint);
            if (restoreTabs) {
                Tabs tabs;
                tabs.reserve(record.tabs.size());
                for (const auto& session : record.tabs)
                    tabs.push_back(tabFromSession(session));
                workspace->tabs.set(std::move(tabs));
            }
            markRestoredTabsSuspended(workspace->tabs.get());
            spaces.push_back(std::move(workspace));
        }
    } else {
        auto perso = Workspace::create(Uuid::random(), "Perso", "ill-maison");
        // The older single-list session is taken over whatever the restore
        // setting says, and never written or removed.
        auto legacy = loadJSONFrom(filePath(legacySessionFileName), decodeSessionTabs, maximumWorkspacesFileBytes);
        if (legacy && !legacy->empty()) {
            Tabs tabs;
            for (const auto& session : *legacy)
                tabs.push_back(tabFromSession(session));
            perso->tabs.set(std::move(tabs));
        }
        markRestoredTabsSuspended(perso->tabs.get());
        auto travail = Workspace::create(Uuid::random(), "Travail", "ill-travail", std::string("murel"));
        spaces = { perso, travail };
    }
    workspaces.set(spaces);
    currentWorkspaceID.set(spaces.front()->id);

    // Only the current list matters here: another workspace may stay empty, but the one shown gets
    // a tab.
    auto tabs = currentTabs();
    if (!tabs.empty()) {
        selectedID.set(tabs.front()->id);
        return;
    }
    auto tab = makeTab({ .isPrivate = privateMode.get() });
    {
        Mutation mutation(*this, insertionSpring);
        insertTab(nullptr, tab);
        select(tab);
    }
    // The snapshot is taken during this call, so it must come after the insertion above or the new
    // tab would be absent from the file.
    scheduleSessionSave();
}

// Only builds the tab; the caller puts it in a list. The creation time always comes from the
// store's clock, replacing any the caller gave, and the tab holds the store weakly.
std::shared_ptr<BrowserTab> BrowserStore::makeTab(BrowserTab::Options options)
{
    options.createdAt = m_clock();
    auto tab = BrowserTab::create(std::move(options));
    tab->store = weakHandle();
    return tab;
}

// Rebuilds a tab with its whole subtree by calling itself for each child. Parents own their
// children, while a child refers back weakly, so no ownership cycle keeps a closed tree alive.
std::shared_ptr<BrowserTab> BrowserStore::tabFromSession(const SessionTab& session)
{
    auto tab = makeTab({ .url = session.url, .title = session.title, .internalPage = session.internalPage, .lookUpCachedFavicon = false });
    tab->isExpanded.set(session.expanded);
    Tabs children;
    children.reserve(session.children.size());
    for (const auto& childSession : session.children) {
        auto child = tabFromSession(childSession);
        child->parent = tab;
        children.push_back(std::move(child));
    }
    tab->children.set(std::move(children));
    return tab;
}

void BrowserStore::perform(std::optional<Animation> animation, const std::function<void()>& operations)
{
    // When the work is deferred, nothing runs here. The lambda copies `operations`, because the
    // reference may no longer be valid by the time the copy is run.
    if (deferredWhileDelivering([animation, operations](BrowserStore& store) { store.perform(animation, operations); }))
        return;
    Mutation mutation(*this, animation);
    operations();
}

// Context

std::shared_ptr<Workspace> BrowserStore::currentWorkspace() const
{
    const auto& spaces = workspaces.get();
    for (const auto& workspace : spaces) {
        if (workspace->id == currentWorkspaceID.get())
            return workspace;
    }
    // An id that matches no workspace falls back to the first one; null is returned only when
    // there are no workspaces.
    return spaces.empty() ? nullptr : spaces.front();
}

// Returns a copy of the list, though the tabs in it are shared. Adding, removing or reordering
// takes effect only once the list is handed back through setCurrentTabs().
BrowserStore::Tabs BrowserStore::currentTabs() const
{
    if (privateMode.get())
        return privateTabs.get();
    auto workspace = currentWorkspace();
    return workspace ? workspace->tabs.get() : Tabs();
}

// Writes to the list that currentTabs() reads: the private one in private mode, else the current
// workspace's. Without any workspace the tabs are dropped.
void BrowserStore::setCurrentTabs(Tabs tabs)
{
    Mutation mutation(*this);
    noteTreeChanged();
    if (privateMode.get()) {
        privateTabs.set(std::move(tabs));
        return;
    }
    if (auto workspace = currentWorkspace())
        workspace->tabs.set(std::move(tabs));
}

BrowserStore::Holder BrowserStore::topLevelHolderOf(const Uuid& id) const
{
    auto holds = [&](const Tabs& tabs) {
        return std::any_of(tabs.begin(), tabs.end(), [&](const auto& tab) { return tab->id == id; });
    };
    // The current context first, as the views only offer its tabs.
    if (privateMode.get() && holds(privateTabs.get()))
        return Holder { .privateList = true };
    if (!privateMode.get()) {
        if (auto workspace = currentWorkspace(); workspace && holds(workspace->tabs.get()))
            return Holder { .workspace = workspace };
    }
    // The tab may belong to a context that isn't on screen, so every workspace is tried, then the
    // private list. Only top levels are searched: a nested or unknown tab gives an empty Holder.
    for (const auto& workspace : workspaces.get()) {
        if (holds(workspace->tabs.get()))
            return Holder { .workspace = workspace };
    }
    if (holds(privateTabs.get()))
        return Holder { .privateList = true };
    return Holder {};
}

BrowserStore::Holder BrowserStore::holderOf(const BrowserTab& tab) const
{
    // The parent field is believed only if the parent really lists this tab among its children.
    if (auto parent = tab.parent.lock()) {
        const auto& siblings = parent->children.get();
        if (std::any_of(siblings.begin(), siblings.end(), [&](const auto& sibling) { return sibling->id == tab.id; }))
            return Holder { .parent = parent };
    }
    // A tab whose parent field is stale (a caller moved it to the top level
    // without clearing it) is still found where it really is.
    return topLevelHolderOf(tab.id);
}

// Despite the name, a Holder with a parent gives that parent's children, so the result is the list
// of siblings at whatever depth. An empty Holder gives an empty list.
BrowserStore::Tabs BrowserStore::topLevelTabs(const Holder& holder) const
{
    if (holder.parent)
        return holder.parent->children.get();
    if (holder.workspace)
        return holder.workspace->tabs.get();
    if (holder.privateList)
        return privateTabs.get();
    return {};
}

// The counterpart of topLevelTabs(), choosing the list in the same order. Unlike setCurrentTabs()
// it opens no Mutation itself, and an empty Holder stores nothing.
void BrowserStore::setTopLevelTabs(const Holder& holder, Tabs tabs)
{
    noteTreeChanged();
    if (holder.parent)
        holder.parent->children.set(std::move(tabs));
    else if (holder.workspace)
        holder.workspace->tabs.set(std::move(tabs));
    else if (holder.privateList)
        privateTabs.set(std::move(tabs));
}

// Change records

void BrowserStore::noteInserted(const Uuid& id)
{
    // Ids are appended in the order they are noted, and duplicates aren't filtered out.
    m_pendingChange.inserted.push_back(id);
}

void BrowserStore::noteRemoved(const Uuid& id)
{
    m_pendingChange.removed.push_back(id);
}

void BrowserStore::noteMoved(const Uuid& id)
{
    m_pendingChange.moved.push_back(id);
}

void BrowserStore::noteTreeChanged()
{
    m_pendingChange.treeChanged = true;
}

// Session saving

std::vector<SessionWorkspace> BrowserStore::sessionSnapshot() const
{
    // Reads only the workspaces, so private tabs are never part of what is saved.
    std::vector<SessionWorkspace> snapshot;
    snapshot.reserve(workspaces.get().size());
    for (const auto& workspace : workspaces.get())
        snapshot.push_back(workspace->toSession());
    return snapshot;
}

void BrowserStore::scheduleSessionSave()
{
    // The state is copied now, and the path worked out now, so the saved job touches neither the
    // store nor live tabs when it runs. Changes made after this call need another one.
    auto snapshot = std::make_shared<const std::vector<SessionWorkspace>>(sessionSnapshot());
    sessionSaver.schedule([snapshot, path = filePath(workspacesFileName)] { saveJSONBytesTo(encodeJSON(*snapshot), path); });
}

// Returns only once the disk queue has done the write, which is why the job can capture local
// variables by reference. If encoding fails, this call writes nothing.
void BrowserStore::saveSessionNow()
{
    auto snapshot = sessionSnapshot();
    // An older snapshot must not land after this one.
    sessionSaver.cancel();
    auto bytes = encodeJSON(snapshot);
    if (!bytes)
        return;
    auto path = filePath(workspacesFileName);
    // Through the disk queue, so that writes queued earlier land first.
    SerialQueue::disk().submitAndWait([&] { KeptSaves::write(*bytes, path); });
}

// Reading the trees

BrowserStore::Tabs BrowserStore::flattenTabs(const Tabs& tabs)
{
    Tabs flat;
    flat.reserve(countTree(tabs));
    appendFlattened(flat, tabs);
    return flat;
}

BrowserStore::Tabs BrowserStore::allTabs() const
{
    // Workspaces in order, then the private tabs. The result holds shared pointers, so its tabs
    // stay alive even if the trees change while a caller goes through it.
    Tabs all;
    for (const auto& workspace : workspaces.get())
        appendFlattened(all, workspace->tabs.get());
    appendFlattened(all, privateTabs.get());
    return all;
}

// Searches every workspace and the private list, at any depth. No id, or one that matches nothing,
// gives null.
std::shared_ptr<BrowserTab> BrowserStore::tabWithID(const std::optional<Uuid>& id) const
{
    if (!id)
        return nullptr;
    for (const auto& tab : allTabs()) {
        if (tab->id == *id)
            return tab;
    }
    return nullptr;
}

// Looks only in the current workspace, even in private mode, so a private tab is never returned
// from here.
std::shared_ptr<BrowserTab> BrowserStore::currentSpaceTab(const std::optional<Uuid>& id) const
{
    if (!id)
        return nullptr;
    auto workspace = currentWorkspace();
    if (!workspace)
        return nullptr;
    for (const auto& tab : flattenTabs(workspace->tabs.get())) {
        if (tab->id == *id)
            return tab;
    }
    return nullptr;
}

std::shared_ptr<BrowserTab> BrowserStore::openFirst(BrowserTab::Options options)
{
    // Private mode decides, whatever the caller put in the options.
    options.isPrivate = privateMode.get();
    auto tab = makeTab(std::move(options));
    {
        Mutation mutation(*this, insertionSpring);
        insertTab(nullptr, tab);
        select(tab);
    }
    scheduleSessionSave();
    return tab;
}

// The second pane counts only while it has the focus and its id still leads to a tab; otherwise
// the selected tab is used, which may be null too.
std::shared_ptr<BrowserTab> BrowserStore::activeTab() const
{
    if (focusedPane.get() == Pane::secondary) {
        if (auto secondary = tabWithID(secondaryID.get()))
            return secondary;
    }
    return tabWithID(selectedID.get());
}

// Web views

void BrowserStore::reapplyContentRules() const
{
    for (const auto& tab : allTabs()) {
        // Tabs without a controller, such as restored ones not shown yet, are passed over.
        if (tab->controller)
            tab->controller->applyContentRules();
    }
}

}
