#include "library/DropzoneStore.h"

#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "storage/DataFolders.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>

namespace vantrel {

namespace {

// How a creation under a given name went.
enum class Creation { made, nameTaken, failed };

enum class NameKind { file, folder };

// Tries "name", then "stem 2.ext", "stem 3.ext", … ("name 2", … for a
// folder) until `create` makes one or fails for another reason than a taken
// name. Answers the name made.
std::optional<std::string> createUnderFreeName(const std::string& folder, const std::string& name, NameKind kind,
    const std::function<Creation(const std::string& path)>& create)
{
    std::string stem = name;
    std::string extension;
    // A leading dot starts a hidden name, not an extension.
    if (auto dot = name.rfind('.'); kind == NameKind::file && dot != std::string::npos && dot > 0) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    for (int attempt = 1; attempt < 10000; ++attempt) {
        std::string candidate = attempt == 1 ? name : stem + " " + std::to_string(attempt) + extension;
        switch (create(joinPath(folder, candidate))) {
        case Creation::made:
            return candidate;
        case Creation::nameTaken:
            continue;
        case Creation::failed:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Writes the bytes to a new file; never replaces one.
Creation writeNewFile(const std::string& path, const std::string& data)
{
    int descriptor = g_open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return errno == EEXIST ? Creation::nameTaken : Creation::failed;
    size_t written = 0;
    while (written < data.size()) {
        ssize_t count = ::write(descriptor, data.data() + written, data.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += static_cast<size_t>(count);
    }
    bool complete = written == data.size();
    g_close(descriptor, nullptr);
    if (!complete) {
        ::g_remove(path.c_str());
        return Creation::failed;
    }
    return Creation::made;
}

// Copies a file to a new one; never replaces one.
Creation copyToNewFile(const std::string& source, const std::string& destination)
{
    GFile* from = g_file_new_for_path(source.c_str());
    GFile* to = g_file_new_for_path(destination.c_str());
    GError* error = nullptr;
    bool copied = g_file_copy(from, to, G_FILE_COPY_NONE, nullptr, nullptr, nullptr, &error);
    Creation result = Creation::made;
    if (!copied) {
        result = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS) ? Creation::nameTaken : Creation::failed;
        g_error_free(error);
    }
    g_object_unref(from);
    g_object_unref(to);
    return result;
}

Creation makeNewFolder(const std::string& path)
{
    if (g_mkdir(path.c_str(), 0755) == 0)
        return Creation::made;
    return errno == EEXIST ? Creation::nameTaken : Creation::failed;
}

std::optional<std::string> realPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return std::nullopt;
    return std::string(resolved);
}

std::string baseName(const std::string& path)
{
    char* name = g_path_get_basename(path.c_str());
    std::string result(name);
    g_free(name);
    return result;
}

std::string folderName(const std::string& path)
{
    char* folder = g_path_get_dirname(path.c_str());
    std::string result(folder);
    g_free(folder);
    return result;
}

bool isPlainExtension(const std::string& extension)
{
    if (extension.empty() || extension.size() > 16)
        return false;
    for (char c : extension) {
        if (!g_ascii_isalnum(c))
            return false;
    }
    return true;
}

// The system's type for the name's extension is a kind of image.
bool hasImageExtension(const std::string& name)
{
    gboolean uncertain = false;
    char* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    bool image = type && g_content_type_is_a(type, "image/*");
    g_free(type);
    return image;
}

// Where a copy runs until it is whole: a hidden name of the session folder,
// so a partial file is never taken for a shelf file.
constexpr const char* partialPrefix = ".copie-";
constexpr const char* partialSuffix = ".partiel";

std::optional<uint64_t> fileSystemFreeSpace(const std::string& folder)
{
    struct statvfs facts {};
    if (::statvfs(folder.c_str(), &facts) != 0)
        return std::nullopt;
    return static_cast<uint64_t>(facts.f_bavail) * static_cast<uint64_t>(facts.f_frsize);
}

// Gives the whole copy its final name; never replaces a file.
Creation renameToNewName(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Creation::made;
    if (errno == EEXIST)
        return Creation::nameTaken;
    if (errno != EINVAL && errno != ENOSYS)
        return Creation::failed;
    // A file system without that kind of rename: a new link cannot replace
    // a file either.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno == EEXIST ? Creation::nameTaken : Creation::failed;
    ::unlink(from.c_str());
    return Creation::made;
}

}

// What the copy of a dropped file came to, as the copy thread tells it.
struct DropzoneCopyOutcome {
    enum class Kind { copied, cancelled, noSpace, failed };
    Kind kind { Kind::failed };
    // The whole copy, under its final name.
    std::string path;
};

namespace {

using CopyProgress = std::function<void(uint64_t copiedBytes, uint64_t totalBytes)>;

// Says how far a copy is: nothing for a short one, then about ten times a
// second.
class ProgressPace {
public:
    ProgressPace(double delaySeconds, const CopyProgress& report)
        : m_started(std::chrono::steady_clock::now())
        , m_delay(delaySeconds)
        , m_report(report)
    {
    }

    void copied(uint64_t current, uint64_t total)
    {
        auto moment = std::chrono::steady_clock::now();
        if (moment - m_started < m_delay)
            return;
        if (m_reported && moment - m_lastReported < std::chrono::milliseconds(100))
            return;
        m_reported = true;
        m_lastReported = moment;
        m_report(current, total);
    }

private:
    std::chrono::steady_clock::time_point m_started;
    std::chrono::steady_clock::time_point m_lastReported;
    std::chrono::duration<double> m_delay;
    bool m_reported { false };
    const CopyProgress& m_report;
};

// Runs on the copy thread: the file goes to a partial name first, then to
// a free variant of its own name. Whatever stops it removes the partial
// file.
DropzoneCopyOutcome copyIntoShelf(const std::string& source, const std::string& name, const std::string& sessionDir, uint64_t size,
    GCancellable* cancellable, const std::function<std::optional<uint64_t>(const std::string&)>& freeSpace, double progressDelaySeconds,
    const CopyProgress& report)
{
    using Kind = DropzoneCopyOutcome::Kind;
    // The copy thread yields to the window: a copy of gigabytes may take
    // longer, the window's turns may not.
    static thread_local bool yielding = ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10) == 0;
    (void)yielding;
    if (g_cancellable_is_cancelled(cancellable))
        return { Kind::cancelled, {} };
    auto free = freeSpace(sessionDir);
    if (free && (*free < DropzoneStore::diskMarginBytes || size > *free - DropzoneStore::diskMarginBytes))
        return { Kind::noSpace, {} };

    std::string partial = joinPath(sessionDir, std::string(partialPrefix) + Uuid::random().text() + partialSuffix);
    // The copy is the owner's alone from its first byte (the bounded copier
    // creates it 0600), and a cancelled one stops at the next piece.
    ProgressPace pace(progressDelaySeconds, report);
    auto failure = copyRegularFile(source, partial, DropzoneStore::maximumFileBytes, FinalLink::follow, nullptr, [&](uint64_t copied, uint64_t total) {
        pace.copied(copied, total);
        return !g_cancellable_is_cancelled(cancellable);
    });
    if (failure || g_cancellable_is_cancelled(cancellable)) {
        // The copier leaves nothing behind when it fails; a copy cancelled
        // after its last piece is removed here.
        ::g_remove(partial.c_str());
        if (g_cancellable_is_cancelled(cancellable))
            return { Kind::cancelled, {} };
        bool noSpace = failure->side == FileCopyFailure::Side::writing && (failure->error == ENOSPC || failure->error == EDQUOT);
        return { noSpace ? Kind::noSpace : Kind::failed, {} };
    }
    auto made = createUnderFreeName(sessionDir, name, NameKind::file, [&](const std::string& path) { return renameToNewName(partial, path); });
    if (!made) {
        ::g_remove(partial.c_str());
        return { Kind::failed, {} };
    }
    return { Kind::copied, joinPath(sessionDir, *made) };
}

}

DropzoneStore& DropzoneStore::shared()
{
    static DropzoneStore* instance = new DropzoneStore(Dependencies { dropzoneFolder() });
    return *instance;
}

DropzoneStore::DropzoneStore(Dependencies dependencies)
    : m_sessionDir(joinPath(dependencies.dropzoneFolder, Uuid::random().text()))
    , m_clock(dependencies.clock ? std::move(dependencies.clock) : Clock(now))
    , m_timeZone(std::move(dependencies.timeZone))
    , m_freeSpace(dependencies.freeSpace ? std::move(dependencies.freeSpace) : fileSystemFreeSpace)
    , m_progressDelaySeconds(dependencies.progressDelaySeconds)
{
    // A link in the shelf's place is moved aside before anything is
    // removed from the shelf or made in it: the runs' folders are looked
    // for in the program's own folder only.
    ensurePrivateDirectory(dependencies.dropzoneFolder);
    removeFoldersOfEndedRuns(dependencies.dropzoneFolder);
    makeSessionFolder(dependencies.dropzoneFolder);
}

DropzoneStore::~DropzoneStore()
{
    cancelCopies();
    // Waits for the copy thread, which removes what it had begun.
    m_copyQueue.reset();
    if (m_sessionLock >= 0)
        ::close(m_sessionLock);
}

void DropzoneStore::makeSessionFolder(const std::string& dropzoneFolder)
{
    if (writesRefused())
        return;
    // The folder is made under a hidden name, locked, then given its own
    // name: another run's cleaning never sees it unlocked.
    std::string hidden = joinPath(dropzoneFolder, "." + Uuid::random().text());
    if (::mkdir(hidden.c_str(), 0700) == 0) {
        int lock = ::open(hidden.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0 && ::rename(hidden.c_str(), m_sessionDir.c_str()) == 0) {
            m_sessionLock = lock;
            return;
        }
        if (lock >= 0)
            ::close(lock);
        ::rmdir(hidden.c_str());
    }
    // Without the lock the shelf still works; its folder is only left to the
    // quit step.
    ensurePrivateDirectory(m_sessionDir);
}

void DropzoneStore::removeFoldersOfEndedRuns(const std::string& dropzoneFolder)
{
    if (writesRefused())
        return;
    GDir* dir = g_dir_open(dropzoneFolder.c_str(), 0, nullptr);
    if (!dir)
        return;
    std::vector<std::string> ended;
    while (const char* name = g_dir_read_name(dir)) {
        // Only the runs' own folders, named after a UUID; anything else the
        // user put there stays.
        if (!Uuid::parse(name))
            continue;
        std::string path = joinPath(dropzoneFolder, name);
        int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            continue;
        // A running program holds the lock of its folder for as long as it
        // runs, however it ends: a folder whose lock is free belongs to a run
        // that is over (one stopped by a kill or a crash never reached its
        // quit step).
        if (::flock(folder, LOCK_EX | LOCK_NB) == 0)
            ended.push_back(path);
        ::close(folder);
    }
    g_dir_close(dir);
    for (const auto& path : ended)
        removeRecursively(path);
}

void DropzoneStore::insert(DropItem::Kind kind)
{
    auto list = items.get();
    list.insert(list.begin(), DropItem { Uuid::random(), std::move(kind), m_clock() });
    items.set(std::move(list));
}

void DropzoneStore::add(DropItem::Kind kind)
{
    insert(std::move(kind));
}

bool DropzoneStore::addImage(const std::string& data, const std::string& extension)
{
    if (!isPlainExtension(extension))
        return false;
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_clock().time_since_epoch()).count();
    std::string name = "image-" + std::to_string(items.get().size() + 1) + "-" + std::to_string(seconds) + "." + extension;
    // Two images can get the same name (same count after a removal, same
    // second): the later one takes a free variant instead of replacing the
    // file of the earlier item.
    auto made = createUnderFreeName(m_sessionDir, name, NameKind::file, [&](const std::string& path) { return writeNewFile(path, data); });
    if (!made)
        return false;
    auto url = Url::fromFilePath(joinPath(m_sessionDir, *made));
    if (!url)
        return false;
    insert(DropItem::Image { *url });
    return true;
}

bool DropzoneStore::addFile(const Url& fileURL)
{
    auto source = fileURL.filePath();
    GStatBuf facts {};
    if (!source || g_stat(source->c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
        return false;
    std::string name = baseName(*source);
    if (name.empty() || name == "." || name == ".." || name == "/")
        return false;

    auto sourceFolder = realPath(folderName(*source));
    auto sessionFolder = realPath(m_sessionDir);
    if (sourceFolder && sessionFolder && *sourceFolder == *sessionFolder) {
        // Dragged back from the shelf: the file is already here. Copying it
        // onto itself would first delete it, losing the earlier item's file.
        insertFile(joinPath(m_sessionDir, name));
        return true;
    }
    auto size = static_cast<uint64_t>(facts.st_size);
    if (size > maximumFileBytes) {
        problem.emit(L("Fichier trop volumineux pour la Dropzone (plus de 4 Go)."));
        return false;
    }

    uint64_t id = m_nextCopyID++;
    GCancellable* cancellable = g_cancellable_new();
    m_pending.emplace(id, PendingCopy { name, cancellable });
    if (!m_copyQueue)
        m_copyQueue = std::make_unique<SerialQueue>("studio.quilm.dropzone");
    std::weak_ptr<int> alive = m_alive;
    g_object_ref(cancellable);
    m_copyQueue->submit([this, alive, id, cancellable, size, source = *source, name, sessionDir = m_sessionDir, freeSpace = m_freeSpace,
                              delay = m_progressDelaySeconds] {
        CopyProgress report = [this, alive, id](uint64_t copied, uint64_t total) {
            MainQueue::post([this, alive, id, copied, total] {
                if (alive.lock())
                    copyProgressed(id, copied, total);
            });
        };
        auto outcome = copyIntoShelf(source, name, sessionDir, size, cancellable, freeSpace, delay, report);
        g_object_unref(cancellable);
        MainQueue::post([this, alive, id, outcome] {
            if (alive.lock()) {
                copyEnded(id, outcome);
            } else if (!outcome.path.empty()) {
                ::g_remove(outcome.path.c_str());
            }
        });
    });
    return true;
}

void DropzoneStore::insertFile(const std::string& path)
{
    auto url = Url::fromFilePath(path);
    if (!url)
        return;
    if (hasImageExtension(path))
        insert(DropItem::Image { *url });
    else
        insert(DropItem::File { *url });
}

void DropzoneStore::copyProgressed(uint64_t id, uint64_t copiedBytes, uint64_t totalBytes)
{
    auto pending = m_pending.find(id);
    if (pending == m_pending.end())
        return;
    auto list = copies.get();
    auto shown = std::find_if(list.begin(), list.end(), [&](const DropzoneCopy& copy) { return copy.id == id; });
    if (shown == list.end())
        list.push_back(DropzoneCopy { id, pending->second.name, copiedBytes, totalBytes });
    else
        *shown = DropzoneCopy { id, pending->second.name, copiedBytes, totalBytes };
    copies.set(std::move(list));
}

void DropzoneStore::copyEnded(uint64_t id, const DropzoneCopyOutcome& outcome)
{
    auto pending = m_pending.find(id);
    if (pending == m_pending.end()) {
        // Stopped by a clear or the quit after the copy was whole: the file
        // belongs to no item.
        if (!outcome.path.empty())
            ::g_remove(outcome.path.c_str());
        return;
    }
    std::string name = pending->second.name;
    g_object_unref(pending->second.cancellable);
    m_pending.erase(pending);
    auto list = copies.get();
    std::erase_if(list, [&](const DropzoneCopy& copy) { return copy.id == id; });
    copies.set(std::move(list));

    switch (outcome.kind) {
    case DropzoneCopyOutcome::Kind::copied:
        insertFile(outcome.path);
        break;
    case DropzoneCopyOutcome::Kind::cancelled:
        break;
    case DropzoneCopyOutcome::Kind::noSpace:
        problem.emit(formatL("Pas assez d'espace disque pour garder « %@ » dans la Dropzone.", { name }));
        break;
    case DropzoneCopyOutcome::Kind::failed:
        problem.emit(formatL("« %@ » n'a pas pu être copié dans la Dropzone.", { name }));
        break;
    }
}

void DropzoneStore::cancelCopies()
{
    for (auto& [id, pending] : m_pending) {
        g_cancellable_cancel(pending.cancellable);
        g_object_unref(pending.cancellable);
    }
    m_pending.clear();
    copies.set({});
}

void DropzoneStore::remove(const Uuid& id)
{
    auto list = items.get();
    std::erase_if(list, [&](const DropItem& item) { return item.id == id; });
    items.set(std::move(list));
}

void DropzoneStore::clear()
{
    cancelCopies();
    items.set({});
    // The folder itself stays, and with it the lock that marks it as this
    // run's.
    if (GDir* dir = g_dir_open(m_sessionDir.c_str(), 0, nullptr)) {
        std::vector<std::string> names;
        while (const char* name = g_dir_read_name(dir))
            names.emplace_back(name);
        g_dir_close(dir);
        for (const auto& name : names)
            removeRecursively(joinPath(m_sessionDir, name));
    }
    ensurePrivateDirectory(m_sessionDir);
}

void DropzoneStore::removeSessionFolder()
{
    cancelCopies();
    // The copy thread lets go of its partial file before the folder goes,
    // so nothing half-copied is written into it afterwards.
    if (m_copyQueue)
        m_copyQueue->drain();
    removeRecursively(m_sessionDir);
    if (m_sessionLock >= 0) {
        ::close(m_sessionLock);
        m_sessionLock = -1;
    }
}

std::string DropzoneStore::exportFolderName(Date date, const std::string& timeZone)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale("fr");
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    icu::UnicodeString pattern = U_SUCCESS(status) ? generator->getBestPattern(icu::UnicodeString("dMMMjmm"), status) : icu::UnicodeString("d MMM HH:mm");
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        pattern = icu::UnicodeString("d MMM HH:mm");
    }
    icu::SimpleDateFormat format(pattern, locale, status);
    if (!timeZone.empty())
        format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    icu::UnicodeString text;
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    format.format(static_cast<UDate>(milliseconds), text);
    std::string result;
    text.toUTF8String(result);
    for (auto& c : result) {
        if (c == ':')
            c = 'h';
    }
    return "Dropzone " + result;
}

DropzoneExport DropzoneStore::exportMarkdown(const std::string& destinationFolder)
{
    DropzoneExport report;
    const auto& list = items.get();
    report.itemCount = list.size();

    ensureDirectory(destinationFolder, FileAccess::shared);
    // An earlier export of the same minute keeps its folder: this one takes
    // a free variant of the name, so nothing of it is replaced.
    auto folderName = createUnderFreeName(destinationFolder, exportFolderName(m_clock(), m_timeZone), NameKind::folder, makeNewFolder);
    if (!folderName)
        return report;
    report.folder = joinPath(destinationFolder, *folderName);

    std::string text = "# Dropzon'Vantrel\n\n";
    size_t exported = 0;
    // Each file of the shelf is copied once, however many items share it.
    std::map<std::string, std::optional<std::string>> copies;
    for (auto item = list.rbegin(); item != list.rend(); ++item) {
        if (const auto* dropped = std::get_if<DropItem::Text>(&item->kind)) {
            std::string quoted;
            for (char c : dropped->text) {
                quoted.push_back(c);
                if (c == '\n')
                    quoted += "> ";
            }
            text += "\n> " + quoted + "\n\n";
            ++exported;
        } else if (const auto* link = std::get_if<DropItem::Link>(&item->kind)) {
            const std::string& address = link->url.absoluteString();
            text += "- [" + link->url.host().value_or(address) + "](" + address + ")\n";
            ++exported;
        } else if (auto path = item->filePath()) {
            std::string name = baseName(*path);
            auto found = copies.find(*path);
            if (found == copies.end()) {
                auto copied = createUnderFreeName(report.folder, name, NameKind::file, [&](const std::string& target) { return copyToNewFile(*path, target); });
                found = copies.emplace(*path, copied).first;
                if (!copied)
                    report.failedFiles.push_back(name);
            }
            text += "- Fichier : " + found->second.value_or(name) + "\n";
            if (found->second)
                ++exported;
        }
    }

    report.markdownWritten = writeAtomically(text, joinPath(report.folder, "Dropzone.md"), FileAccess::shared);
    report.exportedCount = report.markdownWritten ? exported : 0;
    return report;
}

}
