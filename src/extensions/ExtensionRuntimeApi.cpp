// The chrome.* functions extensions call, answered from the browser state,
// the extension's storage and grants, and the tabs' web views. Arguments
// come from the extension's own code but are checked like any outside
// input: a wrong shape is an error for the caller, never a crash.
#include "extensions/ExtensionRuntime.h"

#include "browser/BrowserStore.h"
#include "extensions/ChromeTabs.h"
#include "extensions/ExtensionBrowserActions.h"
#include "extensions/ExtensionResources.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "platform/FileSystem.h"
#include "platform/FileSystem.h"
#include "web/WebTabController.h"

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
using extensionCall::booleanField;
using extensionCall::member;
using extensionCall::stringField;
using extensionCall::wrongType;

std::string jsLiteral(const json& value)
{
    return value.dump(-1, ' ', true, json::error_handler_t::replace);
}

std::vector<std::string> stringList(const json& value)
{
    std::vector<std::string> list;
    if (value.is_string())
        list.push_back(value.get<std::string>());
    else if (value.is_array()) {
        for (const auto& entry : value) {
            if (entry.is_string())
                list.push_back(entry.get<std::string>());
        }
    }
    return list;
}

// A string or a list of strings (addresses, files); none when absent.
Expected<std::vector<std::string>> stringListField(const json& details, const char* key, const std::string& api, bool single)
{
    const json& value = member(details, key);
    if (value.is_null())
        return std::vector<std::string>();
    if (single && value.is_string())
        return std::vector<std::string> { value.get<std::string>() };
    if (!value.is_array())
        return wrongType(api, key, single ? "a string or an array of strings" : "an array of strings");
    std::vector<std::string> list;
    for (const auto& entry : value) {
        if (!entry.is_string())
            return wrongType(api, key, single ? "a string or an array of strings" : "an array of strings");
        list.push_back(entry.get<std::string>());
    }
    return list;
}

ExtensionGrants::Request grantRequest(const json& value)
{
    ExtensionGrants::Request request;
    if (value.is_object()) {
        request.permissions = stringList(member(value, "permissions"));
        request.origins = stringList(member(value, "origins"));
    }
    return request;
}

json requestJSON(const ExtensionGrants::Request& request)
{
    return { { "permissions", request.permissions }, { "origins", request.origins } };
}

// Runs a script, or a function body whose result is awaited, and answers
// its JSON value or the error it raised.
void runInView(WebKitWebView* view, const std::string& script, const char* world, bool functionBody, std::function<void(Expected<json>)> done)
{
    struct Run {
        bool functionBody;
        std::function<void(Expected<json>)> done;
    };
    auto finished = [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Run> run(static_cast<Run*>(data));
        GError* error = nullptr;
        JSCValue* value = run->functionBody ? webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error)
                                            : webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
            std::string message = error ? error->message : "Script failed";
            g_clear_error(&error);
            guarded("a script's failure", [&] { run->done(failure(message)); });
            return;
        }
        json answer;
        if (!jsc_value_is_undefined(value)) {
            char* text = jsc_value_to_json(value, 0);
            if (text)
                answer = json::parse(text, nullptr, false);
            if (answer.is_discarded())
                answer = json();
            g_free(text);
        }
        g_object_unref(value);
        guarded("a script's result", [&] { run->done(std::move(answer)); });
    };
    auto* run = new Run { functionBody, std::move(done) };
    if (functionBody)
        webkit_web_view_call_async_javascript_function(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, world, nullptr, nullptr, finished, run);
    else
        webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), world, nullptr, nullptr, finished, run);
}

}

bool ExtensionRuntime::mayReadTab(const Loaded& loaded, const ZelthExtTab& tab) const
{
    if (loaded.grants->hasPermission("tabs"))
        return true;
    auto url = tab.url();
    if (url && loaded.grants->allowsSite(*url))
        return true;
    return loaded.activeTab == tab.tabID();
}

bool ExtensionRuntime::mayScriptTab(const Loaded& loaded, const BrowserTab& tab) const
{
    const auto& url = tab.url.get();
    if (!url || (url->scheme() != "http" && url->scheme() != "https" && url->scheme() != "file"))
        return false;
    if (loaded.grants->allowsSite(*url))
        return true;
    return loaded.activeTab == tab.id && loaded.activeTabAddress == url->absoluteString();
}

