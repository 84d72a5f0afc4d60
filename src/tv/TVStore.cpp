/*
 * Keeps channels, recents and artwork caches in observable fields and mirrors the first two to
 * JSON files. Each change copies the current list, edits the copy, sets it back and then saves, so
 * observers get whole lists and not half-made edits. Artwork is asked for lazily: icon and
 * backdrop return what is cached or call loadArtwork, which posts the installed task to the main
 * loop. The set of ids in `loading` keeps repeated redraws from starting the same search again.
 */
#include "tv/TVStore.h"

#include "platform/FileSystem.h"
#include "platform/MainQueue.h"
#include "storage/DataFolders.h"
#include "storage/SaveJSON.h"

#include <algorithm>
#include <filesystem>

namespace vantrel {

namespace {

// Held inside a function so that it exists by the first use, even if that happens during static
// initialisation.
TVStore::ArtworkTask& artworkTask()
{
    static TVStore::ArtworkTask task;
    return task;
}

// A channel list whose ids cannot all serve as file names is refused as a
// whole, like any other damaged file: it is set aside and the catalogue
// seeds the list again.
std::optional<std::vector<TVChannel>> decodeSafeChannels(std::string_view text)
{
    auto channels = decodeTVChannels(text);
    if (!channels)
        return std::nullopt;
    // One unsafe id refuses the entire list; an empty list passes, so a person who removed every
    // channel does not get the catalogue back.
    bool safe = std::all_of(channels->begin(), channels->end(), [](const TVChannel& channel) { return isSafeChannelID(channel.id); });
    if (!safe)
        return std::nullopt;
    return channels;
}

}

void TVStore::setArtworkTask(ArtworkTask task)
{
    artworkTask() = std::move(task);
}

TVStore& TVStore::shared()
{
    // Allocated once and never deleted, so code that runs during program exit can still use it.
    // The first call reads both files.
    static TVStore* instance = new TVStore(Dependencies { dataRoot(), now, mediaFolder() });
    return *instance;
}

TVStore::TVStore(Dependencies dependencies)
    : m_channelsPath(joinPath(dependencies.dataFolder, tvChannelsFileName))
    , m_recentsPath(joinPath(dependencies.dataFolder, tvRecentsFileName))
    , m_mediaFolder(dependencies.mediaFolder.empty() ? joinPath(dependencies.dataFolder, "Media") : dependencies.mediaFolder)
    , m_clock(dependencies.clock ? std::move(dependencies.clock) : Clock(now))
{
    auto storedRecents = loadJSONFrom(m_recentsPath, decodeTVRecents, maximumRecentsFileBytes).value_or(std::vector<Recent>());
    // A thumbnail names a file of the media folder, never a path elsewhere.
    for (auto& recent : storedRecents) {
        // Only the thumbnail name is dropped; the page stays in the recents. addRecent later
        // deletes files by these names, so the check also limits what it can remove.
        if (recent.thumb && !isPlainFileName(*recent.thumb))
            recent.thumb.reset();
    }
    recents.setSilently(std::move(storedRecents));
    if (auto stored = loadJSONFrom(m_channelsPath, decodeSafeChannels, maximumChannelsFileBytes))
        channels.setSilently(std::move(*stored));
    else
        channels.setSilently(seededChannels());
}

const std::set<std::string>& TVStore::musicServiceIDs()
{
    static const std::set<std::string> ids { "spotify", "deezer", "youtube" };
    return ids;
}

std::vector<TVChannel> TVStore::seededChannels()
{
    std::vector<TVChannel> list;
    const auto& services = TVService::all();
    // Seeds every service but enables only those with an index below seededEnabledCount, that is 0
    // to 9.
    for (size_t index = 0; index < services.size(); ++index)
        list.push_back(seededChannel(services[index], index < seededEnabledCount));
    return list;
}

std::vector<TVChannel> TVStore::enabledChannels() const
{
    std::vector<TVChannel> list;
    for (const auto& channel : channels.get()) {
        if (channel.enabled)
            list.push_back(channel);
    }
    return list;
}

void TVStore::updateChannel(const TVChannel& channel)
{
    if (!isSafeChannelID(channel.id))
        return;
    auto list = channels.get();
    auto found = std::find_if(list.begin(), list.end(), [&](const TVChannel& stored) { return stored.id == channel.id; });
    if (found == list.end())
        return;
    *found = channel;
    channels.set(std::move(list));

    // The old artwork and the `loading` mark must go before loadArtwork is called below: with the
    // id still marked, it would return at once and no new search would start.
    auto iconCache = icons.get();
    iconCache.erase(channel.id);
    icons.set(std::move(iconCache));
    auto backdropCache = backdrops.get();
    backdropCache.erase(channel.id);
    backdrops.set(std::move(backdropCache));
    loading.erase(channel.id);

    saveChannels();
    loadArtwork(channel);
}

void TVStore::removeChannel(const TVChannel& channel)
{
    auto list = channels.get();
    std::erase_if(list, [&](const TVChannel& stored) { return stored.id == channel.id; });
    channels.set(std::move(list));
    saveChannels();
}

void TVStore::moveChannel(const std::string& from, const std::string& to)
{
    if (from == to)
        return;
    auto list = channels.get();
    auto source = std::find_if(list.begin(), list.end(), [&](const TVChannel& channel) { return channel.id == from; });
    if (source == list.end())
        return;
    // The channel is moved out before the erase, which invalidates `source`.
    TVChannel moved = std::move(*source);
    list.erase(source);
    // Searched after the erase because positions have shifted. With a, b, c, d, moving a to c
    // gives b, a, c, d, and moving d to b gives a, d, b, c. An unknown target yields the end
    // iterator, so the insert appends.
    auto target = std::find_if(list.begin(), list.end(), [&](const TVChannel& channel) { return channel.id == to; });
    list.insert(target, std::move(moved));
    channels.set(std::move(list));
    saveChannels();
}

bool TVStore::addChannel(const TVChannel& channel)
{
    if (!isSafeChannelID(channel.id))
        return false;
    const auto& current = channels.get();
    if (std::any_of(current.begin(), current.end(), [&](const TVChannel& stored) { return stored.id == channel.id; }))
        return false;
    auto list = current;
    list.push_back(channel);
    channels.set(std::move(list));
    saveChannels();
    loadArtwork(channel);
    return true;
}

void TVStore::saveChannels() const
{
    saveJSONTo(channels.get(), m_channelsPath);
}

void TVStore::addRecent(const std::string& title, const Url& url, const std::optional<std::string>& channelID,
    const std::optional<std::string>& thumb)
{
    auto list = recents.get();
    // An older entry is replaced when it has the same address, or the same channel and the same
    // title. Entries without a channel match by address only.
    std::erase_if(list, [&](const Recent& recent) {
        if (recent.url == url)
            return true;
        return recent.channelID && channelID && *recent.channelID == *channelID && recent.title == title;
    });
    // Whole seconds, as the file keeps it, so the list in memory and the one
    // read back at the next start are the same.
    list.insert(list.begin(), Recent { title, url, channelID, wholeSeconds(m_clock()), thumb });
    if (list.size() > recentLimit)
        list.resize(recentLimit);
    // Collected after the new entry is in and the list is cut to its limit, so a page watched
    // again with the same thumbnail name keeps its file.
    std::set<std::string> kept;
    for (const auto& recent : list) {
        if (recent.thumb)
            kept.insert(*recent.thumb);
    }
    std::set<std::string> dropped;
    // This still reads the previous list, which is why it has to run before recents.set below.
    for (const auto& recent : recents.get()) {
        if (recent.thumb && !kept.contains(*recent.thumb) && isPlainFileName(*recent.thumb))
            dropped.insert(*recent.thumb);
    }
    recents.set(std::move(list));
    saveRecents();
    // Only the exact names the dropped entries held: the folder keeps other
    // "tv-" files too.
    for (const auto& name : dropped) {
        // The error-code overload does not throw on a file system error, so a picture that is
        // already gone or cannot be deleted does not interrupt the caller.
        std::error_code ignored;
        std::filesystem::remove(joinPath(m_mediaFolder, name), ignored);
    }
}

std::string TVStore::thumbnailName(const std::string& address)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    // Bytes are taken as unsigned, so non-ASCII characters hash the same whether or not plain char
    // is signed. The multiplication wraps at 64 bits, which unsigned arithmetic defines.
    for (unsigned char byte : address) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text;
    // Digits come out lowest first and are put in front: 71 gives "z" (35), then "1", hence "1z".
    // Testing at the end lets a hash of zero still produce "0".
    do {
        text.insert(text.begin(), digits[hash % 36]);
        hash /= 36;
    } while (hash);
    return "tv-" + text + ".jpg";
}

