// The one browser state every window shows: the spaces with their tab trees,
// the private tabs, the favorites, what each pane shows, the open panels, the
// toasts and the session save. Views read the observed fields and follow the
// change record of each mutation (changes()); they change the state only
// through the operations below. Main thread only; lives for the whole run.
#pragma once

#include "browser/AgentCursor.h"
#include "browser/Animation.h"
#include "browser/AutomaticUpdateCheck.h"
#include "browser/BookmarkMerger.h"
#include "browser/BrowserStoreChange.h"
#include "browser/BrowserTab.h"
#include "browser/CommandBarState.h"
#include "browser/Edge.h"
#include "browser/Favorite.h"
#include "browser/LibrarySection.h"
#include "browser/LogbookSink.h"
#include "browser/MemoryPressureSource.h"
#include "browser/Pane.h"
#include "browser/SessionWorkspace.h"
#include "browser/Toast.h"
#include "browser/Workspace.h"
#include "platform/Date.h"
#include "platform/MainQueue.h"
#include "platform/Observable.h"
#include "storage/Debouncer.h"

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class Defaults;
class SettingsStore;

class BrowserStore {
public:
    using Tabs = BrowserTab::Children;

    struct Dependencies {
        // The current profile's data folder.
        std::string dataFolder;
        SettingsStore& settings;
        Clock clock { now };
        // Where remembered site zooms go; none means the standard user
        // defaults.
        Defaults* userDefaults { nullptr };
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
    static constexpr Animation switchSpring = Animation::spring(0.5, 0.86);
    static constexpr Animation spaceAppendSpring = Animation::spring(0.4, 0.7);
    static constexpr Animation spaceRemovalSpring = Animation::spring(0.5, 1.0);
    static constexpr Animation clearingSpring = Animation::spring(0.45, 0.85);
    static constexpr Animation privateModeSpring = Animation::spring(0.55, 0.88);
    static constexpr Animation ghostInsertionSpring = Animation::spring(0.42, 0.8);
    static constexpr Animation favoriteAddSpring = Animation::spring(0.4, 0.6);
    static constexpr Animation favoriteMoveSpring = Animation::spring(0.5, 1.0);
    // For the callers of removeFavorite, which animate the removal themselves.
    static constexpr Animation favoriteRemovalSpring = Animation::spring(0.5, 1.0);
    static constexpr Animation paneFocusSpring = Animation::spring(0.5, 0.85);
    static constexpr Animation audioFocusSpring = Animation::spring(0.5, 1.0);
    static constexpr Animation peekOpeningSpring = Animation::spring(0.42, 0.86);
    static constexpr Animation peekClosingSpring = Animation::spring(0.35, 0.9);
    static constexpr Animation peekSplitSpring = Animation::spring(0.45, 0.84);

    // An import stops adding favorites once the list holds this many.
    static constexpr size_t favoriteImportLimit = 12;
    static constexpr double minimumZoom = 0.3;
    static constexpr double maximumZoom = 3.0;
    static constexpr double housekeepingInterval = 60;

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
    std::unique_ptr<MemoryPressureSource> memoryPressure;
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
    // Whether one of the program's windows has the focus: the shell writes it
    // as they gain and lose it. The break reminder counts active minutes.
    bool applicationActive { true };
    Observable<std::optional<LibrarySection>> library;
    LibrarySection lastLibrary { LibrarySection::notebook };

    // One record per mutation (operations that call others make one record
    // together). A mutation asked for while the record is being delivered
    // runs on the next turn of the main queue instead.
    sigc::signal<void(const BrowserStoreChange&)>& changes() { return m_changes; }

    // Runs `operations` as one mutation whose record carries `animation`:
    // how callers wrap tree edits in the spring of their operation.
    void perform(std::optional<Animation> animation, const std::function<void()>& operations);

    // Where closed tabs are recorded and reopened from; none records nothing.
    void setLogbookSink(LogbookSink* sink) { m_logbook = sink; }
    // Where the active page is bookmarked; none bookmarks nothing.
    void setBookmarkMerger(BookmarkMerger* merger) { m_bookmarks = merger; }
    // The updater's automatic check run by the housekeeping; none checks
    // nothing.
    void setAutomaticUpdateCheck(AutomaticUpdateCheck* check) { m_updateCheck = check; }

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
    // Selects the current context's first tab showing `page`, or opens one
    // first in the context.
    void showInternalPage(InternalPage page);

    // Closing: the user's close applies the Logbook policy; removeTab ends
    // the tab without asking.
    void closeTab(const std::shared_ptr<BrowserTab>& tab);
    void removeTab(const std::shared_ptr<BrowserTab>& tab);

    // Typed text: opens the address or search in a new tab or the active tab,
    // or a research thread in thread mode; closes the command bar.
    void openCommandBarText(std::string_view text, bool newTab);
    // A new thread tab, first in the current context, not selected.
    std::shared_ptr<BrowserTab> openThread(std::string title, std::optional<std::string> threadAnswer);

