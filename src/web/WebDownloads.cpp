#include "web/WebDownloads.h"

#include "browser/BrowserTab.h"
#include "library/DownloadStore.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "platform/PathContainment.h"
#include "platform/SerialQueue.h"
#include "platform/Url.h"
#include "web/FileActions.h"
#include "web/GObjectPtr.h"
#include "web/ProfileWebsiteData.h"
#include "web/QuilmWebView.h"
#include "web/WebTabController.h"

#include <algorithm>
#include <cerrno>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

namespace vantrel {

namespace {

// The marks the engine puts on a finished file naming the address it came
// from.
constexpr const char* originAttributes[] = { "xattr::xdg.origin.url", "metadata::download-uri" };
// How long a private download's file is watched for a late mark.
constexpr guint originWatchSeconds = 60;

// Off the main thread: the metadata store answers over D-Bus.
void removeOrigin(GFile* file)
{
    SerialQueue::disk().submit([file = GObjectPtr<GFile>::retain(file)] {
        for (const char* attribute : originAttributes)
            g_file_set_attribute(file.get(), attribute, G_FILE_ATTRIBUTE_TYPE_INVALID, nullptr, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    });
}

// A private or ghost tab's download keeps no trace of its address. The
// network process writes the marks from a thread of its own, and on a busy
// machine they may land after the download is reported finished: they are
// taken off now, and again whenever the file's attributes change in the
// minute after.
void keepOriginOff(const std::string& path)
{
    auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
    removeOrigin(file.get());
    GFileMonitor* monitor = g_file_monitor_file(file.get(), G_FILE_MONITOR_NONE, nullptr, nullptr);
    if (!monitor)
        return;
    g_signal_connect(monitor, "changed", G_CALLBACK(+[](GFileMonitor*, GFile* changed, GFile*, GFileMonitorEvent event, gpointer) {
        if (event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED || event == G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT)
            removeOrigin(changed);
    }), nullptr);
    g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, originWatchSeconds, +[](gpointer data) -> gboolean {
        g_file_monitor_cancel(G_FILE_MONITOR(data));
        return G_SOURCE_REMOVE;
    }, monitor, g_object_unref);
    // One more look once the watch is in place: a mark written before it
    // started sends no event.
    removeOrigin(file.get());
}

class EngineDownload final : public RunningDownload {
public:
    explicit EngineDownload(WebKitDownload* download)
        : m_download(GObjectPtr<WebKitDownload>::retain(download))
    {
    }
    std::optional<double> fractionCompleted() const override
    {
        WebKitURIResponse* response = webkit_download_get_response(m_download.get());
        if (!response || webkit_uri_response_get_content_length(response) < 1)
            return std::nullopt;
        return webkit_download_get_estimated_progress(m_download.get());
    }
    int64_t completedBytes() const override { return static_cast<int64_t>(webkit_download_get_received_data_length(m_download.get())); }
    void cancel() override { webkit_download_cancel(m_download.get()); }

private:
    GObjectPtr<WebKitDownload> m_download;
};

// The first bytes of UTF-8 text, at most `limit`, never splitting a
// character.
std::string utf8Prefix(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    size_t end = limit;
    // Step back over continuation bytes (10xxxxxx) to a character's start.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// A name split at its last dot: "archive.tar" and "gz". A dot at the start
// or the end, or an "extension" too long to be one, leaves the name whole.
std::pair<std::string, std::string> splitExtension(const std::string& name)
{
    constexpr size_t longestExtension = 32;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= name.size() || name.size() - dot - 1 > longestExtension)
        return { name, {} };
    return { name.substr(0, dot), name.substr(dot + 1) };
}

// base + suffix + "." + extension within the byte limit: the base is what
// gets cut.
std::string joinedName(const std::string& base, const std::string& suffix, const std::string& extension)
{
    std::string tail = suffix;
    if (!extension.empty())
        tail.append(".").append(extension);
    size_t room = WebDownloads::maximumNameBytes > tail.size() ? WebDownloads::maximumNameBytes - tail.size() : 0;
    std::string cut = utf8Prefix(base, room);
    while (!cut.empty() && cut.back() == ' ')
        cut.pop_back();
    return cut + tail;
}

std::string baseName(const std::string& path)
{
    char* name = g_path_get_basename(path.c_str());
    std::string text = name;
    g_free(name);
    return text;
}

BrowserTab* tabOf(WebKitDownload* download, std::shared_ptr<BrowserTab>& holder)
{
    WebKitWebView* view = webkit_download_get_web_view(download);
    if (!view)
        return nullptr;
    auto* quilm = QuilmWebView::from(view);
    if (!quilm)
        return nullptr;
    auto* controller = quilm->controller.get();
    if (!controller || controller->isTornDown())
        return nullptr;
    holder = controller->tab();
    return holder.get();
}

}

WebDownloads& WebDownloads::shared()
{
    static WebDownloads* instance = new WebDownloads(DownloadStore::shared(), defaultDownloadsFolder);
    return *instance;
}

WebDownloads::WebDownloads(DownloadStore& store, std::function<std::string()> downloadsFolder)
    : m_store(store)
    , m_folder(std::move(downloadsFolder))
{
}

WebDownloads::~WebDownloads()
{
    for (auto& [download, entry] : m_running)
        g_signal_handlers_disconnect_by_data(download, this);
}

std::string WebDownloads::defaultDownloadsFolder()
{
    if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
        return folder;
    return joinPath(g_get_home_dir(), "Downloads");
}

std::optional<std::string> WebDownloads::requestedFolder(const std::string& downloadsFolder, const std::string& relativePath)
{
    auto parts = containedComponents(relativePath, PathContainment { PathContainment::Spelling::strict, PathContainment::ParentSteps::refused, {} });
    if (!parts || parts->empty())
        return std::nullopt;
    std::string folder = downloadsFolder;
    for (size_t index = 0; index + 1 < parts->size(); ++index) {
        folder = joinPath(folder, (*parts)[index]);
        if (g_mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return std::nullopt;
        GStatBuf status;
        if (g_lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            return std::nullopt;
    }
    return folder;
}

std::string WebDownloads::sanitizedFileName(const std::string& suggested)
{
    // A server or page names the file: only its last component is used, so
    // the name cannot climb out of the folder or hide as a dot-file.
    std::string name = suggested;
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    // The name goes into the downloads record, which is UTF-8 text.
    char* valid = g_utf8_make_valid(name.c_str(), static_cast<gssize>(name.size()));
    name = valid;
    g_free(valid);
    size_t first = name.find_first_not_of(". ");
    name = first == std::string::npos ? std::string() : name.substr(first);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    if (name.size() > maximumNameBytes) {
        auto [base, extension] = splitExtension(name);
        name = joinedName(base, "", extension);
        // The cut can end on a dot or a space again.
        while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
            name.pop_back();
    }
    return name.empty() ? "download" : name;
}

std::string WebDownloads::freeDestination(const std::string& folder, const std::string& fileName, const std::set<std::string>& taken)
{
    auto [base, extension] = splitExtension(fileName);
    auto isFree = [&](const std::string& path) { return !g_file_test(path.c_str(), G_FILE_TEST_EXISTS) && !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK) && !taken.count(path); };
    std::string candidate = joinPath(folder, joinedName(base, "", extension));
    for (int number = 2; !isFree(candidate); ++number)
        candidate = joinPath(folder, joinedName(base, std::string(" ").append(std::to_string(number)), extension));
    return candidate;
}

std::string WebDownloads::sourceHost(const std::optional<std::string>& requestAddress, const std::optional<Url>& page)
{
    if (requestAddress) {
        if (auto url = Url::parse(*requestAddress)) {
            if (auto site = siteHost(*url); site && !site->empty())
                return *site;
        }
    }
    if (page) {
        if (auto site = siteHost(*page))
            return *site;
    }
    return {};
}

std::optional<std::string> WebDownloads::publicOrigin(const std::string& address)
{
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return std::nullopt;
    std::string scheme = g_uri_get_scheme(uri);
    std::optional<std::string> text;
    if (scheme == "http" || scheme == "https") {
        char* shown = g_uri_to_string_partial(uri, G_URI_HIDE_USERINFO);
        text = shown;
        g_free(shown);
    }
    g_uri_unref(uri);
    return text;
}

void WebDownloads::watch(WebKitNetworkSession* session)
{
    if (!session)
        return;
    void* owner = g_object_get_data(G_OBJECT(session), "vantrel-downloads");
    if (owner == this)
        return;
    if (owner)
        g_signal_handlers_disconnect_by_data(session, owner);
    g_object_set_data(G_OBJECT(session), "vantrel-downloads", this);
    g_signal_connect(session, "download-started", G_CALLBACK(+[](WebKitNetworkSession* session, WebKitDownload* download, gpointer self) {
        bool isPrivate = webkit_network_session_is_ephemeral(session) && session != profileNetworkSession();
        static_cast<WebDownloads*>(self)->adopt(download, isPrivate);
    }), this);
}

void WebDownloads::unwatch(WebKitNetworkSession* session)
{
    if (!session || g_object_get_data(G_OBJECT(session), "vantrel-downloads") != this)
        return;
    g_signal_handlers_disconnect_by_data(session, this);
    g_object_set_data(G_OBJECT(session), "vantrel-downloads", nullptr);
}

void WebDownloads::adopt(WebKitDownload* download, bool fromPrivateSession)
{
    if (m_running.count(download))
        return;
    // Never replace a file that is already there.
    webkit_download_set_allow_overwrite(download, FALSE);
    Running running;
    running.download = GObjectPtr<WebKitDownload>::retain(download);
    running.itemID = Uuid::random();
    std::shared_ptr<BrowserTab> holder;
    BrowserTab* tab = tabOf(download, holder);
    running.isPrivate = fromPrivateSession || (tab && (tab->isPrivate || tab->isGhost));
    m_running[download] = std::move(running);
    g_signal_connect(download, "decide-destination", G_CALLBACK(+[](WebKitDownload* download, const char* suggested, gpointer self) -> gboolean {
        return static_cast<WebDownloads*>(self)->decideDestination(download, suggested ? suggested : "");
    }), this);
    g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload* download, GError* error, gpointer self) { static_cast<WebDownloads*>(self)->failed(download, error); }), this);
    g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* download, gpointer self) { static_cast<WebDownloads*>(self)->finished(download); }), this);
}

