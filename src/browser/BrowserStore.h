// The one browser state every window shows: the spaces with their tab trees,
// the private tabs, the favorites, what each pane shows, the open panels, the
// toasts and the session save. Views read the observed fields and follow the
// change record of each mutation (changes()); they change the state only
// through the operations below. Main thread only; lives for the whole run.
#pragma once

#include "browser/AgentCursor.h"
#include "browser/Animation.h"
#include "browser/BrowserStoreChange.h"
#include "browser/BrowserTab.h"
#include "browser/CommandBarState.h"
#include "browser/Edge.h"
#include "browser/Favorite.h"
#include "browser/LibrarySection.h"
#include "browser/LogbookSink.h"
#include "browser/Pane.h"
#include "browser/SessionWorkspace.h"
#include "browser/Toast.h"
#include "browser/Workspace.h"
#include "platform/Date.h"
#include "platform/MainQueue.h"
#include "platform/Observable.h"
#include "storage/Debouncer.h"

#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class SettingsStore;

class BrowserStore {
public:
    using Tabs = BrowserTab::Children;

    struct Dependencies {
        // The current profile's data folder.
        std::string dataFolder;
        SettingsStore& settings;
        Clock clock { now };
    };

    // The process-wide store over the current profile's data folder, created
    // on first use. Creating it also registers the pending session save as a
    // quit flush, the session save before a relaunch and the re-application
    // of content rules when the shield setting changes.
    static BrowserStore& shared();

    // A store over explicit dependencies: restores the favorites and the
    // spaces from the data folder at once (see the start-up in the .cpp).
    explicit BrowserStore(Dependencies dependencies);
    ~BrowserStore();

    BrowserStore(const BrowserStore&) = delete;
    BrowserStore& operator=(const BrowserStore&) = delete;

    // The springs of the animated operations.
    static constexpr Animation insertionSpring = Animation::spring(0.42, 0.82);
    static constexpr Animation moveSpring = Animation::spring(0.4, 0.8);
    static constexpr Animation removalSpring = Animation::spring(0.38, 0.86);
    static constexpr Animation splitDropSpring = Animation::spring(0.45, 0.84);
    static constexpr Animation toastSpring = Animation::spring(0.45, 0.78);
    static constexpr Animation toastDismissal = Animation::easeInOut(0.35);

    // Observed state. Lists of objects and object references notify on every
    // assignment; the others only when the value changes.
    ObservableRef<std::vector<std::shared_ptr<Workspace>>> workspaces;
    Observable<std::optional<Uuid>> currentWorkspaceID;
    Observable<bool> privateMode { false };
    ObservableRef<Tabs> privateTabs;
    Observable<Edge> workspaceDirection { Edge::trailing };
    Observable<std::vector<Favorite>> favorites;
    Observable<std::optional<Uuid>> selectedID;
    Observable<std::optional<Uuid>> secondaryID;
    Observable<Pane> focusedPane { Pane::primary };
    Observable<bool> routeLinksToSecondary { true };
    Observable<std::optional<CommandBarState>> commandBar;
    Observable<bool> showAgents { false };
    Observable<bool> showDropzone { false };
    Observable<bool> sidebarHidden { false };
    ObservableRef<std::vector<Toast>> toasts;
    ObservableRef<std::vector<NoticeItem>> notices;
    ObservableRef<std::shared_ptr<BrowserTab>> logbookPrompt;
    Observable<std::optional<AgentCursor>> agentCursor;
    Observable<std::optional<Uuid>> tabCloseAnimationID;
    // The housekeeping's repeating timer and memory-pressure source, once
    // started.
    std::optional<MainQueueWork> housekeeping;
    std::shared_ptr<void> memoryPressure;
    Debouncer sessionSaver { 1.5 };
    std::optional<Uuid> normalSelection;
    ObservableRef<std::shared_ptr<BrowserTab>> peek;
    Observable<bool> showBoost { false };
    Observable<bool> showShield { false };
    // The distant past, so that the first tap counts.
    Date lastShieldTap {};
    Observable<bool> showTheme { false };
    Observable<bool> showSpaceEditor { false };
    ObservableRef<std::shared_ptr<Workspace>> spaceEditorTarget;
    Observable<bool> showFind { false };
    int activeMinutes { 0 };
    int idleMinutes { 0 };
    Observable<std::optional<LibrarySection>> library;
    LibrarySection lastLibrary { LibrarySection::notebook };

    // One record per mutation (operations that call others make one record
    // together). A mutation asked for while the record is being delivered
    // runs on the next turn of the main queue instead.
    sigc::signal<void(const BrowserStoreChange&)>& changes() { return m_changes; }

    // Runs `operations` as one mutation whose record carries `animation`:
    // how callers wrap tree edits in the spring of their operation.
    void perform(std::optional<Animation> animation, const std::function<void()>& operations);

    // Where closed tabs are recorded; none records nothing.
    void setLogbookSink(LogbookSink* sink) { m_logbook = sink; }

    // The store as tabs and delayed work hold it: expires with the store.
    std::weak_ptr<BrowserStore> weakHandle() const { return m_handle; }
    const std::string& dataFolder() const { return m_dataFolder; }
    SettingsStore& settings() const { return m_settings; }
    Date currentTime() const { return m_clock(); }

