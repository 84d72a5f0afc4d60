/*
 * Makes one handler per extension namespace and routes each extension call to a function by its
 * name. The constructor fills two tables through `add`: functions by call name and handlers by
 * namespace. `call` resolves an alias, looks up the function, lets the namespace's handler refuse
 * the call, and only then runs the function with the reply. The remaining methods pass browser
 * events to the handlers in the order they were made, so the constructor's order is also the order
 * of events, and the destructor undoes it backwards.
 */
#include "extensions/runtime/ExtensionDispatch.h"

#include "extensions/ExtensionRuntimeParts.h"
#include "extensions/runtime/ActionHandler.h"
#include "extensions/runtime/AlarmsHandler.h"
#include "extensions/runtime/BookmarksHandler.h"
#include "extensions/runtime/BrowsingDataHandler.h"
#include "extensions/runtime/ClipboardHandler.h"
#include "extensions/runtime/CommandsHandler.h"
#include "extensions/runtime/ContentRulesHandler.h"
#include "extensions/runtime/ContentSettingsHandler.h"
#include "extensions/runtime/CookiesHandler.h"
#include "extensions/runtime/DownloadsHandler.h"
#include "extensions/runtime/FontSettingsHandler.h"
#include "extensions/runtime/HistoryHandler.h"
#include "extensions/runtime/IdentityHandler.h"
#include "extensions/runtime/IdleHandler.h"
#include "extensions/runtime/ManagementHandler.h"
#include "extensions/runtime/MenusHandler.h"
#include "extensions/runtime/NativeMessagingHandler.h"
#include "extensions/runtime/NavigationHandler.h"
#include "extensions/runtime/NetRulesHandler.h"
#include "extensions/runtime/NotificationsHandler.h"
#include "extensions/runtime/OffscreenHandler.h"
#include "extensions/runtime/PageCaptureHandler.h"
#include "extensions/runtime/PermissionsHandler.h"
#include "extensions/runtime/PortsHandler.h"
#include "extensions/runtime/PowerHandler.h"
#include "extensions/runtime/PrivacyHandler.h"
#include "extensions/runtime/ProxyHandler.h"
#include "extensions/runtime/RuntimeHandler.h"
#include "extensions/runtime/ScriptingHandler.h"
#include "extensions/runtime/SearchHandler.h"
#include "extensions/runtime/SessionsHandler.h"
#include "extensions/runtime/SidePanelHandler.h"
#include "extensions/runtime/StorageHandler.h"
#include "extensions/runtime/SystemHandler.h"
#include "extensions/runtime/TabsHandler.h"
#include "extensions/runtime/TopSitesHandler.h"
#include "extensions/runtime/TtsEngineHandler.h"
#include "extensions/runtime/TtsHandler.h"
#include "extensions/runtime/UserScriptsHandler.h"
#include "extensions/runtime/WindowsHandler.h"

