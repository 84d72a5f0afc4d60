// Downloads from real pages: the file lands in the downloads folder under a
// free name, is recorded in the store, and ends even when its tab goes.
#include "WebTestSupport.h"
#include "TestWaits.h"

#include "library/DownloadStore.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "web/WebDownloads.h"

#include <gtest/gtest.h>

#include <libsoup/soup.h>

#include <cstdio>
#include <optional>

#include <unistd.h>

namespace vantrel::test {
namespace {

TEST(WebDownloadsNamingTest, suggestedNamesAreCutToASafeBaseName)
{
    struct Case {
        const char* suggested;
        const char* name;
    };
    for (auto [suggested, name] : {
             Case { "report.pdf", "report.pdf" },
             Case { "../../.bashrc", "bashrc" },
             Case { "/etc/passwd", "passwd" },
             Case { "..", "download" },
             Case { "", "download" },
             Case { "dir\\evil.exe", "evil.exe" },
             Case { ".hidden", "hidden" },
             Case { "bad\nname.txt", "badname.txt" },
         })
        EXPECT_EQ(WebDownloads::sanitizedFileName(suggested), name) << suggested;
}

TEST(WebDownloadsNamingTest, aNameCutToTheByteLimitIsNeitherHiddenNorTooLong)
{
    // Cutting a long name must not leave a dot in front (a hidden file), nor
    // a dot or a space at the end.
    for (const std::string& suggested : { "report.p" + std::string(253, 'b'), std::string(300, '.') + "x",
             "a" + std::string(254, 'b') + ". c", std::string(243, 'a') + "." + std::string(40, 'b'),
             "rapport.p" + std::string(90, '\xff') + std::string(40, '.') })
    {
        std::string name = WebDownloads::sanitizedFileName(suggested);
        EXPECT_LE(name.size(), 255u) << suggested;
        EXPECT_FALSE(name.empty() || name.front() == '.' || name.front() == ' ' || name.back() == '.' || name.back() == ' ') << name;
    }
}

TEST(WebDownloadsNamingTest, takenNamesGetTheNextNumberBeforeTheLastExtension)
{
    TemporaryFolder folder;
    for (const char* name : { "report.pdf", "report 2.pdf", "notes", "archive.tar.gz" })
        ASSERT_TRUE(writeAtomically("x", folder.file(name)));
    EXPECT_EQ(WebDownloads::freeDestination(folder.path(), "report.pdf"), folder.file("report 3.pdf"));
    EXPECT_EQ(WebDownloads::freeDestination(folder.path(), "notes"), folder.file("notes 2"));
    EXPECT_EQ(WebDownloads::freeDestination(folder.path(), "archive.tar.gz"), folder.file("archive.tar 2.gz"));
    EXPECT_EQ(WebDownloads::freeDestination(folder.path(), "fresh.txt"), folder.file("fresh.txt"));
    EXPECT_EQ(WebDownloads::freeDestination(folder.path(), "fresh.txt", { folder.file("fresh.txt") }), folder.file("fresh 2.txt"));
}

TEST(WebDownloadsNamingTest, aRequestedSubfolderIsARealFolderInsideTheDownloadsFolder)
{
    TemporaryFolder downloads;
    TemporaryFolder elsewhere;
    // Links already in the downloads folder: to a folder elsewhere, and to
    // a file.
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), downloads.file("liens").c_str()), 0);
    ASSERT_TRUE(writeAtomically("x", downloads.file("fichier")));
    ASSERT_TRUE(ensureDirectory(downloads.file("rapports")) == downloads.file("rapports"));
    struct Case {
        const char* requested;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        { "essai.txt", downloads.path() },
        { "rapports/essai.txt", downloads.file("rapports") },
        { "neuf/sous/essai.txt", joinPath(downloads.file("neuf"), "sous") },
        { "liens/essai.txt", std::nullopt },
        { "liens/sous/essai.txt", std::nullopt },
        { "fichier/essai.txt", std::nullopt },
        { "../essai.txt", std::nullopt },
    };
    for (const auto& test : cases) {
        EXPECT_EQ(WebDownloads::requestedFolder(downloads.path(), test.requested), test.folder) << test.requested;
    }
    EXPECT_TRUE(directoryExists(joinPath(downloads.file("neuf"), "sous")));
    // Nothing was made through the link.
    EXPECT_FALSE(g_file_test(joinPath(elsewhere.path(), "sous").c_str(), G_FILE_TEST_EXISTS));
}

