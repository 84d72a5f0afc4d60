#include "web/ProfileWebsiteData.h"

#include "platform/FileSystem.h"
#include "platform/MainQueue.h"
#include "storage/DataFolders.h"

#include <webkit/webkit.h>

#include <memory>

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

void clearAllWebsiteData(WebKitNetworkSession* session, std::function<void(bool)> done)
{
    if (!session) {
        MainQueue::post([done = std::move(done)] {
            if (done)
                done(false);
        });
        return;
    }
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(session);
    auto* pending = new std::function<void(bool)>(std::move(done));
    webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)>*>(data));
            GError* error = nullptr;
            bool succeeded = webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
            if (error) {
                g_warning("Clearing the website data failed: %s", error->message);
                g_error_free(error);
                succeeded = false;
            }
            if (*done)
                (*done)(succeeded);
        },
        pending);
}

void clearProfileWebsiteData(std::function<void(bool)> done)
{
    clearAllWebsiteData(profileNetworkSession(), std::move(done));
}

void emptyProfileURLCache()
{
    emptySessionCache(profileNetworkSession());
}

}
