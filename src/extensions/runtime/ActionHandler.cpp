/*
 * Carries out chrome.action calls by reading and changing the extension's loaded record. functions
 * ties the API names to methods, admit turns away settings meant for one tab, and a method checks
 * its arguments before it changes anything, then replies with a value, null or an error. Changes
 * of title, badge and enabled state are also announced by core().actionChanged; icons go to the
 * extension store instead.
 */
#include "extensions/runtime/ActionHandler.h"

#include "extensions/ExtensionResources.h"
#include "extensions/runtime/HandlerTerms.h"

#include <cstdio>

namespace vantrel {

using namespace handlerTerms;

// enable and disable share one method: the extra argument of the row says which was called.
std::vector<NamespaceHandler::Row> ActionHandler::functions()
{
    return {
        row("action.setPopup", this, &ActionHandler::setPopup),
        row("action.getPopup", this, &ActionHandler::getPopup),
        row("action.setTitle", this, &ActionHandler::setTitle),
        row("action.getTitle", this, &ActionHandler::getTitle),
        row("action.setBadgeText", this, &ActionHandler::setBadgeText),
        row("action.getBadgeText", this, &ActionHandler::getBadgeText),
        row("action.setBadgeBackgroundColor", this, &ActionHandler::setBadgeBackgroundColor),
        row("action.getBadgeBackgroundColor", this, &ActionHandler::getBadgeBackgroundColor),
        row("action.setIcon", this, &ActionHandler::setIcon),
        row("action.enable", this, &ActionHandler::enable, Availability::enabled),
        row("action.disable", this, &ActionHandler::enable, Availability::disabled),
        row("action.openPopup", this, &ActionHandler::openPopup),
    };
}

// Refuses {"tabId": 5, "text": "3"} but lets a null tabId pass. action.enable(5) passes too, its
// argument being a number and not an object; enable handles that tab itself. contains comes before
// the const [] because nlohmann's const lookup needs the key to exist.
std::optional<Error> ActionHandler::admit(const ExtensionCall& call)
{
    const json& details = call.argument(0);
    if (details.is_object() && details.contains("tabId") && !details["tabId"].is_null() && call.api != "action.openPopup")
        return failure("Settings of the action for one tab are not supported by this browser.");
    return std::nullopt;
}

void ActionHandler::setPopup(const ExtensionCall& call, Reply reply)
{
    const json& details = call.argument(0);
    if (!details.is_object() || !details.contains("popup") || !details["popup"].is_string())
        return reply(failure("Invalid popup."));
    // An empty string is stored as given; getPopup and openPopup both treat it as no popup.
    call.extension.popup = details["popup"].get<std::string>();
    reply(json());
}

void ActionHandler::getPopup(const ExtensionCall& call, Reply reply)
{
    const Loaded& loaded = call.extension;
    reply(json(loaded.popup && !loaded.popup->empty() ? extensionResourceURL(loaded.record.id, *loaded.popup) : std::string()));
}

void ActionHandler::setTitle(const ExtensionCall& call, Reply reply)
{
    const json& details = call.argument(0);
    if (!details.is_object() || !details.contains("title") || !details["title"].is_string())
        return reply(failure("Invalid title."));
    call.extension.title = details["title"].get<std::string>();
    core().actionChanged(call.extension.record.id);
    reply(json());
}

void ActionHandler::getTitle(const ExtensionCall& call, Reply reply)
{
    // Without a title from the core, the extension's own name is given.
    reply(json(core().actionTitle(call.extension.record.id).value_or(call.extension.record.name)));
}

void ActionHandler::setBadgeText(const ExtensionCall& call, Reply reply)
{
    const json& details = call.argument(0);
    // A missing or null text is accepted and clears the badge, as an empty one does.
    if (!details.is_object() || (details.contains("text") && !details["text"].is_string() && !details["text"].is_null()))
        return reply(failure("Invalid badge text."));
    std::string text = member(details, "text").is_string() ? member(details, "text").get<std::string>() : std::string();
    // No badge is kept as nullopt, not as "", and getBadgeText turns it back into "" for the
    // extension.
    call.extension.badge = text.empty() ? std::nullopt : std::optional<std::string>(text);
    core().actionChanged(call.extension.record.id);
    reply(json());
}

void ActionHandler::getBadgeText(const ExtensionCall& call, Reply reply)
{
    reply(json(call.extension.badge.value_or("")));
}

void ActionHandler::setBadgeBackgroundColor(const ExtensionCall& call, Reply reply)
{
    const json& color = member(call.argument(0), "color");
    // A string is kept as written; an array of integers is turned into "#RRGGBB".
    if (color.is_string())
        call.extension.badgeColor = color.get<std::string>();
    else if (color.is_array() && color.size() >= 3 && color[0].is_number_integer() && color[1].is_number_integer() && color[2].is_number_integer()) {
        // Room for "#", six digits and the closing zero. The mask keeps a component to two digits,
        // so the text fits: [255, 128, 0] gives "#FF8000", and 300 becomes 44, "2C". A fourth
        // component is not read.
        char text[8];
        std::snprintf(text, sizeof(text), "#%02X%02X%02X", color[0].get<int>() & 255, color[1].get<int>() & 255, color[2].get<int>() & 255);
        call.extension.badgeColor = text;
    } else
        return reply(failure("Invalid badge colour."));
    core().actionChanged(call.extension.record.id);
    reply(json());
}

void ActionHandler::getBadgeBackgroundColor(const ExtensionCall& call, Reply reply)
{
    // Components start at 0 because sscanf leaves untouched those it cannot read. "#FF8000" gives
    // [255, 128, 0, 255]: the last is a fixed opaque alpha, since none is stored.
    unsigned red = 0, green = 0, blue = 0;
    std::sscanf(call.extension.badgeColor.c_str(), "#%02x%02x%02x", &red, &green, &blue);
    reply(json::array({ red, green, blue, 255 }));
}

void ActionHandler::setIcon(const ExtensionCall& call, Reply reply)
{
    // Two failures are told apart: no path means the argument named no file to use, a path without
    // bytes means that file could not be loaded.
    ExtensionCore::IconFile icon = ExtensionCore::iconFile(call.extension, member(call.argument(0), "path"));
    if (!icon.path)
        return reply(failure("Icons given as image data are not supported by this browser."));
    if (!icon.bytes)
        return reply(failure("Could not load the icon " + *icon.path + "."));
    ExtensionStore& store = core().extensions();
    // A copy of the whole map is changed and set back, so the other extensions' icons must stay in
    // it.
    auto icons = store.icons.get();
    icons[call.extension.record.id] = std::move(*icon.bytes);
    store.icons.set(std::move(icons));
    reply(json());
}

// action.enable and action.disable.
void ActionHandler::enable(const ExtensionCall& call, Reply reply, Availability availability)
{
    Loaded& loaded = call.extension;
    const json& details = call.argument(0);
    // With a tab id, for that tab only.
    if (details.is_number_integer()) {
        auto tab = core().tabSync().tabWithIdentifier(details.get<int>());
        if (!tab)
            return reply(failure("No tab with id: " + std::to_string(details.get<int>()) + "."));
        // Keyed by the tab's own id, not by the integer the extension uses. The setting for the
        // whole extension is not touched.
        loaded.actionTabs[tab->id] = availability == Availability::enabled;
        core().actionChanged(loaded.record.id);
        return reply(json());
    }
    // Without an integer the setting is for the whole extension; entries already in actionTabs
    // stay as they are.
    loaded.actionEnabled = availability == Availability::enabled;
    core().actionChanged(loaded.record.id);
    reply(json());
}

void ActionHandler::openPopup(const ExtensionCall& call, Reply reply)
{
    Loaded& loaded = call.extension;
    if (!loaded.popup || loaded.popup->empty())
        return reply(failure("The extension has no popup."));
    // The reply is left to presentPopup's callback, which holds a copy of it, so the extension
    // hears back when that callback runs and not on return from here.
    core().presentPopup(loaded, extensionResourceURL(loaded.record.id, *loaded.popup), [reply] { reply(json()); });
}

}
