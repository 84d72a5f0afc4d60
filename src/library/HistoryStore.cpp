/*
 * Keeps a newest-first list of page visits, stores it as JSON and searches it by text. The entries
 * and their lower-cased search keys are two vectors matched by index, so an edit to one has to be
 * made at the same places in the other. The store's own edits do both through changeOwnList; a
 * list assigned from outside, as in mergeImported, raises the change signal, and
 * refreshKeysAfterOutsideChange then brings the keys into line. A worker folds the first keys from
 * a copy of the loaded list, and foldedEntries takes them over when a search asks for them.
 */
#include "library/HistoryStore.h"

#include "platform/AppLifecycle.h"
#include "platform/FileSystem.h"
#include "storage/DataFolders.h"
#include "storage/SaveJSON.h"
#include "storage/StoredLimits.h"

#include <glib.h>

#include <algorithm>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace vantrel {

HistoryStore& HistoryStore::shared()
{
    // The store is never deleted, so the pointer held by the quit flush stays valid until the
    // process ends. The static initialiser runs once, which also keeps the flush from being
    // registered twice.
    static HistoryStore* instance = [] {
        auto* store = new HistoryStore(Dependencies { dataRoot() });
        AppLifecycle::addSaveFlush("HistoryStore.saver", [store] {
            if (store->saver.hasPending())
                store->saveNow();
        });
        return store;
    }();
    return *instance;
}

HistoryStore::HistoryStore(Dependencies dependencies)
    : m_filePath(joinPath(dependencies.dataFolder, fileName))
    , m_clock(dependencies.clock ? std::move(dependencies.clock) : Clock(now))
{
    // loadJSONFrom keeps an undecodable file aside before the first save can
    // replace it.
    entries.setSilently(loadJSONFrom(m_filePath, decodeHistory, maximumFileBytes).value_or(std::vector<HistoryEntry>()));
    // Connected after the silent load, so reading the file does not count as a change.
    entries.changed().connect([this] {
        if (m_pendingKeys.valid())
            m_changedWhileFolding = true;
        // The store's own edits update the keys themselves; rebuilding here as well would rehash
        // the whole list on each visit.
        if (!m_changingOwnList)
            refreshKeysAfterOutsideChange();
    });
    foldInBackground();
}

// Starts folding the keys on a worker. Callers make sure no fold is pending, because replacing the
// future of a running std::async task waits for that task. An empty list starts no worker and
// leaves the keys to be folded later.
void HistoryStore::foldInBackground() const
{
    const auto& list = entries.get();
    if (list.empty())
        return;
    // The worker reads its own copy of the texts: the list stays the main
    // thread's alone.
    struct Source {
        Uuid id;
        std::string title;
        std::string url;
    };
    std::vector<Source> sources;
    sources.reserve(list.size());
    for (const auto& entry : list)
        sources.push_back({ entry.id, entry.title, entry.url.absoluteString() });
    // The copy was taken just above on this same thread, so only changes from here on make the
    // worker's keys out of date.
    m_changedWhileFolding = false;
    try {
        m_pendingKeys = std::async(std::launch::async, [sources = std::move(sources)] {
            std::vector<FoldedEntry> keys;
            keys.reserve(sources.size());
            for (const auto& source : sources)
                keys.push_back({ source.id, sourceHash(source.title, source.url), lowercasedForSearch(source.title), lowercasedForSearch(source.url) });
            return keys;
        });
    } catch (const std::system_error&) {
        // No thread to be had: the first search folds the keys itself.
        m_pendingKeys = {};
    }
}

// Destroying the store while the worker still folds waits for it, as a future from std::async
// blocks in its destructor.
HistoryStore::~HistoryStore() = default;

// Both callbacks must make the same edit at the same indexes. The list goes first, so changeKeys
// can already read the new entries. Without valid keys changeKeys is skipped, since the keys are
// later built from, or compared with, the list as it then stands.
template<typename ChangeList, typename ChangeKeys>
void HistoryStore::changeOwnList(ChangeList changeList, ChangeKeys changeKeys)
{
    m_changingOwnList = true;
    entries.modify(changeList);
    m_changingOwnList = false;
    if (m_foldedValid)
        changeKeys(m_folded);
}

