// Pages that cannot be loaded: the tab shows the program's own French error
// page, keeps the address the user asked for, and the history records no
// visit for the failure nor for the page that says so.
#include "WebTestSupport.h"
#include "TestWaits.h"

#include "browser/BrowserTab.h"
#include "library/HistoryStore.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "web/LoadErrorPage.h"

#include <gio/gio.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// A port on 127.0.0.1 where nothing listens (taken free, then let go).
int closedPort()
{
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 asks the system to pick a free port. The socket is bound but never listens, so a
    // connection to the port is refused once it is closed.
    GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
    g_socket_bind(socket, any, TRUE, nullptr);
    GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
    // The number has to be read while the socket is still open. Zero stands for a local address
    // that could not be read.
    int port = bound ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)) : 0;
    // The bound address may be null here, which g_clear_object accepts and g_object_unref does
    // not.
    g_clear_object(&bound);
    g_object_unref(any);
    g_object_unref(loopback);
    g_socket_close(socket, nullptr);
    g_object_unref(socket);
    return port;
}

class LoadFailureTest : public WebTest {
protected:
    // Tests compare the whole list, so a single visit too many makes them fail. The store is
    // shared by the process, so they count on it holding nothing from earlier tests.
    static std::vector<std::string> historyAddresses()
    {
        std::vector<std::string> addresses;
        for (const auto& entry : HistoryStore::shared().entries.get())
            addresses.push_back(entry.url.absoluteString());
        return addresses;
    }

    // Waits until the tab shows a page titled `title`.
    [[nodiscard]] bool waitForTitle(const std::shared_ptr<BrowserTab>& tab, const std::string& title)
    {
        // Both conditions are needed, since a title can be set while the page is still loading.
        // The view is fetched on each turn; while it or its title is null the wait simply goes on.
        return runUntil([&] {
            WebKitWebView* view = viewOf(tab);
            const char* shown = view ? webkit_web_view_get_title(view) : nullptr;
            return shown && title == shown && !webkit_web_view_is_loading(view);
        }, pageTimeout);
    }

    std::string text(const std::shared_ptr<BrowserTab>& tab, const std::string& selector)
    {
        // The selector is pasted between single quotes without escaping, so it must not contain
        // one. A missing element gives "(absent)" and a missing result gives an empty string, so
        // neither passes for the text a test expects.
        return evaluate(tab, "(() => { const e = document.querySelector('" + selector + "'); return e ? e.textContent : '(absent)'; })()").value_or("");
    }


    TestServer server;
};

TEST_F(LoadFailureTest, aRefusedConnectionShowsTheFrenchErrorPageKeepsTheAddressAndIsNoVisit)
{
    server.page("/", "<title>Avant</title>");
    std::string address = "http://127.0.0.1:" + std::to_string(closedPort()) + "/rapport?mois=3";
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    // Fixes the starting point: the first page is the one visit, and the same list is expected
    // again after the failure.
    ASSERT_EQ(historyAddresses(), std::vector<std::string> { server.url("/") });

    tab->load(*Url::parse(address));
    ASSERT_TRUE(waitForTitle(tab, "Connexion refusée"));
    EXPECT_EQ(addressOf(tab), address);
    EXPECT_EQ(tab->url.get()->absoluteString(), address) << "the tab keeps what the user asked for";
    EXPECT_EQ(text(tab, "h1"), "Connexion refusée");
    EXPECT_EQ(text(tab, "#address"), address);
    EXPECT_EQ(text(tab, "#retry"), "Réessayer");
    EXPECT_EQ(evaluate(tab, "document.documentElement.lang"), std::optional<std::string>("fr"));
    // A wrong visit could be recorded after the title appears, so the loop runs on before the
    // history is read again.
    ASSERT_TRUE(runPast(0.5));
    EXPECT_EQ(historyAddresses(), std::vector<std::string> { server.url("/") }) << "neither the failure nor the error page is a visit";
}

TEST_F(LoadFailureTest, aNameThatLeadsNowhereSaysTheSiteCannotBeFound)
{
    // ".invalid" never resolves.
    auto tab = openTab();
    tab->load(*Url::parse("http://faute-de-frappe.invalid/"));
    ASSERT_TRUE(waitForTitle(tab, "Site introuvable"));
    EXPECT_NE(text(tab, "p").find("faute-de-frappe.invalid"), std::string::npos);
    EXPECT_EQ(tab->url.get()->absoluteString(), "http://faute-de-frappe.invalid/");
    ASSERT_TRUE(runPast(0.5));
    EXPECT_TRUE(historyAddresses().empty());
}

