#include "web/ProfileWebsiteData.h"

#include "platform/FileSystem.h"
#include "storage/DataFolders.h"

#include <webkit/webkit.h>

namespace vantrel {

std::string cookieDatabasePath(const std::string& dataFolder)
{
    return joinPath(dataFolder, "cookies.sqlite");
}

WebKitNetworkSession* makePersistentNetworkSession(const std::string& dataFolder, const std::string& cacheFolder)
{
    ensureDirectory(dataFolder);
    ensureDirectory(cacheFolder);
    // The cookie database is the user's alone, and so are the journal files
    // SQLite makes beside it (they take the database's mode).
    preparePrivateFile(cookieDatabasePath(dataFolder));
    WebKitNetworkSession* session = webkit_network_session_new(dataFolder.c_str(), cacheFolder.c_str());
    WebKitCookieManager* cookies = webkit_network_session_get_cookie_manager(session);
    webkit_cookie_manager_set_persistent_storage(cookies, cookieDatabasePath(dataFolder).c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return session;
}

WebKitNetworkSession* profileNetworkSession()
{
    static WebKitNetworkSession* session = makePersistentNetworkSession(websiteDataFolder(), websiteCacheFolder());
    return session;
}

void emptySessionCache(WebKitNetworkSession* session)
{
    if (!session)
        return;
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(session);
    auto types = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE);
    webkit_website_data_manager_clear(manager, types, 0, nullptr, nullptr, nullptr);
}

void emptyProfileURLCache()
{
    emptySessionCache(profileNetworkSession());
}

}
