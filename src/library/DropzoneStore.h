// The Dropzone shelf of this run: images, files, texts and links the user
// drops, newest first, in memory only. Image and file items live in a
// session folder of their own inside the profile's "Dropzone" folder, made
// when the store is created and removed when the program quits. The Dropzone
// drawer adds and removes items and exports the shelf as a Markdown folder.
// A dropped file is copied on a thread of the shelf's own (a copy of
// gigabytes neither freezes the window nor holds up the disk queue), first
// under a hidden temporary name that is renamed when the copy is whole.
// Views follow items.changed(), copies.changed() and problem. Main thread
// only.
#pragma once

#include "library/DropItem.h"
#include "platform/Date.h"
#include "platform/Observable.h"
#include "platform/Url.h"
#include "platform/Uuid.h"

#include <sigc++/signal.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GCancellable GCancellable;

namespace vantrel {

class SerialQueue;
struct DropzoneCopyOutcome;

// A copy of a dropped file that is taking a while, as the drawer shows it.
struct DropzoneCopy {
    uint64_t id { 0 };
    // The dropped file's own name.
    std::string name;
    uint64_t copiedBytes { 0 };
    uint64_t totalBytes { 0 };

    friend bool operator==(const DropzoneCopy&, const DropzoneCopy&) = default;
};

// What an export really wrote.
struct DropzoneExport {
    // The export folder ("Dropzone <date>"), empty when it could not be made.
    std::string folder;
    // Items on the shelf at the export.
    size_t itemCount { 0 };
    // Items that reached the export: every text and link, and every image or
    // file whose copy landed, once "Dropzone.md" is written; 0 otherwise.
    size_t exportedCount { 0 };
    bool markdownWritten { false };
    // The names of the shelf's files whose copy failed.
    std::vector<std::string> failedFiles;

    bool isComplete() const { return markdownWritten && exportedCount == itemCount; }
};

class DropzoneStore {
public:
    struct Dependencies {
        // The profile's "Dropzone" folder, which holds one folder per run.
        std::string dropzoneFolder;
        Clock clock { now };
        // The time zone of the export folder's date (an ICU id such as
        // "UTC"); empty for the system's.
        std::string timeZone {};
        // The bytes free for the session folder, asked from the copy thread;
        // empty for the file system's own answer.
        std::function<std::optional<uint64_t>(const std::string& folder)> freeSpace {};
        // A copy shows its progress once it has run this long.
        double progressDelaySeconds { 0.2 };
    };

    // The largest file the shelf takes.
    static constexpr uint64_t maximumFileBytes = uint64_t(4) << 30;
    // What a copy leaves free on the disk at least, so that the stores'
    // saves still find room.
    static constexpr uint64_t diskMarginBytes = uint64_t(256) << 20;

    static DropzoneStore& shared();

    // Removes the folders of runs that are over, then makes a new, empty
    // session folder named after a new UUID, held by this run until it ends.
    explicit DropzoneStore(Dependencies dependencies);
    ~DropzoneStore();

    DropzoneStore(const DropzoneStore&) = delete;
    DropzoneStore& operator=(const DropzoneStore&) = delete;

    // Newest first.
    Observable<std::vector<DropItem>> items;

    // The copies under way that have run long enough to show, in the order
    // of their drops.
    Observable<std::vector<DropzoneCopy>> copies;

    // A dropped file refused or not copied, said in French.
    sigc::signal<void(const std::string& message)> problem;

    const std::string& sessionDir() const { return m_sessionDir; }

    // Copies started and not yet ended, shown or not.
    size_t pendingCopyCount() const { return m_pending.size(); }

    // A new item in front; duplicates are welcome.
    void add(DropItem::Kind kind);

    // Writes the data as "image-<count + 1>-<seconds>.<extension>" in the
    // session folder (a free variant of the name when it is taken) and adds
    // an image item. Returns whether it was added: a failed write, or an
    // extension that is not plain letters and digits, adds nothing.
    bool addImage(const std::string& data, const std::string& extension);

    // Starts copying a local file into the session folder under its own
    // name (a free variant when the name is taken, so no earlier copy is
    // replaced); when the copy is whole, an image or file item is added by
    // its extension. A file past maximumFileBytes, or one that would leave
    // less than diskMarginBytes free, is refused and `problem` says why; a
    // failed copy leaves nothing behind and says so too. A file that already
    // lies in the session folder (dragged back from the shelf) is not
    // copied: the new item, sharing it, is added at once. Returns whether
    // the file was taken (false for anything but a local regular file, and
    // for a file too large).
    bool addFile(const Url& fileURL);

    // Removes the items with this id; their files stay until the shelf is
    // cleared or the program quits.
    void remove(const Uuid& id);

    // Removes every item, stops the copies under way and leaves the session
    // folder in place, empty.
    void clear();

    // Writes "Dropzone <date>" inside `destinationFolder` (a free variant of
    // the name when a folder of that name exists), holding "Dropzone.md" and
    // a copy of each file of the shelf, oldest item first.
    DropzoneExport exportMarkdown(const std::string& destinationFolder);

    // Stops the copies under way (waiting for the copy thread to let go of
    // its file) and deletes the session folder.
    void removeSessionFolder();

    // "Dropzone " and the day, abbreviated month, hour and minute in French,
    // with "h" in place of ":".
    static std::string exportFolderName(Date date, const std::string& timeZone = {});

    // Removes the session folders (named after a UUID) in `dropzoneFolder`
    // that no running program holds: those of runs that ended without their
    // quit step, such as a killed one.
    static void removeFoldersOfEndedRuns(const std::string& dropzoneFolder);

private:
    void insert(DropItem::Kind kind);
    void insertFile(const std::string& path);
    void makeSessionFolder(const std::string& dropzoneFolder);
    void copyProgressed(uint64_t id, uint64_t copiedBytes, uint64_t totalBytes);
    void copyEnded(uint64_t id, const DropzoneCopyOutcome& outcome);
    void cancelCopies();

    std::string m_sessionDir;
    Clock m_clock;
    std::string m_timeZone;
    // The open session folder, locked for the whole run; -1 without one.
    int m_sessionLock { -1 };

    struct PendingCopy {
        std::string name;
        GCancellable* cancellable { nullptr };
    };
    std::function<std::optional<uint64_t>(const std::string&)> m_freeSpace;
    double m_progressDelaySeconds;
    std::map<uint64_t, PendingCopy> m_pending;
    uint64_t m_nextCopyID { 1 };
    // Made at the first copy; copies run one after the other, in drop order.
    std::unique_ptr<SerialQueue> m_copyQueue;
    // Work the copy thread posts to the main thread checks it first: the
    // store may be gone.
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
