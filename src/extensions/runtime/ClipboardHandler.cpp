/*
 * Puts text sent by an extension on the clipboard of the default display, once admit() has found
 * one of the two clipboard permissions.
 */
#include "extensions/runtime/ClipboardHandler.h"

#include "extensions/ExtensionRuntimeParts.h"

#include <gdk/gdk.h>

namespace vantrel {

std::vector<NamespaceHandler::Row> ClipboardHandler::functions()
{
    return { row("clipboard.writeText", this, &ClipboardHandler::writeText) };
}

std::optional<Error> ClipboardHandler::admit(const ExtensionCall& call)
{
    // Either permission is enough, though the error names only the one for writing.
    if (!call.extension.grants->hasPermission("clipboardWrite") && !call.extension.grants->hasPermission("clipboardRead"))
        return extensionCall::failure("The \"clipboardWrite\" permission is required.");
    return std::nullopt;
}

void ClipboardHandler::writeText(const ExtensionCall& call, Reply reply)
{
    const nlohmann::json& text = call.argument(0);
    if (!text.is_string())
        return reply(extensionCall::failure("Error in invocation of clipboard.writeText: 'text' must be a string."));
    GdkDisplay* display = gdk_display_get_default();
    // GDK gives null when no display is open.
    if (!display)
        return reply(extensionCall::failure("There is no clipboard."));
    // GDK takes its own copy of the text, so the call's argument need not outlive this line.
    gdk_clipboard_set_text(gdk_display_get_clipboard(display), text.get_ref<const std::string&>().c_str());
    reply(nlohmann::json());
}

}