void WebDownloads::setRequestedName(WebKitDownload* download, const std::string& relativePath, bool overwrite)
{
    auto running = m_running.find(download);
    if (running == m_running.end())
        return;
    running->second.requestedName = relativePath;
    running->second.overwrite = overwrite;
}

std::optional<Uuid> WebDownloads::itemOf(WebKitDownload* download) const
{
    auto running = m_running.find(download);
    if (running == m_running.end())
        return std::nullopt;
    return running->second.itemID;
}

bool WebDownloads::decideDestination(WebKitDownload* download, const std::string& suggested)
{
    auto running = m_running.find(download);
    if (running == m_running.end())
        return false;
    std::string folder = m_folder();
    ensureDirectory(folder, FileAccess::shared);
    std::set<std::string> taken;
    for (const auto& [other, entry] : m_running)
        if (!entry.destination.empty())
            taken.insert(entry.destination);
    std::string destination;
    if (running->second.requestedName) {
        // An extension's name, already checked to stay inside the folder;
        // its own folders are made as needed.
        // A step of the path that is not a real folder puts the file in the
        // downloads folder itself, under its own name.
        std::string parentFolder = requestedFolder(folder, *running->second.requestedName).value_or(folder);
        std::string wanted = joinPath(parentFolder, baseName(*running->second.requestedName));
        if (running->second.overwrite && !g_file_test(wanted.c_str(), G_FILE_TEST_IS_SYMLINK) && !g_file_test(wanted.c_str(), G_FILE_TEST_IS_DIR)) {
            webkit_download_set_allow_overwrite(download, TRUE);
            destination = wanted;
        } else {
            destination = freeDestination(parentFolder, sanitizedFileName(baseName(wanted)), taken);
        }
    } else {
        destination = freeDestination(folder, sanitizedFileName(suggested), taken);
    }
    running->second.destination = destination;

    std::optional<std::string> requestAddress;
    if (WebKitURIRequest* request = webkit_download_get_request(download))
        if (const char* address = webkit_uri_request_get_uri(request))
            requestAddress = address;
    std::optional<Url> page;
    std::shared_ptr<BrowserTab> holder;
    if (auto* tab = tabOf(download, holder))
        page = tab->url.get();
    std::string source = sourceHost(requestAddress, page);

    DownloadItem item;
    item.id = running->second.itemID;
    item.name = baseName(destination);
    item.path = destination;
    item.source = source;
    item.date = now();
    item.state = DownloadItem::State::Active;
    // The address, as extensions are told it (a data address of more than
    // an icon's size is not kept). A private or ghost tab's download keeps
    // none: its entry is for this run's list only.
    item.isPrivate = running->second.isPrivate;
    if (!item.isPrivate && requestAddress && requestAddress->size() <= 64 * 1024)
        item.url = *requestAddress;
    m_store.insert(item);
    m_store.setLive(item.id, std::make_unique<EngineDownload>(download));
    m_store.pulse.set(m_store.pulse.get() + 1);
    m_store.startPolling();
    m_store.save();
    webkit_download_set_destination(download, destination.c_str());
    return true;
}