void ExtensionRuntime::call(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    std::string area = api.substr(0, api.find('.'));
    bool content = caller.kind == Caller::Kind::content;
    if (content && area != "runtime" && area != "storage" && area != "i18n")
        return reply(failure(api + " is not available to content scripts."));
    // An offscreen document has chrome.runtime alone.
    if (caller.kind == Caller::Kind::offscreen && area != "runtime")
        return reply(failure(api + " is not available to offscreen documents."));

    if (api == "runtime.hello") {
        if (content && caller.view)
            loaded.contentViews.insert(caller.view.get());
        return reply(json());
    }
    if (api == "runtime.getPlatformInfo")
        return reply(json { { "os", "linux" }, { "arch", "x86-64" }, { "nacl_arch", "x86-64" } });
    if (api == "runtime.sendMessage")
        return sendToPages(caller, argument(arguments, 0), std::move(reply));
    if (api == "runtime.connect" || api == "tabs.connect" || api == "runtime.portPost" || api == "runtime.portDisconnect")
        return callPorts(caller, api, arguments, std::move(reply));
    if (api == "runtime.getURL") {
        const json& path = argument(arguments, 0);
        if (!path.is_string())
            return reply(failure("Error in invocation of runtime.getURL: 'path' must be a string."));
        std::string text = path.get<std::string>();
        while (!text.empty() && text.front() == '/')
            text.erase(0, 1);
        return reply(json(std::string(extensionScheme) + "://" + loaded.host + "/" + text));
    }
    if (api == "runtime.respond") {
        const json& callID = argument(arguments, 0);
        if (callID.is_number_integer())
            respond(caller, callID.get<int>(), argument(arguments, 1));
        return reply(json());
    }
    if (api == "runtime.openOptionsPage") {
        if (!loaded.manifest.optionsPage)
            return reply(failure("Could not create an options page."));
        openOptionsPage(loaded.record.id);
        return reply(json());
    }
    if (api == "runtime.reload") {
        InstalledExtension record = loaded.record;
        std::weak_ptr<ExtensionRuntime*> alive = m_alive;
        reply(json());
        MainQueue::post([alive, record] {
            if (auto runtime = alive.lock()) {
                guarded("a reload", [&] {
                    (*runtime)->unload(record.id);
                    (*runtime)->load(record, {});
                });
            }
        });
        return;
    }
    if (api == "i18n.getAcceptLanguages")
        return reply(json::array({ "fr-FR", "fr", "en" }));
    if (area == "storage")
        return callStorage(caller, api, arguments, std::move(reply));
    if (api == "tabs.executeScript" || api == "tabs.insertCSS" || area == "scripting")
        return callScripting(caller, api, arguments, std::move(reply));
    if (area == "tabs")
        return callTabs(caller, api, arguments, std::move(reply));
    if (area == "windows")
        return callWindows(caller, api, arguments, std::move(reply));
    if (area == "action")
        return callAction(caller, api, arguments, std::move(reply));
    if (area == "permissions")
        return callPermissions(caller, api, arguments, std::move(reply));
    if (area == "declarativeNetRequest")
        return callNetRules(caller, api, arguments, std::move(reply));
    if (area == "alarms")
        return callAlarms(caller, api, arguments, std::move(reply));
    if (area == "cookies")
        return callCookies(caller, api, arguments, std::move(reply));
    if (area == "contextMenus")
        return callMenus(caller, api, arguments, std::move(reply));
    if (area == "menus")
        return callMenus(caller, "contextMenus" + api.substr(5), arguments, std::move(reply));
    if (area == "commands")
        return callCommands(caller, api, arguments, std::move(reply));
    if (area == "notifications")
        return callNotifications(caller, api, arguments, std::move(reply));
    if (area == "webNavigation")
        return callNavigation(caller, api, arguments, std::move(reply));
    if (area == "bookmarks")
        return callBookmarks(caller, api, arguments, std::move(reply));
    if (area == "downloads")
        return callDownloads(caller, api, arguments, std::move(reply));
    if (area == "history")
        return callHistory(caller, api, arguments, std::move(reply));
    if (area == "topSites")
        return callTopSites(caller, api, arguments, std::move(reply));
    if (area == "sessions")
        return callSessions(caller, api, arguments, std::move(reply));
    if (area == "browsingData")
        return callBrowsingData(caller, api, arguments, std::move(reply));
    if (area == "idle")
        return callIdle(caller, api, arguments, std::move(reply));
    if (area == "power")
        return callPower(caller, api, arguments, std::move(reply));
    if (area == "system")
        return callSystem(caller, api, arguments, std::move(reply));
    if (area == "tts")
        return callTts(caller, api, arguments, std::move(reply));
    if (area == "ttsEngine")
        return callTtsEngine(caller, api, arguments, std::move(reply));
    if (area == "clipboard")
        return callClipboard(caller, api, arguments, std::move(reply));
    if (area == "management")
        return callManagement(caller, api, arguments, std::move(reply));
    if (area == "search")
        return callSearch(caller, api, arguments, std::move(reply));
    if (area == "privacy")
        return callPrivacy(caller, api, arguments, std::move(reply));
    if (area == "proxy")
        return callProxy(caller, api, arguments, std::move(reply));
    if (area == "pageCapture")
        return callPageCapture(caller, api, arguments, std::move(reply));
    if (area == "contentSettings")
        return callSiteSettings(caller, api, arguments, std::move(reply));
    if (area == "fontSettings")
        return callFonts(caller, api, arguments, std::move(reply));
    if (area == "declarativeContent")
        return callContentRules(caller, api, arguments, std::move(reply));
    if (area == "userScripts")
        return callUserScripts(caller, api, arguments, std::move(reply));
    if (area == "offscreen")
        return callOffscreen(caller, api, arguments, std::move(reply));
    if (area == "sidePanel")
        return callSidePanel(caller, api, arguments, std::move(reply));
    if (api == "runtime.getContexts")
        return callContexts(caller, api, arguments, std::move(reply));
    if (api == "runtime.connectNative" || api == "runtime.sendNativeMessage" || api == "runtime.nativePortPost" || api == "runtime.nativePortDisconnect")
        return callNativeMessaging(caller, api, arguments, std::move(reply));
    if (area == "identity")
        return callIdentity(caller, api, arguments, std::move(reply));
    if (api == "extension.isAllowedIncognitoAccess")
        return reply(json(false));
    reply(failure("chrome." + api + " is not supported by this browser."));
}

