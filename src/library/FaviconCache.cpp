#include "library/FaviconCache.h"

#include "browser/BrowserTab.h"
#include "library/FaviconDrawing.h"
#include "platform/FileSystem.h"
#include "platform/LocalNetwork.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "storage/DataFolders.h"

#include <gio/gio.h>
#include <giomm/icon.h>
#include <giomm/init.h>

#include <algorithm>

namespace vantrel {

// One icon download: who asked, for which host.
struct FaviconCache::Download {
    FaviconCache* cache { nullptr };
    std::string host;
    std::weak_ptr<BrowserTab> owner;
    bool memoryOnly { false };
    Cancellation cancellation;
    // Its icon is being drawn on the disk queue, which lets it go.
    bool drawing { false };
};

FaviconCache& FaviconCache::shared()
{
    static FaviconCache* instance = new FaviconCache(Dependencies { faviconsFolder() });
    return *instance;
}

FaviconCache::FaviconCache(Dependencies dependencies)
    : m_folder(std::move(dependencies.faviconsFolder))
    , m_peerAllowed(std::move(dependencies.peerAllowed))
{
    Gio::init();
}

FaviconCache::~FaviconCache()
{
    // Downloads still running end here, without a word; an icon already on
    // the disk queue sees the cache gone and only cleans up.
    for (auto* download : m_downloads) {
        download->cache = nullptr;
        if (!download->drawing) {
            download->cancellation.cancel();
            delete download;
        }
    }
}

bool FaviconCache::isUsableHost(const std::string& host)
{
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.find("..") != std::string::npos)
        return false;
    for (char c : host) {
        bool allowed = g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == ':';
        if (!allowed)
            return false;
    }
    return true;
}

bool FaviconCache::isImageData(const std::string& data)
{
    if (data.empty())
        return false;
    gboolean uncertain = false;
    char* type = g_content_type_guess(nullptr, reinterpret_cast<const guchar*>(data.data()), data.size(), &uncertain);
    bool image = type && !uncertain && g_content_type_is_a(type, "image/*");
    g_free(type);
    return image;
}

std::string FaviconCache::filePath(const std::string& host) const
{
    return joinPath(m_folder, host + ".png");
}

FaviconImage FaviconCache::makeImage(const std::string& data)
{
    GBytes* bytes = g_bytes_new(data.data(), data.size());
    // giomm has no wrapper of its own for a bytes icon: it is held as the
    // Gio::Icon it is, which the views load like any loadable icon.
    FaviconImage icon = Glib::wrap(g_bytes_icon_new(bytes));
    g_bytes_unref(bytes);
    return icon;
}

FaviconImage FaviconCache::image(const std::string& host)
{
    if (auto found = m_memory.find(host); found != m_memory.end())
        return found->second;
    if (m_memory.size() >= memoryLimit)
        m_memory.clear();
    if (!isUsableHost(host))
        return {};
    // A cached icon is a small square picture the program drew itself.
    auto data = readRegularFile(filePath(host), maximumIconBytes);
    if (!data || !isImageData(*data))
        return {};
    auto icon = makeImage(*data);
    m_memory[host] = icon;
    return icon;
}

namespace {

bool sameHostName(const std::string& a, const std::string& b)
{
    return g_ascii_strcasecmp(a.c_str(), b.c_str()) == 0;
}

}

void FaviconCache::fetch(const std::string& host, const Url& iconURL, const std::shared_ptr<BrowserTab>& owner, std::optional<int> pagePort)
{
    if (auto icon = image(host)) {
        if (owner)
            owner->favicon.set(icon);
        return;
    }
    if (iconURL.scheme() != "http" && iconURL.scheme() != "https")
        return;
    if (!isUsableHost(host) || !iconURL.host())
        return;
    // An icon on another host than the page's comes from a public server,
    // whatever the page: never from this computer or the local network.
    const std::string& iconHost = *iconURL.host();
    bool pagesOwnHost = sameHostName(iconHost, host);
    if (!pagesOwnHost && isLocalNetworkHost(iconHost))
        return;

    // The scheme as the parser lower-cased it: "HTTPS://…" is an https icon.
    std::string address = iconURL.scheme() + iconURL.absoluteString().substr(iconURL.absoluteString().find(':'));
    auto* download = new Download();
    download->cache = this;
    download->host = host;
    download->owner = owner;
    download->memoryOnly = owner && (owner->isPrivate || owner->isGhost);
    m_downloads.insert(download);

    if (!pagesOwnHost) {
        send(download, address, HttpReach::publicServers, m_peerAllowed);
        return;
    }
    // An icon on the page's own host is fetched within the page's reach,
    // which the addresses the host stands for decide, not its name: a page
    // of this computer or the local network (a developer's server, an
    // intranet) may have its icon from that same host, at those same
    // addresses; any other page's icon stays public, redirects included.
    int port = pagePort.value_or(iconURL.port().value_or(iconURL.scheme() == "https" ? 443 : 80));
    Http::lookUp(iconHost, [this, download, address, port](std::vector<std::string> addresses) {
        auto isPublic = [&](const std::string& peer) { return m_peerAllowed ? m_peerAllowed(peer, port) : Http::isPublicPeer(peer, port); };
        if (addresses.empty()) {
            finish(download, std::nullopt);
            return;
        }
        if (std::none_of(addresses.begin(), addresses.end(), isPublic)) {
            send(download, address, HttpReach::sameHost, [addresses](const std::string& peer, int) {
                return std::find(addresses.begin(), addresses.end(), peer) != addresses.end();
            });
            return;
        }
        send(download, address, HttpReach::publicServers, m_peerAllowed);
    }, download->cancellation);
}

void FaviconCache::send(Download* download, const std::string& address, HttpReach reach, HttpPeerRule peerAllowed)
{
    HttpRequest request;
    request.url = address;
    request.timeoutSeconds = downloadTimeout;
    request.totalTimeoutSeconds = downloadTimeout;
    request.maximumBodyBytes = maximumIconBytes;
    request.reach = reach;
    request.peerAllowed = std::move(peerAllowed);
    request.pool = HttpPool::background;
    Http::send(std::move(request), [this, download](Expected<HttpResponse> reply) {
        bool answered = reply && reply->status >= 200 && reply->status < 300;
        finish(download, answered ? std::optional<std::string>(std::move(reply->body)) : std::nullopt);
    }, download->cancellation);
}

void FaviconCache::finish(Download* download, std::optional<std::string> data)
{
    if (!data || data->empty()) {
        m_downloads.erase(download);
        delete download;
        return;
    }
    // The icon is decoded, drawn into its square and written off the main
    // thread, on the disk queue that keeps the file writes in order; the
    // download stays pending until its result is back here.
    download->drawing = true;
    SerialQueue::disk().submit([download, bytes = std::move(*data), path = filePath(download->host), memoryOnly = download->memoryOnly] {
        auto png = drawFaviconPNG(bytes);
        // A write that fails still leaves the icon for this run.
        if (png && !memoryOnly)
            writeAtomically(*png, path);
        MainQueue::post([download, png = std::move(png)] {
            std::unique_ptr<Download> done(download);
            FaviconCache* cache = download->cache;
            if (!cache)
                return;
            cache->m_downloads.erase(download);
            // Not an image, or not one gdk-pixbuf can draw: nothing is kept.
            if (!png)
                return;
            auto icon = makeImage(*png);
            cache->m_memory[download->host] = icon;
            if (auto owner = download->owner.lock())
                owner->favicon.set(icon);
        });
    });
}

}
