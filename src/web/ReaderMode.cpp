/*
 * Runs one script for both showing and removing the overlay: toggleReaderMode takes reader.js with
 * its labels filled in, evaluates it in the program's world and reads the answer. Only "empty"
 * leads to a toast there; a tab with no web page to run it in gets its toast at once.
 */
#include "web/ReaderMode.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "platform/Localize.h"
#include "web/PageScripts.h"
#include "web/ScriptText.h"
#include "web/WebTabController.h"

namespace vantrel {

namespace {

// The store that hears about this call: the given one, else the tab's,
// else the shared one.
std::weak_ptr<BrowserStore> toastStore(BrowserTab* tab, BrowserStore* given)
{
    if (given)
        return given->weakHandle();
    // A tab whose store is already gone falls through to the shared one.
    if (tab) {
        if (auto owner = tab->store.lock())
            return owner;
    }
    return BrowserStore::shared().weakHandle();
}

}

std::string ReaderMode::exitLabel()
{
    std::string label = L("Quitter la lecture");
    if (shortcutLabel) {
        if (auto shortcut = shortcutLabel(); shortcut && !shortcut->empty())
            label += " · " + *shortcut;
    }
    return label;
}

std::string ReaderMode::script(const std::string& exitLabel, const std::string& minutesLabel)
{
    std::string text = pageScriptText("reader.js");
    std::string labels = "{\"exit\":" + scriptStringLiteral(exitLabel) + ",\"minutes\":" + scriptStringLiteral(minutesLabel) + "}";
    const std::string placeholder = "__LABELS__";
    // Only the last occurrence is replaced, so an earlier one stays as it is; a text without the
    // placeholder, such as the empty one of a missing resource, comes back unchanged.
    if (auto found = text.rfind(placeholder); found != std::string::npos)
        text.replace(found, placeholder.size(), labels);
    return text;
}

void toggleReaderMode(BrowserTab* tab, BrowserStore* store)
{
    // Held weakly because the script answers later: a store gone by then gets no toast.
    auto toasts = toastStore(tab, store);
    auto* controller = tab && !tab->internalPage.get() ? dynamic_cast<WebTabController*>(tab->controller.get()) : nullptr;
    if (!controller || controller->isTornDown()) {
        if (auto target = toasts.lock())
            target->showToast(Toast { .icon = "book", .title = L("Ouvrez d'abord une page web."), .tint = "orange" });
        return;
    }
    controller->evaluateInProgramWorld(ReaderMode::script(ReaderMode::exitLabel(), L("min de lecture")), [toasts](std::optional<std::string> answer) {
        // An absent answer also differs from "empty", so it ends here silently.
        if (answer != "empty")
            return;
        if (auto target = toasts.lock()) {
            target->showToast(Toast {
                .icon = "book",
                .title = L("Rien à lire ici"),
                .subtitle = std::string(L("Le mode lecture sert aux articles : cette page n'en contient pas.")),
                .tint = "orange",
            });
        }
    });
}

}