void ExtensionRuntime::callStorage(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("storage"))
        return reply(failure("The \"storage\" permission is required."));
    const json& name = argument(arguments, 0);
    std::string area = name.is_string() ? name.get<std::string>() : "";
    if (area == "managed")
        return api == "storage.get" ? reply(json::object()) : reply(failure("Managed storage is read-only."));
    ExtensionStorageArea* storage = area == "local" ? loaded.local.get() : area == "sync" ? loaded.sync.get() : area == "session" ? loaded.session.get() : nullptr;
    if (!storage)
        return reply(failure("Unknown storage area."));
    if (area == "session" && caller.kind == Caller::Kind::content)
        return reply(failure("Access to storage is not allowed from this context."));

    const json& keys = argument(arguments, 1);
    json changes;
    if (api == "storage.get")
        return reply(storage->get(keys));
    if (api == "storage.getBytesInUse")
        return reply(json(storage->bytesInUse(keys)));
    if (api == "storage.setAccessLevel")
        return reply(failure("storage.setAccessLevel is not supported by this browser."));
    if (api == "storage.set") {
        auto result = storage->set(keys);
        if (!result)
            return reply(failure(result.error().message));
        changes = std::move(result.value());
    } else if (api == "storage.remove") {
        changes = storage->remove(keys);
    } else if (api == "storage.clear") {
        changes = storage->clear();
    } else {
        return reply(failure("chrome." + api + " is not supported by this browser."));
    }
    reply(json());
    if (!changes.empty()) {
        std::string event = "storage." + area + ".onChanged";
        dispatchToPages(loaded, event, json::array({ changes }));
        if (area != "session")
            dispatchToContent(loaded, event, json::array({ changes }));
    }
}

