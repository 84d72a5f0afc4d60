#include "web/ProfileWebsiteData.h"

#include "platform/FileSystem.h"
#include "platform/MainQueue.h"
#include "storage/DataFolders.h"

#include <webkit/webkit.h>

#include <memory>

namespace vantrel {

namespace {

// How deep the engine's folders are searched for links before it opens
// them: its databases sit one folder down (HSTS/hsts-storage.sqlite), its
// per-site stores one more.
constexpr int websiteFolderDepth = 3;

}

std::string cookieDatabasePath(const std::string& dataFolder)
{
    return joinPath(dataFolder, "cookies.sqlite");
}

WebKitNetworkSession* makePersistentNetworkSession(const std::string& dataFolder, const std::string& cacheFolder)
{
    ensurePrivateDirectory(dataFolder);
    ensurePrivateDirectory(cacheFolder, FinalLink::follow);
    // WebKit and libsoup write their own files in these folders (the HSTS
    // database, the disk cache, local storage, IndexedDB, service workers,
    // the favicon database) and follow a link they meet there: every link in
    // the folders and in their folders is moved aside first, as the
    // program's own files are.
    setAsideLinksWithin(dataFolder, websiteFolderDepth);
    setAsideLinksWithin(cacheFolder, websiteFolderDepth);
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

namespace {

using Done = std::function<void(bool)>;

void answerLater(Done done, bool succeeded)
{
    MainQueue::post([done = std::move(done), succeeded] {
        if (done)
            done(succeeded);
    });
}

// The one answer of a removal. WebKit finishes a removal only when every web
// process of the session has done its share, and a web process that stopped
// answering holds it for good: past the bound the caller hears that the
// removal failed, and WebKit's late answer, if it ever comes, is dropped.
class BoundedAnswer {
public:
    static std::shared_ptr<BoundedAnswer> start(Done done, double boundSeconds)
    {
        auto answer = std::shared_ptr<BoundedAnswer>(new BoundedAnswer(std::move(done)));
        std::weak_ptr<BoundedAnswer> weak = answer;
        answer->m_bound = MainQueue::postAfter(boundSeconds, [weak, boundSeconds] {
            auto answer = weak.lock();
            if (!answer || answer->m_answered)
                return;
            g_warning("Removing website data had no answer from WebKit after %.0f s: a web process of the session stopped answering.",
                boundSeconds);
            answer->give(false);
        });
        return answer;
    }

    void give(bool succeeded)
    {
        if (m_answered)
            return;
        m_answered = true;
        m_bound.cancel();
        Done done = std::move(m_done);
        if (done)
            done(succeeded);
    }

private:
    explicit BoundedAnswer(Done done)
        : m_done(std::move(done))
    {
    }

    Done m_done;
    bool m_answered = false;
    MainQueueWork m_bound;
};

using Answer = std::shared_ptr<BoundedAnswer>;

void finishRemoval(GObject* source, GAsyncResult* result, gpointer data, bool cleared)
{
    std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
    GError* error = nullptr;
    bool succeeded = cleared ? webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error)
                             : webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
    if (error) {
        g_warning("Removing website data failed: %s", error->message);
        g_error_free(error);
        succeeded = false;
    }
    (*answer)->give(succeeded);
}

}

void clearAllWebsiteData(WebKitNetworkSession* session, std::function<void(bool)> done, double boundSeconds)
{
    removeWebsiteData(session, WEBKIT_WEBSITE_DATA_ALL, std::nullopt, std::move(done), boundSeconds);
}

void removeWebsiteData(WebKitNetworkSession* session, unsigned types, std::optional<Date> since, std::function<void(bool)> done, double boundSeconds)
{
    if (!session)
        return answerLater(std::move(done), false);
    // WebKit takes the age as a span back from now, zero meaning any age.
    GTimeSpan span = 0;
    if (since) {
        auto back = std::chrono::duration_cast<std::chrono::microseconds>(now() - *since).count();
        if (back <= 0)
            return answerLater(std::move(done), true);
        span = back;
    }
    if (!types)
        return answerLater(std::move(done), true);
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(session);
    webkit_website_data_manager_clear(manager, static_cast<WebKitWebsiteDataTypes>(types), span, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) { finishRemoval(source, result, data, true); },
        new Answer(BoundedAnswer::start(std::move(done), boundSeconds)));
}

void removeWebsiteDataOfSites(WebKitNetworkSession* session, unsigned types, std::function<bool(const std::string&)> chosen, std::function<void(bool)> done,
    double boundSeconds)
{
    if (!session)
        return answerLater(std::move(done), false);
    if (!types)
        return answerLater(std::move(done), true);
    struct Pending {
        unsigned types;
        std::function<bool(const std::string&)> chosen;
        Answer answer;
    };
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(session);
    // One bound for the listing and the removal together.
    webkit_website_data_manager_fetch(manager, static_cast<WebKitWebsiteDataTypes>(types), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(source);
            GError* error = nullptr;
            GList* records = webkit_website_data_manager_fetch_finish(manager, result, &error);
            if (error) {
                g_warning("Listing website data failed: %s", error->message);
                g_error_free(error);
                pending->answer->give(false);
                return;
            }
            GList* picked = nullptr;
            for (GList* item = records; item; item = item->next) {
                auto* record = static_cast<WebKitWebsiteData*>(item->data);
                const char* name = webkit_website_data_get_name(record);
                if (name && pending->chosen && pending->chosen(name))
                    picked = g_list_prepend(picked, record);
            }
            if (!picked) {
                g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
                pending->answer->give(true);
                return;
            }
            webkit_website_data_manager_remove(manager, static_cast<WebKitWebsiteDataTypes>(pending->types), picked, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) { finishRemoval(source, result, data, false); },
                new Answer(std::move(pending->answer)));
            g_list_free(picked);
            g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
        },
        new Pending { types, std::move(chosen), BoundedAnswer::start(std::move(done), boundSeconds) });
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
