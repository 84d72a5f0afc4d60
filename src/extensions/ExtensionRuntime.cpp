// Loading and unloading extensions, the views that run them, and what the
// tab sync reports to their pages.
#include "extensions/ExtensionRuntime.h"

#include "browser/BrowserStore.h"
#include "extensions/ChromeTabs.h"
#include "extensions/ExtensionBrowserActions.h"
#include "extensions/ExtensionCompatibility.h"
#include "extensions/ExtensionPopup.h"
#include "extensions/ExtensionResources.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "extensions/ExtensionUserScriptsSwitch.h"
#include "extensions/ExtensionsStylesheet.h"
#include "extensions/JsLiteral.h"
#include "extensions/ManifestName.h"
#include "extensions/PermissionPrompt.h"
#include "extensions/runtime/ExtensionDispatch.h"
#include "extensions/runtime/MenusHandler.h"
#include "extensions/runtime/NavigationHandler.h"
#include "extensions/runtime/FontSettingsHandler.h"
#include "extensions/runtime/NotificationsHandler.h"
#include "extensions/runtime/ProxyHandler.h"
#include "library/BookmarkStore.h"
#include "library/DownloadStore.h"
#include "library/FaviconCache.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "storage/DataFolders.h"
#include "storage/Json.h"
#include "storage/SettingsStore.h"
#include "web/ContentBlocker.h"
#include "web/PageScripts.h"
#include "web/ProfileWebsiteData.h"
#include "web/WebDownloads.h"
#include "web/WebContextMenu.h"
#include "web/WebConfigFactory.h"
#include "web/MainFrameDecision.h"
#include "web/WebTabController.h"
#include "web/WebViewConfiguration.h"
#include "shell/ExtensionShortcuts.h"
#include "shell/Shortcuts.h"

#include <glibmm/main.h>
#include <sys/random.h>

#include <algorithm>

