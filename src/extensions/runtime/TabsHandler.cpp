#include "extensions/runtime/TabsHandler.h"

#include "browser/BrowserStore.h"
#include "extensions/ChromeTabs.h"
#include "extensions/ExtensionBrowserActions.h"
#include "extensions/ExtensionResources.h"
#include "extensions/runtime/HandlerTerms.h"

namespace vantrel {

namespace {

using namespace handlerTerms;

Error noTab(const json& value)
{
    return failure("No tab with id: " + (value.is_null() ? std::string("none") : value.dump()) + ".");
}

}

std::vector<NamespaceHandler::Row> TabsHandler::functions()
{
    return {
        row("tabs.query", this, &TabsHandler::query),
        row("tabs.get", this, &TabsHandler::get),
        row("tabs.getCurrent", this, &TabsHandler::getCurrent),
        row("tabs.create", this, &TabsHandler::create),
        row("tabs.update", this, &TabsHandler::update),
        row("tabs.remove", this, &TabsHandler::remove),
        row("tabs.reload", this, &TabsHandler::reload),
        row("tabs.sendMessage", this, &TabsHandler::sendMessage),
    };
}

std::optional<Url> TabsHandler::openableAddress(const std::string& host, const json& value, std::string& refused)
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

std::shared_ptr<BrowserTab> TabsHandler::tabArgument(const json& value) const
{
    ExtensionTabSync& sync = core().tabSync();
    if (value.is_null())
        return sync.activeTab();
    return value.is_number_integer() ? sync.tabWithIdentifier(value.get<int>()) : nullptr;
}

void TabsHandler::query(const ExtensionCall& call, Reply reply)
{
    Loaded& loaded = call.extension;
    auto mayRead = [this, &loaded](const ZelthExtTab& tab) { return core().mayReadTab(loaded, tab); };
    reply(queryTabs(core().tabSync(), call.argument(0), mayRead));
}

void TabsHandler::get(const ExtensionCall& call, Reply reply)
{
    auto tab = call.argument(0).is_null() ? nullptr : tabArgument(call.argument(0));
    if (!tab)
        return reply(noTab(call.argument(0)));
    reply(core().tabFor(call.extension, core().tabSync().extTab(tab)));
}

void TabsHandler::getCurrent(const ExtensionCall& call, Reply reply)
{
    ExtensionTabSync& sync = core().tabSync();
    if (!call.caller.tab || !sync.isPresented(*call.caller.tab))
        return reply(json());
    reply(core().tabFor(call.extension, sync.extTab(call.caller.tab)));
}

void TabsHandler::create(const ExtensionCall& call, Reply reply)
{
    Loaded& loaded = call.extension;
    const std::string& api = call.api;
    const json& details = call.argument(0);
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
    std::weak_ptr<char> alive = this->alive();
    ExtensionCore* core = &this->core();
    ExtensionBrowserActions::openNewTab(core->tabSync(), { url, active }, [core] { core->activateApplication(); },
        [alive, core, host, reply](ZelthExtTab* tab) {
            Loaded* loaded = alive.expired() ? nullptr : core->findByHost(host);
            // A private tab is opened but never shown to extensions.
            reply(tab && loaded ? core->tabFor(*loaded, *tab) : json());
        });
}

void TabsHandler::update(const ExtensionCall& call, Reply reply)
{
    Loaded& loaded = call.extension;
    const std::string& api = call.api;
    auto tab = tabArgument(call.argument(0));
    if (!tab)
        return reply(noTab(call.argument(0)));
    const json& details = call.argument(1);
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
        core().browser().select(tab);
    if (*muted)
        tab->setMuted(**muted);
    reply(core().tabFor(loaded, core().tabSync().extTab(tab)));
}

void TabsHandler::remove(const ExtensionCall& call, Reply reply)
{
    ExtensionTabSync& sync = core().tabSync();
    const json& ids = call.argument(0);
    std::vector<std::shared_ptr<BrowserTab>> tabs;
    for (const auto& id : ids.is_array() ? ids : json::array({ ids })) {
        auto tab = id.is_number_integer() ? sync.tabWithIdentifier(id.get<int>()) : nullptr;
        if (!tab)
            return reply(noTab(id));
        tabs.push_back(tab);
    }
    for (const auto& tab : tabs)
        sync.extTab(tab).close(core().browser(), {});
    reply(json());
}

void TabsHandler::reload(const ExtensionCall& call, Reply reply)
{
    auto tab = tabArgument(call.argument(0));
    if (!tab)
        return reply(noTab(call.argument(0)));
    if (tab->controller)
        tab->controller->reload();
    reply(json());
}

void TabsHandler::sendMessage(const ExtensionCall& call, Reply reply)
{
    auto tab = call.argument(0).is_number_integer() ? core().tabSync().tabWithIdentifier(call.argument(0).get<int>()) : nullptr;
    if (!tab)
        return reply(noTab(call.argument(0)));
    core().sendToTab(call.caller, tab, call.argument(1), std::move(reply));
}

}