void HistoryStore::recordVisit(const Url& url, const std::string& pageTitle)
{
    // The scheme as written: "HTTP://…" is not a web visit for the history.
    const std::string& text = url.absoluteString();
    bool web = text.starts_with("http:") || text.starts_with("https:");
    if (!web)
        return;
    // A page names itself: a title longer than the stored file keeps is cut
    // here already, so the file written reads back whole.
    std::string title(cutToLimit(pageTitle, StoredLimits::title));
    const auto& list = entries.get();
    if (!list.empty() && list.front().url == url) {
        // An equal title changes nothing and tells nobody; the save is
        // scheduled all the same.
        if (list.front().title != title) {
            std::string folded = lowercasedForSearch(title);
            changeOwnList([&](std::vector<HistoryEntry>& list) { list.front().title = title; },
                [&](std::vector<FoldedEntry>& keys) {
                    keys.front().title = std::move(folded);
                    keys.front().sourceHash = sourceHash(entries.get().front());
                });
        }
        scheduleSave();
        return;
    }
    HistoryEntry entry { Uuid::random(), url, std::move(title), m_clock() };
    // The entry itself is moved into the list below, so the signal needs its own copy; the keys
    // are folded before that move for the same reason.
    HistoryEntry recorded = entry;
    std::optional<FoldedEntry> keys;
    if (m_foldedValid)
        keys = fold(entry);
    changeOwnList(
        [&](std::vector<HistoryEntry>& list) {
            list.insert(list.begin(), std::move(entry));
            if (list.size() > maximumEntries)
                list.resize(maximumEntries);
        },
        [&](std::vector<FoldedEntry>& folded) {
            folded.insert(folded.begin(), std::move(*keys));
            // Cut to the same length as the list, or the indexes would no longer match. After an
            // import that left 10,000 entries, the next new visit brings both down to 4,000.
            if (folded.size() > maximumEntries)
                folded.resize(maximumEntries);
        });
    scheduleSave();
    m_visitRecorded.emit(recorded);
}

bool HistoryStore::addVisit(const Url& url, const std::string& pageTitle, Date date)
{
    const std::string& text = url.absoluteString();
    if (!text.starts_with("http:") && !text.starts_with("https:"))
        return false;
    HistoryEntry entry { Uuid::random(), url, std::string(cutToLimit(pageTitle, StoredLimits::title)), date };
    // The binary search relies on the list being sorted newest first. With dates 30, 20, 20, 10
    // and a new date of 20, the first older entry is at index 3, so the new one goes there.
    const auto& current = entries.get();
    // After the entries of the same date or newer, before the older ones.
    size_t place = std::upper_bound(current.begin(), current.end(), date, [](Date when, const HistoryEntry& candidate) { return when > candidate.date; })
        - current.begin();
    if (place >= maximumEntries)
        return false;
    HistoryEntry recorded = entry;
    std::optional<FoldedEntry> keys;
    if (m_foldedValid)
        keys = fold(entry);
    changeOwnList(
        [&](std::vector<HistoryEntry>& list) {
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(place), std::move(entry));
            if (list.size() > maximumEntries)
                list.resize(maximumEntries);
        },
        [&](std::vector<FoldedEntry>& folded) {
            folded.insert(folded.begin() + static_cast<std::ptrdiff_t>(place), std::move(*keys));
            if (folded.size() > maximumEntries)
                folded.resize(maximumEntries);
        });
    scheduleSave();
    m_visitRecorded.emit(recorded);
    return true;
}

bool HistoryStore::giveTitle(const Url& url, const std::string& pageTitle, size_t reach)
{
    std::string title(cutToLimit(pageTitle, StoredLimits::title));
    const auto& current = entries.get();
    // A reach beyond the list is harmless: with 3 entries and a reach of 50, three are looked at.
    size_t end = std::min(reach, current.size());
    for (size_t index = 0; index < end; ++index) {
        if (current[index].url != url)
            continue;
        // The title is already there, which counts as found but needs neither a notification nor a
        // save.
        if (current[index].title == title)
            return true;
        std::string folded = lowercasedForSearch(title);
        changeOwnList([&](std::vector<HistoryEntry>& list) { list[index].title = title; },
            [&](std::vector<FoldedEntry>& keys) {
                keys[index].title = std::move(folded);
                keys[index].sourceHash = sourceHash(entries.get()[index]);
            });
        scheduleSave();
        return true;
    }
    return false;
}