namespace {

// An address an extension may open in a tab: a web page, a blank page or
// one of its own pages (a relative path is one of its own).
std::optional<Url> openableAddress(const std::string& host, const json& value, std::string& refused)
{
    if (!value.is_string())
        return std::nullopt;
    std::string text = value.get<std::string>();
    std::string address = text;
    if (g_uri_peek_scheme(text.c_str()) == nullptr) {
        std::string_view path = text;
        while (!path.empty() && path.front() == '/')
            path.remove_prefix(1);
        address = std::string(extensionScheme) + "://" + host + "/" + std::string(path);
    }
    auto url = Url::parse(address);
    bool allowed = url
        && (url->scheme() == "http" || url->scheme() == "https" || url->absoluteString() == "about:blank"
            || (url->scheme() == extensionScheme && url->host() == host));
    if (!allowed) {
        refused = "Cannot navigate to " + text + ".";
        return std::nullopt;
    }
    return url;
}

}

void ExtensionRuntime::callTabs(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    ExtensionTabSync& sync = tabSync();
    auto mayRead = [this, &loaded](const ZelthExtTab& tab) { return mayReadTab(loaded, tab); };
    auto tabArgument = [&](const json& value) -> std::shared_ptr<BrowserTab> {
        if (value.is_null())
            return sync.activeTab();
        return value.is_number_integer() ? sync.tabWithIdentifier(value.get<int>()) : nullptr;
    };
    auto noTab = [&](const json& value) { return failure("No tab with id: " + (value.is_null() ? std::string("none") : value.dump()) + "."); };

    if (api == "tabs.query")
        return reply(queryTabs(sync, argument(arguments, 0), mayRead));
    if (api == "tabs.get") {
        auto tab = argument(arguments, 0).is_null() ? nullptr : tabArgument(argument(arguments, 0));
        if (!tab)
            return reply(noTab(argument(arguments, 0)));
        return reply(tabFor(loaded, sync.extTab(tab)));
    }
    if (api == "tabs.getCurrent") {
        if (!caller.tab || !sync.isPresented(*caller.tab))
            return reply(json());
        return reply(tabFor(loaded, sync.extTab(caller.tab)));
    }
    if (api == "tabs.create") {
        const json& details = argument(arguments, 0);
        std::optional<Url> url;
        if (details.is_object() && details.contains("url")) {
            std::string refused;
            url = openableAddress(loaded.host, details["url"], refused);
            if (!url)
                return reply(failure(refused.empty() ? "Invalid url." : refused));
        }
        auto activeField = booleanField(details, "active", api);
        if (!activeField)
            return reply(activeField.error());
        auto selectedField = booleanField(details, "selected", api);
        if (!selectedField)
            return reply(selectedField.error());
        bool active = activeField->value_or(selectedField->value_or(true));
        std::string host = loaded.host;
        std::weak_ptr<ExtensionRuntime*> alive = m_alive;
        ExtensionBrowserActions::openNewTab(sync, { url, active }, [this] { activateApplication(); },
            [alive, host, reply](ZelthExtTab* tab) {
                auto runtime = alive.lock();
                Loaded* loaded = runtime ? (*runtime)->findByHost(host) : nullptr;
                // A private tab is opened but never shown to extensions.
                reply(tab && loaded ? (*runtime)->tabFor(*loaded, *tab) : json());
            });
        return;
    }
    if (api == "tabs.update") {
        auto tab = tabArgument(argument(arguments, 0));
        if (!tab)
            return reply(noTab(argument(arguments, 0)));
        const json& details = argument(arguments, 1);
        if (!details.is_null() && !details.is_object())
            return reply(failure("Error in invocation of tabs.update: the update properties must be an object."));
        // Every field is checked before anything changes.
        auto active = booleanField(details, "active", api);
        if (!active)
            return reply(active.error());
        auto highlighted = booleanField(details, "highlighted", api);
        if (!highlighted)
            return reply(highlighted.error());
        auto muted = booleanField(details, "muted", api);
        if (!muted)
            return reply(muted.error());
        std::optional<Url> url;
        if (!member(details, "url").is_null()) {
            std::string refused;
            url = openableAddress(loaded.host, member(details, "url"), refused);
            if (!url)
                return reply(failure(refused.empty() ? "Invalid url." : refused));
        }
        if (url)
            tab->load(*url);
        if (active->value_or(false) || highlighted->value_or(false))
            browser().select(tab);
        if (*muted)
            tab->setMuted(**muted);
        return reply(tabFor(loaded, sync.extTab(tab)));
    }
    if (api == "tabs.remove") {
        const json& ids = argument(arguments, 0);
        std::vector<std::shared_ptr<BrowserTab>> tabs;
        for (const auto& id : ids.is_array() ? ids : json::array({ ids })) {
            auto tab = id.is_number_integer() ? sync.tabWithIdentifier(id.get<int>()) : nullptr;
            if (!tab)
                return reply(noTab(id));
            tabs.push_back(tab);
        }
        for (const auto& tab : tabs)
            sync.extTab(tab).close(browser(), {});
        return reply(json());
    }
    if (api == "tabs.reload") {
        auto tab = tabArgument(argument(arguments, 0));
        if (!tab)
            return reply(noTab(argument(arguments, 0)));
        if (tab->controller)
            tab->controller->reload();
        return reply(json());
    }
    if (api == "tabs.sendMessage") {
        auto tab = argument(arguments, 0).is_number_integer() ? sync.tabWithIdentifier(argument(arguments, 0).get<int>()) : nullptr;
        if (!tab)
            return reply(noTab(argument(arguments, 0)));
        return sendToTab(caller, tab, argument(arguments, 1), std::move(reply));
    }
    reply(failure("chrome." + api + " is not supported by this browser."));
}

