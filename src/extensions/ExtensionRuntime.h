// The program's own extension runtime on WebKitGTK, which has no extension
// controller of its own: each loaded extension gets a script world of its
// own for its content scripts and styles (in ordinary tabs only, never a
// private or ghost one), its pages on "vantrel-extension://<host>/" served
// only from inside its folder, its background in a hidden web view, and a
// subset of chrome.* (runtime, storage, tabs, windows, action, i18n,
// permissions, scripting, declarativeNetRequest, contextMenus, alarms,
// cookies, commands, notifications, webNavigation, webRequest (observing
// only), offscreen, bookmarks,
// downloads, favicon, history, topSites, sessions, browsingData, idle,
// power, system.cpu, system.memory, system.storage, system.display, tts,
// ttsEngine, management, search, privacy, proxy, pageCapture, fontSettings,
// contentSettings, declarativeContent, userScripts, native messaging,
// identity, sidePanel; the clipboard and the position by the
// "clipboardRead", "clipboardWrite" and "geolocation" permissions)
// answered over a message
// channel that exists only
// in the extension's world, or, for its pages, in a page world whose sender
// is recognised by the view's address and a key only its documents hold.
// Its storage lies in "ExtensionData/<id>" of the profile. It answers the
// extension store as its engine, writing icons and failures back there.
// The runtime is the core every namespace shares (loaded extensions and
// their grants, channels, events, the guarded call path); a call goes
// through the dispatch table (runtime/ExtensionDispatch) to the handler of
// its namespace, which sees the runtime only through ExtensionCore.
// Main thread only; one per process.
#pragma once

#include "extensions/ExtensionEngine.h"
#include "extensions/ExtensionStore.h"
#include "extensions/ExtensionTabSync.h"
#include "platform/Error.h"
#include "platform/SpeechSynthesizer.h"
#include "platform/Uuid.h"
#include "web/GObjectPtr.h"

#include <nlohmann/json.hpp>
#include <sigc++/signal.h>
#include <webkit/webkit.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace Gtk {
class Window;
}

namespace vantrel {

class CompiledRuleList;
struct NetRuleBuild;
struct NetRulePart;
class BrowserStore;
class BookmarkStore;
class DownloadStore;
class FaviconCache;
class WebDownloads;
class IdleMonitor;
class ExtensionPopup;
class WebViewConfiguration;
class ExtensionCore;
class ExtensionDispatch;
class LogbookStore;

class Shortcuts;

// A notification an extension asks the desktop to show.
struct DesktopNotification {
    std::string extensionID;
    std::string notificationID;
    std::string title;
    std::string body;
    // The icon file's bytes (an image of the extension's own), or empty.
    std::string icon;
    std::vector<std::string> buttons;
    bool urgent { false };
};

// An extension asks to remove one (itself or, with "management", another).
struct UninstallQuestion {
    std::string askerName;
    std::string targetName;
    bool self { false };
};

class ExtensionRuntime final : public ExtensionEngine, private ExtensionTabListener {
public:
    struct Dependencies {
        std::function<BrowserStore&()> browser;
        std::function<ExtensionStore&()> extensions;
        // The profile's data folder ("ExtensionData" lies in it).
        std::function<std::string()> dataFolder;
        // The window popups open over and that "activate" brings forward;
        // none gives the application's active window, else its first
        // browser window.
        std::function<Gtk::Window*()> keyWindow;
        // Asks the person about access an extension wants beyond what was
        // confirmed when it was added; none refuses.
        ExtensionStore::PermissionPrompt askAccess;
        // The network session of the extension's own pages; none gives the
        // profile's.
        std::function<WebKitNetworkSession*()> networkSession;
        // The language of the program's texts, as chrome.i18n reports it.
        std::string uiLanguage { "fr" };
        // Compiles (or takes from the cache) a WebKit content rule list
        // under its identifier, off the main thread; answers the list or the
        // engine's error. None gives the shield's filter store.
        using CompiledRules = std::variant<std::shared_ptr<CompiledRuleList>, std::string>;
        std::function<void(const std::string& identifier, const std::string& rules, std::function<void(CompiledRules)> done)> compileRules;
        // The browser's own shortcuts, which an extension's command never
        // takes; none counts only quitting and the settings.
        std::function<const Shortcuts*()> browserShortcuts;
        // Shows (or replaces) and withdraws a notification on the desktop
        // under a key; none goes through the application's notifications.
        std::function<void(const std::string& key, const DesktopNotification&)> showNotification;
        std::function<void(const std::string& key)> withdrawNotification;
        // The profile's library that chrome.bookmarks, chrome.downloads and
        // the "_favicon" pages work on; none answers that it is not
        // available.
        std::function<BookmarkStore*()> bookmarks;
        std::function<DownloadStore*()> downloads;
        std::function<WebDownloads*()> webDownloads;
        std::function<FaviconCache*()> favicons;
        // Opens a finished download with the desktop's application for its
        // type, and shows a file (or a folder) in the file manager; none
        // goes through FileActions.
        std::function<void(const std::string& path)> openFile;
        std::function<void(const std::string& path)> revealFile;
        // Asks the person whether an extension may open a downloaded file;
        // none asks in a dialog over the key window.
        std::function<void(const std::string& extensionName, const std::string& fileName, std::function<void(bool)> answer)> confirmOpen;
        // The Logbook of the browser's closed tabs (chrome.sessions); none
        // gives the program's, a null one none at all.
        std::function<LogbookStore*()> logbook;
        // The desktop's idle time and screen lock; none gives the session's.
        std::function<IdleMonitor&()> idleMonitor;
        // Keeps the computer (with `display`, its screen too) awake for a
        // reason until the answer is called; none inhibits through the
        // application.
        std::function<std::function<void()>(bool display, const std::string& reason)> keepAwake;
        // The GStreamer sink that plays chrome.tts; empty gives the
        // loudspeaker.
        std::string speechOutput;
        // The kernel's folder (cpuinfo, stat, meminfo, mounts); empty gives
        // "/proc".
        std::string systemFolder;
        // Asks the person whether an extension may be removed; none refuses.
        std::function<void(const UninstallQuestion&, std::function<void(bool accepted)>)> confirmUninstall;
        // The address of a search with the browser's default engine; none
        // asks the settings' engine.
        std::function<Url(const std::string& text)> searchAddress;
        // The person's choice for third-party cookies, and an extension's
        // value put over it (none: the person's again) without touching the
        // stored preference; without them the setting is not controllable.
        std::function<bool()> thirdPartyCookiesAllowed;
        std::function<void(std::optional<bool> allowed)> overrideThirdPartyCookies;
        // The folders searched for native messaging hosts' manifests; none
        // gives the program's configuration folder and the machine's.
        std::function<std::vector<std::string>()> nativeHostFolders;
    };

