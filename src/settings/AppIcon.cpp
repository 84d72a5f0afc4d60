/*
 * Offers a fixed set of application icons and makes the chosen one show on the desktop. The image
 * is first copied into a folder under the user's data directory, then the Icon line of the
 * installed desktop entry is pointed at that copy. The AppIconWriter functions pass this work
 * through one shared queue, so two changes do not interleave on the same files. Failures are
 * silent there: a step that cannot finish leaves the existing entry as it was.
 */
#include "settings/AppIcon.h"

#include "platform/FileSystem.h"
#include "platform/Resources.h"
#include "platform/SerialQueue.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace vantrel {

namespace {

const char* const applicationID = "studio.quilm.Vantrel";

// Icons and desktop entries are small; anything past this is not one.
constexpr uint64_t largestIconFile = 16 * 1024 * 1024;

std::optional<std::string> readSmallFile(const std::string& path)
{
    return readRegularFile(path, largestIconFile);
}

// Writes beside the target, then renames over it: a half-written entry
// never replaces the whole one. A symbolic link at the target is replaced
// by the file, so whatever it pointed to is left alone.
bool replaceFile(const std::string& path, const std::string& contents, mode_t mode)
{
    // A temporary name of its own, so two writers never share one.
    std::string temporary = path + ".XXXXXX";
    // The call fills in the X characters in place, so temporary holds the real name afterwards.
    // The file sits in the target's folder, which keeps the rename within one file system.
    int descriptor = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, static_cast<int>(mode));
    if (descriptor < 0)
        return false;
    bool written = true;
    const char* data = contents.data();
    size_t left = contents.size();
    while (left > 0 && written) {
        // A write may take only part of the data, so the loop moves on by the count returned. An
        // interrupted call is retried; any other failure, or a count of zero, ends the loop as
        // failed.
        ssize_t count = ::write(descriptor, data, left);
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        if (written) {
            data += count;
            left -= static_cast<size_t>(count);
        }
    }
    // Closing can report a write error that came late, so it is checked before the rename.
    if (::close(descriptor) != 0)
        written = false;
    if (!written || g_rename(temporary.c_str(), path.c_str()) != 0) {
        g_remove(temporary.c_str());
        return false;
    }
    return true;
}

SerialQueue& iconQueue()
{
    static SerialQueue queue("studio.quilm.appicon");
    return queue;
}

void writeEntryFor(const std::string& id)
{
    // The image comes first: if it cannot be installed, the entry is not pointed at a missing
    // file.
    auto installed = installAppIconIntoTheme(id);
    if (!installed)
        return;
    rewriteDesktopEntryIcon(installedDesktopEntryPath(), *installed);
}

}

const std::vector<AppIconChoice>& appIconChoices()
{
    static const std::vector<AppIconChoice> choices {
        { .id = "nuit", .name = "Classique" },
        { .id = "sable", .name = "Brume" },
        { .id = "murel", .name = "Nuit" },
        { .id = "corail", .name = "Couchant" },
    };
    return choices;
}

// An unknown id, such as one left in old settings, becomes the first choice, "nuit".
std::string checkedAppIconID(const std::string& id)
{
    for (const auto& choice : appIconChoices()) {
        if (choice.id == id)
            return id;
    }
    return appIconChoices().front().id;
}

std::optional<std::string> appIconImagePath(const std::string& id)
{
    // Only ids from the table go into a file path; unlike checkedAppIconID, an unknown one gives
    // no path at all.
    if (checkedAppIconID(id) != id)
        return std::nullopt;
    if (auto top = Resources::path("images/" + id + ".png"))
        return top;
    return Resources::path("images/Icons/" + id + ".png");
}

std::string appIconName(const std::string& id)
{
    return std::string(applicationID) + "-" + checkedAppIconID(id);
}

std::string appIconThemeFolder()
{
    return std::string(g_get_user_data_dir()) + "/Vantrel/icons";
}

std::optional<std::string> installAppIconIntoTheme(const std::string& id)
{
    std::string checked = checkedAppIconID(id);
    auto source = appIconImagePath(checked);
    if (!source)
        return std::nullopt;
    auto contents = readSmallFile(*source);
    if (!contents)
        return std::nullopt;
    std::string folder = appIconThemeFolder() + "/hicolor/256x256/apps";
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        return std::nullopt;
    std::string target = folder + "/" + appIconName(checked) + ".png";
    // An identical copy is left untouched, so choosing the same icon again writes no image.
    if (readSmallFile(target) == contents)
        return target;
    if (!replaceFile(target, *contents, 0600))
        return std::nullopt;
    return target;
}

std::string installedDesktopEntryPath()
{
    return std::string(g_get_user_data_dir()) + "/applications/" + applicationID + ".desktop";
}

// Copies the entry line by line, replacing the Icon line of the [Desktop Entry] group only; Icon
// lines of other groups, such as actions, are kept. Returns false, with the file unchanged, when
// the entry is absent or has no such group.
bool rewriteDesktopEntryIcon(const std::string& entryPath, const std::string& icon)
{
    GStatBuf info {};
    if (g_lstat(entryPath.c_str(), &info) != 0)
        return false;
    auto contents = readSmallFile(entryPath);
    if (!contents)
        return false;

    std::istringstream lines(*contents);
    std::string line;
    std::string result;
    bool inMainGroup = false;
    bool written = false;
    auto addIcon = [&] {
        result += "Icon=" + icon + "\n";
        written = true;
    };
    while (std::getline(lines, line)) {
        if (!line.empty() && line.front() == '[') {
            // The main group is ending without an Icon line, so one is added before the next
            // header.
            if (inMainGroup && !written)
                addIcon();
            inMainGroup = line.rfind("[Desktop Entry]", 0) == 0;
        } else if (inMainGroup && line.rfind("Icon=", 0) == 0) {
            // The first Icon line is replaced and any repeats in the group are dropped.
            if (!written)
                addIcon();
            continue;
        }
        result += line + "\n";
    }
    if (inMainGroup && !written)
        addIcon();
    if (!written)
        return false;

    // lstat describes a link itself, so a linked entry gets 0644, while a regular file keeps its
    // own permissions.
    mode_t mode = S_ISREG(info.st_mode) ? (info.st_mode & 0777) : 0644;
    if (!replaceFile(entryPath, result, mode))
        return false;
    // The new file has a fresh date; the folder's tells the desktop to look.
    std::string folder = entryPath.substr(0, entryPath.find_last_of('/'));
    g_utime(folder.c_str(), nullptr);
    return true;
}

std::string shippedDesktopIcon()
{
    if (auto path = Resources::path(std::string(applicationID) + ".desktop")) {
        if (auto contents = readSmallFile(*path)) {
            std::istringstream lines(*contents);
            std::string line;
            while (std::getline(lines, line)) {
                // Five is the length of "Icon=", so "Icon=name" gives "name".
                if (line.rfind("Icon=", 0) == 0)
                    return line.substr(5);
            }
        }
    }
    return "web-browser";
}

namespace AppIconWriter {

// Returns at once; the file work happens on the queue.
void writeInstalledIcon(const std::string& id)
{
    iconQueue().submit([id] { writeEntryFor(id); });
}

void writeInstalledIconNow(const std::string& id)
{
    iconQueue().submitAndWait([id] { writeEntryFor(id); });
}

// Waits until the shipped icon is written back, on the same queue as the other icon writes.
void restoreShippedIcon()
{
    std::string icon = shippedDesktopIcon();
    iconQueue().submitAndWait([icon] { rewriteDesktopEntryIcon(installedDesktopEntryPath(), icon); });
}

void drain()
{
    iconQueue().drain();
}

}

}