void ExtensionRuntime::callWindows(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    ExtensionTabSync& sync = tabSync();
    auto mayRead = [this, &loaded](const ZelthExtTab& tab) { return mayReadTab(loaded, tab); };
    Gtk::Window* window = keyWindow();
    bool focused = window && window->is_active();
    // {populate} of the getters, checked before anything is answered.
    auto populate = [&api](const json& options) { return booleanField(options, "populate", api); };

    if (api == "windows.get" || api == "windows.update") {
        const json& id = argument(arguments, 0);
        if (!id.is_number_integer() || (id.get<int>() != ZelthExtWindow::identifier && id.get<int>() != -2))
            return reply(failure("No window with id: " + id.dump() + "."));
        if (api == "windows.update") {
            auto wantsFocus = booleanField(argument(arguments, 1), "focused", api);
            if (!wantsFocus)
                return reply(wantsFocus.error());
            if (wantsFocus->value_or(false)) {
                activateApplication();
                focused = true;
            }
            return reply(chromeWindow(sync, focused, false, mayRead));
        }
        auto filled = populate(argument(arguments, 1));
        if (!filled)
            return reply(filled.error());
        return reply(chromeWindow(sync, focused, filled->value_or(false), mayRead));
    }
    if (api == "windows.getCurrent" || api == "windows.getLastFocused" || api == "windows.getAll") {
        auto filled = populate(argument(arguments, 0));
        if (!filled)
            return reply(filled.error());
        json window = chromeWindow(sync, focused, filled->value_or(false), mayRead);
        return reply(api == "windows.getAll" ? json::array({ window }) : window);
    }
    if (api == "windows.create") {
        const json& details = argument(arguments, 0);
        ExtensionBrowserActions::NewWindow request;
        if (!details.is_null() && !details.is_object())
            return reply(failure("Error in invocation of windows.create: the creation data must be an object."));
        auto addresses = stringListField(details, "url", api, true);
        if (!addresses)
            return reply(addresses.error());
        auto wantsFocus = booleanField(details, "focused", api);
        if (!wantsFocus)
            return reply(wantsFocus.error());
        for (const auto& address : *addresses) {
            std::string refused;
            auto url = openableAddress(loaded.host, address, refused);
            if (!url)
                return reply(failure(refused));
            request.tabURLs.push_back(*url);
        }
        request.shouldBeFocused = wantsFocus->value_or(true);
        std::string host = loaded.host;
        std::weak_ptr<ExtensionRuntime*> alive = m_alive;
        ExtensionBrowserActions::openNewWindow(sync, request, [this] { activateApplication(); }, [alive, host, reply](ZelthExtWindow&) {
            auto runtime = alive.lock();
            Loaded* loaded = runtime ? (*runtime)->findByHost(host) : nullptr;
            if (!loaded)
                return reply(json());
            Gtk::Window* window = (*runtime)->keyWindow();
            reply(chromeWindow((*runtime)->tabSync(), window && window->is_active(), true,
                [runtime, loaded](const ZelthExtTab& tab) { return (*runtime)->mayReadTab(*loaded, tab); }));
        });
        return;
    }
    reply(failure("chrome." + api + " is not supported by this browser."));
}

