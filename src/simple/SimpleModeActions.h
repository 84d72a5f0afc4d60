// What the simple mode does to the browser state, apart from its views: the
// pages it opens, the home it goes back to, and the small decisions its bar
// draws from. Every tab it makes is an ordinary tab of the current context
// (private in private mode), put first among the top-level tabs, selected
// in the focused pane and followed by a session save. No toolkit here.
#pragma once

#include "browser/Favorite.h"
#include "platform/Url.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class BrowserStore;
class BrowserTab;

namespace SimpleModeActions {

// The home is shown without an active tab, or while it shows the new-tab
// page.
bool isHome(const BrowserTab* active);
// Whether the tab shows a web page (no internal page).
bool showsWebPage(const BrowserTab* tab);

// What the keep button of the bar shows for the active tab: nothing unless
// it shows a web page; "Sur l'accueil" when a favourite is of the same site
// (for an address without a host: that very address), "Garder" otherwise.
enum class KeepState { absent, keep, kept };
KeepState keepState(const BrowserTab* active, const std::vector<Favorite>& favorites);

// What the search field shows for a page: its site's host, "" without one.
std::string fieldText(const std::optional<Url>& url);

// The typed text as an address or a search, opened as `openAddress` does;
// blank text does nothing. Returns the tab that loads it, or none.
std::shared_ptr<BrowserTab> submit(BrowserStore& store, std::string_view text);

// Opens `url` in the active tab when it shows a web page or the new-tab
// page, else in a new tab. `completed` is the address when its "https://"
// is the program's guess, which the web layer may take back. Returns the tab.
std::shared_ptr<BrowserTab> openAddress(BrowserStore& store, const Url& url, std::optional<Url> completed = std::nullopt);

// "Accueil": nothing while the home is shown; else the first top-level
// new-tab page of the context is selected, or a new one is made.
void showHome(BrowserStore& store);

// A further new-tab page, first among the top-level tabs and selected.
std::shared_ptr<BrowserTab> openNewPage(BrowserStore& store);

// Removes a favourite from the home and writes the favourites file, also
// when it was already gone.
void removeFavorite(BrowserStore& store, const Uuid& id);

}

}
