/*
 * Copies the running install unit into the user's applications folder and hands over to the copy.
 * install() sets m_running, runs the static copyUnit() on one serial queue, then posts back to the
 * main queue, where finish() repoints the desktop entry, asks for the session save, spawns the
 * relaunch command and requests the quit. The worker has its own copies of the paths and touches
 * no member; m_alive tells the posted step whether the object is still there. copyUnit() builds
 * the whole tree in a hidden sibling folder first, so a failed copy leaves the destination as it
 * was.
 */
#include "updates/ApplicationsInstall.h"

#include "platform/AppLifecycle.h"
#include "platform/DesktopEntry.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "platform/PathParts.h"
#include "platform/Resources.h"
#include "platform/SerialQueue.h"
#include "platform/Subprocess.h"
#include "platform/Uuid.h"
#include "storage/AppHelpers.h"
#include "updates/BundleInfo.h"
#include "updates/BundleSeal.h"
#include "updates/UnitReplacement.h"

#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vantrel {

namespace {

constexpr int copyFailureCode = 40;
// A desktop entry is a few hundred bytes.
constexpr uint64_t largestDesktopEntry = 1024 * 1024;

// The reason takes the place of %@, so the user reads one full sentence whichever step failed.
Error copyFailure(const std::string& reason)
{
    return Error::make(copyFailureCode, formatL("Impossible de copier Vantrel : %@", { reason }));
}

// Copies one item of the unit: a folder with everything in it, a file or a
// link (as a link). Anything else (a pipe, a device) stops the copy.
bool copyItem(GFile* from, GFile* to, std::string& failure)
{
    GError* error = nullptr;
    // The type is that of the item itself, not of a link's target. A link to a folder is therefore
    // copied as a link, and the recursion can neither leave the unit nor run in a circle.
    GFileInfo* info = g_file_query_info(from, G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_NAME,
        G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error);
    if (!info) {
        failure = error ? error->message : "?";
        g_clear_error(&error);
        return false;
    }
    GFileType type = g_file_info_get_file_type(info);
    g_object_unref(info);
    // What a copy normally keeps (modes and dates), not the owner: a unit
    // from a removable medium is the user's once copied.
    auto flags = G_FILE_COPY_NOFOLLOW_SYMLINKS;

    if (type == G_FILE_TYPE_REGULAR || type == G_FILE_TYPE_SYMBOLIC_LINK) {
        if (g_file_copy(from, to, flags, nullptr, nullptr, nullptr, &error))
            return true;
        failure = error ? error->message : "?";
        g_clear_error(&error);
        return false;
    }
    if (type != G_FILE_TYPE_DIRECTORY) {
        char* path = g_file_get_path(from);
        failure = formatL("%@ n'est ni un dossier ni un fichier", { path ? path : "?" });
        g_free(path);
        return false;
    }
    // Makes this one level with default permissions. The source's mode has to wait until the
    // children are in: a read-only folder would refuse them, and adding them would change its
    // date.
    if (!g_file_make_directory(to, nullptr, &error)) {
        failure = error ? error->message : "?";
        g_clear_error(&error);
        return false;
    }
    GFileEnumerator* children = g_file_enumerate_children(from, G_FILE_ATTRIBUTE_STANDARD_NAME,
        G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error);
    if (!children) {
        failure = error ? error->message : "?";
        g_clear_error(&error);
        return false;
    }
    bool copied = true;
    while (copied) {
        // Null means either the end of the folder or a failure; only `error` tells the two apart.
        GFileInfo* child = g_file_enumerator_next_file(children, nullptr, &error);
        if (!child) {
            if (error) {
                failure = error->message;
                g_clear_error(&error);
                copied = false;
            }
            break;
        }
        const char* name = g_file_info_get_name(child);
        GFile* childFrom = g_file_get_child(from, name);
        GFile* childTo = g_file_get_child(to, name);
        // The first child that fails ends the loop, and its `failure` text travels up unchanged
        // through all levels. The references are released either way.
        copied = copyItem(childFrom, childTo, failure);
        g_object_unref(childFrom);
        g_object_unref(childTo);
        g_object_unref(child);
    }
    g_object_unref(children);
    // The folder's own mode and dates, once its content is in.
    if (copied && !g_file_copy_attributes(from, to, flags, nullptr, &error)) {
        failure = error ? error->message : "?";
        g_clear_error(&error);
        copied = false;
    }
    return copied;
}

// lstat does not follow links, so a dangling link at the path counts as existing too.
bool exists(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// Works on bytes: a newline (0x0A) is found, while "é" in UTF-8 (0xC3 0xA9) passes. The unsigned
// type matters, since as negative chars those bytes would compare below 0x20.
bool hasControlCharacter(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

SerialQueue& installQueue()
{
    // One queue for all objects, made on first use, so two copies never run at the same time.
    static SerialQueue queue("studio.quilm.install");
    return queue;
}

}

ApplicationsInstall::Dependencies ApplicationsInstall::forRunningProgram(std::function<void()> scheduleSessionSave)
{
    // Outside an install unit the source becomes empty, which copyUnit() refuses.
    RunningInstall install = RunningInstall::detect(Resources::executablePath());
    const char* data = g_get_user_data_dir();
    return Dependencies {
        .source = install.bundlePath.value_or(""),
        .destination = RunningInstall::applicationsDestination(g_get_home_dir()),
        .desktopEntry = joinPath(joinPath(data, "applications"), std::string(BundleInfo::programIdentifier) + ".desktop"),
        .shippedDesktopEntry = Resources::path(std::string(BundleInfo::programIdentifier) + ".desktop").value_or(""),
        .scheduleSessionSave = std::move(scheduleSessionSave),
        .relaunchAfterProcess = std::nullopt,
    };
}

bool ApplicationsInstall::shouldOffer(const RunningInstall& install, const std::string& homeFolder)
{
    // Only a unit made by the release process: it carries its seal.
    return install.offersInstallPrompt(homeFolder) && BundleSeal::read(*install.bundlePath).has_value();
}

bool ApplicationsInstall::shouldOfferForRunningProgram()
{
    return shouldOffer(RunningInstall::detect(Resources::executablePath()), g_get_home_dir());
}

std::optional<Error> ApplicationsInstall::copyUnit(const std::string& source, const std::string& destination)
{
    if (source.empty() || destination.empty())
        return copyFailure(L("aucun dossier Vantrel"));
    // The added slash keeps siblings apart: "/a/Vantrel" overlaps "/a/Vantrel/x" but not
    // "/a/Vantrel2". A copy into its own source would meet itself while walking, and replacing a
    // folder that holds the source would move the source away.
    if (destination == source || destination.starts_with(source + "/") || source.starts_with(destination + "/"))
        return copyFailure(L("la destination et la source se recouvrent"));
    std::string parent = ensureDirectory(parentOf(destination), FileAccess::shared);
    if (!directoryExists(parent))
        return copyFailure(formatL("le dossier %@ est introuvable", { parent }));

    // The copy is made whole beside the destination, in a hidden folder of
    // the same file system, before anything there changes.
    std::string working = joinPath(parent, ".Vantrel-install-" + Uuid::random().text());
    // mkdir fails on an existing name, so the folder is new and empty, and 0700 keeps others out
    // while the copy grows.
    if (g_mkdir(working.c_str(), 0700) != 0)
        return copyFailure(g_strerror(errno));
    // The copy already bears its final name, as in ".Vantrel-install-<uuid>/Vantrel".
    std::string copy = joinPath(working, baseNameOf(destination));
    std::string failure;
    GFile* from = g_file_new_for_path(source.c_str());
    GFile* to = g_file_new_for_path(copy.c_str());
    bool copied = copyItem(from, to, failure);
    g_object_unref(from);
    g_object_unref(to);
    if (!copied) {
        removeRecursively(working);
        return copyFailure(failure);
    }

    // Looked up only after the copy, which can take long, so that the choice between swap and
    // plain rename rests on the present state.
    if (exists(destination)) {
        // Renames only: the old copy goes aside, the new one in, the old one
        // back when that fails, and to the Trash once the new one is there.
        if (auto error = replaceInstallUnit(destination, copy, working)) {
            removeRecursively(working);
            return error;
        }
        return std::nullopt;
    }
    // With nothing to put aside, one rename does it: the destination is either absent or the whole
    // unit.
    if (std::rename(copy.c_str(), destination.c_str()) != 0) {
        // Kept at once, because the calls made during the cleanup can overwrite errno.
        int code = errno;
        removeRecursively(working);
        return copyFailure(g_strerror(code));
    }
    removeRecursively(working);
    return std::nullopt;
}

std::string ApplicationsInstall::quotedExecProgram(const std::string& path)
{
    return DesktopEntry::quotedExecProgram(path);
}

std::string ApplicationsInstall::pointedDesktopEntry(const std::string& entry, const std::string& executable)
{
    return DesktopEntry::pointed(entry, executable);
}

ApplicationsInstall::ApplicationsInstall(Dependencies dependencies)
    : m_dependencies(std::move(dependencies))
{
}

// Posted steps hold only a weak pointer to the flag. Once it is false or gone they return before
// touching a member or calling `done`.
ApplicationsInstall::~ApplicationsInstall()
{
    *m_alive = false;
}

void ApplicationsInstall::install(std::function<void(bool)> done)
{
    // The `done` of an ignored call is dropped, not called with false.
    if (m_running)
        return;
    m_running = true;
    std::weak_ptr<bool> alive = m_alive;
    // Paths and callback are captured by value, since the object may be destroyed while the copy
    // runs; the copy itself then still goes on to its end.
    installQueue().submit([this, alive, source = m_dependencies.source, destination = m_dependencies.destination, done = std::move(done)] {
        auto failure = copyUnit(source, destination);
        MainQueue::post([this, alive, failed = failure.has_value(), done] {
            auto living = alive.lock();
            if (!living || !*living)
                return;
            // finish() runs only after a good copy. m_running is cleared before `done`, so the
            // callback may start another install.
            bool installed = !failed && finish();
            m_running = false;
            if (done)
                done(installed);
        });
    });
}

// False means that the relaunch could not be started; the new unit stays in place and this program
// keeps running.
bool ApplicationsInstall::finish()
{
    const std::string executable = RunningInstall::executableIn(m_dependencies.destination);
    // The desktop starts the installed program from now on. An entry that
    // cannot be written changes nothing else: the program is installed.
    if (!hasControlCharacter(executable)) {
        // The user's own entry comes first, so changes made to it survive; the shipped one only
        // fills in when that cannot be read.
        auto entry = readRegularFile(m_dependencies.desktopEntry, largestDesktopEntry);
        if (!entry && !m_dependencies.shippedDesktopEntry.empty())
            entry = readRegularFile(m_dependencies.shippedDesktopEntry, largestDesktopEntry);
        if (entry) {
            ensureDirectory(parentOf(m_dependencies.desktopEntry), FileAccess::shared);
            writeAtomically(pointedDesktopEntry(*entry, executable), m_dependencies.desktopEntry, FileAccess::shared);
        }
    }
    if (m_dependencies.scheduleSessionSave)
        m_dependencies.scheduleSessionSave();
    // By default the new program waits for this very process to end, so the two do not run side by
    // side.
    int waitFor = m_dependencies.relaunchAfterProcess.value_or(static_cast<int>(getpid()));
    // Spawned before the quit is requested: if it fails, the user still has a running program.
    if (!Subprocess::spawnDetached(relaunchCommand(executable, waitFor)))
        return false;
    AppLifecycle::requestQuit();
    return true;
}

}