ExtensionRuntime::IconFile ExtensionRuntime::iconFile(const Loaded& loaded, const json& path)
{
    IconFile icon;
    if (path.is_string()) {
        icon.path = path.get<std::string>();
    } else if (path.is_object()) {
        ExtensionManifest sizes;
        for (const auto& [size, file] : path.items()) {
            if (file.is_string())
                sizes.icons[std::atoi(size.c_str())] = file.get<std::string>();
        }
        icon.path = sizes.iconNearest(32);
    }
    if (!icon.path)
        return icon;
    auto file = resolveExtensionResource(loaded.record.folder, *icon.path);
    auto bytes = file ? readRegularFile(*file, 1u << 20) : std::nullopt;
    if (bytes && !bytes->empty())
        icon.bytes = std::move(bytes);
    return icon;
}

void ExtensionRuntime::callAction(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    const json& details = argument(arguments, 0);
    if (details.is_object() && details.contains("tabId") && !details["tabId"].is_null() && api != "action.openPopup")
        return reply(failure("Settings of the action for one tab are not supported by this browser."));
    std::string id = loaded.record.id;
    auto changed = [this, id] { m_actionChanged.emit(id); };

    if (api == "action.setPopup") {
        if (!details.is_object() || !details.contains("popup") || !details["popup"].is_string())
            return reply(failure("Invalid popup."));
        loaded.popup = details["popup"].get<std::string>();
        return reply(json());
    }
    if (api == "action.getPopup")
        return reply(json(loaded.popup && !loaded.popup->empty() ? extensionResourceURL(id, *loaded.popup) : std::string()));
    if (api == "action.setTitle") {
        if (!details.is_object() || !details.contains("title") || !details["title"].is_string())
            return reply(failure("Invalid title."));
        loaded.title = details["title"].get<std::string>();
        changed();
        return reply(json());
    }
    if (api == "action.getTitle")
        return reply(json(actionTitle(id).value_or(loaded.record.name)));
    if (api == "action.setBadgeText") {
        if (!details.is_object() || (details.contains("text") && !details["text"].is_string() && !details["text"].is_null()))
            return reply(failure("Invalid badge text."));
        std::string text = member(details, "text").is_string() ? member(details, "text").get<std::string>() : std::string();
        loaded.badge = text.empty() ? std::nullopt : std::optional<std::string>(text);
        changed();
        return reply(json());
    }
    if (api == "action.getBadgeText")
        return reply(json(loaded.badge.value_or("")));
    if (api == "action.setBadgeBackgroundColor") {
        const json& color = member(details, "color");
        if (color.is_string())
            loaded.badgeColor = color.get<std::string>();
        else if (color.is_array() && color.size() >= 3 && color[0].is_number_integer() && color[1].is_number_integer() && color[2].is_number_integer()) {
            char text[8];
            std::snprintf(text, sizeof(text), "#%02X%02X%02X", color[0].get<int>() & 255, color[1].get<int>() & 255, color[2].get<int>() & 255);
            loaded.badgeColor = text;
        } else
            return reply(failure("Invalid badge colour."));
        changed();
        return reply(json());
    }
    if (api == "action.getBadgeBackgroundColor") {
        unsigned red = 0, green = 0, blue = 0;
        std::sscanf(loaded.badgeColor.c_str(), "#%02x%02x%02x", &red, &green, &blue);
        return reply(json::array({ red, green, blue, 255 }));
    }
    if (api == "action.setIcon") {
        IconFile icon = iconFile(loaded, member(details, "path"));
        if (!icon.path)
            return reply(failure("Icons given as image data are not supported by this browser."));
        if (!icon.bytes)
            return reply(failure("Could not load the icon " + *icon.path + "."));
        ExtensionStore& store = extensions();
        auto icons = store.icons.get();
        icons[id] = std::move(*icon.bytes);
        store.icons.set(std::move(icons));
        return reply(json());
    }
    if (api == "action.enable" || api == "action.disable") {
        // With a tab id, for that tab only.
        if (details.is_number_integer()) {
            auto tab = tabSync().tabWithIdentifier(details.get<int>());
            if (!tab)
                return reply(failure("No tab with id: " + std::to_string(details.get<int>()) + "."));
            loaded.actionTabs[tab->id] = api == "action.enable";
            changed();
            return reply(json());
        }
        loaded.actionEnabled = api == "action.enable";
        changed();
        return reply(json());
    }
    if (api == "action.openPopup") {
        if (!loaded.popup || loaded.popup->empty())
            return reply(failure("The extension has no popup."));
        presentPopup(loaded, extensionResourceURL(id, *loaded.popup), [reply] { reply(json()); });
        return;
    }
    reply(failure("chrome." + api + " is not supported by this browser."));
}

