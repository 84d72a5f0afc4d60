/*
 * Answers where a source's data lies and which folders in it hold a profile. Fixed facts come from
 * constant tables, and everything else is looked up on disk at each call, so two calls can differ
 * when folders appear or vanish between them. The lookups all pass through dataFolder, which
 * prefers a folder given in the places and otherwise probes the Linux candidates in order. What it
 * returns need not exist, so callers check before they read. The source's family then decides how
 * profileFolders searches it.
 */
#include "library/SourceBrowser.h"

#include "platform/FileSystem.h"

#include <giomm/desktopappinfo.h>
#include <glib.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

// The views point at string literals, which live as long as the program. A view of a temporary
// string put here would dangle.
struct SourceFacts {
    std::string_view raw;
    std::string_view displayName;
    std::string_view bundleIdentifier;
    SourceFamily family;
};

const SourceFacts& facts(SourceBrowser source)
{
    // Built once, on the first call; the language makes that initialisation safe when several
    // threads arrive together.
    static const std::map<SourceBrowser, SourceFacts> table {
        { SourceBrowser::safari, { "safari", "Safari", "com.apple.Safari", SourceFamily::safari } },
        { SourceBrowser::chrome, { "chrome", "Google Chrome", "com.google.Chrome", SourceFamily::chromium } },
        { SourceBrowser::arc, { "arc", "Arc", "company.thebrowser.Browser", SourceFamily::chromium } },
        { SourceBrowser::dia, { "dia", "Dia", "company.thebrowser.dia", SourceFamily::chromium } },
        { SourceBrowser::brave, { "brave", "Brave", "com.brave.Browser", SourceFamily::chromium } },
        { SourceBrowser::edge, { "edge", "Microsoft Edge", "com.microsoft.edgemac", SourceFamily::chromium } },
        { SourceBrowser::opera, { "opera", "Opera", "com.operasoftware.Opera", SourceFamily::chromium } },
        { SourceBrowser::vivaldi, { "vivaldi", "Vivaldi", "com.vivaldi.Vivaldi", SourceFamily::chromium } },
        { SourceBrowser::chromium, { "chromium", "Chromium", "org.chromium.Chromium", SourceFamily::chromium } },
        { SourceBrowser::firefox, { "firefox", "Firefox", "org.mozilla.firefox", SourceFamily::firefox } },
        { SourceBrowser::zen, { "zen", "Zen", "app.zen-browser.zen", SourceFamily::firefox } },
    };
    // Throws std::out_of_range for a source without a row, so a new enumerator needs one here and
    // in desktopEntryIDs.
    return table.at(source);
}

// The places on Linux, most usual first. A place lies in the configuration
// folder ($XDG_CONFIG_HOME, "~/.config" by default) or in the home folder:
// the Chromium family keeps its data in the former; the Firefox family long
// kept its profiles in a dot-folder of the home folder, and current Firefox
// releases make a new profile under "$XDG_CONFIG_HOME/mozilla/firefox" (an
// existing "~/.mozilla/firefox" still wins, as it does for Firefox). Then
// the Flatpak sandbox's ("~/.var/app/<id>/...", whose configuration folder
// is "config") and the Snap's ("~/snap/<name>/...").
struct LinuxPlace {
    enum class Base { config, home };
    Base base;
    std::string path;
};

