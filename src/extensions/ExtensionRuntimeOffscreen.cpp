// The extension's offscreen document (runtime/OffscreenHandler opens and
// closes it) and chrome.runtime.getContexts, which lists the extension's
// living contexts: its background, offscreen document, popup and its pages
// in tabs (never a private or ghost tab's).
#include "extensions/ExtensionRuntime.h"

#include "browser/BrowserStore.h"
#include "extensions/ExtensionPopup.h"
#include "extensions/ExtensionResources.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "platform/Url.h"
#include "web/WebTabController.h"

#include <algorithm>
#include <type_traits>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
using extensionCall::member;
using extensionCall::stringField;
using extensionCall::wrongType;

// The names a contextTypes filter may hold; callContexts refuses any other. A name accepted here
// for which callContexts adds no context, such as "DEVELOPER_TOOLS", simply matches nothing.
const std::vector<std::string>& contextTypes()
{
    static const std::vector<std::string> types { "TAB", "POPUP", "BACKGROUND", "OFFSCREEN_DOCUMENT", "SIDE_PANEL", "DEVELOPER_TOOLS" };
    return types;
}

// A random identifier of 32 hexadecimal digits (Chrome's document ids).
std::string hexIdentifier()
{
    std::string text;
    static const char digits[] = "0123456789ABCDEF";
    // The upper bound of g_random_int_range is exclusive, so the index runs from 0 to 15.
    for (int i = 0; i < 32; ++i)
        text += digits[g_random_int_range(0, 16)];
    return text;
}

// The identifiers of a context, kept on its view: one for the context, one
// for the document it shows (new at each new address).
std::string contextIdentifierOf(WebKitWebView* view)
{
    auto* known = static_cast<const char*>(g_object_get_data(G_OBJECT(view), "vantrel-extension-context-id"));
    if (known)
        return known;
    char* made = g_uuid_string_random();
    // The view takes over the string and frees it with g_free when it goes. The return below
    // copies it while the view still holds it.
    g_object_set_data_full(G_OBJECT(view), "vantrel-extension-context-id", made, g_free);
    return made;
}

// Keeps the identifier together with the address it was made for. The same address answers the
// same identifier, even after a reload; another address makes a new one, which replaces the stored
// pair.
std::string documentIdentifierOf(WebKitWebView* view, const std::string& address)
{
    auto* known = static_cast<const char*>(g_object_get_data(G_OBJECT(view), "vantrel-extension-document-id"));
    std::string text = known ? known : "";
    // "<address>\n<id>"
    auto cut = text.rfind('\n');
    // The identifier holds only hexadecimal digits, so the last line break is the one between the
    // two parts. A view with nothing stored has no break and falls through to a new identifier.
    if (cut != std::string::npos && text.substr(0, cut) == address)
        return text.substr(cut + 1);
    std::string made = hexIdentifier();
    g_object_set_data_full(G_OBJECT(view), "vantrel-extension-document-id", g_strdup((address + "\n" + made).c_str()), g_free);
    return made;
}

// A list of the filter (strings or integers); absent gives none, another
// shape an error naming the field.
template<typename Value>
Expected<std::optional<std::vector<Value>>> listField(const json& filter, const char* key, const std::string& api)
{
    const json& value = member(filter, key);
    // An absent list is a success holding nullopt, which admits() reads as no restriction. It
    // differs from an empty array, which admits nothing.
    if (value.is_null())
        return std::optional<std::vector<Value>>();
    constexpr bool text = std::is_same_v<Value, std::string>;
    const char* wanted = text ? "an array of strings" : "an array of integers";
    if (!value.is_array())
        return wrongType(api, key, wanted);
    std::vector<Value> list;
    for (const auto& entry : value) {
        // Decided at compile time, since each branch pushes a type that the other kind of list
        // can't hold.
        if constexpr (text) {
            if (!entry.is_string())
                return wrongType(api, key, wanted);
            list.push_back(entry.get<std::string>());
        } else {
            // The range is checked at 64 bits before the cast to int, so a large number is refused
            // instead of wrapping round to some other id. Negative ones pass: -1 is what contexts
            // outside any tab carry.
            if (!entry.is_number_integer() || entry.get<int64_t>() < INT32_MIN || entry.get<int64_t>() > INT32_MAX)
                return wrongType(api, key, wanted);
            list.push_back(static_cast<int>(entry.get<int64_t>()));
        }
    }
    return std::optional<std::vector<Value>>(std::move(list));
}

// No list admits every value, an empty list none.
template<typename Value>
bool admits(const std::optional<std::vector<Value>>& list, const Value& value)
{
    return !list || std::find(list->begin(), list->end(), value) != list->end();
}

}

// Null both when the extension is not loaded and when it has no offscreen document. The runtime
// keeps its own reference to the view; the pointer returned carries none.
WebKitWebView* ExtensionRuntime::offscreenView(const std::string& id) const
{
    auto* loaded = find(id);
    return loaded ? loaded->offscreen.get() : nullptr;
}

