// The site icons of the current profile, one per host: in memory for this
// run and as files "<host>.png" in the profile's "Favicons" folder, so an
// icon downloaded once shows on every later run without a download. What the
// site served (ICO, SVG, JPEG, PNG…) is drawn into 64 × 64 and kept as PNG
// (a Gio::BytesIcon of those bytes); an answer that does not decode as an
// image is not kept. The views draw the icon at their own size. New tabs and lists of sites
// ask for a host's icon; the web layer hands over the icon address a page
// reports. Not observable; tabs learn their icon through BrowserTab::favicon.
// Main thread only, except the file writes on the disk queue.
#pragma once

#include "browser/FaviconLookup.h"
#include "platform/Cancellation.h"
#include "platform/Http.h"
#include "platform/Url.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace vantrel {

class BrowserTab;

class FaviconCache {
public:
    struct Dependencies {
        // The profile's "Favicons" folder.
        std::string faviconsFolder;
        // Which peers count as public servers; none is any public address
        // (Http::isPublicPeer). Icon addresses come from pages, so downloads
        // go to public servers only, redirects included, except a local
        // page's icon on its own host (see fetch).
        HttpPeerRule peerAllowed;
    };

    // A lookup that misses while memory holds this many icons or more
    // empties memory first.
    static constexpr size_t memoryLimit = 401;
    static constexpr double downloadTimeout = 8.0;
    // An icon is small; a larger answer is not one.
    static constexpr size_t maximumIconBytes = 1024 * 1024;

    static FaviconCache& shared();

    explicit FaviconCache(Dependencies dependencies);
    // Cancels the downloads still running; their tabs get nothing.
    ~FaviconCache();

    FaviconCache(const FaviconCache&) = delete;
    FaviconCache& operator=(const FaviconCache&) = delete;

    // The icon of `host` (used exactly as given): from memory, else from its
    // file (then kept in memory); none when neither has one.
    FaviconImage image(const std::string& host);

    // Gives `owner` the icon of `host` (the page's host): the cached one when
    // there is one (no download, whatever the address), else downloads
    // `iconURL` (http or https only) once it answers with an image. The icon
    // comes from a public server, redirects included, unless it is on the
    // page's own host and that host stands only for addresses of this
    // computer or the local network: then it comes from those addresses and
    // that host name only. `pagePort` is the port the page was served from
    // (the icon's when none), which with the host's addresses decides
    // whether the page is public. The owner is held weakly.
    // Icons of private and ghost tabs stay in memory only: no file records
    // where such a tab went.
    void fetch(const std::string& host, const Url& iconURL, const std::shared_ptr<BrowserTab>& owner, std::optional<int> pagePort = std::nullopt);

    // Memory relief for the housekeeping.
    size_t memoryCount() const { return m_memory.size(); }
    void emptyMemory() { m_memory.clear(); }

    // Whether a file name may be built from the host: letters, digits and
    // "-._:" only, no leading dot and no "..", so that no host can name a
    // file outside the folder.
    static bool isUsableHost(const std::string& host);
    // Whether the bytes are an image by their content.
    static bool isImageData(const std::string& data);
    // The icon file of a usable host.
    std::string filePath(const std::string& host) const;

    // Downloads still running.
    size_t pendingDownloads() const { return m_downloads.size(); }

private:
    struct Download;
    void send(Download* download, const std::string& address, HttpReach reach, HttpPeerRule peerAllowed);
    void finish(Download* download, std::optional<std::string> data);
    static FaviconImage makeImage(const std::string& data);

    std::string m_folder;
    HttpPeerRule m_peerAllowed;
    std::unordered_map<std::string, FaviconImage> m_memory;
    std::unordered_set<Download*> m_downloads;
};

}