TEST(WebDownloadsNamingTest, aLongNameIsCutOnACharacterBoundaryKeepingItsExtension)
{
    std::string accents;
    for (int index = 0; index < 300; ++index)
        accents += "é";
    std::string emoji;
    for (int index = 0; index < 100; ++index)
        emoji += "🦊";
    struct Case {
        std::string suggested;
        std::string start;
        std::string end;
    };
    const Case cases[] = {
        { accents + ".pdf", "ééé", "é.pdf" },
        { std::string(300, 'a') + ".tar.gz", "aaa", "a.gz" },
        { emoji + ".png", "🦊🦊", "🦊.png" },
        // An "extension" longer than any is part of the name.
        { "short." + std::string(300, 'x'), "short.xxx", "xxx" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.suggested.substr(0, 20));
        std::string name = WebDownloads::sanitizedFileName(test.suggested);
        EXPECT_LE(name.size(), WebDownloads::maximumNameBytes);
        EXPECT_GE(name.size(), WebDownloads::maximumNameBytes - 4);
        EXPECT_TRUE(g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr));
        EXPECT_TRUE(name.starts_with(test.start));
        EXPECT_TRUE(name.ends_with(test.end));
    }
    // Bytes that are no UTF-8 become replacement characters: the record is
    // text.
    EXPECT_EQ(WebDownloads::sanitizedFileName("caf\xe9.txt"), "caf\uFFFD.txt");

    // The number of a taken name never makes it too long.
    TemporaryFolder folder;
    std::string first = WebDownloads::sanitizedFileName(accents + ".pdf");
    // (A plain file: an atomic write's temporary name would be too long.)
    auto create = [](const std::string& path) {
        FILE* file = std::fopen(path.c_str(), "w");
        return file && std::fclose(file) == 0;
    };
    ASSERT_TRUE(create(folder.file(first)));
    std::string second = WebDownloads::freeDestination(folder.path(), first);
    std::string secondName = second.substr(folder.path().size() + 1);
    EXPECT_LE(secondName.size(), WebDownloads::maximumNameBytes);
    EXPECT_TRUE(secondName.ends_with("é 2.pdf"));
    EXPECT_TRUE(g_utf8_validate(secondName.c_str(), -1, nullptr));
    EXPECT_TRUE(create(second));
}

TEST(WebDownloadsNamingTest, theSourceIsTheSiteOfTheRequestElseOfThePage)
{
    struct Case {
        std::optional<std::string> request;
        std::optional<std::string> page;
        const char* source;
    };
    const Case cases[] = {
        { "https://www.Files.Example/a.zip", std::nullopt, "files.example" },
        { "https://cdn.www.example/a.zip", std::nullopt, "cdn.www.example" },
        { "https://www.www.example/a.zip", std::nullopt, "www.example" },
        { "https://downloads.example:8443/a.zip", "https://www.page.example/", "downloads.example" },
        { "blob:https://files.example/1234", "https://WWW.Page.Example/x", "page.example" },
        { "data:text/plain,hi", "https://page.example/", "page.example" },
        { std::nullopt, "https://www.page.example/", "page.example" },
        { std::nullopt, std::nullopt, "" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.request.value_or("(none)"));
        std::optional<Url> page = test.page ? Url::parse(*test.page) : std::nullopt;
        EXPECT_EQ(WebDownloads::sourceHost(test.request, page), test.source);
    }
}

TEST(WebDownloadsNamingTest, theStoredOriginHasNoUserOrPassword)
{
    EXPECT_EQ(WebDownloads::publicOrigin("https://ann:secret@files.example/a.zip?x=1"), std::optional<std::string>("https://files.example/a.zip?x=1"));
    EXPECT_EQ(WebDownloads::publicOrigin("http://files.example/a.zip"), std::optional<std::string>("http://files.example/a.zip"));
    EXPECT_EQ(WebDownloads::publicOrigin("blob:https://files.example/1234"), std::nullopt);
    EXPECT_EQ(WebDownloads::publicOrigin("data:text/plain,hi"), std::nullopt);
}