namespace vantrel {

namespace {

using nlohmann::json;

// Content scripts larger than this are not read (a packed script of many
// megabytes is already rare).
constexpr size_t maximumScriptBytes = 32u << 20;
// 1 << 20 is 1,048,576 bytes, the limit readIcon passes when it reads an icon.
constexpr size_t maximumIconBytes = 1u << 20;

// Makes the key by which an extension's pages are recognised: 24 random bytes written as 48 hex
// digits. load makes a new one each time, so a key from before an unload no longer matches in
// findByToken.
std::string randomKey()
{
    unsigned char bytes[24];
    size_t filled = 0;
    // getrandom may fill less than was asked, so the loop continues from where it stopped; an
    // error or an empty answer ends it.
    while (filled < sizeof(bytes)) {
        ssize_t got = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (got <= 0)
            break;
        filled += static_cast<size_t>(got);
    }
    // Never a predictable key: GLib's generator fills what the system did not.
    for (size_t i = filled; i < sizeof(bytes); ++i)
        bytes[i] = static_cast<unsigned char>(g_random_int());
    static const char digits[] = "0123456789abcdef";
    std::string key;
    for (unsigned char byte : bytes) {
        // The high half comes first: the byte 0xA7 gives "a7".
        key += digits[byte >> 4];
        key += digits[byte & 15];
    }
    return key;
}

// The chrome.* namespace a missing permission stands for, if any.
std::optional<std::string> namespaceOfPermission(const std::string& permission)
{
    static const std::map<std::string, std::string> renamed {
        { "webRequestBlocking", "webRequest" },
        { "declarativeNetRequestFeedback", "declarativeNetRequest" },
        { "declarativeNetRequestWithHostAccess", "declarativeNetRequest" },
        { "downloads.open", "downloads" },
        { "downloads.ui", "downloads" },
        { "identity.email", "identity" },
    };
    static const std::set<std::string> withoutNamespace {
        "nativeMessaging", "background", "clipboardRead", "clipboardWrite", "geolocation",
    };
    // Tested before the general rule at the end, which would otherwise turn "geolocation" into a
    // namespace of that name.
    if (withoutNamespace.count(permission))
        return std::nullopt;
    if (auto found = renamed.find(permission); found != renamed.end())
        return found->second;
    // The text before the first dot, or the whole text without one: "system.cpu" gives "system". A
    // name that begins with a dot gives nothing.
    std::string name = permission.substr(0, permission.find('.'));
    return name.empty() ? std::nullopt : std::optional<std::string>(name);
}

// Reads a text file of the extension by the path its manifest gives. A path that does not resolve
// inside the folder and a file that cannot be read give the same empty answer.
std::optional<std::string> readResource(const std::string& folder, const std::string& path, size_t limit)
{
    auto file = resolveExtensionResource(folder, path);
    if (!file)
        return std::nullopt;
    auto text = readRegularFile(*file, limit);
    if (!text)
        return std::nullopt;
    // These three bytes are UTF-8's byte order mark. The text is pasted into larger scripts and
    // style elements, where the mark would become a stray character in the content.
    if (text->rfind("\xEF\xBB\xBF", 0) == 0)
        text->erase(0, 3);
    return text;
}

// How long a background waits before its page is asked for, from
// VANTREL_BACKGROUND_START_DELAY (seconds, at most a minute): a start can
// be tried as a busy machine makes it, with the extensions' workers slow to
// come up while the first page loads.
unsigned backgroundStartDelayMilliseconds()
{
    // Read once, at the first call; a later change of the variable has no effect in this process.
    static const unsigned delay = [] {
        const char* text = g_getenv("VANTREL_BACKGROUND_START_DELAY");
        double seconds = text ? g_ascii_strtod(text, nullptr) : 0;
        // "0.5" gives 500 milliseconds. An unset variable, text that is no number, a negative
        // number and anything over 60 all give 0, which startBackground takes as no delay.
        return seconds > 0 && seconds <= 60 ? static_cast<unsigned>(seconds * 1000) : 0u;
    }();
    return delay;
}

// Makes the null-terminated array WebKit's C functions expect. The pointers borrow from `texts`,
// which must stay alive and unchanged while the array is in use; a temporary must not be passed.
// An empty list gives an array that holds just the null.
std::vector<const char*> cStrings(const std::vector<std::string>& texts)
{
    std::vector<const char*> list;
    for (const auto& text : texts)
        list.push_back(text.c_str());
    list.push_back(nullptr);
    return list;
}

// The extension's version at its last start in this profile, none on its
// first. The record is the program's own file in a folder anyone with the
// profile can touch: one that is not a regular file, too large, not JSON or
// holds no version text is set aside and the start counts as a first one.
std::optional<std::string> recordedVersion(const std::string& statePath)
{
    // Asked before the read, because the read itself may move a damaged file away; afterwards a
    // damaged record could not be told from a first start.
    bool existed = fileExists(statePath);
    auto state = readStoredJSON(statePath, nlohmann::json::value_t::object, StoredRecordBytes::state);
    if (state) {
        auto version = state->find("version");
        if (version != state->end() && version->is_string())
            return version->get<std::string>();
        // readStoredJSON accepted the file as an object, so the missing version text has to be
        // dealt with here.
        setAsideDamagedFile(statePath);
    }
    // Reached without a version: a file that was there is reported, one that never existed is not.
    if (existed)
        g_warning("The extension state %s is damaged and was set aside; the extension starts as newly installed.", statePath.c_str());
    return std::nullopt;
}

// Whether WebKit's allow and block lists alone say exactly where a content
// script runs: no globs, and patterns WebKit reads as they are.
bool webKitListsAreExact(const ContentScript& script)
{
    // WebKit's lists have no place for globs, so a single glob sends the script to the test made
    // in prepare.
    if (!script.includeGlobs.empty() || !script.excludeGlobs.empty())
        return false;
    for (const auto* list : { &script.matches, &script.excludeMatches }) {
        for (const auto& text : *list) {
            auto pattern = MatchPattern::parse(text);
            if (!pattern)
                continue;
            auto forms = pattern->webKitPatterns();
            // A pattern that WebKit needs in several forms, or in a form other than its own text,
            // may cover other pages than it says. "<all_urls>" is let through whatever its forms
            // are.
            if (text != "<all_urls>" && (forms.size() != 1 || forms.front() != text))
                return false;
        }
    }
    return true;
}

// The expressions travel as text inside a script's source and are compiled in the page, so they
// have to be written in JavaScript's syntax.
json regexList(const std::vector<MatchPattern>& patterns)
{
    json list = json::array();
    for (const auto& pattern : patterns)
        list.push_back(pattern.regexSource());
    return list;
}

json globRegexList(const std::vector<std::string>& globs)
{
    json list = json::array();
    for (const auto& glob : globs)
        list.push_back(globRegexSource(glob));
    return list;
}

}

// Gives the parsed file if its top value is of the asked kind. Well-formed JSON of another kind,
// such as an array where an object is due, counts as damaged and is set aside like text that does
// not parse. Callers get the same empty answer for an absent and a damaged file.
std::optional<nlohmann::json> readStoredJSON(const std::string& path, nlohmann::json::value_t kind, uint64_t maximumBytes)
{
    // Sets aside what is not a regular file (a link to a device, a folder)
    // and what is past the bound, unread.
    auto text = readStoreFile(path, maximumBytes);
    if (!text)
        return std::nullopt;
    auto parsed = parseJSON(*text);
    if (!parsed || parsed->type() != kind) {
        setAsideDamagedFile(path);
        return std::nullopt;
    }
    return parsed;
}

// Turns the value into text at once and leaves the writing to the disk queue, so the caller may
// change the value as soon as this returns. The file may not exist yet at that moment.
void writeStoredJSON(const std::string& folder, const std::string& fileName, const nlohmann::json& value)
{
    // Invalid UTF-8 in a string is replaced; by default the JSON library would throw here.
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string path = joinPath(folder, fileName);
    // The lambda owns copies of its three strings, since it runs after this function has returned.
    // The folder comes first, as the file is written inside it.
    SerialQueue::disk().submit([folder, path, text] {
        ensurePrivateDirectory(folder);
        writeAtomically(text, path);
    });
}

// Two extensions may use the same notification id, so the host is part of the key. The host holds
// only letters, so the colon after it is unambiguous even if the notification id contains colons.
std::string ExtensionRuntime::notificationKey(const std::string& id, const std::string& notificationID)
{
    return "vantrel-extension:" + extensionURLHost(id) + ":" + notificationID;
}

void ExtensionRuntime::notificationActivated(const std::string& id, const std::string& notificationID, std::optional<int> button)
{
    if (auto* notifications = m_dispatch->handler<NotificationsHandler>())
        notifications->activated(id, notificationID, button);
}

ExtensionRuntime& ExtensionRuntime::shared()
{
    // Allocated and not deleted, so the destructor does not run while the other shared objects are
    // being torn down at exit. The dependencies are functions, so that each store is reached at
    // its first use rather than when the runtime is made. An entry left empty has to be tested
    // before it is called, as makeExtensionView does for the network session.
    static ExtensionRuntime* runtime = new ExtensionRuntime({
        .browser = []() -> BrowserStore& { return BrowserStore::shared(); },
        .extensions = []() -> ExtensionStore& { return ExtensionStore::shared(); },
        .dataFolder = [] { return dataRoot(); },
        .keyWindow = {},
        .askAccess = [](const PermissionRequest& request, std::function<void(bool)> answer) {
            // The prompt's styles have to be in place before the prompt is built.
            installExtensionsStylesheet();
            PermissionPrompt::open(request, std::move(answer), PermissionPrompt::Purpose::moreAccess);
        },
        .networkSession = {},
        .uiLanguage = "fr",
        .compileRules = {},
        .browserShortcuts = []() -> const Shortcuts* { return &Shortcuts::shared(); },
        .showNotification = {},
        .withdrawNotification = {},
        .bookmarks = []() -> BookmarkStore* { return &BookmarkStore::shared(); },
        .downloads = []() -> DownloadStore* { return &DownloadStore::shared(); },
        .webDownloads = []() -> WebDownloads* { return &WebDownloads::shared(); },
        .favicons = []() -> FaviconCache* { return &FaviconCache::shared(); },
        .openFile = {},
        .revealFile = {},
        .confirmOpen = {},
        .idleMonitor = {},
        .keepAwake = {},
        .speechOutput = {},
        .systemFolder = {},
        .confirmUninstall = [](const UninstallQuestion& question, std::function<void(bool)> answer) {
            installExtensionsStylesheet();
            askToUninstall(question, std::move(answer));
        },
        .searchAddress = {},
        .thirdPartyCookiesAllowed = [] { return !SettingsStore::shared().blockThirdPartyCookies.get(); },
        .overrideThirdPartyCookies = [](std::optional<bool> allowed) { ContentBlocker::shared().setThirdPartyCookiesOverride(allowed); },
    });
    return *runtime;
}

// m_alive holds a pointer to this object, and its weak copies go to the hooks and timers that may
// outlive it. Each of them locks its copy before it touches the runtime.
ExtensionRuntime::ExtensionRuntime(Dependencies dependencies)
    : m_dependencies(std::move(dependencies))
    , m_alive(std::make_shared<ExtensionRuntime*>(this))
    , m_core(std::make_unique<ExtensionCore>(*this))
    , m_dispatch(std::make_unique<ExtensionDispatch>(*m_core))
{
    addOwnFunctions();
    // The id is ignored: a change of one extension's action publishes the states of all of them.
    m_actionChanged.connect([this](const std::string&) { guarded("an action's change", [&] { publishActionStates(); }); });
}

// Takes everything apart in an order that keeps callbacks from reaching what is already gone:
// first the weak handles, then the handlers, the popup and panel, the content managers, and the
// loaded extensions. Pending calls are answered last.
ExtensionRuntime::~ExtensionRuntime()
{
    // From here on lock() gives null in the process-wide hooks and in pending timers, so they
    // return at once.
    m_alive.reset();
    // The handlers let go of what they hold (timers, notifications shown,
    // the desktop's watches) first.
    m_dispatch.reset();
    releaseExtensionScheme(this);
    // The member is null before the delete starts, so code that runs during the popup's
    // destruction does not find a half-destroyed one.
    delete std::exchange(m_popup, nullptr);
    for (auto& connection : m_sidePanelWatch)
        connection.disconnect();
    m_sidePanelWatch.clear();
    m_sidePanelOpen.reset();
    if (m_sidePanelView) {
        // Out of the window's panel before the view goes.
        m_sidePanelView.reset();
        m_sidePanelChanged.emit();
    }
    // Has to run while m_loaded is still full, as removeFrom needs each extension's scripts,
    // filters and channel to withdraw them.
    for (auto& [manager, entry] : m_managers) {
        for (auto& [id, loaded] : m_loaded)
            removeFrom(manager, *loaded);
        // Disconnects the page channel's handler, whose data is this runtime. The handlers of the
        // extensions' own channels carry another data pointer, and removeFrom has already
        // disconnected them.
        g_signal_handlers_disconnect_by_data(manager, this);
        webkit_user_content_manager_unregister_script_message_handler(manager, extensionPageChannel, nullptr);
        // Without this, a manager that outlives the runtime would call managerFinalized with a
        // dead pointer.
        g_object_weak_unref(G_OBJECT(manager), managerFinalized, this);
    }
    m_managers.clear();
    for (auto& [id, loaded] : m_loaded)
        ExtensionShortcuts::shared().publish(id, {});
    m_loaded.clear();
    m_sync.reset();
    // A caller still waiting gets an error instead of no answer at all.
    for (auto& [id, pending] : m_calls) {
        if (pending->reply)
            pending->reply(Error::make(40, "Extension context invalidated."));
    }
}

BrowserStore& ExtensionRuntime::browser() const
{
    return m_dependencies.browser();
}

ExtensionStore& ExtensionRuntime::extensions() const
{
    return m_dependencies.extensions();
}

// Makes the sync at its first use, with this runtime as its listener, so a profile that loads no
// extension need not pay for it. The reference stays good until the runtime is destroyed.
ExtensionTabSync& ExtensionRuntime::tabSync()
{
    if (!m_sync) {
        m_sync = std::make_unique<ExtensionTabSync>(browser(), static_cast<ExtensionTabListener&>(*this));
        m_sync->setWindowFrameProvider([this] { return mainWindowFrame(); });
    }
    return *m_sync;
}

// Unlike tabSync, does not create the sync: before its first use there is nothing to bring up to
// date.
void ExtensionRuntime::syncTabs()
{
    if (m_sync)
        m_sync->syncTabs();
}

// The pointer is good until the extension is unloaded, which destroys the object. Code that waits
// has to keep the id or the host and look the extension up again.
ExtensionRuntime::Loaded* ExtensionRuntime::find(const std::string& id) const
{
    auto found = m_loaded.find(id);
    return found != m_loaded.end() ? found->second.get() : nullptr;
}

// Callbacks bind the host rather than a pointer: the search finds nothing after an unload. The map
// is keyed by id, which differs from the host for ids that are not store ids, hence the walk.
ExtensionRuntime::Loaded* ExtensionRuntime::findByHost(const std::string& host) const
{
    for (const auto& [id, loaded] : m_loaded) {
        if (loaded->host == host)
            return loaded.get();
    }
    return nullptr;
}

ExtensionRuntime::Loaded* ExtensionRuntime::findByToken(const std::string& token) const
{
    // An empty token matches nothing, so a message without one cannot be taken for an extension's.
    if (token.empty())
        return nullptr;
    for (const auto& [id, loaded] : m_loaded) {
        if (loaded->token == token)
            return loaded.get();
    }
    return nullptr;
}

bool ExtensionRuntime::isLoaded(const std::string& id) const
{
    return find(id) != nullptr;
}

size_t ExtensionRuntime::loadedCount() const
{
    return m_loaded.size();
}

std::optional<std::string> ExtensionRuntime::contextIdentifier(const std::string& id) const
{
    auto* loaded = find(id);
    return loaded ? std::optional<std::string>(loaded->contextIdentifier) : std::nullopt;
}

std::optional<std::string> ExtensionRuntime::worldName(const std::string& id) const
{
    auto* loaded = find(id);
    return loaded ? std::optional<std::string>(loaded->world) : std::nullopt;
}

std::optional<std::string> ExtensionRuntime::baseURL(const std::string& id) const
{
    auto* loaded = find(id);
    return loaded ? std::optional<std::string>(std::string(extensionScheme) + "://" + loaded->host + "/") : std::nullopt;
}

WebKitWebView* ExtensionRuntime::backgroundView(const std::string& id) const
{
    auto* loaded = find(id);
    return loaded ? loaded->background.get() : nullptr;
}

// The answer is empty both for an extension that is not loaded and for one without a badge.
std::optional<std::string> ExtensionRuntime::badgeText(const std::string& id) const
{
    auto* loaded = find(id);
    return loaded ? loaded->badge : std::nullopt;
}

std::optional<std::string> ExtensionRuntime::actionTitle(const std::string& id) const
{
    auto* loaded = find(id);
    if (!loaded)
        return std::nullopt;
    // A title set while the extension runs wins over the manifest's, even if it is empty text:
    // what counts is whether it was set.
    if (loaded->title)
        return loaded->title;
    return loaded->manifest.defaultTitle ? std::optional<std::string>(loaded->messages.localized(*loaded->manifest.defaultTitle)) : std::nullopt;
}

// Attaching to views.

void ExtensionRuntime::installAsAttacher()
{
    // The hooks below are process-wide and stay installed when this runtime goes, so they hold a
    // weak handle and not `this`. Installing again, from another runtime, replaces the assigned
    // hooks.
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    setExtensionControllerAttacher([alive](WebViewConfiguration& configuration) {
        if (auto runtime = alive.lock())
            (*runtime)->attach(configuration);
    });
    setExtensionRuleListsInstaller([alive](WebKitUserContentManager* manager) {
        if (auto runtime = alive.lock())
            (*runtime)->installNetFilters(manager);
    });
    WebTabController::pageHooks().navigation = [alive](WebTabController& controller, WebTabController::PageHooks::NavigationStep step,
                                                   const std::string& address, const GError* error) {
        auto runtime = alive.lock();
        if (!runtime)
            return;
        guarded("a navigation", [&] {
            auto tab = controller.tab();
            if (tab)
                (*runtime)->navigationStep(controller.webView().webView(), tab, static_cast<int>(step), address, error);
        });
    };
    // Called with the address that is being decided on, so that the site's settings can be applied
    // to the view for that address.
    mainFrameDecisionHook() = [alive](WebTabController& controller, const std::string& address) {
        auto runtime = alive.lock();
        if (!runtime)
            return;
        guarded("a site's settings", [&] {
            auto tab = controller.tab();
            // A private or ghost tab never follows an extension's rules.
            if (!tab || tab->isPrivate || tab->isGhost)
                return;
            (*runtime)->watchSiteSettings(controller.webView().webView());
            (*runtime)->applySiteSettings(controller.webView().webView(), address);
        });
    };
    WebTabController::pageHooks().openedTab = [alive](WebTabController& controller, const std::shared_ptr<BrowserTab>& opened, const std::string& address) {
        auto runtime = alive.lock();
        if (!runtime)
            return;
        guarded("an opened tab", [&] {
            auto* navigations = (*runtime)->m_dispatch->handler<NavigationHandler>();
            if (auto tab = controller.tab(); tab && navigations)
                navigations->openedTab(tab, opened, address);
        });
    };
    WebTabController::pageHooks().viewLetGo = [alive](WebKitWebView* view) {
        if (auto runtime = alive.lock())
            guarded("a tab's page let go", [&] { (*runtime)->viewGone(view); });
    };
    setExtensionMenuContributor([alive](WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit, const std::shared_ptr<BrowserTab>& tab) {
        if (auto runtime = alive.lock())
            guarded("the page's menu", [&] {
                if (auto* menus = (*runtime)->m_dispatch->handler<MenusHandler>())
                    menus->contributeMenu(view, menu, hit, tab);
            });
    });
}

void ExtensionRuntime::navigationStep(WebKitWebView* view, const std::shared_ptr<BrowserTab>& tab, int step, const std::string& address, const GError* error)
{
    using Step = WebTabController::PageHooks::NavigationStep;
    // A page that joined since the web processes last heard of the pages.
    publishPages();
    // A private or ghost tab's addresses are never kept, not even here.
    if (!tab || tab->isPrivate || tab->isGhost)
        return;
    // The steps after the start keep the settings applied here.
    if (static_cast<Step>(step) == Step::started) {
        // Before the page's document arrives: its site's settings.
        watchSiteSettings(view);
        applySiteSettings(view, address);
    }
    // The dispatcher may already be gone, as it is reset early in the destructor.
    auto* navigations = m_dispatch ? m_dispatch->handler<NavigationHandler>() : nullptr;
    // A failure may come without its address. The navigation handler is then asked for the one it
    // holds for this view, before it is told of the failure itself below.
    if (static_cast<Step>(step) == Step::failed)
        proxyLoadFailed(address.empty() && navigations ? navigations->navigationAddress(view) : address, error);
    if (navigations)
        navigations->navigationStep(view, tab, step, address, error);
}

// Prepares a new view's configuration: the extension scheme first, then the content manager, which
// receives the scripts of the extensions already loaded. A configuration without a manager is left
// alone, its font settings included.
void ExtensionRuntime::attach(WebViewConfiguration& configuration)
{
    if (!configuration.userContentManager)
        return;
    ensureScheme();
    registerManager(configuration.userContentManager.get(), true);
    if (auto* fonts = m_dispatch->handler<FontSettingsHandler>())
        fonts->followWebSettings(configuration.settings.get());
}

void ExtensionRuntime::proxyLoadFailed(const std::string& address, const GError* error)
{
    if (auto* proxy = m_dispatch->handler<ProxyHandler>())
        proxy->loadFailed(address, error);
}

// Called by GObject while the manager is being destroyed. The pointer serves as a key to forget
// and must not be used to call WebKit, which is why removeFrom has no place here.
void ExtensionRuntime::managerFinalized(gpointer data, GObject* manager)
{
    auto* runtime = static_cast<ExtensionRuntime*>(data);
    runtime->m_managers.erase(reinterpret_cast<WebKitUserContentManager*>(manager));
    if (runtime->m_dispatch)
        runtime->m_dispatch->contentManagerGone(reinterpret_cast<WebKitUserContentManager*>(manager));
}

// Makes a manager known once and listens to the channel that extension pages share. An ordinary
// manager, one of the browser's page views, also receives each loaded extension's scripts, styles
// and filters. A manager made for an extension's own view does not: makeExtensionView gives it the
// one script it needs.
void ExtensionRuntime::registerManager(WebKitUserContentManager* manager, bool ordinary)
{
    // The same manager may come with several views; a second round would connect the handler twice
    // and add every script again.
    if (m_managers.count(manager))
        return;
    auto entry = std::make_unique<Manager>();
    entry->manager = manager;
    entry->ordinary = ordinary;
    // The map holds the manager without owning it, so it has to hear when the manager goes.
    g_object_weak_ref(G_OBJECT(manager), managerFinalized, this);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, extensionPageChannel, nullptr);
    std::string signal = std::string("script-message-with-reply-received::") + extensionPageChannel;
    // No extension is passed to receive, because the shared channel does not say which one is
    // speaking. The plus turns the lambda into the plain function pointer that GObject takes.
    g_signal_connect(manager, signal.c_str(),
        G_CALLBACK(+[](WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) -> gboolean {
            return static_cast<ExtensionRuntime*>(data)->receive(manager, message, reply, nullptr);
        }),
        this);
    m_managers[manager] = std::move(entry);
    if (ordinary) {
        m_dispatch->contentManagerAdded(manager);
    }
    if (ordinary) {
        // Covers the extensions that joined before this manager; those that join later reach it
        // through the loop in load.
        for (auto& [id, loaded] : m_loaded)
            addTo(manager, *loaded);
    }
}

