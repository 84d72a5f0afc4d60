// Tabs and the window in the shape chrome.tabs and chrome.windows give
// them to extensions. A tab's address, title and icon are given only to an
// extension allowed to read them (the "tabs" permission, a granted site, or
// the tab it was invoked on). GTK-free.
#pragma once

#include "extensions/ExtensionTabSync.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace vantrel {

// Whether the extension may read this tab's address and title.
using TabReadAccess = std::function<bool(const ZelthExtTab&)>;

nlohmann::json chromeTab(ExtensionTabSync& sync, ZelthExtTab& tab, const TabReadAccess& mayRead);
// The presented tabs, each with its index in the window.
nlohmann::json chromeTabs(ExtensionTabSync& sync, const TabReadAccess& mayRead);
nlohmann::json chromeWindow(ExtensionTabSync& sync, bool focused, bool withTabs, const TabReadAccess& mayRead);

// The tabs of a chrome.tabs.query filter ({active, currentWindow, url,
// title, status, index, windowId, ...}); a filter on address or title only
// finds the tabs the extension may read.
nlohmann::json queryTabs(ExtensionTabSync& sync, const nlohmann::json& filter, const TabReadAccess& mayRead);

}
