// What extensions ask the browser to show: tabs for the addresses of a
// "new window" (the browser is one window to them), a new tab, an options
// page. Each opens its tabs at the front of the current top-level list,
// private while the browser is in private mode, and calls its completion
// exactly once. GTK-free; main thread only.
#pragma once

#include "extensions/ExtensionTabSync.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel {

namespace ExtensionBrowserActions {

// A new tab for the address (none: the new-tab page) inserted first in the
// current top-level tabs with the insertion spring; private in private mode.
std::shared_ptr<BrowserTab> openTab(BrowserStore& store, const std::optional<Url>& address);

struct NewWindow {
    std::vector<Url> tabURLs;
    bool shouldBeFocused { false };
};
// One tab per address, each in front of the previous one; the last one made
// is selected only when focus is asked; the program's window is brought
// forward (`activate`) in every case; then the tabs are synced and
// `completion` runs with the window.
void openNewWindow(ExtensionTabSync& sync, const NewWindow& request, const std::function<void()>& activate,
    const std::function<void(ZelthExtWindow&)>& completion);

struct NewTab {
    std::optional<Url> url;
    bool shouldBeActive { false };
};
// The completion gets the new tab's adapter, or null when the tab is not
// presented to extensions (a private tab).
void openNewTab(ExtensionTabSync& sync, const NewTab& request, const std::function<void()>& activate,
    const std::function<void(ZelthExtTab*)>& completion);

// Opens the options page, when there is one, selected; completes in every
// case.
void openOptionsPage(BrowserStore& store, const std::optional<Url>& optionsPage, const std::function<void()>& completion);

}

}
