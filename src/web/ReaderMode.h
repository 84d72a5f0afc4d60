// The reader mode: the article of the tab's page shown as a clean reading
// overlay inside the page, and removed again by the same command, by its
// exit control or by the next page. Nothing is stored. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vantrel {

class BrowserStore;
class BrowserTab;

struct ReaderMode {
    // The label of the reader command's current shortcut ("Ctrl+Maj+R"),
    // none when it has none; installed by the shell, which owns the
    // shortcuts.
    static inline std::function<std::optional<std::string>()> shortcutLabel;

    // The exit control's text: "Quitter la lecture", then " · " and the
    // shortcut when there is one.
    static std::string exitLabel();

    // The script that shows or removes the overlay, with its texts.
    static std::string script(const std::string& exitLabel, const std::string& minutesLabel);
};

// Shows or removes the overlay on the tab's page. A tab that shows no web
// page (none, an internal page, no web view yet) gets the toast "Ouvrez
// d'abord une page web."; a page without an article gets "Rien à lire ici".
// Toasts go to `store` when given, else to the tab's store, else to the
// shared one.
void toggleReaderMode(BrowserTab* tab, BrowserStore* store = nullptr);

}