namespace vantrel {

// The order below is kept in `m_handlers`, where it decides who hears of an event first and who is
// destroyed last. A handler that is given a piece of another one has to come after that one.
ExtensionDispatch::ExtensionDispatch(ExtensionCore& core)
{
    add(std::make_unique<RuntimeHandler>(core));
    add(std::make_unique<StorageHandler>(core));
    add(std::make_unique<TabsHandler>(core));
    add(std::make_unique<WindowsHandler>(core));
    add(std::make_unique<ActionHandler>(core));
    add(std::make_unique<PermissionsHandler>(core));
    add(std::make_unique<ScriptingHandler>(core));
    add(std::make_unique<AlarmsHandler>(core));
    add(std::make_unique<PowerHandler>(core));
    add(std::make_unique<SearchHandler>(core));
    add(std::make_unique<CommandsHandler>(core));
    add(std::make_unique<CookiesHandler>(core));
    add(std::make_unique<PageCaptureHandler>(core));
    add(std::make_unique<BrowsingDataHandler>(core));
    add(std::make_unique<SystemHandler>(core));
    add(std::make_unique<IdleHandler>(core));
    add(std::make_unique<NotificationsHandler>(core));
    add(std::make_unique<ClipboardHandler>(core));
    add(std::make_unique<ManagementHandler>(core));
    add(std::make_unique<IdentityHandler>(core));
    add(std::make_unique<HistoryHandler>(core));
    add(std::make_unique<BookmarksHandler>(core));
    add(std::make_unique<DownloadsHandler>(core));
    add(std::make_unique<ContentSettingsHandler>(core));
    // chrome.ttsEngine's voices say texts of chrome.tts's queue.
    auto tts = std::make_unique<TtsHandler>(core);
    // The reference is taken before the move, because `tts` is null afterwards. It stays good
    // since moving the pointer leaves the handler itself where it is, and the handler lives until
    // the dispatch is destroyed.
    SpeechQueue& speech = tts->queue();
    add(std::move(tts));
    add(std::make_unique<TtsEngineHandler>(core, speech));
    add(std::make_unique<UserScriptsHandler>(core));
    add(std::make_unique<TopSitesHandler>(core));
    add(std::make_unique<SessionsHandler>(core));
    add(std::make_unique<PortsHandler>(core));
    add(std::make_unique<NativeMessagingHandler>(core));
    add(std::make_unique<MenusHandler>(core));
    add(std::make_unique<ContentRulesHandler>(core));
    // Its document script goes into a view after the menus' one.
    add(std::make_unique<NavigationHandler>(core));
    add(std::make_unique<OffscreenHandler>(core));
    add(std::make_unique<SidePanelHandler>(core));
    // chrome.proxy's and chrome.fontSettings' ChromeSettings are kept with
    // chrome.privacy's.
    auto privacy = std::make_unique<PrivacyHandler>(core);
    // Taken before the move for the same reason as the speech queue. The proxy and font handlers
    // keep using these settings for as long as they live, their destructors included.
    ChromeSettings& settings = privacy->settings();
    add(std::move(privacy));
    add(std::make_unique<ProxyHandler>(core, settings));
    add(std::make_unique<FontSettingsHandler>(core, settings));
    add(std::make_unique<NetRulesHandler>(core));
    // chrome.menus is Firefox's name of chrome.contextMenus.
    m_aliases["menus"] = "contextMenus";
}

ExtensionDispatch::~ExtensionDispatch()
{
    // The handlers go in the reverse order they were made, so one that
    // shares a piece another owns (a queue, the settings) goes before it.
    while (!m_handlers.empty())
        m_handlers.pop_back();
}

// Enters the handler's rows and namespace, then takes ownership. If two handlers gave the same
// namespace name, `emplace` would keep the first as the one that admits calls, while for two rows
// of the same name the later one wins.
void ExtensionDispatch::add(std::unique_ptr<NamespaceHandler> handler)
{
    // The tables hold plain pointers, which stay valid when the ownership moves into `m_handlers`
    // below, as the handler's address doesn't change.
    NamespaceHandler* added = handler.get();
    m_namespaces.emplace(added->name(), added);
    for (auto& row : added->functions())
        m_functions.insert_or_assign(row.name, Entry { added, std::move(row.function) });
    m_handlers.push_back(std::move(handler));
}

// The entry has no handler of its own, so `call` falls back to the namespace's handler for
// admission: a function added here to an existing namespace is still subject to that namespace's
// permission check. A name already in the table gets the new function.
void ExtensionDispatch::addFunction(const std::string& name, Function function)
{
    m_functions.insert_or_assign(name, Entry { nullptr, std::move(function) });
}

void ExtensionDispatch::call(const ExtensionCall& call, Reply reply) const
{
    // For "tabs.query" the area is "tabs". A name without a dot is its own area, as `find` then
    // gives npos and `substr` takes the whole string.
    std::string area = call.api.substr(0, call.api.find('.'));
    if (auto alias = m_aliases.find(area); alias != m_aliases.end()) {
        std::string api = alias->second + call.api.substr(area.size());
        // "menus.create" becomes "contextMenus" + ".create" and goes through the lookup again, so
        // the handler sees, and names in its errors, the real namespace. This ends after one round
        // because "contextMenus" is not itself an alias.
        return this->call(ExtensionCall { call.caller, call.extension, api, call.arguments }, std::move(reply));
    }
    // The full name goes first and the bare namespace second, so a function registered as "foo"
    // answers "foo.bar" only when "foo.bar" has no row.
    auto found = m_functions.find(call.api);
    if (found == m_functions.end())
        found = m_functions.find(area);
    // The row's own handler admits the call, or else the owner of the namespace. The owner is
    // looked up even when no function was found, so an extension lacking the permission hears of
    // that first and learns that a function is unsupported only once it is admitted.
    NamespaceHandler* handler = nullptr;
    if (found != m_functions.end() && found->second.handler)
        handler = found->second.handler;
    else if (auto owner = m_namespaces.find(area); owner != m_namespaces.end())
        handler = owner->second;
    if (handler) {
        if (auto refused = handler->admit(call))
            return reply(std::move(*refused));
    }
    if (found == m_functions.end())
        return reply(extensionCall::failure("chrome." + call.api + " is not supported by this browser."));
    found->second.function(call, std::move(reply));
}

// This loop and the ones below are safe from reallocation while a handler runs, since `m_handlers`
// grows only in the constructor.
void ExtensionDispatch::extensionLoaded(NamespaceHandler::Loaded& loaded)
{
    for (auto& handler : m_handlers)
        handler->extensionLoaded(loaded);
}

void ExtensionDispatch::extensionJoined(NamespaceHandler::Loaded& loaded)
{
    for (auto& handler : m_handlers)
        handler->extensionJoined(loaded);
}

// Goes forwards, unlike the destructor: the privacy handler, which owns the shared settings, hears
// of the unload before the proxy and font handlers that use them.
void ExtensionDispatch::extensionUnloaded(NamespaceHandler::Loaded& loaded)
{
    for (auto& handler : m_handlers)
        handler->extensionUnloaded(loaded);
}

void ExtensionDispatch::viewGone(WebKitWebView* view)
{
    for (auto& handler : m_handlers)
        handler->viewGone(view);
}

void ExtensionDispatch::viewsLeft(const std::set<WebKitWebView*>& alive)
{
    for (auto& handler : m_handlers)
        handler->viewsLeft(alive);
}

// The menus handler is told of a manager before the navigation handler, because it was made first.
void ExtensionDispatch::contentManagerAdded(WebKitUserContentManager* manager)
{
    for (auto& handler : m_handlers)
        handler->contentManagerAdded(manager);
}

void ExtensionDispatch::contentManagerGone(WebKitUserContentManager* manager)
{
    for (auto& handler : m_handlers)
        handler->contentManagerGone(manager);
}

void ExtensionDispatch::tabChanged(const std::shared_ptr<BrowserTab>& tab)
{
    for (auto& handler : m_handlers)
        handler->tabChanged(tab);
}

void ExtensionDispatch::tabClosed(const Uuid& tab)
{
    for (auto& handler : m_handlers)
        handler->tabClosed(tab);
}

void ExtensionDispatch::tabActivated()
{
    for (auto& handler : m_handlers)
        handler->tabActivated();
}

}