size_t HistoryStore::mergeImported(const std::vector<HistoryEntry>& imported)
{
    const auto& current = entries.get();
    // The set borrows the URL texts of both lists instead of copying them, so neither list may
    // change until the last lookup is done.
    std::unordered_set<std::string_view> known;
    known.reserve(current.size() + imported.size());
    for (const auto& entry : current)
        known.insert(entry.url.absoluteString());
    std::vector<HistoryEntry> merged;
    merged.reserve(current.size() + imported.size());
    // Stored entries are copied whole, repeats of a URL included; only imported ones are filtered.
    // Standing first, they also stay ahead of imported entries of the same date in the stable
    // sort.
    merged.insert(merged.end(), current.begin(), current.end());
    size_t added = 0;
    for (const auto& entry : imported) {
        if (!known.insert(entry.url.absoluteString()).second)
            continue;
        merged.push_back(entry);
        ++added;
    }
    std::stable_sort(merged.begin(), merged.end(), [](const HistoryEntry& a, const HistoryEntry& b) { return a.date > b.date; });
    if (merged.size() > maximumImportedEntries)
        merged.resize(maximumImportedEntries);
    // An assignment from outside the store's own changes: the search keys
    // of the entries that stay are kept.
    entries.set(std::move(merged));
    saveNow();
    return added;
}

void HistoryStore::remove(const Uuid& id)
{
    removeEntries([&](const HistoryEntry& entry) { return entry.id == id; });
}

void HistoryStore::removeURL(const Url& url)
{
    removeEntries([&](const HistoryEntry& entry) { return entry.url.absoluteString() == url.absoluteString(); });
}

// The half-open range lets neighbouring ranges meet without overlap: with start 100 and end 200,
// an entry dated 100 goes and one dated 200 stays.
void HistoryStore::removeRange(Date start, Date end)
{
    removeEntries([&](const HistoryEntry& entry) { return entry.date >= start && entry.date < end; });
}

void HistoryStore::clear(std::optional<Date> cutOff)
{
    removeEntries([&](const HistoryEntry& entry) { return !cutOff || entry.date >= *cutOff; });
}

// The predicate is asked once per entry, before anything changes, and the answers are kept by
// index. List and keys are then thinned from the same answers, so they stay aligned.
template<typename Predicate>
void HistoryStore::removeEntries(Predicate removed)
{
    const auto& current = entries.get();
    std::vector<bool> kept(current.size());
    bool anyRemoved = false;
    for (size_t index = 0; index < current.size(); ++index) {
        kept[index] = !removed(current[index]);
        anyRemoved |= !kept[index];
    }
    // Removing nothing leaves an equal list: nobody is told, the save is
    // scheduled all the same.
    std::vector<HistoryEntry> gone;
    if (anyRemoved) {
        for (size_t index = 0; index < current.size(); ++index) {
            if (!kept[index])
                gone.push_back(current[index]);
        }
        // The position is counted by reference, because std::erase_if may copy its predicate and
        // the copies must share one count. With kept = yes, no, yes, the element at index 1 is
        // dropped from both vectors.
        auto isRemoved = [&kept](size_t& index) { return !kept[index++]; };
        changeOwnList(
            [&](std::vector<HistoryEntry>& list) {
                size_t index = 0;
                std::erase_if(list, [&](const HistoryEntry&) { return isRemoved(index); });
            },
            [&](std::vector<FoldedEntry>& keys) {
                size_t index = 0;
                std::erase_if(keys, [&](const FoldedEntry&) { return isRemoved(index); });
            });
    }
    scheduleSave();
    // Sent last, so listeners find the list already without these entries.
    if (!gone.empty())
        m_visitsRemoved.emit(gone);
}

// The save writes the list as it stands when the pause ends: the last
// change of a burst scheduled it, and the list has not changed since but
// by an outside assignment, which the file should hold too (the importer
// writes the same list at once).
void HistoryStore::scheduleSave()
{
    saver.schedule([this] { saveJSONTo(entries.get(), m_filePath); });
}

void HistoryStore::saveNow()
{
    // The pending save would only write the same list a second time.
    saver.cancel();
    saveJSONTo(entries.get(), m_filePath);
}

