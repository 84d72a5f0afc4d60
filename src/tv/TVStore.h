// The TV mode's channel store: the user's channels in wall order, the
// recently watched pages and the in-memory artwork caches per channel id.
// Channels and recents are read once from the profile's "tv-channels.json"
// and "tv-recents.json" and written back after each change. Views and the
// home shelves follow the observed fields. One shared instance; main thread
// only.
#pragma once

#include "platform/Date.h"
#include "platform/Observable.h"
#include "platform/Url.h"
#include "storage/Records.h"
#include "tv/TVChannel.h"

#include <cstdint>
#include <giomm/icon.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

// An icon or backdrop as the views draw it (a texture is a Gio::Icon too).
using TVImage = Glib::RefPtr<Gio::Icon>;

class TVStore {
public:
    using Recent = TVRecent;

    // The recents shelf keeps this many pages, newest first.
    static constexpr size_t recentLimit = 20;
    // Seeding enables the first this many services of the catalogue.
    static constexpr size_t seededEnabledCount = 10;
    // The largest "tv-channels.json" read: the catalogue's services and the
    // person's own channels, each a name, an address, two colours and two
    // picture paths of at most 4 KiB: a thousand channels at 12 KiB. A
    // larger file is moved aside unread.
    static constexpr uint64_t maximumChannelsFileBytes = uint64_t(1000) * 12 * 1024;
    // The largest "tv-recents.json" read: recentLimit pages, each a title,
    // an address, a channel id, a date and a thumbnail name; 64 KiB each
    // leaves room for long addresses.
    static constexpr uint64_t maximumRecentsFileBytes = uint64_t(recentLimit) * 64 * 1024;

    struct Dependencies {
        // The folder that holds the two files.
        std::string dataFolder;
        Clock clock { now };
        // Where the recents' thumbnails are; "Media" in dataFolder when empty.
        std::string mediaFolder {};
    };

    // The artwork search of one channel; it fills icons and backdrops when it
    // finds something. Installed by the artwork layer; until then the caches
    // stay empty and the tiles draw their fallbacks.
    using ArtworkTask = std::function<void(TVChannel channel, TVStore& store)>;
    static void setArtworkTask(ArtworkTask task);

    static TVStore& shared();

    // Reads both files at once. A file that exists but cannot be decoded (or
    // that names a channel with an unsafe id) is set aside as
    // "<name>.corrupt-<stamp>" first; recents then start empty and channels
    // are seeded from the catalogue, which is not written until the first
    // change of channels.
    explicit TVStore(Dependencies dependencies);

    TVStore(const TVStore&) = delete;
    TVStore& operator=(const TVStore&) = delete;

    // The ids of the music services, for the home's music shelf.
    static const std::set<std::string>& musicServiceIDs();

    // Wall order, enabled or not. Assigning saves nothing; use the
    // operations below, or saveChannels() after an assignment.
    Observable<std::vector<TVChannel>> channels;
    Observable<std::map<std::string, TVImage>> icons;
    Observable<std::map<std::string, TVImage>> backdrops;
    // Ids whose artwork search was started in this run; never observed.
    std::set<std::string> loading;
    // Newest first, at most recentLimit.
    Observable<std::vector<Recent>> recents;

    // The enabled channels in stored order.
    std::vector<TVChannel> enabledChannels() const;

    // Replaces the stored channel with the same id, drops its cached artwork,
    // saves and looks for its artwork again. An id that is unknown or unsafe
    // changes nothing.
    void updateChannel(const TVChannel& channel);
    // Removes every channel with this id and saves (also when none matched).
    void removeChannel(const TVChannel& channel);
    // Moves the channel `from` to just before the channel `to` (to the end
    // when no channel has that id) and saves; equal ids or an unknown `from`
    // change nothing.
    void moveChannel(const std::string& from, const std::string& to);
    // Appends a channel made in the settings, saves and starts its artwork
    // search. Returns false (and changes nothing) for an unsafe id or one
    // already in use.
    bool addChannel(const TVChannel& channel);
    void saveChannels() const;

    // Puts a watched page at the head of the recents (dropping the entries it
    // replaces and the oldest beyond the limit) and saves. The thumbnail of
    // a dropped entry is deleted when no kept entry names it.
    void addRecent(const std::string& title, const Url& url, const std::optional<std::string>& channelID,
        const std::optional<std::string>& thumb);

    // Starts the artwork search of a channel, at most once per id.
    void loadArtwork(const TVChannel& channel);
    // The cached image of the channel, starting its search when there is
    // none.
    TVImage icon(const TVChannel& channel);
    TVImage backdrop(const TVChannel& channel);

    // The thumbnail file name of a page: "tv-" + the 64-bit FNV-1a hash of
    // its address in base 36 + ".jpg", the same at every launch, so a page
    // watched again overwrites its own picture.
    static std::string thumbnailName(const std::string& address);
    // Whether `name` may be used as a file of the media folder: a plain
    // name, no folder, no "..".
    static bool isPlainFileName(const std::string& name);
    const std::string& mediaFolderPath() const { return m_mediaFolder; }

    const std::string& channelsFilePath() const { return m_channelsPath; }
    // Expires when the store goes: work that outlives a call checks it.
    std::weak_ptr<bool> lifetime() const { return m_alive; }
    const std::string& recentsFilePath() const { return m_recentsPath; }

    // The catalogue's channels as a first start has them.
    static std::vector<TVChannel> seededChannels();

private:
    void saveRecents() const;

    std::string m_channelsPath;
    std::string m_recentsPath;
    std::string m_mediaFolder;
    Clock m_clock;
    // Lets a search posted to the main loop see that its store is gone.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
