// One tab: a node of a tab tree, shared by the store, the views and its
// controller. It owns its children and, lazily, the TabController of its web
// view; its parent and its store are held weakly, so a tree is freed from its
// roots. Views follow each observed field's changed() signal; the web layer
// writes the page's state into those fields. Main thread only.
#pragma once

#include "browser/FaviconLookup.h"
#include "browser/InternalPage.h"
#include "browser/SessionTab.h"
#include "browser/TabController.h"
#include "browser/Toast.h"
#include "platform/Date.h"
#include "platform/Observable.h"
#include "platform/Url.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class BrowserStore;

class BrowserTab : public std::enable_shared_from_this<BrowserTab> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    using Children = std::vector<std::shared_ptr<BrowserTab>>;

    struct Options {
        std::optional<Url> url {};
        std::optional<std::string> title {};
        std::optional<InternalPage> internalPage {};
        bool isGhost { false };
        bool isPrivate { false };
        // The creation time (the store passes its clock's); now when absent.
        std::optional<Date> createdAt {};
        // Whether the favicon is taken from the icon cache at once. Restored
        // tabs leave it to the sidebar row that shows them (a thousand tabs
        // asleep in other spaces need no icon at start).
        bool lookUpCachedFavicon { true };
    };

    // A new tab without controller, parent, store or children. With neither
    // URL nor page it shows the new-tab page; without a title it is titled
    // with the URL's host, else "Nouvel onglet".
    static std::shared_ptr<BrowserTab> create(Options options);

    BrowserTab(Passkey, Options options);
    ~BrowserTab();

    BrowserTab(const BrowserTab&) = delete;
    BrowserTab& operator=(const BrowserTab&) = delete;

    const Uuid id;
    Observable<std::string> title;
    Observable<std::optional<Url>> url;
    Observable<std::optional<InternalPage>> internalPage;
    Observable<FaviconImage> favicon;
    // Every assignment or in-place change notifies.
    ObservableRef<Children> children;
    Observable<bool> isExpanded { true };
    const bool isGhost;
    const bool isPrivate;
    Observable<bool> isLoading { false };
    Observable<double> progress { 0.0 };
    Observable<bool> canGoBack { false };
    Observable<bool> canGoForward { false };
    Observable<bool> isAudioFocus { false };
    Observable<bool> isPlayingMedia { false };
    Observable<std::optional<std::string>> mediaTitle;
    Observable<std::optional<std::string>> mediaArtist;
    Observable<std::optional<Url>> mediaArtwork;
    Observable<bool> mediaIsVideo { false };
    Observable<bool> mediaDismissed { false };
    // Assigning it directly records the state without running the mute
    // script (the menu toggles do that); setMuted() also mutes the page.
    Observable<bool> isMuted { false };
    Observable<bool> isFolder { false };
    Observable<bool> hasPasswordField { false };
    Observable<bool> isSuspended { false };
    Observable<double> zoom { 1.0 };
    Observable<int64_t> trackersBlocked { 0 };
    Observable<int64_t> adsBlocked { 0 };
    Observable<std::vector<std::string>> blockedHosts;
    Observable<std::optional<std::string>> threadAnswer;
    Observable<bool> isTV { false };
    // When set, receives this tab's toasts instead of the store.
    std::function<void(const Toast&)> toastSink;
    std::weak_ptr<BrowserTab> parent;
    std::weak_ptr<BrowserStore> store;
    Date lastActive;
    std::optional<Url> lastContextLink;
    // Whether a toast was already shown for the page on screen; every new
    // page starts without one.
    bool toastShownForPage { false };
    // An address the program completed with "https://" from text typed
    // without a scheme, until the web layer loads it: that load falls back
    // to "http://" when the secure connection fails, as an upgrade does.
    std::optional<Url> completedAddress;
    // The address the person typed in the command bar (or the search their
    // text made), until the web layer starts loading it.
    struct TypedLoad {
        Url url;
        bool search { false };
    };
    std::optional<TypedLoad> typedLoad;
    std::unique_ptr<TabController> controller;

    // The title tab rows, menus, bookmarks and the Logbook show.
    std::string displayTitle() const;

    // Shows a web address: leaves any internal page, then loads it (a file
    // URL with read access to its folder), creating the web view if needed.
    void load(const Url& address);

    // The tab's controller, made on first need. Without a configuration the
    // new view loads the tab's URL; with one (the engine asked for the view)
    // it loads nothing. None when no controller can be made (no web layer).
    TabController* ensureController(const std::shared_ptr<WebViewConfiguration>& configuration = nullptr);

    // Drops the web view of an idle tab; a tab playing media or with audio
    // focus keeps it.
    void suspend();

    // Drops the web views of this tab and of all its descendants. The tabs
    // stay usable; isSuspended is left as it was.
    void tearDown();

    void setMuted(bool muted);
    // Mutes the page again when the tab is muted: a new page or a new web
    // view starts with its sound on. The web layer calls it when a
    // navigation commits.
    void reapplyMute();

    // Hands the toast to the sink, else to the store, else drops it.
    void showToast(const Toast& toast);

    // The stored form of the tab with its non-ghost descendants.
    SessionTab toSession() const;

    // The script that mutes or unmutes every media element of the page, now
    // and as elements are added.
    static std::string muteScript(bool muted);
};

}
