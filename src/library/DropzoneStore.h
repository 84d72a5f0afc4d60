// The Dropzone shelf of this run: images, files, texts and links the user
// drops, newest first, in memory only. Image and file items live in a
// session folder of their own inside the profile's "Dropzone" folder, made
// when the store is created and removed when the program quits. The Dropzone
// drawer adds and removes items and exports the shelf as a Markdown folder.
// Views follow items.changed(). Main thread only.
#pragma once

#include "library/DropItem.h"
#include "platform/Date.h"
#include "platform/Observable.h"
#include "platform/Url.h"
#include "platform/Uuid.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vantrel {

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
    };

    static DropzoneStore& shared();

    // Removes the folders of runs that are over, then makes a new, empty
    // session folder named after a new UUID, held by this run until it ends.
    explicit DropzoneStore(Dependencies dependencies);
    ~DropzoneStore();

    DropzoneStore(const DropzoneStore&) = delete;
    DropzoneStore& operator=(const DropzoneStore&) = delete;

    // Newest first.
    Observable<std::vector<DropItem>> items;

    const std::string& sessionDir() const { return m_sessionDir; }

    // A new item in front; duplicates are welcome.
    void add(DropItem::Kind kind);

    // Writes the data as "image-<count + 1>-<seconds>.<extension>" in the
    // session folder (a free variant of the name when it is taken) and adds
    // an image item. Returns whether it was added: a failed write, or an
    // extension that is not plain letters and digits, adds nothing.
    bool addImage(const std::string& data, const std::string& extension);

    // Copies a local file into the session folder under its own name (a free
    // variant when the name is taken, so no earlier copy is replaced) and
    // adds an image or file item by its extension. A file that already lies
    // in the session folder (dragged back from the shelf) is not copied: the
    // new item shares it. Returns whether an item was added.
    bool addFile(const Url& fileURL);

    // Removes the items with this id; their files stay until the shelf is
    // cleared or the program quits.
    void remove(const Uuid& id);

    // Removes every item and leaves the session folder in place, empty.
    void clear();

    // Writes "Dropzone <date>" inside `destinationFolder` (a free variant of
    // the name when a folder of that name exists), holding "Dropzone.md" and
    // a copy of each file of the shelf, oldest item first.
    DropzoneExport exportMarkdown(const std::string& destinationFolder);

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
    void makeSessionFolder(const std::string& dropzoneFolder);

    std::string m_sessionDir;
    Clock m_clock;
    std::string m_timeZone;
    // The open session folder, locked for the whole run; -1 without one.
    int m_sessionLock { -1 };
};

}