// Puts one extension on one manager; removeFrom undoes it. Whatever is added here needs its
// counterpart there, or it stays in the view after an unload. The page bridge needs no line of its
// own, since prepare puts a second copy of it into loaded.scripts.
void ExtensionRuntime::addTo(WebKitUserContentManager* manager, Loaded& loaded)
{
    for (const auto& script : loaded.scripts)
        webkit_user_content_manager_add_script(manager, script->script);
    for (const auto& script : loaded.userScriptHolders)
        webkit_user_content_manager_add_script(manager, script->script);
    for (const auto& style : loaded.styles)
        webkit_user_content_manager_add_style_sheet(manager, style->sheet);
    for (const auto* part : { &loaded.netRules.staticPart, &loaded.netRules.changingPart }) {
        for (const auto& filter : part->filters)
            webkit_user_content_manager_add_filter(manager, filter->get());
    }
    // Registered for the extension's own script world, so the page's own scripts do not see this
    // channel.
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, loaded.channel.c_str(), loaded.world.c_str());
    std::string signal = "script-message-with-reply-received::" + loaded.channel;
    // The binding names the extension by its host: a message that arrives
    // after an unload finds nothing.
    g_signal_connect_data(manager, signal.c_str(),
        G_CALLBACK((+[](WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) -> gboolean {
            auto* binding = static_cast<std::pair<ExtensionRuntime*, std::string>*>(data);
            return binding->first->receive(manager, message, reply, binding->first->findByHost(binding->second));
        })),
        new std::pair<ExtensionRuntime*, std::string>(this, loaded.host),
        +[](gpointer data, GClosure*) { delete static_cast<std::pair<ExtensionRuntime*, std::string>*>(data); },
        GConnectFlags(0));
}

