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

struct SourceFacts {
    std::string_view raw;
    std::string_view displayName;
    std::string_view bundleIdentifier;
    SourceFamily family;
};

const SourceFacts& facts(SourceBrowser source)
{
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
    return table.at(source);
}

// The places on Linux, most usual first: the classic folder (relative to
// the configuration folder for the Chromium family, to the home folder for
// the Firefox family), then the Flatpak sandbox's ("~/.var/app/<id>/...")
// and the Snap's ("~/snap/<name>/..."). Paths relative to the home folder.
struct LinuxPlaces {
    std::optional<std::string> classic; // relative to the configuration folder
    std::vector<std::string> packaged; // relative to the home folder
};

LinuxPlaces linuxPlaces(SourceBrowser source)
{
    switch (source) {
    case SourceBrowser::chrome:
        return { "google-chrome", { ".var/app/com.google.Chrome/config/google-chrome" } };
    case SourceBrowser::chromium:
        return { "chromium", { ".var/app/org.chromium.Chromium/config/chromium", "snap/chromium/common/chromium" } };
    case SourceBrowser::brave:
        return { "BraveSoftware/Brave-Browser",
            { ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser", "snap/brave/current/.config/BraveSoftware/Brave-Browser" } };
    case SourceBrowser::edge:
        return { "microsoft-edge", { ".var/app/com.microsoft.Edge/config/microsoft-edge" } };
    case SourceBrowser::opera:
        return { "opera", { ".var/app/com.opera.Opera/config/opera", "snap/opera/current/.config/opera" } };
    case SourceBrowser::vivaldi:
        return { "vivaldi", { ".var/app/com.vivaldi.Vivaldi/config/vivaldi", "snap/vivaldi/current/.config/vivaldi" } };
    case SourceBrowser::firefox:
        return { std::nullopt, { ".mozilla/firefox", ".var/app/org.mozilla.firefox/.mozilla/firefox", "snap/firefox/common/.mozilla/firefox" } };
    case SourceBrowser::zen:
        return { std::nullopt, { ".zen", ".var/app/app.zen_browser.zen/.zen", ".var/app/io.github.zen_browser.zen/.zen" } };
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
    LinuxPlaces known = linuxPlaces(source);
    std::vector<std::string> candidates;
    if (known.classic)
        candidates.push_back(joinPath(places.configHome, *known.classic));
    for (const auto& relative : known.packaged)
        candidates.push_back(joinPath(places.home, relative));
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
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The names in a folder, in the order the file system lists them.
std::vector<std::string> listing(const std::string& folder)
{
    std::vector<std::string> names;
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (!dir)
        return names;
    while (const char* name = g_dir_read_name(dir))
        names.emplace_back(name);
    g_dir_close(dir);
    return names;
}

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
    return SourcePlaces { g_get_home_dir(), g_get_user_config_dir() };
}

std::optional<std::string> dataFolder(SourceBrowser source, const SourcePlaces& places)
{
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
        if (!directoryExists(*folder))
            break;
        if (entryExists(joinPath(*folder, "History"))) {
            folders.push_back(*folder);
            break;
        }
        for (const auto& name : listing(*folder)) {
            if (name != "Default" && !name.starts_with("Profile "))
                continue;
            std::string profile = joinPath(*folder, name);
            if (entryExists(joinPath(profile, "History")))
                folders.push_back(std::move(profile));
        }
        break;
    case SourceFamily::firefox:
        if (!directoryExists(*folder))
            break;
        for (const auto& name : listing(*folder)) {
            std::string profile = joinPath(*folder, name);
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
    if (descriptor < 0)
        return isPermissionRefusal(errno);
    char bytes[8];
    ssize_t read = ::read(descriptor, bytes, sizeof bytes);
    int error = errno;
    ::close(descriptor);
    return read < 0 && isPermissionRefusal(error);
}

const std::vector<std::string>& desktopEntryIDs(SourceBrowser source)
{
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