// Reads and checks the whole filter first, then offers each living context to `add`, which applies
// the filter and collects the matches. A wrong field therefore answers an error even when no
// context would have matched.
void ExtensionRuntime::callContexts(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (caller.kind == Caller::Kind::content)
        return reply(failure(api + " is not available to content scripts."));
    const json& filter = argument(arguments, 0);
    // The filter may not be left out, but {} is enough and lists every context.
    if (!filter.is_object())
        return reply(failure("Error in invocation of " + api + ": the filter must be an object."));
    auto types = listField<std::string>(filter, "contextTypes", api);
    if (!types)
        return reply(types.error());
    // The Expected was tested above; this tests the optional inside it, so an absent list skips
    // the check of the names.
    if (*types) {
        for (const auto& type : **types) {
            if (std::find(contextTypes().begin(), contextTypes().end(), type) == contextTypes().end())
                return reply(wrongType(api, "contextTypes", "an array of runtime.ContextType"));
        }
    }
    auto contextIDs = listField<std::string>(filter, "contextIds", api);
    auto documentIDs = listField<std::string>(filter, "documentIds", api);
    auto documentURLs = listField<std::string>(filter, "documentUrls", api);
    auto documentOrigins = listField<std::string>(filter, "documentOrigins", api);
    auto tabIDs = listField<int>(filter, "tabIds", api);
    auto windowIDs = listField<int>(filter, "windowIds", api);
    auto frameIDs = listField<int>(filter, "frameIds", api);
    // Two loops, because lists of strings and lists of integers are different types. With several
    // wrong fields, the first in this order is the one reported.
    for (const auto* list : { &contextIDs, &documentIDs, &documentURLs, &documentOrigins }) {
        if (!*list)
            return reply(list->error());
    }
    for (const auto* list : { &tabIDs, &windowIDs, &frameIDs }) {
        if (!*list)
            return reply(list->error());
    }
    // false needs no filtering of its own, since every context listed below is outside private
    // windows.
    const json& incognito = member(filter, "incognito");
    if (!incognito.is_null() && !incognito.is_boolean())
        return reply(wrongType(api, "incognito", "a boolean"));
    // No context of an extension is ever in a private window.
    if (incognito.is_boolean() && incognito.get<bool>())
        return reply(json::array());

    // Compared with a "/" after it in `add`, so that a host "abc" does not also match the pages of
    // "abcd".
    std::string origin = std::string(extensionScheme) + "://" + loaded.host;
    json found = json::array();
    auto add = [&](const char* type, WebKitWebView* view, std::optional<std::string> address, int tabID, int windowID, int frameID, bool document) {
        if (!address) {
            const char* shown = view ? webkit_web_view_get_uri(view) : nullptr;
            address = shown ? shown : "";
        }
        // A page that left the extension (an error page) is not its context.
        if (address->rfind(origin + "/", 0) != 0)
            return;
        // The identifiers are made before the filter is applied because the filter compares them.
        // They stay on the view, so a later call can find by contextIds what an earlier one
        // listed.
        std::string contextID = contextIdentifierOf(view);
        std::optional<std::string> documentID = document ? std::optional<std::string>(documentIdentifierOf(view, *address)) : std::nullopt;
        if (!admits(*types, std::string(type)) || !admits(*contextIDs, contextID) || !admits(*documentURLs, *address)
            || !admits(*documentOrigins, origin) || !admits(*tabIDs, tabID) || !admits(*windowIDs, windowID) || !admits(*frameIDs, frameID))
            return;
        // A context without a document can't match any documentIds filter, not even by leaving the
        // field out.
        if (*documentIDs && (!documentID || !admits(*documentIDs, *documentID)))
            return;
        json context = {
            { "contextType", type },
            { "contextId", contextID },
            { "tabId", tabID },
            { "windowId", windowID },
            { "frameId", frameID },
            { "documentUrl", *address },
            { "documentOrigin", origin },
            { "incognito", false },
        };
        // Left out for a service worker, whose context has no document.
        if (documentID)
            context["documentId"] = *documentID;
        found.push_back(std::move(context));
    };

    // A background that is still starting is not listed.
    if (loaded.background && loaded.backgroundReady) {
        // A service worker's context is its script, outside any document.
        if (loaded.manifest.backgroundIsServiceWorker && !loaded.manifest.backgroundScripts.empty())
            add("BACKGROUND", loaded.background.get(), origin + "/" + loaded.manifest.backgroundScripts.back(), -1, -1, -1, false);
        else
            add("BACKGROUND", loaded.background.get(), std::nullopt, -1, -1, 0, true);
    }
    if (loaded.offscreen)
        add("OFFSCREEN_DOCUMENT", loaded.offscreen.get(), std::nullopt, -1, -1, 0, true);
    // The runtime has one popup for all extensions, so its owner is compared before it counts as
    // this one's. The side panel below is checked the same way.
    if (m_popup && m_popup->webView() && m_popup->extensionID() == loaded.record.id)
        add("POPUP", m_popup->webView(), std::nullopt, -1, ZelthExtWindow::identifier, 0, true);
    if (m_sidePanelView && m_sidePanelViewID == loaded.record.id) {
        // Stays -1 unless the open panel is tied to a tab.
        int tabID = -1;
        if (m_sidePanelOpen && m_sidePanelOpen->tab)
            tabID = tabSync().identifierOf(*m_sidePanelOpen->tab);
        add("SIDE_PANEL", m_sidePanelView.get(), std::nullopt, tabID, ZelthExtWindow::identifier, 0, true);
    }
    for (const auto& tab : browser().allTabs()) {
        if (tab->isPrivate || tab->isGhost || !tabSync().isPresented(*tab))
            continue;
        // Other kinds of tab content have no web view to ask. Tabs showing ordinary sites do get
        // through here, and `add` drops them because their address is not under the extension's
        // origin.
        auto* controller = dynamic_cast<WebTabController*>(tab->controller.get());
        if (!controller)
            continue;
        add("TAB", controller->webView().webView(), std::nullopt, tabSync().extTab(tab).identifier(), ZelthExtWindow::identifier, 0, true);
    }
    // No match is a success with an empty array, not an error.
    reply(found);
}

}