// Withdraws what addTo put on a manager, using the same objects, so the holders must still be
// alive. It is called for every known manager, including those of extension views.
void ExtensionRuntime::removeFrom(WebKitUserContentManager* manager, Loaded& loaded)
{
    for (const auto& script : loaded.scripts)
        webkit_user_content_manager_remove_script(manager, script->script);
    for (const auto& script : loaded.userScriptHolders)
        webkit_user_content_manager_remove_script(manager, script->script);
    for (const auto& style : loaded.styles)
        webkit_user_content_manager_remove_style_sheet(manager, style->sheet);
    // makeExtensionView adds this script to the extension's own views, not addTo; it goes here
    // because this is the one place that clears a manager.
    if (loaded.pageScript)
        webkit_user_content_manager_remove_script(manager, loaded.pageScript->script);
    for (const auto* part : { &loaded.netRules.staticPart, &loaded.netRules.changingPart }) {
        for (const auto& filter : part->filters)
            webkit_user_content_manager_remove_filter(manager, filter->get());
    }
    std::string signal = "script-message-with-reply-received::" + loaded.channel;
    guint signalID = 0;
    GQuark detail = 0;
    // Each connection made by addTo has its own data block, so the handler cannot be found by its
    // data. The signal and the channel's name as its detail identify it; disconnecting also frees
    // the block.
    if (g_signal_parse_name(signal.c_str(), G_OBJECT_TYPE(manager), &signalID, &detail, TRUE))
        g_signal_handlers_disconnect_matched(manager, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DETAIL), signalID, detail, nullptr, nullptr, nullptr);
    webkit_user_content_manager_unregister_script_message_handler(manager, loaded.channel.c_str(), loaded.world.c_str());
}

// Loading.

