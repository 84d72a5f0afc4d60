// The other browsers whose bookmarks, history and bar favourites can be
// imported, and where each keeps its data on this computer. The importer,
// the settings' import pane and the onboarding list them, read their
// profiles and show their names and icons. Everything here but appIcon may
// be used from any thread.
#pragma once

#include <giomm/icon.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

enum class SourceBrowser {
    safari,
    chrome,
    arc,
    dia,
    brave,
    edge,
    opera,
    vivaldi,
    chromium,
    firefox,
    zen,
};

// Every source in declaration order.
inline constexpr std::array<SourceBrowser, 11> allSourceBrowsers {
    SourceBrowser::safari,
    SourceBrowser::chrome,
    SourceBrowser::arc,
    SourceBrowser::dia,
    SourceBrowser::brave,
    SourceBrowser::edge,
    SourceBrowser::opera,
    SourceBrowser::vivaldi,
    SourceBrowser::chromium,
    SourceBrowser::firefox,
    SourceBrowser::zen,
};

// How a source keeps its data: which readers apply.
enum class SourceFamily { safari, chromium, firefox };

// The case name ("safari", "chrome", ...).
std::string_view rawValue(SourceBrowser source);
// The source whose raw value is exactly `raw`; none otherwise.
std::optional<SourceBrowser> sourceBrowserFromRawValue(std::string_view raw);

// The name shown to the person, also stored as the source of every bookmark
// imported from it ("Google Chrome", "Firefox", ...).
std::string_view displayName(SourceBrowser source);
// The browser's reverse-domain identifier ("com.google.Chrome"), the
// source's identity elsewhere.
std::string_view bundleIdentifier(SourceBrowser source);
SourceFamily family(SourceBrowser source);

// Where the sources keep their data: the home and configuration folders of
// this user, and data folders given explicitly (a copy the person points
// to, or a test's fixtures), which replace the usual place of their source.
struct SourcePlaces {
    std::string home;
    std::string configHome;
    std::map<SourceBrowser, std::string> dataFolders {};
    // Arc's sidebar file ("StorableSidebar.json"), when there is one to read.
    std::optional<std::string> arcSidebar {};

    // This user's folders (g_get_home_dir, g_get_user_config_dir).
    static SourcePlaces current();
};

// The folder that holds the source's data on Linux, or the one given in
// `places`: $XDG_CONFIG_HOME/google-chrome, chromium, BraveSoftware/
// Brave-Browser, microsoft-edge, opera and vivaldi; for Firefox
// ~/.mozilla/firefox, where older releases made their profiles (and where
// current ones keep using them), else $XDG_CONFIG_HOME/mozilla/firefox,
// where current releases make new ones; ~/.zen for Zen. A browser installed
// from Flatpak keeps them in its sandbox ("~/.var/app/<id>/config/..." or
// "~/.var/app/<id>/.mozilla/firefox"), one from Snap under "~/snap/<name>/":
// the first of these places that exists is the source's, the first one
// listed when none does. Safari, Arc and Dia have no Linux build, so they
// have none unless one is given.
std::optional<std::string> dataFolder(SourceBrowser source, const SourcePlaces& places);

// The data folder of a Chromium-family source; none for the others.
std::optional<std::string> chromiumDataFolder(SourceBrowser source, const SourcePlaces& places);
// The profiles folder of a Firefox-family source; none for the others.
std::optional<std::string> firefoxProfilesFolder(SourceBrowser source, const SourcePlaces& places);

// Whether the source's data folder exists: the source is offered for import.
bool isFound(SourceBrowser source, const SourcePlaces& places);

// The folders to read, one per profile, in the file system's listing order:
// - Chromium family: the data folder alone when "History" or "Bookmarks"
//   stands directly in it (Opera's layout); otherwise its entries named
//   "Default" or "Profile <something>" that hold either.
// - Firefox family: every entry of the profiles folder holding
//   "places.sqlite", whatever its name.
// - Safari: its data folder, whether or not it exists.
// A folder that cannot be listed gives none.
std::vector<std::string> profileFolders(SourceBrowser source, const SourcePlaces& places);

// Whether the system refuses to let the program read Safari's bookmarks
// file (a permission refusal when it is opened or read). A missing or empty
// file is not a refusal; every other source answers false.
bool needsDiskAccess(SourceBrowser source, const SourcePlaces& places);

// The desktop entries that install the source, most usual first.
const std::vector<std::string>& desktopEntryIDs(SourceBrowser source);

// The icon of the installed browser's desktop entry; none when no entry is
// installed. Main thread.
Glib::RefPtr<Gio::Icon> appIcon(SourceBrowser source);

}