void ExtensionRuntime::callPermissions(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    auto request = grantRequest(argument(arguments, 0));
    if (api == "permissions.getAll")
        return reply(loaded.grants->all());
    if (api == "permissions.contains")
        return reply(json(loaded.grants->contains(request)));
    if (api == "permissions.remove") {
        if (auto refused = loaded.grants->revoke(request))
            return reply(failure(*refused));
        reply(json(true));
        installUserScripts(loaded);
        dispatchToPages(loaded, "permissions.onRemoved", json::array({ requestJSON(request) }));
        return;
    }
    if (api == "permissions.request") {
        auto missing = loaded.grants->missing(request);
        if (!missing)
            return reply(failure("Only permissions specified in the manifest may be requested."));
        if (missing->empty())
            return reply(json(true));
        // Nothing is granted without the person's yes.
        m_accessQuestions.push_back(std::make_unique<AccessQuestion>(AccessQuestion { loaded.host, *missing, std::move(reply) }));
        askNextAccess();
        return;
    }
    reply(failure("chrome." + api + " is not supported by this browser."));
}

void ExtensionRuntime::askNextAccess()
{
    if (m_asking || m_accessQuestions.empty())
        return;
    auto question = std::move(m_accessQuestions.front());
    m_accessQuestions.erase(m_accessQuestions.begin());
    Loaded* loaded = findByHost(question->host);
    auto missing = loaded ? loaded->grants->missing(question->request) : std::nullopt;
    if (!loaded || !missing) {
        question->reply(json(false));
        return askNextAccess();
    }
    if (missing->empty()) {
        question->reply(json(true));
        return askNextAccess();
    }
    if (!m_dependencies.askAccess) {
        question->reply(json(false));
        return askNextAccess();
    }
    m_asking = true;
    PermissionRequest prompt { loaded->record.id, loaded->record.name, RequestedAccess { missing->permissions, missing->origins } };
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    auto shared = std::shared_ptr<AccessQuestion>(std::move(question));
    auto granted = *missing;
    m_dependencies.askAccess(prompt, [alive, shared, granted](bool accepted) {
        auto runtime = alive.lock();
        if (!runtime)
            return;
        ExtensionRuntime& self = **runtime;
        self.m_asking = false;
        Loaded* loaded = self.findByHost(shared->host);
        if (accepted && loaded) {
            loaded->grants->grant(granted);
            self.installUserScripts(*loaded);
            shared->reply(json(true));
            self.dispatchToPages(*loaded, "permissions.onAdded", json::array({ requestJSON(granted) }));
        } else {
            shared->reply(json(false));
        }
        self.askNextAccess();
    });
}

void ExtensionRuntime::runScript(Loaded& loaded, const std::shared_ptr<BrowserTab>& tab, const std::string& script, bool mainWorld, bool functionBody, Reply reply)
{
    auto* controller = dynamic_cast<WebTabController*>(tab->controller.get());
    if (!controller)
        return reply(failure("The tab has no page."));
    WebKitWebView* view = controller->webView().webView();
    if (!mainWorld) {
        // The extension's functions, in its world, before its script runs.
        std::string bridge = "if (!globalThis.__vantrelExtensionBridge) {\n" + loaded.contentBridge + "\n}\nundefined";
        runInView(view, bridge, loaded.world.c_str(), false, [](Expected<json>) { });
    }
    runInView(view, script, mainWorld ? nullptr : loaded.world.c_str(), functionBody, [reply](Expected<json> result) { reply(std::move(result)); });
}