std::optional<std::string> ExtensionRuntime::prepare(Loaded& loaded)
{
    // Builds all scripts of the extension into `loaded` without touching a view. The answer is
    // empty on success, else the reason to show the person; load then drops the whole object, so a
    // half-filled list needs no cleaning up.
    const auto& manifest = loaded.manifest;
    const std::string& folder = loaded.record.folder;

    // (The range of a loop over a member of a temporary would outlive it.)
    json granted = loaded.grants->all();
    // A copy of the list, so taking out "userScripts" below changes what the scripts are told and
    // not the stored grants.
    json permissions = granted["permissions"];
    // chrome.userScripts exists only while the person allows it.
    if (!loaded.userScriptsAllowed)
        permissions.erase(std::remove(permissions.begin(), permissions.end(), json("userScripts")), permissions.end());
    // Each namespace is listed once: if "downloads.open" and "downloads.ui" are both unsupported,
    // the list gets a single "downloads".
    json missing = json::array();
    for (const auto& permission : unsupportedPermissionsOf(manifest)) {
        if (auto name = namespaceOfPermission(permission); name && std::find(missing.begin(), missing.end(), *name) == missing.end())
            missing.push_back(*name);
    }
    // One object serves for three bridges and is changed between them, so the order of the lines
    // down to the offscreen bridge matters.
    json config = {
        { "kind", "content" },
        { "scheme", extensionScheme },
        { "id", loaded.host },
        { "channel", loaded.channel },
        { "manifest", manifest.raw },
        { "manifestVersion", manifest.manifestVersion },
        { "messages", loaded.messages.table() },
        { "uiLanguage", m_dependencies.uiLanguage },
        { "permissions", permissions },
        { "missing", missing },
    };
    std::string bridge = pageScriptText("extension-api.js");
    if (bridge.empty())
        return std::string("the extension functions are missing from this build");
    // The file's text is called as a function by appending "(config)". A semicolon left at its end
    // would close the statement first, and the parenthesis after it would be a separate
    // expression.
    while (!bridge.empty() && (bridge.back() == '\n' || bridge.back() == ' ' || bridge.back() == ';'))
        bridge.pop_back();
    // Built before the token enters the config: content scripts run beside web pages and are not
    // given the key.
    loaded.contentBridge = bridge + "(" + jsLiteral(config) + ");";
    // Pages talk over the shared channel, so the token added next is what tells the extensions
    // apart.
    config["kind"] = "page";
    config["channel"] = extensionPageChannel;
    config["token"] = loaded.token;
    loaded.pageBridge = bridge + "(" + jsLiteral(config) + ");";
    // The offscreen bridge keeps the pages' channel and token; the kind is all that changes.
    config["kind"] = "offscreen";
    loaded.offscreenBridge = bridge + "(" + jsLiteral(config) + ");";

    // WebKit's allow lists match no custom scheme: the bridge goes into
    // every document and starts only in the extension's own pages (it
    // checks its document's address before anything else). The key is
    // never given to a page's scripts.
    loaded.pageScript = std::make_unique<UserScriptHolder>(webkit_user_script_new(loaded.pageBridge.c_str(),
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    // The page bridge also goes into every ordinary view, for the
    // extension's pages opened in tabs (the options page).
    loaded.scripts.push_back(std::make_unique<UserScriptHolder>(webkit_user_script_new(loaded.pageBridge.c_str(),
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)));

    if (manifest.contentScripts.empty())
        return std::nullopt;

    // The content bridge, wherever a content script may run.
    std::vector<std::string> everywhere;
    // There is one bridge for all content scripts. If a single one of them runs in every frame,
    // the bridge has to be there too; otherwise the top frame is enough.
    bool anyAllFrames = false;
    for (const auto& script : manifest.contentScripts) {
        anyAllFrames = anyAllFrames || script.allFrames;
        for (const auto& pattern : parsePatterns(script.matches)) {
            for (auto& form : pattern.webKitPatterns()) {
                // Several scripts often name the same sites, and each form need stand in the
                // bridge's list once.
                if (std::find(everywhere.begin(), everywhere.end(), form) == everywhere.end())
                    everywhere.push_back(form);
            }
        }
    }
    // None of the patterns could be used, so no content script has a page to run in. The extension
    // still loads.
    if (everywhere.empty())
        return std::nullopt;
    // The array points into `everywhere`, so that vector must not change before the script is
    // made.
    auto bridgeAllow = cStrings(everywhere);
    // Pushed before the scripts that rely on it, and addTo keeps the order of the list. It starts
    // with the document even when the scripts themselves come at its end.
    loaded.scripts.push_back(std::make_unique<UserScriptHolder>(webkit_user_script_new_for_world(loaded.contentBridge.c_str(),
        anyAllFrames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        loaded.world.c_str(), bridgeAllow.data(), nullptr)));

    for (const auto& script : manifest.contentScripts) {
        auto matches = parsePatterns(script.matches);
        if (matches.empty())
            continue;
        auto excludes = parsePatterns(script.excludeMatches);
        // Decides between two ways: WebKit's lists alone choose the pages, or the lists narrow
        // them and a test inside the script has the last word.
        bool exact = webKitListsAreExact(script);
        std::vector<std::string> allow, block;
        for (const auto& pattern : matches) {
            for (auto& form : pattern.webKitPatterns())
                allow.push_back(form);
        }
        // Filled in the exact case alone. A form wider than its pattern would block pages that the
        // extension did not exclude; in the other case the excludes are tested in the page.
        if (exact) {
            for (const auto& pattern : excludes) {
                for (auto& form : pattern.webKitPatterns())
                    block.push_back(form);
            }
        }
        auto allowList = cStrings(allow);
        auto blockList = cStrings(block);
        auto frames = script.allFrames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
        // Any other run time than the document's start, whatever it is, becomes the document's
        // end.
        auto time = script.runAt == ContentScript::RunAt::documentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;

        // All files of the entry are read before one of its scripts is made, in the manifest's
        // order. A single missing file fails the whole load, with its path in the message.
        std::vector<std::string> sources;
        for (const auto& path : script.js) {
            auto text = readResource(folder, path, maximumScriptBytes);
            if (!text)
                return formatL("le fichier « %@ » est introuvable dans l'extension", { path });
            sources.push_back(std::move(*text));
        }
        std::vector<std::string> sheets;
        for (const auto& path : script.css) {
            auto text = readResource(folder, path, maximumScriptBytes);
            if (!text)
                return formatL("le fichier « %@ » est introuvable dans l'extension", { path });
            sheets.push_back(std::move(*text));
        }

        if (exact) {
            // WebKit's user style sheets do not reach the page here: the
            // extension's world adds them as style elements, as early as
            // its scripts could.
            if (!sheets.empty()) {
                json css = json::array();
                for (const auto& sheet : sheets)
                    css.push_back(sheet);
                // At the document's start the root element may not exist yet; the styles then wait
                // for the first change of the ready state, and `once` keeps them from being added
                // twice. The sheets' text goes in as a JSON literal, so quotes and line breaks in
                // it cannot end the script.
                std::string styles = "(function () {\nconst css = " + jsLiteral(css) + ";\n"
                    "const add = () => { for (const text of css) { const style = document.createElement('style'); style.textContent = text; (document.head || document.documentElement).appendChild(style); } };\n"
                    "if (document.documentElement) add(); else document.addEventListener('readystatechange', add, { once: true });\n})();";
                // Added at the document's start whatever the run time of the scripts. A null block
                // list stands for no exclusion.
                loaded.scripts.push_back(std::make_unique<UserScriptHolder>(webkit_user_script_new_for_world(styles.c_str(), frames,
                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, loaded.world.c_str(), allowList.data(), block.empty() ? nullptr : blockList.data())));
            }
            // Each file stays a script of its own, so an error thrown in one does not keep the
            // next from running.
            for (const auto& source : sources) {
                loaded.scripts.push_back(std::make_unique<UserScriptHolder>(webkit_user_script_new_for_world(source.c_str(), frames, time,
                    loaded.world.c_str(), allowList.data(), block.empty() ? nullptr : blockList.data())));
            }
            continue;
        }
        // Globs, ports or queries: WebKit's lists narrow the pages, and a
        // test made from the same patterns decides in the page.
        json test = {
            { "matches", regexList(matches) },
            { "excludes", regexList(excludes) },
            { "includeGlobs", globRegexList(script.includeGlobs) },
            { "excludeGlobs", globRegexList(script.excludeGlobs) },
        };
        json css = json::array();
        for (const auto& sheet : sheets)
            css.push_back(sheet);
        // The wrapper is a function so that `return` can leave it before any of the extension's
        // code runs. An empty includeGlobs lets every matched page through; a filled one must
        // match as well. The styles come after the test, so an excluded page gets neither styles
        // nor scripts.
        std::string guarded = "(function () {\nconst test = " + jsLiteral(test) + ";\n"
            "const href = location.href;\n"
            "const any = (list) => list.some((source) => new RegExp(source).test(href));\n"
            "if (!any(test.matches) || any(test.excludes) || (test.includeGlobs.length && !any(test.includeGlobs)) || any(test.excludeGlobs)) return;\n"
            "for (const text of " + jsLiteral(css) + ") { const style = document.createElement('style'); style.textContent = text; (document.head || document.documentElement).appendChild(style); }\n";
        // The line break ends a comment on a file's last line, and the semicolon keeps a next file
        // that begins with a parenthesis from being read as a call on the previous one.
        for (const auto& source : sources)
            guarded += source + "\n;\n";
        guarded += "})();";
        // The document's start is kept when there are no sheets. With sheets the wrapper waits for
        // the end, since it appends the style elements itself and needs an element to put them in.
        // No block list is passed: the test has taken its place.
        loaded.scripts.push_back(std::make_unique<UserScriptHolder>(webkit_user_script_new_for_world(guarded.c_str(), frames,
            script.runAt == ContentScript::RunAt::documentStart && sheets.empty() ? time : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
            loaded.world.c_str(), allowList.data(), nullptr)));
    }
    return std::nullopt;
}

// `done` runs in a later turn of the main queue, also when the load fails or the extension is
// already loaded.
void ExtensionRuntime::load(const InstalledExtension& extension, std::function<void()> done)
{
    load(extension, std::move(done), nullptr);
}

// For a caller that waits for the blocking alone. A load that fails calls it too, so the caller is
// not left waiting.
void ExtensionRuntime::loadUntilBlocking(const InstalledExtension& extension, std::function<void()> blocking)
{
    load(extension, nullptr, std::move(blocking));
}

void ExtensionRuntime::load(const InstalledExtension& extension, std::function<void()> done, std::function<void()> blocking)
{
    // `blocking` runs once: from the form of the rules, or with `done`.
    auto once = std::make_shared<std::function<void()>>(std::move(blocking));
    // The copies of this lambda share one function through the pointer. The exchange empties it
    // before the call, so a second or nested call finds nothing to run.
    auto blockingOnce = [once] {
        if (auto call = std::exchange(*once, nullptr))
            call();
    };
    // Every way out of the load ends here. Posting keeps the callbacks from running inside load
    // itself, and `blocking` comes before `done` if it has not run yet.
    auto finish = [done = std::move(done), blockingOnce] {
        MainQueue::post([done, blockingOnce] {
            blockingOnce();
            if (done)
                done();
        });
    };
    // An extension that is loaded is left as it is, even if the record given is newer: to take up
    // a new version, unload it first.
    if (find(extension.id))
        return finish();
    ExtensionStore& store = extensions();

    auto manifest = ExtensionManifest::read(extension.folder);
    // The reason goes to the store for display, and the callbacks still run.
    if (!manifest) {
        store.lastError.set(cannotStartText(extension.name, manifest.error().message));
        return finish();
    }

    // Stays a local object until it joins m_loaded below, so the failure return of prepare frees
    // it with nothing to undo elsewhere.
    auto loaded = std::make_unique<Loaded>();
    loaded->record = extension;
    loaded->manifest = std::move(manifest.value());
    loaded->host = extensionURLHost(extension.id);
    loaded->contextIdentifier = extensionContextIdentifier(extension.id);
    // The number grows with each load, so a reloaded extension gets a new world and channel. With
    // number 3 they are "vantrel-extension-3" and "vantrelExtension3".
    int number = m_nextWorld++;
    loaded->world = "vantrel-extension-" + std::to_string(number);
    loaded->loadSerial = number;
    loaded->channel = "vantrelExtension" + std::to_string(number);
    loaded->token = randomKey();
    loaded->dataFolder = extensionDataFolder(m_dependencies.dataFolder(), extension.id);
    // Comes before the storage areas and the user scripts test, which both ask the grants.
    loaded->grants = std::make_unique<ExtensionGrants>(loaded->manifest, joinPath(loaded->dataFolder, "permissions.json"));
    // The quota is settled here, from the permission held at this moment.
    loaded->local = std::make_unique<ExtensionStorageArea>(joinPath(loaded->dataFolder, "storage-local.json"),
        ExtensionStorageArea::localQuota(loaded->grants->hasPermission("unlimitedStorage")));
    loaded->sync = std::make_unique<ExtensionStorageArea>(joinPath(loaded->dataFolder, "storage-sync.json"), ExtensionStorageArea::syncQuota());
    // No path is given: session data has no file, unlike the two areas above.
    loaded->session = std::make_unique<ExtensionStorageArea>(std::nullopt, ExtensionStorageArea::sessionQuota());
    loaded->messages = ExtensionMessages(extension.folder, m_dependencies.uiLanguage, loaded->manifest.defaultLocale, loaded->host);
    if (loaded->manifest.defaultPopup)
        loaded->popup = loaded->manifest.defaultPopup;
    loaded->userScriptWorld = "vantrel-user-scripts-" + std::to_string(number);
    // Its pages get chrome.userScripts only while the person allows it.
    loaded->userScriptsAllowed = loaded->grants->hasPermission("userScripts") && userScriptsAllowed(m_dependencies.dataFolder(), extension.id);

    // Needs the grants, messages, world, channel and token set above, as all of them go into the
    // scripts.
    if (auto failure = prepare(*loaded)) {
        store.lastError.set(cannotStartText(extension.name, *failure));
        return finish();
    }

    ensureScheme();
    // The handlers hear of the extension twice: here, before it can be found in m_loaded, and
    // through extensionJoined once it is on the views and its background is starting.
    m_dispatch->extensionLoaded(*loaded);
    auto warning = unsupportedPermissionsOf(loaded->manifest);

    // Tabs are presented before the extension joins, so that only those
    // already loaded hear of them.
    tabSync().presentTabsForLoad();
    // The reference stays good after the move below, since the map takes over the pointer and the
    // object itself does not move.
    Loaded& joined = *loaded;
    joined.whenBlocking = blockingOnce;
    m_loaded[extension.id] = std::move(loaded);
    // Reaches the views that exist now; views made later get the extension from registerManager,
    // which walks m_loaded.
    for (auto& [manager, entry] : m_managers) {
        if (entry->ordinary)
            addTo(manager, joined);
    }
    // Unsupported permissions are a warning and do not stop the load.
    if (!warning.empty())
        store.lastError.set(unsupportedFunctionsText(extension.name, warning));
    tabSync().setExtensionsLoaded(true);
    // Has to follow the entry into m_loaded: the background's callbacks and the messages of its
    // page look the extension up there.
    startBackground(joined);
    readIcon(joined);
    installUserScripts(joined);
    publishActionStates();
    publishCommands(joined);
    m_dispatch->extensionJoined(joined);
    // The load is done once its network rules are on the views.
    applyNetRules(joined, NetRuleParts::both, [finish](std::optional<std::string>) { finish(); });
}

// Takes the extension off every view, closes what it shows, answers its pending calls and then
// destroys it. Calling it for an extension that is not loaded still clears the icon and rules
// state that the store shows for it.
void ExtensionRuntime::unload(const std::string& id)
{
    auto found = m_loaded.find(id);
    if (found != m_loaded.end()) {
        Loaded& loaded = *found->second;
        // First, while the holders that the managers refer to are still there.
        for (auto& [manager, entry] : m_managers)
            removeFrom(manager, loaded);
        if (m_popup && m_popup->extensionID() == id)
            m_popup->dismiss();
        if (m_sidePanelOpen && m_sidePanelOpen->id == id) {
            // Cleared before the update, so that updateSidePanel sees that no panel is open.
            m_sidePanelOpen.reset();
            updateSidePanel();
        }
        // Done while the object still exists, since the pending calls are found through it.
        failPendingCalls(loaded);
        // Its ports and native hosts close before its offscreen document.
        m_dispatch->extensionUnloaded(loaded);
        ExtensionShortcuts::shared().publish(id, {});
        if (loaded.background) {
            // Its page stops with its view; the view leaves the registry
            // when its manager goes.
            webkit_web_view_stop_loading(loaded.background.get());
            loaded.background.reset();
        }
        // `loaded` refers to nothing from here on. The publishing below comes after it so that the
        // extension no longer counts in what is published.
        m_loaded.erase(found);
        publishActionStates();
        publishCarriedRules();
        if (m_loaded.empty() && m_sync)
            m_sync->setExtensionsLoaded(false);
    }
    ExtensionStore& store = extensions();
    if (store.icons.get().count(id)) {
        // The map is copied, changed and set as a whole, so that the store's value changes in one
        // step.
        auto icons = store.icons.get();
        icons.erase(id);
        store.icons.set(std::move(icons));
    }
    if (store.rulesStates.get().count(id)) {
        auto states = store.rulesStates.get();
        states.erase(id);
        store.rulesStates.set(std::move(states));
    }
}

// Makes a view for the extension's own pages, with a content manager of its own: the content
// scripts and filters of other extensions do not reach it. The page bridge is added before the
// view exists, so it is there for the first document.
WebKitWebView* ExtensionRuntime::makeExtensionView(Loaded& loaded)
{
    ensureScheme();
    auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    registerManager(manager.get(), false);
    webkit_user_content_manager_add_script(manager.get(), loaded.pageScript->script);
    // The profile's session serves unless the runtime was made with another one.
    WebKitNetworkSession* session = m_dependencies.networkSession ? m_dependencies.networkSession() : profileNetworkSession();
    auto settings = makeWebViewSettings();
    allowDeviceAccess(loaded, settings.get());
    // The session and the manager can be given to a web view just at its construction, hence the
    // properties here instead of later setters.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
        "network-session", session,
        "settings", settings.get(),
        "user-content-manager", manager.get(),
        nullptr));
    answerPermissionRequests(loaded, view);
    return view;
}

