/*
 * Answers with the calling extension's own commands, picked from the shortcuts resolved for
 * extensions as a whole. Nothing is kept between calls: each one resolves again against the
 * browser's current shortcuts, so the answer shows what works at that moment.
 */
#include "extensions/runtime/CommandsHandler.h"

#include "extensions/runtime/HandlerTerms.h"
#include "shell/ExtensionShortcuts.h"

#include <cctype>

namespace vantrel {

namespace {

using namespace handlerTerms;

// The combination written as Chrome's commands.getAll() writes it.
std::string chromeKeyText(const KeyCombo& combo)
{
    static const std::map<std::string, std::string> names {
        { ",", "Comma" }, { ".", "Period" }, { "space", "Space" }, { "up", "Up" }, { "down", "Down" }, { "left", "Left" }, { "right", "Right" },
    };
    // The modifiers come in a fixed order, whatever the combination: command, option and shift
    // with "k" give "Ctrl+Alt+Shift+K".
    std::string text;
    if (combo.command)
        text += "Ctrl+";
    if (combo.option)
        text += "Alt+";
    if (combo.shift)
        text += "Shift+";
    // Keys in the table take their written name, so "," becomes "Comma"; others are put in
    // capitals letter by letter.
    auto named = names.find(combo.key);
    if (named != names.end())
        text += named->second;
    else
        for (char character : combo.key)
            text += static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    return text;
}

}

std::vector<NamespaceHandler::Row> CommandsHandler::functions()
{
    return { row("commands.getAll", this, &CommandsHandler::getAll) };
}

void CommandsHandler::getAll(const ExtensionCall& call, Reply reply)
{
    // Only a callback may follow; the bridge has taken it away.
    if (!call.argument(0).is_null())
        return reply(extensionCall::wrongType(call.api, "callback", "a function"));
    const auto& shortcuts = core().dependencies().browserShortcuts;
    // Null when no supplier is set, and resolve() is then called without the browser's shortcuts.
    const Shortcuts* browserShortcuts = shortcuts ? shortcuts() : nullptr;
    json list = json::array();
    for (const auto& state : ExtensionShortcuts::shared().resolve(browserShortcuts)) {
        if (state.shortcut.extensionID != call.extension.record.id)
            continue;
        // A command without a combination, or whose shortcut is not live, is still listed, with an
        // empty shortcut.
        list.push_back({
            { "name", state.shortcut.command },
            { "description", state.shortcut.description },
            { "shortcut", state.live && state.shortcut.combo ? chromeKeyText(*state.shortcut.combo) : std::string() },
        });
    }
    reply(list);
}

}