void ExtensionRuntime::callScripting(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    bool older = api.rfind("tabs.", 0) == 0;
    if (!older && !loaded.grants->hasPermission("scripting"))
        return reply(failure("The \"scripting\" permission is required."));
    ExtensionTabSync& sync = tabSync();

    // The target tab and what to run.
    std::shared_ptr<BrowserTab> tab;
    json details;
    if (older) {
        const json& id = argument(arguments, 0);
        tab = id.is_null() ? sync.activeTab() : (id.is_number_integer() ? sync.tabWithIdentifier(id.get<int>()) : nullptr);
        details = argument(arguments, 1);
    } else {
        details = argument(arguments, 0);
        const json& id = member(member(details, "target"), "tabId");
        tab = id.is_number_integer() ? sync.tabWithIdentifier(id.get<int>()) : nullptr;
    }
    if (!tab)
        return reply(failure("No tab with the given id."));
    if (!details.is_object())
        return reply(failure("Invalid injection details."));
    if (!mayScriptTab(loaded, *tab))
        return reply(failure("Cannot access contents of the page. Extension manifest must request permission to access the respective host."));

    auto files = stringListField(details, older ? "file" : "files", api, older);
    if (!files)
        return reply(files.error());
    auto world = stringField(details, "world", api);
    if (!world)
        return reply(world.error());
    if (*world && **world != "MAIN" && **world != "ISOLATED")
        return reply(failure("Error in invocation of " + api + ": 'world' must be \"ISOLATED\" or \"MAIN\"."));
    auto source = stringField(details, older ? "code" : (api == "scripting.executeScript" ? "func" : "css"), api);
    if (!source)
        return reply(source.error());
    std::string code;
    for (const auto& file : *files) {
        auto resolved = resolveExtensionResource(loaded.record.folder, file);
        auto text = resolved ? readRegularFile(*resolved, maximumInjectedFileBytes) : std::nullopt;
        if (!text)
            return reply(failure("Could not load file: '" + file + "'."));
        code += *text + "\n;\n";
    }

    bool css = api == "tabs.insertCSS" || api == "scripting.insertCSS" || api == "scripting.removeCSS";
    if (css) {
        std::string sheet = code + source->value_or(std::string());
        std::string body = api == "scripting.removeCSS"
            ? "for (const style of document.querySelectorAll('style[data-vantrel-extension-css]')) if (style.dataset.vantrelExtensionCss === " + jsLiteral(loaded.host)
                + " && style.textContent === " + jsLiteral(sheet) + ") style.remove(); return null;"
            : "const style = document.createElement('style'); style.dataset.vantrelExtensionCss = " + jsLiteral(loaded.host) + "; style.textContent = "
                + jsLiteral(sheet) + "; (document.head || document.documentElement).appendChild(style); return null;";
        return runScript(loaded, tab, body, false, true, [reply](Expected<json> result) {
            if (!result)
                return reply(result.error());
            reply(json());
        });
    }

    // A function's result is awaited; files and code give the value of
    // their last statement.
    std::string body;
    bool functionBody = false;
    if (older) {
        code += source->value_or(std::string());
        if (code.empty())
            return reply(failure("No code or file given."));
        body = code;
    } else if (*source) {
        json args = member(details, "args").is_null() ? json::array() : member(details, "args");
        if (!args.is_array())
            return reply(wrongType(api, "args", "an array"));
        body = "return (" + **source + ")(..." + jsLiteral(args) + ");";
        functionBody = true;
    } else if (!code.empty()) {
        body = code;
    } else {
        return reply(failure("No function or file given."));
    }
    bool mainWorld = *world == std::optional<std::string>("MAIN");
    runScript(loaded, tab, body, mainWorld, functionBody, [reply, older](Expected<json> result) {
        if (!result)
            return reply(result.error());
        if (older)
            return reply(json::array({ result.value() }));
        reply(json::array({ json { { "frameId", 0 }, { "result", result.value() } } }));
    });
}

}
