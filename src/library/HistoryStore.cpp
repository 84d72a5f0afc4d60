#include "library/HistoryStore.h"

#include "platform/AppLifecycle.h"
#include "platform/FileSystem.h"
#include "storage/DataFolders.h"
#include "storage/SaveJSON.h"

#include <glib.h>

#include <algorithm>
#include <unordered_set>

namespace vantrel {

HistoryStore& HistoryStore::shared()
{
    static HistoryStore* instance = [] {
        auto* store = new HistoryStore(Dependencies { dataRoot() });
        AppLifecycle::addQuitFlush("HistoryStore.saver", [store] {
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
    entries.setSilently(loadJSONFrom(m_filePath, decodeHistory).value_or(std::vector<HistoryEntry>()));
    entries.changed().connect([this] {
        if (!m_assigningOwnChange)
            m_foldedValid = false;
    });
}

HistoryStore::~HistoryStore() = default;

template<typename UpdateKeys>
void HistoryStore::assignOwnChange(std::vector<HistoryEntry> list, UpdateKeys updateKeys)
{
    m_assigningOwnChange = true;
    entries.set(std::move(list));
    m_assigningOwnChange = false;
    if (m_foldedValid)
        updateKeys(m_folded);
}

void HistoryStore::recordVisit(const Url& url, const std::string& title)
{
    // The scheme as written: "HTTP://…" is not a web visit for the history.
    const std::string& text = url.absoluteString();
    bool web = text.starts_with("http:") || text.starts_with("https:");
    if (!web)
        return;
    auto list = entries.get();
    if (!list.empty() && list.front().url == url) {
        list.front().title = title;
        assignOwnChange(std::move(list), [&](std::vector<FoldedEntry>& keys) { keys.front().title = lowercasedForSearch(title); });
        scheduleSave();
        return;
    }
    list.insert(list.begin(), HistoryEntry { Uuid::random(), url, title, m_clock() });
    list.resize(std::min(list.size(), maximumEntries));
    auto newest = list.front();
    size_t count = list.size();
    assignOwnChange(std::move(list), [&](std::vector<FoldedEntry>& keys) {
        keys.insert(keys.begin(), fold(newest));
        keys.resize(count);
    });
    scheduleSave();
}

bool HistoryStore::giveTitle(const Url& url, const std::string& title, size_t reach)
{
    const auto& current = entries.get();
    size_t end = std::min(reach, current.size());
    for (size_t index = 0; index < end; ++index) {
        if (current[index].url != url)
            continue;
        if (current[index].title == title)
            return true;
        auto list = current;
        list[index].title = title;
        assignOwnChange(std::move(list), [&](std::vector<FoldedEntry>& keys) { keys[index].title = lowercasedForSearch(title); });
        scheduleSave();
        return true;
    }
    return false;
}

void HistoryStore::remove(const Uuid& id)
{
    removeEntries([&](const HistoryEntry& entry) { return entry.id == id; });
}

void HistoryStore::clear(std::optional<Date> cutOff)
{
    removeEntries([&](const HistoryEntry& entry) { return !cutOff || entry.date >= *cutOff; });
}

template<typename Predicate>
void HistoryStore::removeEntries(Predicate removed)
{
    const auto& current = entries.get();
    std::vector<HistoryEntry> list;
    std::vector<bool> kept(current.size());
    for (size_t index = 0; index < current.size(); ++index) {
        kept[index] = !removed(current[index]);
        if (kept[index])
            list.push_back(current[index]);
    }
    assignOwnChange(std::move(list), [&](std::vector<FoldedEntry>& keys) {
        size_t index = 0;
        std::erase_if(keys, [&](const FoldedEntry&) { return !kept[index++]; });
    });
    scheduleSave();
}

void HistoryStore::scheduleSave()
{
    saver.schedule([snapshot = entries.get(), path = m_filePath] { saveJSONTo(snapshot, path); });
}

void HistoryStore::saveNow()
{
    saver.cancel();
    saveJSONTo(entries.get(), m_filePath);
}

HistoryStore::FoldedEntry HistoryStore::fold(const HistoryEntry& entry)
{
    return { lowercasedForSearch(entry.title), lowercasedForSearch(entry.url.absoluteString()) };
}

const std::vector<HistoryStore::FoldedEntry>& HistoryStore::foldedEntries() const
{
    if (m_foldedValid)
        return m_folded;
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
    std::string needle = lowercasedForSearch(query);
    const auto& list = entries.get();
    const auto& folded = foldedEntries();
    std::unordered_set<std::string_view> seen;
    for (size_t index = 0; index < list.size() && result.size() < limit; ++index) {
        const auto& keys = folded[index];
        if (keys.title.find(needle) == std::string::npos && keys.url.find(needle) == std::string::npos)
            continue;
        if (seen.insert(list[index].url.absoluteString()).second)
            result.push_back(list[index]);
    }
    return result;
}

}