    // The current context.
    // The space whose id is currentWorkspaceID, else the first one.
    std::shared_ptr<Workspace> currentWorkspace() const;
    // The top-level tabs of the current context (private tabs in private mode).
    Tabs currentTabs() const;
    // Replaces the current context's top-level list (one notification).
    void setCurrentTabs(Tabs tabs);
    // A new tab tree from its stored form, attached to this store.
    std::shared_ptr<BrowserTab> tabFromSession(const SessionTab& session);

    // Session saving: the spaces and their non-ghost tab trees.
    std::vector<SessionWorkspace> sessionSnapshot() const;
    // Writes the snapshot taken now 1.5 s later, unless called again first.
    void scheduleSessionSave();
    // Writes the snapshot taken now and returns once it is on disk; a
    // pending scheduled save is dropped.
    void saveSessionNow();

    // Reading the trees.
    // The list and all descendants, depth first, each tab before its children.
    static Tabs flattenTabs(const Tabs& tabs);
    // Every tab of every space, then every private tab, flattened.
    Tabs allTabs() const;
    std::shared_ptr<BrowserTab> tabWithID(const std::optional<Uuid>& id) const;
    // The tab of the focused pane.
    std::shared_ptr<BrowserTab> activeTab() const;

    // Selection and split.
    void select(const std::shared_ptr<BrowserTab>& tab, std::optional<Pane> pane = std::nullopt);
    void openInSecondaryPane(const Url& url, const std::shared_ptr<BrowserTab>& source);
    void toggleSplit();
    enum class DropSide { left, right };
    void dropTabIntoSplit(const Uuid& id, DropSide side);

    // Tree edits.
    // Drag and drop: under the target, or to the top level without one.
    void moveTab(const Uuid& id, const std::optional<Uuid>& target);
    // Takes the tab out of the list that holds it; leaves its parent field.
    void detachTab(const std::shared_ptr<BrowserTab>& tab);
    void appendTopLevelTab(const std::shared_ptr<BrowserTab>& tab);
    // Into the current top-level list, after the anchor or first.
    void insertTab(const std::shared_ptr<BrowserTab>& anchor, const std::shared_ptr<BrowserTab>& tab);
    // Last under the parent, which expands; callers set the child's parent.
    void appendChild(const std::shared_ptr<BrowserTab>& parent, const std::shared_ptr<BrowserTab>& child);
    // Right after the anchor, as its sibling.
    void insertTabAfter(const std::shared_ptr<BrowserTab>& anchor, const std::shared_ptr<BrowserTab>& tab);

    void openCommandBar(bool newTab);
    void showBookmarksPage();

    // Closing: the user's close applies the Logbook policy; removeTab ends
    // the tab without asking.
    void closeTab(const std::shared_ptr<BrowserTab>& tab);
    void removeTab(const std::shared_ptr<BrowserTab>& tab);

    // Typed text: opens the address or search in a new tab or the active tab,
    // or a research thread in thread mode; closes the command bar.
    void openCommandBarText(std::string_view text, bool newTab);
    // A new thread tab, first in the current context, not selected.
    std::shared_ptr<BrowserTab> openThread(std::string title, std::optional<std::string> threadAnswer);

    // Toasts.
    void showToast(const Toast& toast);
    void appendToast(const Toast& toast);
    void dismissToast(const Uuid& id);

    // Keeps at most maxAwakeTabs background web views, the most recently
    // selected.
    void enforceAwakeTabLimit();

    // Has every tab with a web view re-apply the shield's content rules.
    void reapplyContentRules() const;

private:
    class Mutation;
    friend class Mutation;

    // Where a tab sits: a parent's children, or the top-level list of a space
    // or of the private context.
    struct Holder {
        std::shared_ptr<BrowserTab> parent {};
        std::shared_ptr<Workspace> workspace {};
        bool privateList { false };
        explicit operator bool() const { return parent || workspace || privateList; }
    };
    Holder holderOf(const BrowserTab& tab) const;
    Holder topLevelHolderOf(const Uuid& id) const;
    Tabs topLevelTabs(const Holder& holder) const;
    void setTopLevelTabs(const Holder& holder, Tabs tabs);

    void restore();
    std::shared_ptr<BrowserTab> makeTab(BrowserTab::Options options);
    std::shared_ptr<BrowserTab> mostRecentlyActive(const Tabs& tabs, const std::optional<Uuid>& excluding) const;
    void unlink(const std::shared_ptr<BrowserTab>& tab);
    void noteInserted(const Uuid& id);
    void noteRemoved(const Uuid& id);
    void noteMoved(const Uuid& id);
    void noteTreeChanged();
    std::string filePath(const char* name) const;

    // Runs `operation` later when a change record is being delivered.
    template<typename Operation>
    bool deferredWhileDelivering(Operation&& operation)
    {
        if (!m_delivering)
            return false;
        MainQueue::post([handle = weakHandle(), operation = std::forward<Operation>(operation)]() mutable {
            if (auto store = handle.lock())
                operation(*store);
        });
        return true;
    }

    std::string m_dataFolder;
    SettingsStore& m_settings;
    Clock m_clock;
    LogbookSink* m_logbook { nullptr };
    // Owns nothing: the weak handles of tabs and delayed work expire with it.
    std::shared_ptr<BrowserStore> m_handle;

    sigc::signal<void(const BrowserStoreChange&)> m_changes;
    int m_mutationDepth { 0 };
    bool m_delivering { false };
    BrowserStoreChange m_pendingChange;
};

}