    // Puts the question of an extension's removal to the person in a modal
    // window ("Supprimer « X » ?", "Annuler", "Supprimer").
    static void askToUninstall(const UninstallQuestion& question, std::function<void(bool accepted)> answer);

    // The process's runtime (made on first use with the shared stores).
    static ExtensionRuntime& shared();

    explicit ExtensionRuntime(Dependencies dependencies);
    ~ExtensionRuntime() override;

    ExtensionRuntime(const ExtensionRuntime&) = delete;
    ExtensionRuntime& operator=(const ExtensionRuntime&) = delete;

    // ExtensionEngine
    void load(const InstalledExtension& extension, std::function<void()> done) override;
    void loadUntilBlocking(const InstalledExtension& extension, std::function<void()> blocking) override;
    // Both: `done` once the load has ended (every list compiled), and
    // `blocking` as soon as its rules block, before or with `done`.
    void load(const InstalledExtension& extension, std::function<void()> done, std::function<void()> blocking);
    void unload(const std::string& id) override;
    void performAction(const std::string& id) override;
    void openOptionsPage(const std::string& id) override;
    void userScriptsSwitched(const std::string& id) override;

    // Makes this runtime the web layer's extension attacher: every ordinary
    // view made from then on runs the loaded extensions.
    void installAsAttacher();
    // Gives a new ordinary view's configuration the loaded extensions.
    void attach(WebViewConfiguration& configuration);

    // Reports the tab differences now (also run every 0.8 s while an
    // extension is loaded).
    void syncTabs();
    ExtensionTabSync& tabSync();

    // What the extension bar and the tests read.
    bool isLoaded(const std::string& id) const;
    size_t loadedCount() const;
    std::optional<std::string> contextIdentifier(const std::string& id) const;
    std::optional<std::string> worldName(const std::string& id) const;
    std::optional<std::string> baseURL(const std::string& id) const;
    WebKitWebView* backgroundView(const std::string& id) const;
    // The extension's offscreen document, if it has one open.
    WebKitWebView* offscreenView(const std::string& id) const;
    ExtensionPopup* popup() const { return m_popup; }
    std::optional<std::string> badgeText(const std::string& id) const;
    std::optional<std::string> actionTitle(const std::string& id) const;
    // A command of the manifest's "commands" was invoked (its shortcut was
    // pressed): "_execute_action" runs the action, any other reaches
    // commands.onCommand with the active tab.
    void runCommand(const std::string& id, const std::string& command);
    // The person clicked an extension's notification (no button) or one of
    // its buttons; the desktop takes the notification away.
    void notificationActivated(const std::string& id, const std::string& notificationID, std::optional<int> button);
    // The desktop key of an extension's notification.
    static std::string notificationKey(const std::string& id, const std::string& notificationID);
    // Whether the extension's action may be used in the tab (its rules and
    // action.enable / disable decide).
    bool actionEnabledIn(const std::string& id, const BrowserTab& tab) const;
    // An extension's badge or title changed.
    sigc::signal<void(const std::string& id)>& actionChanged() { return m_actionChanged; }