TEST_F(LoadFailureTest, theAddressIsShownAsPlainTextNeverAsMarkup)
{
    // Whatever the address holds stays text on the page: no element, no
    // script comes from it.
    std::string address = "http://127.0.0.1:" + std::to_string(closedPort()) + "/<b>gras</b>?q=\"'&x=<script>document.title='pris'</script>";
    auto url = Url::parse(address);
    ASSERT_TRUE(url);
    auto tab = openTab();
    tab->load(*url);
    ASSERT_TRUE(waitForTitle(tab, "Connexion refusée"));
    std::string shown = text(tab, "#address");
    // Parsing may have encoded parts of the address, so the text shown is compared with the tab's
    // address and not with the string written above.
    EXPECT_EQ(shown, addressOf(tab));
    // The address holds both a b element and a script, so either would be found here if it had
    // been taken as markup. A script that ran would also have changed the title and failed the
    // wait before this.
    EXPECT_EQ(evaluate(tab, "String(document.querySelector('b') === null && document.scripts.length === 0)"), std::optional<std::string>("true"));
}

TEST_F(LoadFailureTest, retryLoadsThePageOnceTheServerAnswers)
{
    // The number is kept so that a server can later be started at the very address that was
    // refused.
    int port = closedPort();
    std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
    auto tab = openTab();
    tab->load(*Url::parse(address));
    ASSERT_TRUE(waitForTitle(tab, "Connexion refusée"));

    TestServer late(TestServer::Address::ipv4, TestServer::Security::plain, port);
    // Another process could have taken the port in the meantime; the test then ends here instead
    // of waiting for a page that cannot come.
    ASSERT_EQ(late.port(), port);
    late.page("/", "<title>Enfin</title>");
    ASSERT_TRUE(clickElement(tab, "#retry"));
    ASSERT_TRUE(waitForTitle(tab, "Enfin"));
    EXPECT_EQ(tab->url.get()->absoluteString(), address);
    // The list must hold the address once, so the refused attempt and the error page left nothing
    // in it. The visit may be recorded after the title shows, hence the wait.
    EXPECT_TRUE(runUntil([&] { return historyAddresses() == std::vector<std::string> { address }; }, pageTimeout));
}