bool TVStore::isPlainFileName(const std::string& name)
{
    // Any ".." is refused, even inside a longer name such as "a..b". Both slash styles are
    // refused, and so is a NUL, which would cut the name short once it is passed on as a C string.
    return !name.empty() && name != "." && name.find("..") == std::string::npos && name.find('/') == std::string::npos && name.find('\\') == std::string::npos
        && name.find('\0') == std::string::npos;
}

void TVStore::saveRecents() const
{
    saveJSONTo(recents.get(), m_recentsPath);
}

void TVStore::loadArtwork(const TVChannel& channel)
{
    if (loading.contains(channel.id))
        return;
    // Marked before the search is posted, so further calls in the same turn of the main loop do
    // not queue another one.
    loading.insert(channel.id);
    if (!artworkTask())
        return;
    // The caller does not wait: the search starts on the next turn of the
    // main loop, on a copy of the channel.
    MainQueue::post([this, alive = std::weak_ptr<bool>(m_alive), channel] {
        // Checked when the posted work runs: the store may have been destroyed since, and `this`
        // must not be used then.
        if (alive.lock() && artworkTask())
            artworkTask()(channel, *this);
    });
}

TVImage TVStore::icon(const TVChannel& channel)
{
    const auto& cache = icons.get();
    auto found = cache.find(channel.id);
    if (found == cache.end()) {
        // Can be reached on every redraw until an image arrives; the `loading` mark makes the
        // repeats return early. The caller gets a null image in the meantime.
        loadArtwork(channel);
        return {};
    }
    return found->second;
}

TVImage TVStore::backdrop(const TVChannel& channel)
{
    // Works as icon does and shares its `loading` mark, so asking for both images of a channel
    // starts one search.
    const auto& cache = backdrops.get();
    auto found = cache.find(channel.id);
    if (found == cache.end()) {
        loadArtwork(channel);
        return {};
    }
    return found->second;
}

}