// A server whose "/slow" answer sends its headers and a first piece, then
// waits until the test lets it finish (libsoup's SoupServer, which leaves a
// chunked answer open until its body is complete).
class SlowServer {
public:
    SlowServer()
    {
        m_server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(m_server, "/slow", serve, this, nullptr);
        GError* error = nullptr;
        soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
        if (error)
            g_error_free(error);
        GSList* uris = soup_server_get_uris(m_server);
        if (uris)
            m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~SlowServer()
    {
        release();
        soup_server_disconnect(m_server);
        g_object_unref(m_server);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/slow"; }
    bool started() const { return m_message != nullptr; }
    void release()
    {
        if (!m_message)
            return;
        SoupMessageBody* body = soup_server_message_get_response_body(m_message);
        soup_message_body_append(body, SOUP_MEMORY_COPY, "the end", 7);
        soup_message_body_complete(body);
        soup_server_message_unpause(m_message);
        g_object_unref(m_message);
        m_message = nullptr;
    }

private:
    static void serve(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data)
    {
        auto* self = static_cast<SlowServer*>(data);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        soup_message_headers_replace(headers, "Content-Type", "application/octet-stream");
        soup_message_headers_replace(headers, "Content-Disposition", "attachment; filename=\"slow.bin\"");
        soup_server_message_set_status(message, 200, nullptr);
        SoupMessageBody* body = soup_server_message_get_response_body(message);
        std::string piece(64 * 1024, 'x');
        soup_message_body_append(body, SOUP_MEMORY_COPY, piece.data(), piece.size());
        // A chunked body that is not complete keeps the answer open.
        self->m_message = SOUP_SERVER_MESSAGE(g_object_ref(message));
    }

    SoupServer* m_server { nullptr };
    int m_port { 0 };
    SoupServerMessage* m_message { nullptr };
};

class WebDownloadsTest : public WebTest {
protected:
    WebDownloadsTest()
        : m_downloadStore(DownloadStore::Dependencies { m_folder.file("data") })
        , m_downloads(m_downloadStore, [this] { return m_folder.file("Téléchargements"); })
    {
        ensureDirectory(m_folder.file("data"));
    }
    ~WebDownloadsTest() override
    {
        closeAllTabs();
        if (m_watched)
            m_downloads.unwatch(m_watched);
    }

    std::shared_ptr<BrowserTab> openWatchedTab(Kind kind = Kind::ordinary)
    {
        auto tab = openTab(kind);
        if (m_watched)
            m_downloads.unwatch(m_watched);
        m_watched = webkit_web_view_get_network_session(viewOf(tab));
        m_downloads.watch(m_watched);
        tab->toastSink = [this](const Toast& toast) { m_toasts.push_back(toast); };
        return tab;
    }

    [[nodiscard]] bool downloadAndWait(const std::shared_ptr<BrowserTab>& tab, const std::string& address)
    {
        size_t before = m_downloadStore.items.get().size();
        evaluate(tab, "location.href = '" + address + "'; 0");
        return runUntil([&] {
            const auto& items = m_downloadStore.items.get();
            return items.size() == before + 1 && items.front().state != DownloadItem::State::Active;
        }, pageTimeout);
    }

    std::string downloadsFolder() { return m_folder.file("Téléchargements"); }

    TestServer m_server;
    DownloadStore m_downloadStore;
    WebDownloads m_downloads;
    WebKitNetworkSession* m_watched { nullptr };
    std::vector<Toast> m_toasts;
};

TEST_F(WebDownloadsTest, aSecondDownloadOfTheSameNameLandsUnderAFreeNameAndIsRecorded)
{
    m_server.page("/", "<!doctype html>files");
    m_server.handle("/report", [](const TestServer::Request&) {
        return TestServer::Response { .contentType = "application/octet-stream", .body = "report body", .headers = { { "Content-Disposition", "attachment; filename=\"../report.pdf\"" } } };
    });
    auto tab = openWatchedTab();
    ASSERT_TRUE(loadAndWait(tab, m_server.url("/")));

    ASSERT_TRUE(downloadAndWait(tab, "/report"));
    ASSERT_TRUE(downloadAndWait(tab, "/report"));

    const auto& items = m_downloadStore.items.get();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "report 2.pdf");
    EXPECT_EQ(items[0].path, downloadsFolder() + "/report 2.pdf");
    EXPECT_EQ(items[1].name, "report.pdf");
    for (const auto& item : items) {
        EXPECT_EQ(item.state, DownloadItem::State::Done) << item.name;
        EXPECT_EQ(item.source, "127.0.0.1");
        EXPECT_EQ(item.bytes, 11);
        EXPECT_EQ(readFile(item.path), std::optional<std::string>("report body"));
    }
    GFile* file = g_file_new_for_path(items[0].path.c_str());
    GFileInfo* info = g_file_query_info(file, "xattr::xdg.origin.url", G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    ASSERT_TRUE(info);
    const char* origin = g_file_info_get_attribute_string(info, "xattr::xdg.origin.url");
    EXPECT_EQ(std::string(origin ? origin : ""), m_server.url("/report"));
    g_object_unref(info);
    g_object_unref(file);

    ASSERT_EQ(m_toasts.size(), 2u);
    EXPECT_EQ(m_toasts.back().title, "Téléchargé");
    EXPECT_EQ(m_toasts.back().subtitle, std::optional<std::string>("report 2.pdf"));

    SerialQueue::disk().drain();
    auto saved = decodeDownloads(readFile(m_downloadStore.filePath()).value_or(""));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), 2u);
}