// Creates the hidden view of the extension's background and loads its page, at once or after the
// delay for trials. backgroundFinished takes over when the page has loaded. An extension with
// neither a page nor scripts gets no view.
void ExtensionRuntime::startBackground(Loaded& loaded)
{
    const auto& manifest = loaded.manifest;
    if (!manifest.backgroundPage && manifest.backgroundScripts.empty())
        return;
    loaded.background = GObjectPtr<WebKitWebView>::adopt(makeExtensionView(loaded));
    // The callbacks below keep the host and the weak handle, not `loaded`, since the extension may
    // be gone when they run.
    std::string host = loaded.host;
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    g_signal_connect_data(loaded.background.get(), "load-changed",
        G_CALLBACK((+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
            // The signal also tells of the start, redirect and commit of a load; the end is what
            // counts here.
            if (event != WEBKIT_LOAD_FINISHED)
                return;
            auto* binding = static_cast<std::pair<std::weak_ptr<ExtensionRuntime*>, std::string>*>(data);
            auto runtime = binding->first.lock();
            if (!runtime)
                return;
            auto* loaded = (*runtime)->findByHost(binding->second);
            // An extension that was unloaded and loaded again has the same host but another view,
            // so a late signal from the old view is dropped.
            if (loaded && loaded->background.get() == view)
                guarded("the background's start", [&] { (*runtime)->backgroundFinished(*loaded); });
        })),
        new std::pair<std::weak_ptr<ExtensionRuntime*>, std::string>(alive, host),
        +[](gpointer data, GClosure*) { delete static_cast<std::pair<std::weak_ptr<ExtensionRuntime*>, std::string>*>(data); },
        GConnectFlags(0));
    // A background page in the manifest wins over a list of scripts. With scripts alone this name
    // is asked for under the extension's own scheme.
    std::string page = manifest.backgroundPage ? *manifest.backgroundPage : "_generated_background_page.html";
    std::string address = std::string(extensionScheme) + "://" + loaded.host + "/" + page;
    if (unsigned delay = backgroundStartDelayMilliseconds()) {
        // Looked up again after the wait, because the extension may have been unloaded in the
        // meantime.
        Glib::signal_timeout().connect_once([alive, host, address] {
            auto runtime = alive.lock();
            Loaded* later = runtime ? (*runtime)->findByHost(host) : nullptr;
            if (later && later->background)
                webkit_web_view_load_uri(later->background.get(), address.c_str());
        }, delay);
        return;
    }
    webkit_web_view_load_uri(loaded.background.get(), address.c_str());
}