    // The extension side panel of the window (ExtensionRuntimeSidePanel.cpp):
    // one at a time, shown beside the page while the tab in front may show
    // it, never in private mode nor for a private or ghost tab.
    struct SidePanelShown {
        std::string extensionID;
        std::string name;
        WebKitWebView* view { nullptr };
        std::string address;
    };
    std::optional<SidePanelShown> sidePanelShown() const;
    // The panel's view while one is open (shown or not), for the tests.
    WebKitWebView* sidePanelView() const { return m_sidePanelView.get(); }
    sigc::signal<void()>& sidePanelChanged() { return m_sidePanelChanged; }
    bool hasSidePanel(const std::string& id) const override;
    // The person opens the extension's panel (its menu), or closes the one
    // shown (its close button).
    void openSidePanel(const std::string& id) override;
    void closeSidePanel();

    // The chrome.* call as a context sent it: answered through `reply`
    // exactly once. Public for the channel's tests.
    struct Loaded;
    struct Caller;
    using Reply = std::function<void(Expected<nlohmann::json>)>;

private:
    friend class ExtensionPopup;
    friend class ExtensionSidePanel;
    // What namespace handlers see of the runtime.
    friend class ExtensionCore;
    struct Manager;
    struct PendingCall;

    BrowserStore& browser() const;
    ExtensionStore& extensions() const;
    Loaded* find(const std::string& id) const;
    Loaded* findByHost(const std::string& host) const;
    Loaded* findByToken(const std::string& token) const;

    // Loading.
    std::optional<std::string> prepare(Loaded& loaded);
    void addTo(WebKitUserContentManager* manager, Loaded& loaded);
    void removeFrom(WebKitUserContentManager* manager, Loaded& loaded);
    void registerManager(WebKitUserContentManager* manager, bool ordinary);
    static void managerFinalized(gpointer data, GObject* manager);
    void startBackground(Loaded& loaded);
    void backgroundFinished(Loaded& loaded);
    void readIcon(Loaded& loaded);
    WebKitWebView* makeExtensionView(Loaded& loaded);

    // The channel (ExtensionRuntimeChannel.cpp).
    void ensureScheme();
    void serve(WebKitURISchemeRequest* request);
    bool receive(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply, Loaded* content);
    std::optional<Caller> identify(WebKitUserContentManager* manager, const std::string& token, Loaded* content);
    WebKitWebView* viewOf(WebKitUserContentManager* manager) const;
    std::shared_ptr<BrowserTab> tabOf(WebKitWebView* view) const;
    std::vector<WebKitWebView*> extensionPages(const Loaded& loaded) const;
    void dispatchToPages(const Loaded& loaded, const std::string& event, const nlohmann::json& arguments);
    void dispatchToContent(const Loaded& loaded, const std::string& event, const nlohmann::json& arguments);
    // The extensions that hold a permission, and events sent to their pages
    // (each extension gets them all, in order).
    std::vector<Loaded*> holdersOf(const std::string& permission) const;
    void dispatchToHolders(const std::string& permission, const std::vector<std::pair<std::string, nlohmann::json>>& events);
    void dispatchToHolders(const std::string& permission, const std::string& event, const nlohmann::json& arguments);
    // An icon given as one path or as paths by size (the one nearest 32
    // pixels), read from the extension's folder: the path chosen, and its
    // bytes when it could be read.
    struct IconFile {
        std::optional<std::string> path;
        std::optional<std::string> bytes;
    };
    static IconFile iconFile(const Loaded& loaded, const nlohmann::json& path);
    void evaluate(WebKitWebView* view, const std::string& script, const char* world, std::function<void(std::optional<nlohmann::json>)> done);
    void sendToPages(const Caller& caller, const nlohmann::json& message, Reply reply);
    void sendToTab(const Caller& caller, const std::shared_ptr<BrowserTab>& tab, const nlohmann::json& message, Reply reply);
    void respond(const Caller& caller, int callID, const nlohmann::json& response);
    void receiverDone(int callID, const std::string& receiver, bool willRespond);
    nlohmann::json senderOf(const Caller& caller);
    void failPendingCalls(Loaded& loaded);
    void deliverWaitingMessages(Loaded& loaded);
    void viewGone(WebKitWebView* view);
    // After a tab closed: what the handlers keep of views no longer alive
    // (a closed tab's) goes.
    void dropGoneViews();

