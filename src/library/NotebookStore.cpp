/*
 * Holds kept passages and personal notes in two observable lists and writes them to disk after a
 * delay. Each edit copies a list, changes the copy and sets it back, then scheduleSave() hands the
 * debouncer a snapshot of both lists. On quit, the flush registered by the constructor runs
 * whatever is still waiting.
 */
#include "library/NotebookStore.h"

#include "platform/AppLifecycle.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "storage/DataFolders.h"
#include "storage/SaveJSON.h"

#include <algorithm>
#include <cstdint>

namespace vantrel {

namespace {

// Swaps in the whole record at its present position, so an edit does not move it to the front.
// False means that no item has the id; the list is then untouched and callers skip the save.
template<typename Record>
bool replaceByID(Observable<std::vector<Record>>& list, const Record& record)
{
    auto items = list.get();
    auto found = std::find_if(items.begin(), items.end(), [&](const Record& item) { return item.id == record.id; });
    if (found == items.end())
        return false;
    *found = record;
    list.set(std::move(items));
    return true;
}

// An unknown id sets back an equal list, which notifies nobody.
template<typename Record>
void removeByID(Observable<std::vector<Record>>& list, const Uuid& id)
{
    auto items = list.get();
    std::erase_if(items, [&](const Record& item) { return item.id == id; });
    list.set(std::move(items));
}

}

NotebookStore& NotebookStore::shared()
{
    static NotebookStore* instance = new NotebookStore(Dependencies { dataRoot() });
    return *instance;
}

// The flush name contains the object's address, so two instances alive together register under
// different names.
NotebookStore::NotebookStore(Dependencies dependencies)
    : m_keepsPath(joinPath(dependencies.dataFolder, keepsFileName))
    , m_notesPath(joinPath(dependencies.dataFolder, notesFileName))
    , m_clock(dependencies.clock ? std::move(dependencies.clock) : Clock(now))
    , m_quitFlushName("NotebookStore.saver." + std::to_string(reinterpret_cast<uintptr_t>(this)))
{
    keeps.setSilently(loadJSONFrom(m_keepsPath, decodeKeeps, maximumFileBytes).value_or(std::vector<KeepItem>()));
    notes.setSilently(loadJSONFrom(m_notesPath, decodeNotes, maximumFileBytes).value_or(std::vector<PersonalNote>()));
    // A note typed just before quitting must not be lost to the debounce.
    AppLifecycle::addSaveFlush(m_quitFlushName, [this] { flushPendingSave(); });
}

NotebookStore::~NotebookStore()
{
    // The registered flush captures `this`, so it must not outlive the object. The name has to be
    // the one given at registration.
    AppLifecycle::removeQuitFlush(m_quitFlushName);
}

void NotebookStore::addKeep(const std::string& text, const std::optional<Url>& url, const std::string& pageTitle)
{
    // The values are given by position: a change in the order of KeepItem's fields must be
    // followed here.
    KeepItem keep { Uuid::random(), text, url, pageTitle, m_clock(), std::string(), "ice" };
    auto list = keeps.get();
    list.insert(list.begin(), std::move(keep));
    keeps.set(std::move(list));
    scheduleSave();
}

void NotebookStore::updateKeep(const KeepItem& keep)
{
    if (replaceByID(keeps, keep))
        scheduleSave();
}

void NotebookStore::deleteKeep(const Uuid& id)
{
    removeByID(keeps, id);
    scheduleSave();
}

// The returned copy has the same id as the stored note, which is what updateNote() needs to find
// it again.
PersonalNote NotebookStore::addNote()
{
    PersonalNote note { Uuid::random(), L("Nouvelle note"), std::string(), m_clock() };
    auto list = notes.get();
    list.insert(list.begin(), note);
    notes.set(std::move(list));
    scheduleSave();
    return note;
}

// The clock is not read here: the note's date stays whatever the caller passes in.
void NotebookStore::updateNote(const PersonalNote& note)
{
    if (replaceByID(notes, note))
        scheduleSave();
}

void NotebookStore::deleteNote(const Uuid& id)
{
    removeByID(notes, id);
    scheduleSave();
}

// The action owns copies of the lists and paths and does not touch the store when it runs. Since
// the copies are taken now, every later change must schedule again or it would be missing from the
// files.
void NotebookStore::scheduleSave()
{
    // Both files in one action, from the lists as they stand now.
    saver.schedule([keeps = keeps.get(), notes = notes.get(), keepsPath = m_keepsPath, notesPath = m_notesPath] {
        saveJSONTo(keeps, keepsPath);
        saveJSONTo(notes, notesPath);
    });
}

void NotebookStore::flushPendingSave()
{
    saver.flush();
}

}