// Tells whether an entry's texts are still those its keys were made from. The mix is uneven on
// purpose: a plain XOR would give 0 whenever title and URL are equal, and the same value with the
// two swapped. The worker and the HistoryEntry overload must both use it, or refreshing would find
// no match and fold everything again.
size_t HistoryStore::sourceHash(std::string_view titleText, std::string_view urlText)
{
    size_t title = std::hash<std::string_view>()(titleText);
    size_t url = std::hash<std::string_view>()(urlText);
    return title ^ (url + 0x9E3779B97F4A7C15ull + (title << 6) + (title >> 2));
}

size_t HistoryStore::sourceHash(const HistoryEntry& entry)
{
    return sourceHash(entry.title, entry.url.absoluteString());
}

HistoryStore::FoldedEntry HistoryStore::fold(const HistoryEntry& entry)
{
    return { entry.id, sourceHash(entry), lowercasedForSearch(entry.title), lowercasedForSearch(entry.url.absoluteString()) };
}

void HistoryStore::refreshKeysAfterOutsideChange() const
{
    // Keys not built yet are folded on the worker; keys it is folding
    // already are brought up to date when they are taken.
    if (!m_foldedValid) {
        // With a fold already pending nothing is started; the change handler has noted the change,
        // and foldedEntries reconciles the keys when it takes them.
        if (!m_pendingKeys.valid())
            foldInBackground();
        return;
    }
    const auto& list = entries.get();
    std::unordered_map<Uuid, size_t> previous;
    previous.reserve(m_folded.size());
    for (size_t index = 0; index < m_folded.size(); ++index)
        previous.emplace(m_folded[index].id, index);
    // A key's texts are moved out when reused, so each may be used once. If two entries share an
    // id, the second is folded afresh instead of receiving emptied texts.
    std::vector<bool> taken(m_folded.size());
    std::vector<FoldedEntry> keys;
    keys.reserve(list.size());
    for (const auto& entry : list) {
        auto found = previous.find(entry.id);
        if (found != previous.end() && !taken[found->second] && m_folded[found->second].sourceHash == sourceHash(entry)) {
            taken[found->second] = true;
            keys.push_back(std::move(m_folded[found->second]));
        } else {
            keys.push_back(fold(entry));
        }
    }
    m_folded = std::move(keys);
}

// Returns the keys by the cheapest way open: those already valid, those from the worker, or a fold
// of the whole list here.
const std::vector<HistoryStore::FoldedEntry>& HistoryStore::foldedEntries() const
{
    if (m_foldedValid)
        return m_folded;
    if (m_pendingKeys.valid()) {
        try {
            // Waits if the worker is still folding. Taking the result also leaves the future
            // invalid, so a failed fold is not asked for again.
            m_folded = m_pendingKeys.get();
            // Has to be set before the refresh, which otherwise takes the keys as not built and
            // starts another worker.
            m_foldedValid = true;
            if (m_changedWhileFolding)
                refreshKeysAfterOutsideChange();
            return m_folded;
        } catch (const std::exception&) {
            // The worker ran out of memory: fold here as without it.
            m_folded.clear();
            m_foldedValid = false;
        }
    }
    const auto& list = entries.get();
    m_folded.clear();
    m_folded.reserve(list.size());
    for (const auto& entry : list)
        m_folded.push_back(fold(entry));
    m_foldedValid = true;
    return m_folded;
}

std::vector<HistoryEntry> HistoryStore::search(std::string_view query, size_t limit) const
{
    std::vector<HistoryEntry> result;
    if (query.empty() || limit == 0)
        return result;
    // The query goes through the same folding as the keys; a plain comparison of the two is
    // case-insensitive only because of that.
    std::string needle = lowercasedForSearch(query);
    const auto& list = entries.get();
    const auto& folded = foldedEntries();
    std::unordered_set<std::string_view> seen;
    for (size_t index = 0; index < list.size() && result.size() < limit; ++index) {
        const auto& keys = folded[index];
        if (keys.title.find(needle) == std::string::npos && keys.url.find(needle) == std::string::npos)
            continue;
        // Repeats are dropped before they count towards the limit: with a limit of 2 and matches
        // A, A, B, the result is the newer A and B.
        if (seen.insert(list[index].url.absoluteString()).second)
            result.push_back(list[index]);
    }
    return result;
}

}