TEST_F(LoadFailureTest, aStoppedLoadShowsNoErrorPage)
{
    // A server that never answers keeps the load going until it is stopped.
    SilentListener silent;
    ASSERT_TRUE(silent.isListening());
    server.page("/", "<title>Reste</title>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    tab->load(*Url::parse("http://[::1]:" + std::to_string(silent.port()) + "/"));
    // Either kind of connection will do, because an address on ::1 may be tried over TLS first.
    ASSERT_TRUE(runUntil([&] { return silent.plainConnections() + silent.tlsConnections() > 0; }, pageTimeout));
    tab->controller->stop();
    ASSERT_TRUE(runPast(1.0));
    EXPECT_STREQ(webkit_web_view_get_title(viewOf(tab)), "Reste") << "the page shown stays";
    EXPECT_EQ(evaluate(tab, "document.querySelector('#retry') === null"), std::optional<std::string>("true"));
}

TEST_F(LoadFailureTest, aRestoredTabThatCannotBeReachedIsSavedBackWithItsAddress)
{
    m_settings.restoreSession.set(true);
    struct Case {
        std::string address;
        const char* shown;
    } cases[] = {
        { "http://127.0.0.1:" + std::to_string(closedPort()) + "/perdu", "Connexion refusée" },
        // A port kept for other services: the engine puts up an empty page
        // without reporting a failure.
        { "http://127.0.0.1:1/reserve", "Adresse bloquée" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.address);
        TemporaryFolder profile;
        // Slashes are written as \/ in the session file. The same escaped form is used to build
        // the file and to search what is saved back.
        std::string escaped = test.address;
        for (size_t slash = escaped.find('/'); slash != std::string::npos; slash = escaped.find('/', slash + 2))
            escaped.replace(slash, 1, "\\/");
        ASSERT_TRUE(writeAtomically(R"([{"id":"0A1B2C3D-0000-4000-8000-000000000001","name":"Perso","icon":"person","tabs":[)"
                                        R"({"url":")" + escaped + R"(","title":"Avant","expanded":true,"children":[]}]}])",
            profile.file("workspaces.json")));
        // The file must be written before this, as the tab is expected right after construction.
        // The folder is declared earlier, so it outlives the store that uses it.
        BrowserStore restored({ profile.path(), m_settings, now, &m_defaults });
        auto tab = restored.activeTab();
        ASSERT_TRUE(tab);
        ASSERT_EQ(tab->url.get()->absoluteString(), test.address);
        show(tab);
        ASSERT_TRUE(waitForTitle(tab, test.shown));
        ASSERT_TRUE(runPast(0.3));
        EXPECT_EQ(tab->url.get()->absoluteString(), test.address);
        // The error page's title is not the page's: the tab keeps its own.
        EXPECT_EQ(tab->title.get(), "Avant");

        restored.saveSessionNow();
        // Saving goes through the disk queue, so it has to be drained before the file is read
        // back.
        SerialQueue::disk().drain();
        std::string saved = readFile(profile.file("workspaces.json")).value_or("");
        EXPECT_NE(saved.find(escaped), std::string::npos) << saved;
        EXPECT_NE(saved.find("\"title\":\"Avant\""), std::string::npos) << saved;
        // The title of the error page and the blank address are what the view held in place of the
        // real page; neither may reach the saved session, or the tab would come back without its
        // own address or title.
        EXPECT_EQ(saved.find(test.shown), std::string::npos) << saved;
        EXPECT_EQ(saved.find("about:blank"), std::string::npos) << saved;
        // The tab is taken down while its store and folder still exist, and the loop then runs
        // briefly to let the teardown finish before both go.
        tab->tearDown();
        runFor(0.2);
    }
}

TEST(LoadErrorPageTest, escapingCoversEveryCharacterThatMeansSomethingInHTML)
{
    struct Case {
        const char* text;
        const char* escaped;
    } cases[] = {
        { "", "" },
        { "plain text é", "plain text é" },
        { "<script>", "&lt;script&gt;" },
        { "a & b", "a &amp; b" },
        { "\"quoted\" 'single'", "&quot;quoted&quot; &#39;single&#39;" },
        { "&amp;", "&amp;amp;" },
    };
    // The input is taken as plain text even if it looks escaped, so "&amp;" becomes "&amp;amp;".
    // Ampersands that the escaping itself adds must not be escaped again: "<" gives "&lt;" and not
    // "&amp;lt;".
    for (const auto& test : cases)
        EXPECT_EQ(escapeHTML(test.text), test.escaped) << test.text;
}

TEST(LoadErrorPageTest, eachFailureIsToldInFrench)
{
    struct Case {
        const char* domain;
        int code;
        LoadErrorKind kind;
        const char* title;
    } cases[] = {
        { "g-resolver-error-quark", 0, LoadErrorKind::hostNotFound, "Site introuvable" },
        { "g-io-error-quark", G_IO_ERROR_HOST_NOT_FOUND, LoadErrorKind::hostNotFound, "Site introuvable" },
        { "g-io-error-quark", G_IO_ERROR_CONNECTION_REFUSED, LoadErrorKind::connectionRefused, "Connexion refusée" },
        { "g-io-error-quark", G_IO_ERROR_TIMED_OUT, LoadErrorKind::timedOut, "Le site ne répond pas" },
        { "g-io-error-quark", G_IO_ERROR_NETWORK_UNREACHABLE, LoadErrorKind::noNetwork, "Pas de connexion au réseau" },
        { "g-tls-error-quark", 1, LoadErrorKind::secureConnection, "Connexion sécurisée impossible" },
        { "WebKitPolicyError", 103, LoadErrorKind::blocked, "Adresse bloquée" },
        { "WebKitNetworkError", 399, LoadErrorKind::other, "Page inaccessible" },
        { "soup-session-error-quark", 3, LoadErrorKind::other, "Page inaccessible" },
    };
    // Different domains may lead to the same kind: a resolver error and G_IO_ERROR_HOST_NOT_FOUND
    // both give hostNotFound. Errors with no kind of their own end in other, so there is a title
    // for them too.
    for (const auto& test : cases) {
        auto kind = classifyLoadError(test.domain, test.code);
        EXPECT_EQ(kind, test.kind) << test.domain << " " << test.code;
        EXPECT_EQ(loadErrorTexts(kind, "exemple.fr").title, test.title);
    }
}

TEST(LoadErrorPageTest, stoppedLoadsAndDownloadsShowNoPage)
{
    // The domain alone is not enough to decide. WebKitPolicyError gives no page for 102 but one
    // for 103, and WebKitNetworkError none for 302 but one for 399.
    EXPECT_FALSE(showsLoadErrorPage("WebKitNetworkError", 302));
    EXPECT_FALSE(showsLoadErrorPage("WebKitPolicyError", 102));
    EXPECT_TRUE(showsLoadErrorPage("WebKitPolicyError", 103));
    EXPECT_TRUE(showsLoadErrorPage("WebKitNetworkError", 399));
    EXPECT_TRUE(showsLoadErrorPage("g-io-error-quark", G_IO_ERROR_CONNECTION_REFUSED));
}

TEST(LoadErrorPageTest, thePageCarriesNoMarkupFromItsInputs)
{
    // The address and the host each carry a tag, so both ways into the page are tried. Looking for
    // the escaped forms as well rules out a page that merely drops its inputs.
    std::string page = loadErrorPage(LoadErrorKind::hostNotFound, "http://x/<img src=x onerror=alert(1)>", "<i>hôte</i>");
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_NE(page.find("« &lt;i&gt;hôte&lt;/i&gt; »"), std::string::npos);
    EXPECT_NE(page.find(">Réessayer</button>"), std::string::npos);
}

}
