#include "library/DownloadStore.h"

#include "platform/FileSystem.h"
#include "storage/DataFolders.h"
#include "storage/SaveJSON.h"

#include <algorithm>
#include <gio/gio.h>

namespace vantrel {

namespace {

// The size on disk of a finished file, 0 when it cannot be read (moved away,
// deleted, no permission).
int64_t fileSizeOnDisk(const std::string& path)
{
    GFile* file = g_file_new_for_path(path.c_str());
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_SIZE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    g_object_unref(file);
    if (!info)
        return 0;
    int64_t size = g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_SIZE) ? static_cast<int64_t>(g_file_info_get_size(info)) : 0;
    g_object_unref(info);
    return size;
}

}

DownloadStore& DownloadStore::shared()
{
    static DownloadStore* instance = new DownloadStore(Dependencies { dataRoot() });
    return *instance;
}

DownloadStore::DownloadStore(Dependencies dependencies)
    : m_filePath(joinPath(dependencies.dataFolder, downloadsFileName))
{
    // The decoder already turns an entry left "active" by the last run into
    // a failed one; the file keeps it until the next save.
    auto loaded = loadJSONFrom(m_filePath, decodeDownloads, maximumFileBytes).value_or(std::vector<DownloadItem>());
    // Earlier versions wrote the downloads of private and ghost tabs, with
    // their addresses: those leave the list, and the file is written again
    // at once so that it no longer holds them.
    size_t privateEntries = static_cast<size_t>(std::erase_if(loaded, [](const DownloadItem& item) { return item.isPrivate; }));
    items.setSilently(std::move(loaded));
    if (privateEntries > 0)
        save();
}

DownloadStore::~DownloadStore()
{
    *m_alive = false;
    if (m_timer)
        m_timer->cancel();
}

void DownloadStore::insert(DownloadItem item)
{
    items.modify([&](std::vector<DownloadItem>& list) { list.insert(list.begin(), std::move(item)); });
}

void DownloadStore::setLive(const Uuid& id, std::unique_ptr<RunningDownload> download)
{
    m_live[id] = std::move(download);
}

void DownloadStore::startPolling()
{
    if (m_timer)
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_timer = MainQueue::repeating(pollInterval, [this, alive] {
        auto living = alive.lock();
        if (!living || !*living)
            return;
        pollOnce();
    });
}

void DownloadStore::pollOnce()
{
    if (m_live.empty()) {
        if (m_timer) {
            m_timer->cancel();
            m_timer.reset();
        }
        return;
    }
    for (const auto& [id, download] : m_live) {
        const auto& list = items.get();
        auto found = std::find_if(list.begin(), list.end(), [&key = id](const DownloadItem& item) { return item.id == key; });
        if (found == list.end())
            continue;
        size_t index = static_cast<size_t>(found - list.begin());
        auto fraction = download->fractionCompleted();
        items.modify([&](std::vector<DownloadItem>& entries) {
            auto& entry = entries[index];
            // Without an announced size the bar creeps and waits below the end.
            entry.progress = fraction ? std::clamp(*fraction, 0.0, 1.0) : std::min(entry.progress + 0.01, 0.95);
        });
        int64_t bytes = download->completedBytes();
        items.modify([&](std::vector<DownloadItem>& entries) { entries[index].bytes = bytes; });
    }
}

void DownloadStore::save() const
{
    // A private or ghost tab's download is listed for this run and never
    // written.
    std::vector<DownloadItem> kept;
    for (const auto& item : items.get()) {
        if (kept.size() == savedLimit)
            break;
        if (!item.isPrivate)
            kept.push_back(item);
    }
    saveJSONTo(kept, m_filePath);
}

void DownloadStore::finish(const Uuid& id, bool ok)
{
    m_live.erase(id);
    const auto& list = items.get();
    auto found = std::find_if(list.begin(), list.end(), [&](const DownloadItem& item) { return item.id == id; });
    if (found == list.end())
        return;
    size_t index = static_cast<size_t>(found - list.begin());
    int64_t size = ok ? fileSizeOnDisk(found->path) : 0;
    items.modify([&](std::vector<DownloadItem>& entries) {
        auto& entry = entries[index];
        entry.state = ok ? DownloadItem::State::Done : DownloadItem::State::Failed;
        if (ok) {
            entry.progress = 1.0;
            entry.bytes = size;
        }
    });
    save();
}

void DownloadStore::cancel(const Uuid& id)
{
    auto running = m_live.find(id);
    if (running != m_live.end()) {
        // Out of the map first: the engine's failure report that follows the
        // cancellation finds nothing left to end.
        auto download = std::move(running->second);
        m_live.erase(running);
        download->cancel();
    }
    finish(id, false);
}

void DownloadStore::clear(std::optional<Date> since)
{
    items.modify([&](std::vector<DownloadItem>& entries) {
        std::erase_if(entries, [&](const DownloadItem& item) { return item.state != DownloadItem::State::Active && (!since || item.date >= *since); });
    });
}

bool DownloadStore::erase(const Uuid& id)
{
    if (m_live.count(id))
        return false;
    const auto& list = items.get();
    auto found = std::find_if(list.begin(), list.end(), [&](const DownloadItem& item) { return item.id == id; });
    if (found == list.end() || found->state == DownloadItem::State::Active)
        return false;
    size_t index = static_cast<size_t>(found - list.begin());
    items.modify([&](std::vector<DownloadItem>& entries) { entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index)); });
    save();
    return true;
}

void DownloadStore::setFlyerHiddenBy(const std::string& owner, bool hidden)
{
    if (hidden)
        m_flyerHiders.insert(owner);
    else
        m_flyerHiders.erase(owner);
}

std::vector<DownloadItem> DownloadStore::active() const
{
    std::vector<DownloadItem> running;
    for (const auto& item : items.get())
        if (item.state == DownloadItem::State::Active)
            running.push_back(item);
    return running;
}

double DownloadStore::overallProgress() const
{
    auto running = active();
    if (running.empty())
        return 1.0;
    double total = 0;
    for (const auto& item : running)
        total += item.progress;
    return total / static_cast<double>(running.size());
}

}
