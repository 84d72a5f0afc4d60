#include "library/FaviconCache.h"

#include "browser/BrowserTab.h"
#include "library/FaviconDrawing.h"
#include "platform/FileSystem.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "storage/DataFolders.h"

#include <giomm/icon.h>
#include <giomm/init.h>
#include <libsoup/soup.h>

namespace vantrel {

// One icon download: the request, its cancellation and what has arrived.
struct FaviconCache::Download {
    FaviconCache* cache { nullptr };
    std::string host;
    std::weak_ptr<BrowserTab> owner;
    bool memoryOnly { false };
    SoupMessage* message { nullptr };
    GCancellable* cancellable { g_cancellable_new() };
    GInputStream* stream { nullptr };
    std::string data;

    ~Download()
    {
        if (stream)
            g_object_unref(stream);
        if (message)
            g_object_unref(message);
        g_object_unref(cancellable);
    }
};

FaviconCache& FaviconCache::shared()
{
    static FaviconCache* instance = new FaviconCache(Dependencies { faviconsFolder() });
    return *instance;
}

FaviconCache::FaviconCache(Dependencies dependencies)
    : m_folder(std::move(dependencies.faviconsFolder))
{
    Gio::init();
}

FaviconCache::~FaviconCache()
{
    // The callbacks still to come see the cache gone and only clean up.
    for (auto* download : m_downloads) {
        download->cache = nullptr;
        g_cancellable_cancel(download->cancellable);
    }
    if (m_session)
        g_object_unref(m_session);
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

void FaviconCache::fetch(const std::string& host, const Url& iconURL, const std::shared_ptr<BrowserTab>& owner)
{
    if (auto icon = image(host)) {
        if (owner)
            owner->favicon.set(icon);
        return;
    }
    if (iconURL.scheme() != "http" && iconURL.scheme() != "https")
        return;
    if (!isUsableHost(host))
        return;

    // The scheme as the parser lower-cased it: "HTTPS://…" is an https icon.
    std::string address = iconURL.scheme() + iconURL.absoluteString().substr(iconURL.absoluteString().find(':'));
    SoupMessage* message = soup_message_new(SOUP_METHOD_GET, address.c_str());
    if (!message)
        return;
    if (!m_session) {
        // No cookie jar: no cookies are sent and none are stored.
        m_session = soup_session_new_with_options("timeout", static_cast<guint>(downloadTimeout), "idle-timeout", static_cast<guint>(downloadTimeout), nullptr);
    }
    auto* download = new Download();
    download->cache = this;
    download->host = host;
    download->owner = owner;
    download->memoryOnly = owner && (owner->isPrivate || owner->isGhost);
    download->message = message;
    m_downloads.insert(download);
    soup_session_send_async(m_session, message, G_PRIORITY_DEFAULT, download->cancellable,
        reinterpret_cast<GAsyncReadyCallback>(&FaviconCache::sent), download);
}

void FaviconCache::sent(void* source, void* result, void* data)
{
    auto* download = static_cast<Download*>(data);
    download->stream = soup_session_send_finish(SOUP_SESSION(source), G_ASYNC_RESULT(result), nullptr);
    bool answered = download->stream && SOUP_STATUS_IS_SUCCESSFUL(soup_message_get_status(download->message));
    if (!download->cache || !answered) {
        if (download->cache)
            download->cache->finish(download, std::nullopt);
        else
            delete download;
        return;
    }
    g_input_stream_read_bytes_async(download->stream, 16384, G_PRIORITY_DEFAULT, download->cancellable,
        reinterpret_cast<GAsyncReadyCallback>(&FaviconCache::read), download);
}

void FaviconCache::read(void* source, void* result, void* data)
{
    auto* download = static_cast<Download*>(data);
    GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), G_ASYNC_RESULT(result), nullptr);
    if (!download->cache) {
        if (chunk)
            g_bytes_unref(chunk);
        delete download;
        return;
    }
    if (!chunk) {
        download->cache->finish(download, std::nullopt);
        return;
    }
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    download->data.append(bytes, size);
    g_bytes_unref(chunk);
    if (size == 0) {
        download->cache->finish(download, std::move(download->data));
        return;
    }
    if (download->data.size() > maximumIconBytes) {
        download->cache->finish(download, std::nullopt);
        return;
    }
    g_input_stream_read_bytes_async(download->stream, 16384, G_PRIORITY_DEFAULT, download->cancellable,
        reinterpret_cast<GAsyncReadyCallback>(&FaviconCache::read), download);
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
