// Opening the extension store's extensions category in a new tab at the
// front of the current tabs, selected, as the settings pane's "Ouvrir le
// Chrome Web Store" does.
#pragma once

#include "extensions/ChromeWebStore.h"

#include <memory>

namespace vantrel {

class BrowserStore;
class BrowserTab;

std::shared_ptr<BrowserTab> openStoreCategoryPage(BrowserStore& browser, const ChromeWebStore& webStore);

}
