#include "TestSupport.h"

#include "platform/FileSystem.h"
#include "storage/DataFolders.h"
#include "web/ProfileWebsiteData.h"

#include <gtest/gtest.h>

#include <webkit/webkit.h>

namespace vantrel {

TEST(ProfileWebsiteData, theProfileSessionKeepsItsDataInTheProfileFolders)
{
    gtk_init();
    WebKitNetworkSession* session = profileNetworkSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session, profileNetworkSession()) << "one session for the run";
    EXPECT_FALSE(webkit_network_session_is_ephemeral(session));
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(session);
    EXPECT_STREQ(webkit_website_data_manager_get_base_data_directory(manager), websiteDataFolder().c_str());
    EXPECT_STREQ(webkit_website_data_manager_get_base_cache_directory(manager), websiteCacheFolder().c_str());
    EXPECT_EQ(websiteDataFolder(), dataRoot() + "/WebsiteData");
    EXPECT_TRUE(directoryExists(websiteDataFolder()));
}

TEST(ProfileWebsiteData, cookiesAreKeptInTheSessionsSqliteFile)
{
    gtk_init();
    test::TemporaryFolder folder;
    std::string data = folder.file("data");
    std::string cache = folder.file("cache");
    WebKitNetworkSession* session = makePersistentNetworkSession(data, cache);
    WebKitCookieManager* cookies = webkit_network_session_get_cookie_manager(session);
    SoupCookie* cookie = soup_cookie_new("vantrel", "1", "example.com", "/", 3600);
    bool added = false;
    webkit_cookie_manager_add_cookie(cookies, cookie, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer flag) {
            *static_cast<bool*>(flag) = webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        },
        &added);
    ASSERT_TRUE(test::runUntil([&] { return added; }, 20));
    soup_cookie_free(cookie);
    ASSERT_TRUE(test::runUntil([&] { return fileExists(cookieDatabasePath(data)); }, 20));
    g_object_unref(session);
}

}
