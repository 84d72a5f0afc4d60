// The artwork search of one channel: its icon (logo) and its backdrop
// (preview picture), from four sources in order — the files the user chose,
// the cache in the profile's "Favicons" folder, the app store's public
// search interface (icon only), and the channel's home page. What the
// network gives is written to the cache ("tv4-<id>-icon.png" as PNG,
// "tv-<id>-og.img" as received), so a later start finds it on disk without
// a request. A later source never replaces what an earlier one found. The
// store starts one search per channel and run (TVStore::loadArtwork); each
// runs to its end, silently, on the main loop, with its downloads one after
// another and its decoding on the artwork worker.
#pragma once

#include "tv/ArtworkFetcher.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

class TVArtworkLoader {
public:
    struct Dependencies {
        // The current profile's "Favicons" folder.
        std::string faviconsFolder;
        // The HTTPS origin of the app store's search interface, which
        // serves "lookup" and "search".
        std::string appStoreOrigin { defaultAppStoreOrigin };
        // The store's countries, asked in order.
        std::vector<std::string> countries { "fr" };
        ArtworkFetcher::Configuration fetch {};
    };

    static constexpr const char* defaultAppStoreOrigin = "https://itunes.apple.com";

    explicit TVArtworkLoader(Dependencies dependencies);

    // Installs the search of the current profile as the store's artwork
    // task (countries from the process locale).
    static void install();

    // Runs the search for `channel`, filling `store`'s icons and backdrops.
    // `finished` runs at the end (also when nothing was found, or when the
    // store went away meanwhile).
    void run(const TVChannel& channel, TVStore& store, std::function<void()> finished = {}) const;

    // The cache files of a channel id (an unsafe id has none).
    std::optional<std::string> iconCachePath(const std::string& id) const;
    std::optional<std::string> backdropCachePath(const std::string& id) const;

    // The known channels' app ids in the app store.
    static const std::map<std::string, std::string>& appStoreIDs();
    // The region of a locale name ("fr_CH.UTF-8" gives "ch"); none for "C",
    // "POSIX" or a name without a region.
    static std::optional<std::string> localeRegion(std::string_view localeName);
    // [region, "fr"], or ["fr"] alone for the region "fr" or none.
    static std::vector<std::string> countriesForRegion(const std::optional<std::string>& region);
    // The process locale's countries (LC_ALL, else LC_MESSAGES, else LANG).
    static std::vector<std::string> processCountries();
    // Case and accents folded, only letters and digits kept: "Canal+" is
    // "canal", "france.tv" "francetv", "Télé 7" "tele7".
    static std::string normalisedName(std::string_view name);

    using URLHandler = std::function<void(std::optional<std::string> url)>;
    // The 512-pixel artwork address of the channel's app: looked up by id
    // for a known channel, else searched by name (a name of two letters or
    // digits or fewer asks nothing), country after country.
    void appStoreArtworkURL(const std::string& id, const std::string& name, URLHandler done) const;
    // One request to the store's endpoint ("lookup" or "search") with the
    // items and the country, and the choice of a result: the first https
    // artwork, or with an expected name the first whose normalised name
    // equals or begins with it.
    void appStoreQuery(const std::string& endpoint, std::vector<std::pair<std::string, std::string>> items,
        std::optional<std::string> expected, const std::string& country, URLHandler done) const;
    // The choice among a store reply's results, alone.
    static std::optional<std::string> chooseStoreArtwork(std::string_view json, const std::optional<std::string>& expected);

    const ArtworkFetcher& fetcher() const { return m_fetcher; }

private:
    struct Task;

    Dependencies m_dependencies;
    ArtworkFetcher m_fetcher;
};

}