    // The guarded call path (ExtensionRuntimeApi.cpp): a call goes to the
    // dispatch table's row of its name; `addOwnFunctions` puts there the
    // namespaces the runtime still answers itself.
    void call(const Caller& caller, const std::string& api, const nlohmann::json& arguments, Reply reply);
    void addOwnFunctions();

    // Network rules (ExtensionRuntimeNetRules.cpp): built on NetRuleCompiler's
    // worker, compiled by WebKit off the main thread.
    enum class NetRuleParts { staticRules = 1, changingRules = 2, both = 3 };
    using NetRulesDone = std::function<void(std::optional<std::string> error)>;
    void applyNetRules(Loaded& loaded, NetRuleParts parts, NetRulesDone done);
    void buildNetRulePart(Loaded& loaded, bool staticPart, bool withoutRegexRules, bool useIndex, NetRulesDone done);
    void netRulesBuilt(const std::string& host, bool staticPart, unsigned generation, std::shared_ptr<NetRuleBuild> build, bool withoutRegexRules,
        NetRulesDone done);
    void compileNetRuleLists(const std::string& host, bool staticPart, unsigned generation, std::shared_ptr<NetRuleBuild> build, size_t index,
        std::vector<std::shared_ptr<CompiledRuleList>> made, bool withoutRegexRules, NetRulesDone done);
    void installNetFilters(Loaded& loaded, NetRulePart& part, std::vector<std::shared_ptr<CompiledRuleList>> filters);
    void installNetFilters(WebKitUserContentManager* manager);
    // Takes one list of a part as it lands (none: only counted) and says
    // where the part stands on the extension's row.
    void netRuleListLanded(const std::string& host, bool staticPart, unsigned generation, std::shared_ptr<CompiledRuleList> list);
    void publishNetRuleState(Loaded& loaded);
    // The web process module's rules and pages.
    void connectWebProcessModule();
    std::string carriedState(bool rules, bool pages);
    void publishCarriedRules();
    void publishPages();
    void runScript(Loaded& loaded, const std::shared_ptr<BrowserTab>& tab, const std::string& script, bool mainWorld, bool functionBody, Reply reply);
    bool mayReadTab(const Loaded& loaded, const ZelthExtTab& tab) const;
    bool mayScriptTab(const Loaded& loaded, const BrowserTab& tab) const;

    // Commands (ExtensionRuntimeCommands.cpp).
    void publishCommands(const Loaded& loaded);

    // Site icons (ExtensionRuntimeFavicon.cpp).
    void serveFavicon(WebKitURISchemeRequest* request, const Loaded& loaded, const std::string& query);


    // Clipboard and position of the extension's views
    // (ExtensionRuntimeDeviceAccess.cpp).
    void allowDeviceAccess(const Loaded& loaded, WebKitSettings* settings);
    void answerPermissionRequests(const Loaded& loaded, WebKitWebView* view);

    // A step of an ordinary tab's main-frame load: what the runtime does
    // for it (the pages' table, the site's settings, the proxy's failure),
    // then chrome.webNavigation's events.
    void navigationStep(WebKitWebView* view, const std::shared_ptr<BrowserTab>& tab, int step, const std::string& address, const GError* error);

    // Chrome's name ("net::ERR_…") for what made a load fail.
    static std::string chromeNetError(const GError* error);

    // Requests of the ordinary pages (ExtensionRuntimeWebRequest.cpp): the
    // web process module reports each as it leaves; the view's resources
    // tell its response, its end or its failure.
    struct WebRequest {
        // The details every event of the request carries.
        nlohmann::json details;
        nlohmann::json requestHeaders;
        // The tab's window for listeners filtered by window.
        int windowID { -1 };
        bool responded { false };
    };
    struct WebRequestView {
        // The module's id of a request → the id extensions see.
        std::map<std::string, std::string> ids;
        // The requests still open, the oldest first.
        std::list<WebRequest> open;
    };
    void watchWebRequests();
    bool observesRequests() const;
    static void webRequestViewFinalized(gpointer data, GObject* view);
    void requestReported(WebKitWebView* view, const std::string& text);
    void resourceStarted(WebKitWebView* view, WebKitWebResource* resource);
    void resourceResponded(WebKitWebView* view, WebKitWebResource* resource);
    void resourceEnded(WebKitWebView* view, WebKitWebResource* resource, const GError* error);
    void dispatchWebRequest(const WebRequest& request, const std::string& event, const nlohmann::json& extra);

