// A response the server sends as an attachment is saved, even when the web
// view could show it (a CSV or text export, a PDF); the same file sent
// inline opens as a page.
#include "WebTestSupport.h"
#include "TestWaits.h"

#include "library/DownloadStore.h"
#include "platform/FileSystem.h"
#include "web/WebDownloads.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Joins real tabs to a download store through WebDownloads. The store is declared before the
// object that refers to it, so it is built first and destroyed last.
class AttachmentTest : public WebTest {
protected:
    AttachmentTest()
        : m_downloadStore(DownloadStore::Dependencies { m_folder.file("data") })
        , m_downloads(m_downloadStore, [this] { return m_folder.file("Téléchargements"); })
    {
        ensureDirectory(m_folder.file("data"));
    }
    ~AttachmentTest() override
    {
        // The tabs close before the session is let go, so no page is left to start a download.
        // m_watched is still null when a test opened no watched tab.
        closeAllTabs();
        if (m_watched)
            m_downloads.unwatch(m_watched);
    }

    std::shared_ptr<BrowserTab> openWatchedTab()
    {
        auto tab = openTab();
        // The session is borrowed from the web view, so it is kept as a plain pointer and not
        // released here.
        m_watched = webkit_web_view_get_network_session(viewOf(tab));
        m_downloads.watch(m_watched);
        tab->toastSink = [](const Toast&) {};
        return tab;
    }

    TestServer server;
    DownloadStore m_downloadStore;
    WebDownloads m_downloads;
    WebKitNetworkSession* m_watched { nullptr };
};

TEST_F(AttachmentTest, anAttachmentIsSavedWhateverItsTypeAndAnInlineFileOpens)
{
    // The expected result follows the disposition and not the type: the same text/plain is saved
    // as an attachment but opens when inline or without a header. The second row also spells
    // "Attachment" with a capital, which has to count the same.
    struct Case {
        const char* contentType;
        const char* disposition; // None: no header.
        const char* body;
        bool saved;
    } cases[] = {
        { "text/csv", "attachment; filename=\"export.csv\"", "nom;montant\nA;1\n", true },
        { "text/plain; charset=utf-8", "Attachment; filename=notes.txt", "des notes\n", true },
        { "text/html; charset=utf-8", "attachment; filename=page.html", "<title>Jamais montrée</title>", true },
        { "application/pdf", "attachment; filename=\"facture.pdf\"", "%PDF-1.4\n%%EOF\n", true },
        { "text/plain; charset=utf-8", "inline; filename=notes.txt", "montré en ligne", false },
        { "text/plain; charset=utf-8", nullptr, "montré sans en-tête", false },
    };
    // One tab for every case: each loads the page again before its click.
    auto tab = openWatchedTab();
    int index = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.contentType) + " " + (test.disposition ? test.disposition : "(none)"));
        std::string path = "/file" + std::to_string(++index);
        // The handler is called later, during the page load, so it captures its own copy of the
        // case instead of a reference to the loop variable.
        server.handle(path, [test](const TestServer::Request&) {
            TestServer::Response response { .contentType = test.contentType, .body = test.body, .headers = {} };
            if (test.disposition)
                response.headers.push_back({ "Content-Disposition", test.disposition });
            return response;
        });
        server.page("/", "<title>Fichiers</title><a id=file href=" + path + ">fichier</a>");
        ASSERT_TRUE(loadAndWait(tab, server.url("/")));
        size_t before = m_downloadStore.items.get().size();
        ASSERT_TRUE(clickElement(tab, "#file"));
        if (test.saved) {
            // The new item appears at the front while it may still be loading. Waiting for the
            // count alone could read an unfinished file, so its state has to leave Active as well.
            ASSERT_TRUE(runUntil([&] {
                const auto& items = m_downloadStore.items.get();
                return items.size() == before + 1 && items.front().state != DownloadItem::State::Active;
            }, pageTimeout));
            const auto& item = m_downloadStore.items.get().front();
            EXPECT_EQ(item.state, DownloadItem::State::Done);
            EXPECT_EQ(readFile(item.path), std::optional<std::string>(test.body));
            // Gives a mistaken navigation time to show itself; checked at once, the address could
            // still be the old one.
            ASSERT_TRUE(runPast(0.3));
            EXPECT_EQ(addressOf(tab), server.url("/")) << "the page stays where it was";
        } else {
            ASSERT_TRUE(waitForPage(tab, [&](const std::string& address) { return address == server.url(path); }));
            EXPECT_EQ(evaluate(tab, "document.body.innerText.trim()"), std::optional<std::string>(test.body));
            // The store is shared by all cases, so the count is compared with the one taken before
            // the click and not with zero.
            EXPECT_EQ(m_downloadStore.items.get().size(), before);
        }
    }
}

}