void ExtensionRuntime::backgroundFinished(Loaded& loaded)
{
    // A background page that reloads itself finishes again; onInstalled and the waiting messages
    // belong to its first finish.
    if (loaded.backgroundReady)
        return;
    loaded.backgroundReady = true;
    // runtime.onInstalled: on the first start of this extension in this
    // profile, and when its version changed since the last one.
    std::string statePath = joinPath(loaded.dataFolder, "state.json");
    // Read before the new version is queued for writing below, or the change would go unseen.
    auto recorded = recordedVersion(statePath);
    bool known = recorded.has_value();
    std::string previous = recorded.value_or(std::string());
    // No record gives "install"; a record of "1.0" with a manifest at "1.1" gives "update" with
    // previousVersion "1.0"; an equal version sends nothing and writes nothing.
    if (!known || previous != loaded.manifest.version) {
        json details = { { "reason", known ? "update" : "install" } };
        if (known)
            details["previousVersion"] = previous;
        dispatchToPages(loaded, "runtime.onInstalled", json::array({ details }));
        std::string text = json { { "version", loaded.manifest.version } }.dump();
        std::string folder = loaded.dataFolder;
        SerialQueue::disk().submit([folder, statePath, text] {
            ensurePrivateDirectory(folder);
            writeAtomically(text, statePath);
        });
    }
    // What came for it while it started: the events, then what the
    // extension's other contexts sent.
    deliverWaitingMessages(loaded);
}