// Paths are relative to their base, and their order is a precedence: linuxDataFolder stops at the
// first that exists.
std::vector<LinuxPlace> linuxPlaces(SourceBrowser source)
{
    using enum LinuxPlace::Base;
    switch (source) {
    case SourceBrowser::chrome:
        return { { config, "google-chrome" }, { home, ".var/app/com.google.Chrome/config/google-chrome" } };
    case SourceBrowser::chromium:
        return { { config, "chromium" }, { home, ".var/app/org.chromium.Chromium/config/chromium" }, { home, "snap/chromium/common/chromium" } };
    case SourceBrowser::brave:
        return { { config, "BraveSoftware/Brave-Browser" }, { home, ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser" },
            { home, "snap/brave/current/.config/BraveSoftware/Brave-Browser" } };
    case SourceBrowser::edge:
        return { { config, "microsoft-edge" }, { home, ".var/app/com.microsoft.Edge/config/microsoft-edge" } };
    case SourceBrowser::opera:
        return { { config, "opera" }, { home, ".var/app/com.opera.Opera/config/opera" }, { home, "snap/opera/current/.config/opera" } };
    case SourceBrowser::vivaldi:
        return { { config, "vivaldi" }, { home, ".var/app/com.vivaldi.Vivaldi/config/vivaldi" }, { home, "snap/vivaldi/current/.config/vivaldi" } };
    case SourceBrowser::firefox:
        return { { home, ".mozilla/firefox" }, { config, "mozilla/firefox" }, { home, ".var/app/org.mozilla.firefox/.mozilla/firefox" },
            { home, ".var/app/org.mozilla.firefox/config/mozilla/firefox" }, { home, "snap/firefox/common/.mozilla/firefox" },
            { home, "snap/firefox/common/.config/mozilla/firefox" } };
    case SourceBrowser::zen:
        return { { home, ".zen" }, { home, ".var/app/app.zen_browser.zen/.zen" }, { home, ".var/app/io.github.zen_browser.zen/.zen" } };
    // No candidates at all, which linuxDataFolder turns into none rather than into an empty path.
    case SourceBrowser::safari:
    case SourceBrowser::arc:
    case SourceBrowser::dia:
        return {};
    }
    return {};
}

// The first of the source's places that exists; the most usual one when
// none does.
std::optional<std::string> linuxDataFolder(SourceBrowser source, const SourcePlaces& places)
{
    // For chrome with configHome "/home/u/.config", the candidates are
    // "/home/u/.config/google-chrome", then the Flatpak folder under home. When only the second
    // exists, it is the one returned.
    std::vector<std::string> candidates;
    for (const auto& place : linuxPlaces(source))
        candidates.push_back(joinPath(place.base == LinuxPlace::Base::config ? places.configHome : places.home, place.path));
    // Must come before front() below, which is undefined on an empty vector.
    if (candidates.empty())
        return std::nullopt;
    for (const auto& candidate : candidates) {
        if (directoryExists(candidate))
            return candidate;
    }
    return candidates.front();
}

// Whether anything (file, folder, link) stands at the path.
bool entryExists(const std::string& path)
{
    // lstat does not follow a final link, so a link whose target is gone still counts as an entry.
    // Any failure, a refused parent folder included, reads as absent.
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The names in a folder, in the order the file system lists them.
std::vector<std::string> listing(const std::string& folder)
{
    std::vector<std::string> names;
    // A missing, unreadable or non-folder path gives null here, and so an empty list; the reason
    // is dropped.
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (!dir)
        return names;
    // GLib leaves out "." and ".." and owns the returned name only until the next read, so each
    // one is copied.
    while (const char* name = g_dir_read_name(dir))
        names.emplace_back(name);
    g_dir_close(dir);
    return names;
}

// A Chromium profile holds its history, its bookmarks, or both: one used
// only to keep bookmarks may have no history file at all.
bool holdsChromiumData(const std::string& profile)
{
    return entryExists(joinPath(profile, "History")) || entryExists(joinPath(profile, "Bookmarks"));
}

// Separates a refusal from other failures such as ENOENT, which needsDiskAccess treats as nothing
// to import.
bool isPermissionRefusal(int error)
{
    return error == EACCES || error == EPERM;
}

}

std::string_view rawValue(SourceBrowser source)
{
    return facts(source).raw;
}

std::optional<SourceBrowser> sourceBrowserFromRawValue(std::string_view raw)
{
    // The match is exact and case-sensitive: "chrome" is found, "Chrome" is not.
    for (SourceBrowser source : allSourceBrowsers) {
        if (rawValue(source) == raw)
            return source;
    }
    return std::nullopt;
}

std::string_view displayName(SourceBrowser source)
{
    return facts(source).displayName;
}

std::string_view bundleIdentifier(SourceBrowser source)
{
    return facts(source).bundleIdentifier;
}

SourceFamily family(SourceBrowser source)
{
    return facts(source).family;
}

SourcePlaces SourcePlaces::current()
{
    // The given data folders and Arc's sidebar stay empty, so each source falls back to its usual
    // Linux places.
    return SourcePlaces { g_get_home_dir(), g_get_user_config_dir() };
}

std::optional<std::string> dataFolder(SourceBrowser source, const SourcePlaces& places)
{
    // A given folder is returned even when it does not exist, with no fallback to the usual
    // places. This is also the only way Safari, Arc and Dia get a folder.
    if (auto given = places.dataFolders.find(source); given != places.dataFolders.end())
        return given->second;
    return linuxDataFolder(source, places);
}

std::optional<std::string> chromiumDataFolder(SourceBrowser source, const SourcePlaces& places)
{
    if (family(source) != SourceFamily::chromium)
        return std::nullopt;
    return dataFolder(source, places);
}

std::optional<std::string> firefoxProfilesFolder(SourceBrowser source, const SourcePlaces& places)
{
    if (family(source) != SourceFamily::firefox)
        return std::nullopt;
    return dataFolder(source, places);
}

bool isFound(SourceBrowser source, const SourcePlaces& places)
{
    auto folder = dataFolder(source, places);
    return folder && directoryExists(*folder);
}

std::vector<std::string> profileFolders(SourceBrowser source, const SourcePlaces& places)
{
    std::vector<std::string> folders;
    auto folder = dataFolder(source, places);
    if (!folder)
        return folders;
    switch (family(source)) {
    case SourceFamily::safari:
        folders.push_back(*folder);
        break;
    case SourceFamily::chromium:
        // dataFolder names its first candidate when none exists, so the folder may well be missing
        // here.
        if (!directoryExists(*folder))
            break;
        // Data directly in the folder ends the search: a "Default" folder beside it is not looked
        // at.
        if (holdsChromiumData(*folder)) {
            folders.push_back(*folder);
            break;
        }
        for (const auto& name : listing(*folder)) {
            // The trailing space counts: "Profile 2" passes, while "Profile" and "Guest Profile"
            // are skipped.
            if (name != "Default" && !name.starts_with("Profile "))
                continue;
            std::string profile = joinPath(*folder, name);
            if (holdsChromiumData(profile))
                folders.push_back(std::move(profile));
        }
        break;
    case SourceFamily::firefox:
        if (!directoryExists(*folder))
            break;
        for (const auto& name : listing(*folder)) {
            std::string profile = joinPath(*folder, name);
            // No folder check is needed: when the entry is a plain file, such as "profiles.ini",
            // the lookup beneath it fails and it is skipped.
            if (entryExists(joinPath(profile, "places.sqlite")))
                folders.push_back(std::move(profile));
        }
        break;
    }
    return folders;
}

bool needsDiskAccess(SourceBrowser source, const SourcePlaces& places)
{
    if (source != SourceBrowser::safari)
        return false;
    auto folder = dataFolder(source, places);
    if (!folder)
        return false;
    std::string path = joinPath(*folder, "Bookmarks.plist");
    // A file that is not there, or is empty, is simply not there to import:
    // only the system's refusal is a question of access.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // errno is read at once, before another call can change it. The non-blocking open also returns
    // without waiting when the path is a FIFO that has no writer.
    if (descriptor < 0)
        return isPermissionRefusal(errno);
    // The content is not used. The read is tried because a file can open and still refuse to be
    // read.
    char bytes[8];
    ssize_t read = ::read(descriptor, bytes, sizeof bytes);
    // Kept before close, which may overwrite errno. It means something only when the read failed,
    // hence the order of the test below.
    int error = errno;
    ::close(descriptor);
    // An empty file reads 0 bytes, not a negative count, so it answers false.
    return read < 0 && isPermissionRefusal(error);
}

const std::vector<std::string>& desktopEntryIDs(SourceBrowser source)
{
    // An empty list means no entry to look for, so appIcon returns no icon. The table lives until
    // the program ends, which keeps the returned references valid.
    static const std::map<SourceBrowser, std::vector<std::string>> table {
        { SourceBrowser::safari, {} },
        { SourceBrowser::chrome, { "google-chrome.desktop", "com.google.Chrome.desktop" } },
        { SourceBrowser::arc, {} },
        { SourceBrowser::dia, {} },
        { SourceBrowser::brave, { "brave-browser.desktop", "com.brave.Browser.desktop", "brave_brave.desktop" } },
        { SourceBrowser::edge, { "microsoft-edge.desktop", "com.microsoft.Edge.desktop" } },
        { SourceBrowser::opera, { "opera.desktop", "com.opera.Opera.desktop", "opera_opera.desktop" } },
        { SourceBrowser::vivaldi, { "vivaldi-stable.desktop", "com.vivaldi.Vivaldi.desktop" } },
        { SourceBrowser::chromium, { "chromium.desktop", "chromium-browser.desktop", "org.chromium.Chromium.desktop", "chromium_chromium.desktop" } },
        { SourceBrowser::firefox, { "firefox-esr.desktop", "firefox.desktop", "org.mozilla.firefox.desktop", "firefox_firefox.desktop" } },
        { SourceBrowser::zen, { "zen.desktop", "app.zen_browser.zen.desktop", "io.github.zen_browser.zen.desktop" } },
    };
    return table.at(source);
}

// Walks the entry ids in order and takes the first icon found. An entry that is installed but
// names no icon does not end the search; the next id is tried.
Glib::RefPtr<Gio::Icon> appIcon(SourceBrowser source)
{
    for (const auto& id : desktopEntryIDs(source)) {
        auto entry = Gio::DesktopAppInfo::create(id);
        if (!entry)
            continue;
        if (auto icon = entry->get_icon())
            return icon;
    }
    return {};
}

}