TEST_F(WebDownloadsTest, aPrivateOrGhostTabsDownloadIsListedWithoutItsAddressAndNeverWritten)
{
    m_server.page("/", "<!doctype html>files");
    m_server.handle("/fichierpriv.bin", [](const TestServer::Request&) {
        return TestServer::Response { .contentType = "application/octet-stream", .body = "secret", .headers = { { "Content-Disposition", "attachment" } } };
    });
    for (auto kind : { Kind::isPrivate, Kind::ghost }) {
        SCOPED_TRACE(kind == Kind::ghost ? "ghost" : "private");
        auto tab = openWatchedTab(kind);
        ASSERT_TRUE(loadAndWait(tab, m_server.url("/")));
        ASSERT_TRUE(downloadAndWait(tab, "/fichierpriv.bin"));

        const auto& item = m_downloadStore.items.get().front();
        EXPECT_EQ(item.state, DownloadItem::State::Done);
        EXPECT_TRUE(item.isPrivate);
        EXPECT_EQ(item.url, "");
        EXPECT_EQ(readFile(item.path), std::optional<std::string>("secret"));
        // The file carries no origin either, though the engine's network
        // process marks it from a thread of its own, at times after the
        // download is reported finished: a mark that lands late, as a busy
        // machine makes it, is taken off too.
        GFile* file = g_file_new_for_path(item.path.c_str());
        auto origin = [&]() -> std::optional<std::string> {
            GFileInfo* info = g_file_query_info(file, "xattr::xdg.origin.url", G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
            const char* value = info ? g_file_info_get_attribute_string(info, "xattr::xdg.origin.url") : nullptr;
            std::optional<std::string> found = value ? std::optional<std::string>(value) : std::nullopt;
            if (info)
                g_object_unref(info);
            return found;
        };
        EXPECT_TRUE(runUntil([&] { return !origin(); }, 10)) << origin().value_or("");
        ASSERT_TRUE(g_file_set_attribute_string(file, "xattr::xdg.origin.url", m_server.url("/fichierpriv.bin").c_str(), G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
        EXPECT_TRUE(runUntil([&] { return !origin(); }, 10)) << "a late mark stayed: " << origin().value_or("");
        g_object_unref(file);
        ASSERT_EQ(m_toasts.size(), 1u);
        EXPECT_EQ(m_toasts.back().title, "Téléchargé");
        m_toasts.clear();

        SerialQueue::disk().drain();
        EXPECT_EQ(readFile(m_downloadStore.filePath()), std::optional<std::string>("[]"));
        // A ghost's session goes with its tab.
        m_downloads.unwatch(m_watched);
        m_watched = nullptr;
        closeAllTabs();
    }
    EXPECT_EQ(m_downloadStore.items.get().size(), 2u);
}

TEST_F(WebDownloadsTest, aNameTooLongForTheFileSystemLandsCutAndTheRecordAgrees)
{
    std::string longName;
    for (int index = 0; index < 200; ++index)
        longName += "é";
    longName += ".csv";
    m_server.page("/", "<!doctype html>files");
    m_server.handle("/export", [&](const TestServer::Request&) {
        char* encoded = g_uri_escape_string(longName.c_str(), nullptr, FALSE);
        std::string disposition = std::string("attachment; filename*=UTF-8''") + encoded;
        g_free(encoded);
        return TestServer::Response { .contentType = "application/octet-stream", .body = "a;b", .headers = { { "Content-Disposition", disposition } } };
    });
    auto tab = openWatchedTab();
    ASSERT_TRUE(loadAndWait(tab, m_server.url("/")));
    ASSERT_TRUE(downloadAndWait(tab, "/export"));
    ASSERT_TRUE(downloadAndWait(tab, "/export"));

    const auto& items = m_downloadStore.items.get();
    ASSERT_EQ(items.size(), 2u);
    for (const auto& item : items) {
        SCOPED_TRACE(item.path);
        EXPECT_EQ(item.state, DownloadItem::State::Done);
        EXPECT_LE(item.name.size(), WebDownloads::maximumNameBytes);
        EXPECT_TRUE(g_utf8_validate(item.name.c_str(), -1, nullptr));
        EXPECT_TRUE(item.name.ends_with(".csv"));
        EXPECT_TRUE(item.name.starts_with("ééé"));
        EXPECT_EQ(item.path, downloadsFolder() + "/" + item.name);
        EXPECT_EQ(readFile(item.path), std::optional<std::string>("a;b"));
    }
    EXPECT_NE(items[0].name, items[1].name);
    EXPECT_TRUE(items[0].name.ends_with(" 2.csv"));
}

TEST_F(WebDownloadsTest, closingTheTabMidDownloadStillEndsTheRecord)
{
    SlowServer slow;
    m_server.page("/", "<!doctype html>files");
    auto tab = openWatchedTab();
    ASSERT_TRUE(loadAndWait(tab, m_server.url("/")));
    evaluate(tab, "location.href = '" + slow.url() + "'; 0");
    ASSERT_TRUE(runUntil([&] { return !m_downloadStore.items.get().empty(); }, pageTimeout));
    ASSERT_EQ(m_downloadStore.items.get().front().state, DownloadItem::State::Active);

    tab->tearDown();
    runFor(0.3);
    slow.release();
    ASSERT_TRUE(runUntil([&] { return m_downloadStore.items.get().front().state != DownloadItem::State::Active; }, pageTimeout));
    EXPECT_FALSE(m_downloadStore.isLive(m_downloadStore.items.get().front().id));
    // The transfer belongs to the network session, not to the page: it goes
    // on without its tab and ends done.
    const auto& item = m_downloadStore.items.get().front();
    EXPECT_EQ(item.state, DownloadItem::State::Done);
    EXPECT_EQ(item.name, "slow.bin");
    EXPECT_EQ(item.bytes, 64 * 1024 + 7);
    EXPECT_TRUE(m_toasts.empty());}
TEST_F(WebDownloadsTest, aCancelledDownloadEndsFailedWithoutAToast)
{
    SlowServer slow;
    m_server.page("/", "<!doctype html>files");
    auto tab = openWatchedTab();
    ASSERT_TRUE(loadAndWait(tab, m_server.url("/")));
    evaluate(tab, "location.href = '" + slow.url() + "'; 0");
    ASSERT_TRUE(runUntil([&] { return !m_downloadStore.items.get().empty(); }, pageTimeout));
    Uuid id = m_downloadStore.items.get().front().id;

    m_downloadStore.cancel(id);
    ASSERT_TRUE(runPast(0.5));
    slow.release();
    ASSERT_TRUE(runPast(0.3));
    EXPECT_EQ(m_downloadStore.items.get().front().state, DownloadItem::State::Failed);
    EXPECT_TRUE(m_toasts.empty());
}

}
}
