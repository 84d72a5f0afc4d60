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

// The usual place on Linux, relative to the configuration folder (Chromium
// family) or to the home folder (Firefox family).
std::optional<std::string> linuxDataFolder(SourceBrowser source, const SourcePlaces& places)
{
    switch (source) {
    case SourceBrowser::chrome:
        return joinPath(places.configHome, "google-chrome");
    case SourceBrowser::chromium:
        return joinPath(places.configHome, "chromium");
    case SourceBrowser::brave:
        return joinPath(places.configHome, "BraveSoftware/Brave-Browser");
    case SourceBrowser::edge:
        return joinPath(places.configHome, "microsoft-edge");
    case SourceBrowser::opera:
        return joinPath(places.configHome, "opera");
    case SourceBrowser::vivaldi:
        return joinPath(places.configHome, "vivaldi");
    case SourceBrowser::firefox:
        return joinPath(places.home, ".mozilla/firefox");
    case SourceBrowser::zen:
        return joinPath(places.home, ".zen");
    case SourceBrowser::safari:
    case SourceBrowser::arc:
    case SourceBrowser::dia:
        return std::nullopt;
    }
    return std::nullopt;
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
        { SourceBrowser::brave, { "brave-browser.desktop", "com.brave.Browser.desktop" } },
        { SourceBrowser::edge, { "microsoft-edge.desktop", "com.microsoft.Edge.desktop" } },
        { SourceBrowser::opera, { "opera.desktop", "com.opera.Opera.desktop" } },
        { SourceBrowser::vivaldi, { "vivaldi-stable.desktop", "com.vivaldi.Vivaldi.desktop" } },
        { SourceBrowser::chromium, { "chromium.desktop", "chromium-browser.desktop", "org.chromium.Chromium.desktop" } },
        { SourceBrowser::firefox, { "firefox-esr.desktop", "firefox.desktop", "org.mozilla.firefox.desktop" } },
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