void WebDownloads::finished(WebKitDownload* download)
{
    // WebKit also reports "finished" after a failure.
    auto running = m_running.find(download);
    if (running == m_running.end())
        return;
    Running entry = std::move(running->second);
    m_running.erase(running);
    if (entry.failed || entry.destination.empty())
        return;
    // The origin stays with the file (what file managers show as its
    // source), except for a private or ghost tab's download, whose address
    // is not written anywhere: the engine marks every finished file with
    // its address, and that mark is taken off again.
    if (entry.isPrivate)
        keepOriginOff(entry.destination);
    WebKitURIRequest* request = entry.isPrivate ? nullptr : webkit_download_get_request(download);
    if (request) {
        if (auto origin = publicOrigin(webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "")) {
            GFile* file = g_file_new_for_path(entry.destination.c_str());
            g_file_set_attribute_string(file, "xattr::xdg.origin.url", origin->c_str(), G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
            g_object_unref(file);
        }
    }
    m_store.finish(entry.itemID, true);
    postToast(download, true, baseName(entry.destination), entry.destination);
}

void WebDownloads::failed(WebKitDownload* download, const GError* error)
{
    auto running = m_running.find(download);
    if (running == m_running.end())
        return;
    running->second.failed = true;
    if (running->second.destination.empty())
        return;
    m_store.finish(running->second.itemID, false);
    bool cancelled = error && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    if (!cancelled)
        postToast(download, false, error ? error->message : "", running->second.destination);
}

void WebDownloads::postToast(WebKitDownload* download, bool ok, const std::string& text, const std::string& destination)
{
    std::shared_ptr<BrowserTab> holder;
    BrowserTab* tab = tabOf(download, holder);
    if (!tab)
        return;
    Toast toast;
    if (ok) {
        toast.icon = "arrow.down.circle.fill";
        toast.title = L("Téléchargé");
        toast.subtitle = text;
        toast.tint = "green";
        toast.actionLabel = L("Afficher");
        auto reveal = revealer;
        toast.action = [reveal, destination] {
            if (reveal)
                reveal(destination);
            else
                FileActions::reveal(destination);
        };
    } else {
        toast.icon = "exclamationmark.triangle.fill";
        toast.title = L("Téléchargement échoué");
        toast.subtitle = text;
        toast.tint = "orange";
    }
    tab->showToast(toast);
}

}
