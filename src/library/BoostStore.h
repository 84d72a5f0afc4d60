// The Boosts of the current profile: per site, a forced dark mode, a
// readable typeface, hidden distractions, a page zoom and the user's own
// CSS, kept in "boosts.json" of the profile's data folder and written at once
// after every change. The Boost panel edits it; the web layer reads it when
// a page commits and finishes. Views follow boosts.changed(). Main thread
// only.
#pragma once

#include "platform/Observable.h"
#include "storage/Records.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vantrel {

class BoostStore {
public:
    struct Dependencies {
        // The folder that holds "boosts.json".
        std::string dataFolder;
    };

    // The largest "boosts.json" read: a site's boost is three switches, a
    // zoom and the person's own style text, a few hundred bytes as people
    // write them; ten thousand sites at 4 KiB each is far more than anyone
    // tweaks. A larger file is moved aside unread.
    static constexpr uint64_t maximumFileBytes = uint64_t(10'000) * 4096;

    static BoostStore& shared();

    // Reads the file at once; a file that cannot be decoded is set aside
    // ("<name>.corrupt-<stamp>") and the store starts without Boosts.
    explicit BoostStore(Dependencies dependencies);

    BoostStore(const BoostStore&) = delete;
    BoostStore& operator=(const BoostStore&) = delete;

    // By site host (siteHost: lower case, without a leading "www."). An
    // equal map does not notify.
    Observable<std::map<std::string, Boost>> boosts;

    // The key a host's Boost is kept under.
    static std::string hostKey(const std::string& host);

    // Stores the site's Boost, or forgets the site when the Boost is the
    // default one; saves every time. An empty host stores nothing.
    void setBoost(const Boost& boost, const std::string& host);

    // The site's stored Boost; none when it has none (or no host is given).
    std::optional<Boost> boost(const std::optional<std::string>& host) const;

    const std::string& filePath() const { return m_filePath; }

private:
    std::string m_filePath;
};

// The style text of a Boost: the built-in rules of each switch that is on,
// in the order dark, readable, calm, then the user's CSS as written.
std::string boostCSS(bool dark, bool readable, bool calm, const std::string& css);
std::string boostCSS(const Boost& boost);

// The page zoom a Boost may set: the stored factor kept to what the engine
// can show (a hand-edited file may hold anything).
double boostPageZoom(const Boost& boost);

}