    // Spaces.
    // Shows another space, each space remembering its selected tab; leaves
    // private mode first (also for the current space).
    void switchToWorkspace(const Uuid& id);
    // The previous (-1) or next (+1) space, wrapping around.
    void cycleWorkspace(int offset);
    // Appends a space (with the first unused stock symbol when no icon is
    // given), switches to it and returns it.
    std::shared_ptr<Workspace> createWorkspace(std::string name, std::optional<std::string> icon = std::nullopt);
    // Appends a space made elsewhere (an import) at the end, its tabs
    // attached to this store; the current space stays.
    void appendWorkspace(const std::shared_ptr<Workspace>& workspace);
    // Releases the space's web views and removes it; never the last space.
    void deleteWorkspace(const std::shared_ptr<Workspace>& workspace);
    void startNewSpace();
    void editSpace(const std::shared_ptr<Workspace>& workspace);
    // Empties the current context (recording its web pages in the Logbook
    // unless private or the policy is "never") and leaves one new-tab page.
    void closeAllTabs();

    // Private mode and ghost tabs.
    enum class Animated { no, yes };
    void enterPrivateMode();
    void exitPrivateMode(Animated animated);
    void activatePrivateMode();
    void deactivatePrivateMode();
    // Destroys every private tab (and a private peek) and the private
    // website data, leaves private mode, and says so.
    void wipePrivateSession();
    // A copy of the tab's address and title right after it, with website
    // data of its own; selected.
    void openGhostTab(const std::shared_ptr<BrowserTab>& source);

    // Favorites. Every change but removeFavorite writes the file at once.
    void addFavorite(const std::shared_ptr<BrowserTab>& tab);
    // Neither animates nor writes: the callers do both (saveFavorites).
    void removeFavorite(const Uuid& id);
    // Drops the dragged favorite onto the target's place.
    void moveFavorite(const Uuid& dragged, const Uuid& target);
    // Selects a tab of the same site in the current context, else opens one.
    void openFavorite(const Favorite& favorite);
    // Appends the favorites of new sites while fewer than 12 are held;
    // returns how many were added.
    int importFavorites(const std::vector<Favorite>& incoming);
    void saveFavorites() const;

    // Toasts and notices.
    void showToast(const Toast& toast);
    // A toast that says more about what `previous` said: it takes the
    // place of `previous` among the notices and on screen (shown anew if
    // that one is gone); shown like any other when `previous` is unknown.
    void replaceToast(const Uuid& previous, const Toast& toast);
    void appendToast(const Toast& toast);
    void dismissToast(const Uuid& id);
    void markNoticesRead();
    void notifyAgentsDisabled();
    void notifyNoWebPage();

    // Commands on the active tab and the panels.
    void goHome();
    void reopenLastClosedTab();
    void copyLink();
    void bookmarkActivePage();
    void closeDuplicateTabs();
    void goBack();
    void goForward();
    void zoomActiveTab(double delta);
    void resetZoom();
    void openBoost();
    void toggleAudioFocus();
    void toggleSidebar();
    bool sidebarVisible() const;
    void toggleAgents();
    void toggleLibrary(std::optional<LibrarySection> section = std::nullopt);
    // The page script that hides the picture and keeps the sound, or undoes it.
    static std::string audioFocusScript(bool on);

    // Peek: a linked page in an overlay, in no tab list.
    void openPeek(const Url& url);
    // Hides the peek at once; its web view goes 0.4 s later.
    void closePeek();
    enum class PeekPromotion { toNewTab, toSecondaryPane };
    void promotePeek(PeekPromotion promotion);

    // Housekeeping.
    // Starts (or restarts) the 60 s tick; the memory-pressure source is made
    // once.
    void startHousekeeping();
    // The break reminder, the awake-tab limit, the update check and the idle
    // suspension, in that order.
    void housekeepingTick();
    // Keeps at most maxAwakeTabs background web views, the most recently
    // selected.
    void enforceAwakeTabLimit();
    void handleMemoryPressureEvent(MemoryPressure level);
    // Drops every background web view that can go and empties the caches.
    void relieveMemoryPressure(MemoryPressure level);
    void remindBreak();
    // The reminder for an hour of the day (0 to 23).
    static Toast breakReminderToast(int hour);

    // Has every tab with a web view re-apply the shield's content rules.
    void reapplyContentRules() const;

private:
    // Puts a recorded toast on screen for its duration.
    void presentToast(const Toast& toast);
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
    Defaults& userDefaults() const;
    // The current space's tab with this id; none for a tab of another
    // context.
    std::shared_ptr<BrowserTab> currentSpaceTab(const std::optional<Uuid>& id) const;
    // A new tab (private in private mode) inserted first and selected.
    std::shared_ptr<BrowserTab> openFirst(BrowserTab::Options options);
    // The user's close; an "ask" either replaces the waiting question or
    // waits behind it. Returns whether the tab was closed now.
    enum class Question { replaces, waits };
    bool closeUnderPolicy(const std::shared_ptr<BrowserTab>& tab, Question question);
    void askNextQueuedQuestion();
    void suspendIdleTabs();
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
    Defaults* m_userDefaults { nullptr };
    LogbookSink* m_logbook { nullptr };
    BookmarkMerger* m_bookmarks { nullptr };
    AutomaticUpdateCheck* m_updateCheck { nullptr };
    // Closed duplicates waiting for their Logbook question, asked one after
    // the other.
    std::deque<std::weak_ptr<BrowserTab>> m_queuedQuestions;
    sigc::connection m_promptConnection;
    // Owns nothing: the weak handles of tabs and delayed work expire with it.
    std::shared_ptr<BrowserStore> m_handle;

    sigc::signal<void(const BrowserStoreChange&)> m_changes;
    int m_mutationDepth { 0 };
    bool m_delivering { false };
    BrowserStoreChange m_pendingChange;
};

}