// Looks for the icon nearest to 32 pixels and hands its bytes, still encoded, to the store. Any
// failure is silent: without an entry in the store's map there is no picture to show.
void ExtensionRuntime::readIcon(Loaded& loaded)
{
    auto path = loaded.manifest.iconNearest(32);
    if (!path)
        return;
    auto file = resolveExtensionResource(loaded.record.folder, *path);
    auto bytes = file ? readRegularFile(*file, maximumIconBytes) : std::nullopt;
    if (!bytes || bytes->empty())
        return;
    ExtensionStore& store = extensions();
    auto icons = store.icons.get();
    icons[loaded.record.id] = std::move(*bytes);
    store.icons.set(std::move(icons));
}

// Actions.

void ExtensionRuntime::performAction(const std::string& id)
{
    // A press on the extension's button ends in one of four ways: nothing when the action is
    // disabled, else its side panel, its popup, or an "action.onClicked" event when it has
    // neither.
    Loaded* loaded = find(id);
    if (!loaded)
        return;
    // Brought up to date first, so that the active tab read next is the one the person sees.
    tabSync().syncTabs();
    auto active = tabSync().activeTab();
    if (active && loaded->grants->hasPermission("activeTab")) {
        loaded->activeTab = active->id;
        // Kept so that tabPropertiesChanged can tell a move to another address, which ends the
        // grant, from a report of the same one.
        loaded->activeTabAddress = active->url.get() ? active->url.get()->absoluteString() : std::string();
    }
    // With an active tab the state for that tab decides; without one, the extension's general
    // state does.
    if (active ? !actionEnabledIn(id, *active) : !loaded->actionEnabled)
        return;
    // An extension that asked for it has its action open and close its
    // side panel instead of its popup.
    if (loaded->openPanelOnActionClick && loaded->grants->hasPermission("sidePanel")) {
        if (m_sidePanelOpen && m_sidePanelOpen->id == id && sidePanelShown()) {
            hideSidePanel(id);
            return;
        }
        // An extension that asked for the panel but has none to show goes on to its popup or its
        // event.
        if (hasSidePanel(id)) {
            showSidePanel(id, std::nullopt);
            return;
        }
    }
    // An empty popup text means no popup, so the press becomes an event.
    if (loaded->popup && !loaded->popup->empty()) {
        presentPopup(*loaded, extensionResourceURL(id, *loaded->popup), {});
        return;
    }
    json tab = active ? tabFor(*loaded, tabSync().extTab(active)) : json();
    dispatchGesture(*loaded, "action.onClicked", active ? json::array({ tab }) : json::array());
}

void ExtensionRuntime::openOptionsPage(const std::string& id)
{
    Loaded* loaded = find(id);
    // An extension without an options page is passed over in silence.
    if (!loaded || !loaded->manifest.optionsPage)
        return;
    auto address = Url::parse(extensionResourceURL(id, *loaded->manifest.optionsPage));
    ExtensionBrowserActions::openOptionsPage(browser(), address, {});
}

// What the tab sync reports.

json ExtensionRuntime::tabFor(const Loaded& loaded, ZelthExtTab& tab)
{
    // Describes the tab as this one extension may see it: the test passed in asks mayReadTab for
    // each tab. The object therefore cannot be built once and shared between extensions.
    return chromeTab(tabSync(), tab, [this, &loaded](const ZelthExtTab& candidate) { return mayReadTab(loaded, candidate); });
}

void ExtensionRuntime::tabOpened(ZelthExtTab& tab)
{
    guarded("a new tab", [&] {
        for (auto& [id, loaded] : m_loaded)
            dispatchToPages(*loaded, "tabs.onCreated", json::array({ tabFor(*loaded, tab) }));
    });
}

// Forgets what each extension held for the tab, then tells it of the removal. Tab ids are the keys
// of these records, so a record left behind would outlive its tab.
void ExtensionRuntime::tabClosed(ZelthExtTab& tab, bool windowClosing)
{
    guarded("a closed tab", [&] {
        dropGoneViews();
        for (auto& [id, loaded] : m_loaded) {
            if (loaded->activeTab == tab.tabID()) {
                loaded->activeTab.reset();
                loaded->activeTabAddress.reset();
            }
            loaded->actionTabs.erase(tab.tabID());
            loaded->sidePanelTabs.erase(tab.tabID());
            json info = { { "windowId", ZelthExtWindow::identifier }, { "isWindowClosing", windowClosing } };
            dispatchToPages(*loaded, "tabs.onRemoved", json::array({ tab.identifier(), info }));
        }
        // The handlers hear of it after the extensions' pages.
        if (m_dispatch)
            m_dispatch->tabClosed(tab.tabID());
        // A panel opened for that tab alone closes with it.
        if (m_sidePanelOpen && m_sidePanelOpen->tab == tab.tabID()) {
            m_sidePanelOpen.reset();
            updateSidePanel();
        }
    });
}

// `properties` is a set of bits, so one report may carry several changes at once. Each extension
// gets one "tabs.onUpdated" with the changed fields it may see and the whole tab.
void ExtensionRuntime::tabPropertiesChanged(ZelthExtTab& tab, unsigned properties)
{
    guarded("a tab change", [&] {
        // May be null when the browser's tab is already gone; the address then counts as empty.
        auto held = tab.tab();
        for (auto& [id, loaded] : m_loaded) {
            // A navigation ends what "activeTab" granted on the page.
            if (loaded->activeTab == tab.tabID() && (properties & tabChangedURL)) {
                std::string address = held && held->url.get() ? held->url.get()->absoluteString() : std::string();
                // A report of the same address keeps the grant; any other address ends it.
                if (address != loaded->activeTabAddress) {
                    loaded->activeTab.reset();
                    loaded->activeTabAddress.reset();
                }
            }
            json object = tabFor(*loaded, tab);
            json change = json::object();
            if (properties & tabChangedLoading)
                change["status"] = object.value("status", "complete");
            // The address is passed on if tabFor put it in the object. If it did not, the event is
            // still sent, and `change` may then be an empty object.
            if ((properties & tabChangedURL) && object.contains("url"))
                change["url"] = object["url"];
            if ((properties & tabChangedTitle) && object.contains("title"))
                change["title"] = object["title"];
            dispatchToPages(*loaded, "tabs.onUpdated", json::array({ tab.identifier(), change, object }));
        }
        // A change of title alone does not concern the handlers.
        if ((properties & (tabChangedURL | tabChangedLoading)) && m_dispatch)
            m_dispatch->tabChanged(held);
    });
}

// `previous` is null when no tab was active before; the field is then left out instead of being
// sent as null.
void ExtensionRuntime::tabActivated(ZelthExtTab& tab, ZelthExtTab* previous)
{
    guarded("a tab activation", [&] {
        for (auto& [id, loaded] : m_loaded) {
            json info = { { "tabId", tab.identifier() }, { "windowId", ZelthExtWindow::identifier } };
            if (previous)
                info["previousTabId"] = previous->identifier();
            dispatchToPages(*loaded, "tabs.onActivated", json::array({ info }));
        }
        if (m_dispatch)
            m_dispatch->tabActivated();
        // An action can be enabled in one tab and disabled in another, so the states shown have to
        // follow the active tab.
        publishActionStates();
    });
}

}
