// The Notebook of the current profile: passages kept from web pages and the
// user's personal notes, both newest first, in "notebook-keeps.json" and
// "notebook-notes.json" of the profile's data folder. Every change saves
// both files together 0.8 s after the last one; a save still pending when
// the program quits runs first. The web layer and the agents add keeps; the
// Notebook page and the library panel edit both lists. Views follow
// keeps.changed() and notes.changed(). Main thread only.
#pragma once

#include "platform/Date.h"
#include "platform/Observable.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "storage/Debouncer.h"
#include "storage/Records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class NotebookStore {
public:
    struct Dependencies {
        // The folder that holds both files.
        std::string dataFolder;
        Clock clock { now };
    };

    static constexpr double saveDelay = 0.8;
    // The largest "notebook-keeps.json" and "notebook-notes.json" read. The
    // lists have no count limit: a kept passage is a sentence or a paragraph
    // with its page's address and title, a note a page of text, a few KiB
    // each; twenty thousand of either at 3 KiB is a lifetime of reading.
    // A larger file is moved aside unread.
    static constexpr uint64_t maximumFileBytes = uint64_t(20'000) * 3 * 1024;

    static NotebookStore& shared();

    // Reads both files at once; each file that cannot be decoded is set
    // aside ("<name>.corrupt-<stamp>") and only its own list starts empty.
    // Every instance flushes its pending save when the program quits.
    explicit NotebookStore(Dependencies dependencies);
    ~NotebookStore();

    NotebookStore(const NotebookStore&) = delete;
    NotebookStore& operator=(const NotebookStore&) = delete;

    // Newest first. Assigning a list schedules no save; an equal list does
    // not notify.
    Observable<std::vector<KeepItem>> keeps;
    Observable<std::vector<PersonalNote>> notes;
    Debouncer saver { saveDelay };

    // A new keep in front, with no note and the colour "ice".
    void addKeep(const std::string& text, const std::optional<Url>& url, const std::string& pageTitle);
    // Replaces the stored keep with the same id, all fields as given;
    // nothing (no save) when it is gone.
    void updateKeep(const KeepItem& keep);
    void deleteKeep(const Uuid& id);

    // A new note "Nouvelle note" in front; returns it for editing.
    PersonalNote addNote();
    void updateNote(const PersonalNote& note);
    void deleteNote(const Uuid& id);

    // Writes both lists now if a save is pending (the quit path).
    void flushPendingSave();

    const std::string& keepsFilePath() const { return m_keepsPath; }
    const std::string& notesFilePath() const { return m_notesPath; }

private:
    void scheduleSave();

    std::string m_keepsPath;
    std::string m_notesPath;
    Clock m_clock;
    std::string m_quitFlushName;
};

}