    // A main-frame load of an ordinary tab failed: a failure of the proxy an
    // extension put in force reaches that extension's proxy.onProxyError
    // (runtime/ProxyHandler).
    void proxyLoadFailed(const std::string& address, const GError* error);

    // Site settings (ExtensionRuntimeSiteSettings.cpp).
    // The setting the loaded extensions' rules give a kind ("javascript")
    // for a page of `primaryAddress` in one of `secondaryAddress`, if one
    // does.
    std::optional<std::string> siteRuleFor(const std::string& kind, const std::string& primaryAddress, const std::string& secondaryAddress) const;
    // Gives an ordinary view the settings of the site it starts loading,
    // and answers its permission requests by the rules.
    void watchSiteSettings(WebKitWebView* view);
    void applySiteSettings(WebKitWebView* view, const std::string& address);
    bool answerSitePermission(WebKitWebView* view, WebKitPermissionRequest* request);

    // Action state (ExtensionRuntimeActions.cpp).
    // Writes into the store which actions are off in the tab in front.
    void publishActionStates();

    // User scripts (ExtensionRuntimeUserScripts.cpp).
    void installUserScripts(Loaded& loaded);
    // runtime.getContexts (ExtensionRuntimeOffscreen.cpp).
    void callContexts(const Caller& caller, const std::string& api, const nlohmann::json& arguments, Reply reply);

    // The side panel (ExtensionRuntimeSidePanel.cpp).
    struct OpenSidePanel {
        std::string id;
        // A panel opened for one tab with a page of its own shows there only.
        std::optional<Uuid> tab;
    };
    // The page the extension's panel shows in the tab (none: it shows none).
    std::optional<std::string> sidePanelPageFor(const Loaded& loaded, const BrowserTab* tab) const;
    void showSidePanel(const std::string& id, std::optional<Uuid> tab);
    void hideSidePanel(const std::string& id);
    void updateSidePanel();
    void releaseSidePanelView();
    void watchSidePanelTabs();
    // An event of a person's gesture: its listeners' calls carry its key.
    void dispatchGesture(Loaded& loaded, const std::string& event, const nlohmann::json& arguments);

    // The popup and activation.
    void presentPopup(Loaded& loaded, const std::string& popupURL, std::function<void()> completion);
    void activateApplication();
    Gtk::Window* keyWindow() const;
    WindowFrame mainWindowFrame() const;

    // ExtensionTabListener
    void tabOpened(ZelthExtTab& tab) override;
    void tabClosed(ZelthExtTab& tab, bool windowClosing) override;
    void tabPropertiesChanged(ZelthExtTab& tab, unsigned properties) override;
    void tabActivated(ZelthExtTab& tab, ZelthExtTab* previous) override;
    nlohmann::json tabFor(const Loaded& loaded, ZelthExtTab& tab);

    Dependencies m_dependencies;
    std::map<std::string, std::unique_ptr<Loaded>> m_loaded;
    std::map<WebKitUserContentManager*, std::unique_ptr<Manager>> m_managers;
    std::unique_ptr<ExtensionTabSync> m_sync;
    ExtensionPopup* m_popup { nullptr };
    std::optional<OpenSidePanel> m_sidePanelOpen;
    GObjectPtr<WebKitWebView> m_sidePanelView;
    std::string m_sidePanelViewID;
    std::string m_sidePanelAddress;
    sigc::signal<void()> m_sidePanelChanged;
    std::vector<sigc::connection> m_sidePanelWatch;
    std::map<int, std::unique_ptr<PendingCall>> m_calls;
    // The open requests of each ordinary view, and the next id.
    std::map<WebKitWebView*, WebRequestView> m_webRequests;
    uint64_t m_nextWebRequest { 1 };
    int m_nextCall { 1 };
    int m_nextWorld { 1 };
    // Numbers every change of any extension's network rules.
    unsigned m_netGeneration { 0 };
    // The table of ordinary pages the web processes last got.
    std::string m_publishedPages;
    sigc::signal<void(const std::string& id)> m_actionChanged;
    std::shared_ptr<ExtensionRuntime*> m_alive;
    // The namespace handlers' view of the runtime, and the table of their
    // functions (they go first, as the runtime ends).
    std::unique_ptr<ExtensionCore> m_core;
    std::unique_ptr<ExtensionDispatch> m_dispatch;
};

}
