// chrome.downloads over the profile's download store and the web layer's
// downloads. Entries get Chrome's numbers for this run; a private or ghost
// window's downloads are never shown, counted or touched. An extension
// downloads only from data addresses, its own blob addresses and the sites
// its host permissions allow, and names its file only inside the downloads
// folder. Opening a file takes "downloads.open" and the person's yes; the
// flyer of new downloads hides while an extension with "downloads.ui" asks.
// WebKitGTK downloads a plain GET of an address: no method, headers or body
// of the extension's, no pause, no resume.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"
#include "platform/Connections.h"
#include "platform/Uuid.h"
#include "storage/Records.h"

#include <map>
#include <set>

namespace vantrel {

class DownloadStore;
class WebDownloads;

class DownloadsHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "downloads"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    void extensionJoined(Loaded& loaded) override;
    void extensionUnloaded(Loaded& loaded) override;

private:
    DownloadStore* store() const;
    WebDownloads* webDownloads() const;
    // Follows the store once it is open; its entries then are what later
    // changes compare to.
    void watchStore();
    void downloadsChanged();
    nlohmann::json downloadJSON(const DownloadItem& item);
    // Chrome's number of an entry, given on first sight.
    int numberOf(const Uuid& item);
    // The entry the call's first argument names, if the extension may see it.
    Expected<DownloadItem> entry(const ExtensionCall& call);
    // The entries downloads.search and downloads.erase take.
    Expected<std::vector<DownloadItem>> matching(const ExtensionCall& call);

    void download(const ExtensionCall& call, Reply reply);
    void search(const ExtensionCall& call, Reply reply);
    void erase(const ExtensionCall& call, Reply reply);
    void setUiOptions(const ExtensionCall& call, Reply reply);
    void showDefaultFolder(const ExtensionCall& call, Reply reply);
    void pause(const ExtensionCall& call, Reply reply);
    void resume(const ExtensionCall& call, Reply reply);
    void cancel(const ExtensionCall& call, Reply reply);
    void acceptDanger(const ExtensionCall& call, Reply reply);
    void getFileIcon(const ExtensionCall& call, Reply reply);
    void show(const ExtensionCall& call, Reply reply);
    void removeFile(const ExtensionCall& call, Reply reply);
    void open(const ExtensionCall& call, Reply reply);

    Connections m_connections;
    // Chrome's numbers of the download entries, given for this run.
    std::map<Uuid, int> m_downloadIDs;
    std::map<int, Uuid> m_downloadEntries;
    int m_nextDownload { 1 };
    // The entries as extensions were last told them.
    std::map<Uuid, DownloadItem> m_downloadsTold;
    // Whether each entry's file was there when last told.
    std::map<Uuid, bool> m_downloadsExist;
    // Entries whose file may have gone since.
    std::set<Uuid> m_recheckExists;
    // Entries an extension cancelled.
    std::set<Uuid> m_cancelled;
    // The downloads each extension started, by entry: its host.
    std::map<Uuid, std::string> m_startedBy;
    bool m_watched { false };
    // Set while the first look is taken: nothing is told.
    bool m_silent { false };
};

}
