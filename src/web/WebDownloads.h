// Carries every download of the browser from start to end: it watches the
// network sessions' download signals, chooses a free name in the user's
// Downloads folder, records the download in DownloadStore, marks the
// finished file with its origin and tells the tab by a toast. A private or
// ghost tab's download is listed for the run only: its address reaches
// neither the store's file nor the file's attributes. It outlives
// every tab, so a download whose tab was closed or suspended still ends done
// or failed. Main thread only.
#pragma once

#include "platform/Url.h"
#include "platform/Uuid.h"
#include "web/GObjectPtr.h"

#include <webkit/webkit.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace vantrel {

class DownloadStore;

class WebDownloads {
public:
    static WebDownloads& shared();
    WebDownloads(DownloadStore& store, std::function<std::string()> downloadsFolder);
    ~WebDownloads();
    WebDownloads(const WebDownloads&) = delete;
    WebDownloads& operator=(const WebDownloads&) = delete;

    // Starts handling the session's downloads, taking them over from
    // another handler that watched it before.
    void watch(WebKitNetworkSession* session);
    void unwatch(WebKitNetworkSession* session);
    // Takes over one download (what the session's signal does); a download
    // already taken over stays as it is. One of a private or ghost window's
    // session is marked so in the store.
    void adopt(WebKitDownload* download, bool fromPrivateSession = false);
    // Where a download started by the program itself (an extension) goes:
    // `relativePath` inside the downloads folder (checked by the caller: no
    // "..", not absolute), replacing a file of that name when `overwrite`,
    // else under the first free name. Set before its destination is chosen.
    void setRequestedName(WebKitDownload* download, const std::string& relativePath, bool overwrite);
    // The store entry a download being handled has (or will have).
    std::optional<Uuid> itemOf(WebKitDownload* download) const;
    // The folder downloads go to now.
    std::string folder() const { return m_folder(); }

    // The user's Downloads folder, else ~/Downloads.
    static std::string defaultDownloadsFolder();
    // The folder inside `downloadsFolder` that holds a requested relative
    // path's file, its missing folders made (0755): each step must be a real
    // folder, so a link already in the downloads folder (to a folder
    // elsewhere) never leads the file out of it. None when a step is a link
    // or not a folder, or cannot be made, or the path is not contained.
    static std::optional<std::string> requestedFolder(const std::string& downloadsFolder, const std::string& relativePath);
    // File names of the usual file systems hold at most 255 bytes, and the
    // engine writes the file under its name plus ".wkdownload" first.
    static constexpr size_t maximumNameBytes = 255 - 11;
    // The last path component of a suggested name, without leading dots or
    // control characters, as valid UTF-8, cut to maximumNameBytes on a
    // character boundary while keeping its extension; "download" when
    // nothing is left.
    static std::string sanitizedFileName(const std::string& suggested);
    // The first name in the folder that neither exists nor is taken:
    // "report.pdf", "report 2.pdf", "report 3.pdf"… The base is cut further
    // when the number would make the name too long.
    static std::string freeDestination(const std::string& folder, const std::string& fileName, const std::set<std::string>& taken = {});
    // The site a download came from (siteHost): of the request's address,
    // else of the page's; empty when neither has a host.
    static std::string sourceHost(const std::optional<std::string>& requestAddress, const std::optional<Url>& page);
    // The address with its user and password left out; none for an address
    // that is not http or https.
    static std::optional<std::string> publicOrigin(const std::string& address);

    // Sends the tab's toasts here instead (tests).
    std::function<void(const std::string& destination)> revealer;

private:
    struct Running {
        GObjectPtr<WebKitDownload> download;
        std::string destination;
        Uuid itemID;
        bool failed { false };
        bool isPrivate { false };
        std::optional<std::string> requestedName;
        bool overwrite { false };
    };

    bool decideDestination(WebKitDownload* download, const std::string& suggested);
    void finished(WebKitDownload* download);
    void failed(WebKitDownload* download, const GError* error);
    void postToast(WebKitDownload* download, bool ok, const std::string& text, const std::string& destination);

    DownloadStore& m_store;
    std::function<std::string()> m_folder;
    std::map<WebKitDownload*, Running> m_running;
};

}
