// chrome.webRequest, observing: an extension hears each request of the
// pages it may see, in Chrome's order and with its kind and tab, a
// redirect under the id of the request it continues, the end of a page's
// document and its failure; the headers only where its listener asked; a
// private tab's requests never, nor those of sites it was not granted.
// Invalid filters and blocking listeners are refused as Chrome does.
#include "RuntimeTestFixture.h"

#include <gio/gio.h>

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

constexpr const char* watcherID = "local-guetteur";
constexpr const char* elsewhereID = "local-guetteur-ailleurs";

class ExtensionWebRequestTest : public ExtensionRuntimeTest {
protected:
    ExtensionWebRequestTest()
    {
        server.page("/watched", "<!DOCTYPE html><html><head><title>Guet</title><script src=\"/watched.js\"></script></head>"
                                "<body><img src=\"/moved\" alt=\"\"></body></html>");
        server.handle("/watched.js", [](const TestServer::Request&) {
            return TestServer::Response { 200, "text/javascript", "document.title = 'Vu';", {} };
        });
        server.handle("/moved", [this](const TestServer::Request&) {
            return TestServer::Response { 302, "text/plain", "", { { "Location", server.url("/pixel.png") } } };
        });
        server.handle("/pixel.png", [](const TestServer::Request&) {
            // A transparent pixel.
            static const unsigned char png[] = { 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
                0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44,
                0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x00, 0x02, 0x00, 0x00, 0x05, 0x00, 0x01, 0xe9, 0xfa, 0xdc, 0xd8, 0x00, 0x00, 0x00, 0x00, 0x49,
                0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82 };
            return TestServer::Response { 200, "image/png", std::string(reinterpret_cast<const char*>(png), sizeof(png)), {} };
        });
    }

    InstalledExtension watcher { watcherID, "Guetteur", true, fixture("watcher-extension") };
    InstalledExtension elsewhere { elsewhereID, "Guetteur d'ailleurs", true, fixture("watcher-elsewhere-extension") };

    bool start()
    {
        extensions->items.set({ record, watcher, elsewhere });
        return loadExtension(watcher) && loadExtension(elsewhere) && backgroundReady(watcherID, "Array.isArray(globalThis.heard)")
            && backgroundReady(elsewhereID, "Array.isArray(globalThis.heard)");
    }

    // The events heard, from `from` on, as [event, url, type] for those of
    // the given events.
    json heard(const std::string& events, size_t from = 0)
    {
        return backgroundValue(watcherID, "globalThis.heard.slice(" + std::to_string(from) + ").filter((d) => " + events
                + ".includes(d.event) && !d.url.endsWith('/favicon.ico')).map((d) => [d.event, d.url, d.type])");
    }
    size_t heardCount() { return backgroundValue(watcherID, "globalThis.heard.length").get<size_t>(); }
};

TEST_F(ExtensionWebRequestTest, aPageItsScriptItsImageAndARedirectAreHeardInOrderWithTheirKindTabAndEnd)
{
    auto tab = openTab();
    ASSERT_TRUE(start());
    std::string page = server.url("/watched");
    std::string script = server.url("/watched.js");
    std::string moved = server.url("/moved");
    std::string pixel = server.url("/pixel.png");

    ASSERT_TRUE(loadAndWait(tab, page));
    ASSERT_TRUE(backgroundReady(watcherID, "['" + page + "', '" + script + "', '" + pixel
            + "'].every((url) => globalThis.heard.some((d) => d.event === 'onCompleted' && d.url === url))"));

    EXPECT_EQ(heard("['onBeforeRequest']"), json::array({ json::array({ "onBeforeRequest", page, "main_frame" }),
                                                json::array({ "onBeforeRequest", script, "script" }), json::array({ "onBeforeRequest", moved, "image" }),
                                                json::array({ "onBeforeRequest", pixel, "image" }) }));
    // Every event of the page's document, in Chrome's order, and the end of
    // each of its loads.
    EXPECT_EQ(backgroundValue(watcherID, "globalThis.heard.filter((d) => d.url === '" + page + "').map((d) => d.event)"),
        json::array({ "onBeforeRequest", "onBeforeSendHeaders", "onSendHeaders", "onHeadersReceived", "onResponseStarted", "onCompleted" }));
    EXPECT_EQ(backgroundValue(watcherID, "globalThis.heard.filter((d) => d.event === 'onCompleted' && !d.url.endsWith('/favicon.ico'))"
                                         ".map((d) => [d.url, d.statusCode, d.statusLine, d.fromCache]).sort()"),
        json::array({ json::array({ pixel, 200, "HTTP/1.1 200 OK", false }), json::array({ page, 200, "HTTP/1.1 200 OK", false }),
            json::array({ script, 200, "HTTP/1.1 200 OK", false }) }));

    // One tab, the page's own frame for all, the page's origin as initiator
    // of its loads, none for the page the person opened.
    int tabID = runtime->tabSync().extTab(tab).identifier();
    EXPECT_EQ(backgroundValue(watcherID, "[...new Set(globalThis.heard.map((d) => d.tabId))]"), json::array({ tabID }));
    EXPECT_EQ(backgroundValue(watcherID, "[...new Set(globalThis.heard.filter((d) => !d.url.endsWith('/favicon.ico')).map((d) => [d.frameId, d.parentFrameId, "
                                         "d.type === 'main_frame', d.initiator].join()))]"),
        json::array({ "0,-1,true,", "0,-1,false," + server.url("/").substr(0, server.url("/").size() - 1) }));
    EXPECT_EQ(backgroundValue(watcherID, "globalThis.heard.every((d) => typeof d.requestId === 'string' && typeof d.timeStamp === 'number' "
                                         "&& d.method === 'GET')"),
        true);

    // The redirect: its response ends the first address, under the id the
    // request keeps at the next.
    EXPECT_EQ(backgroundValue(watcherID, "globalThis.heard.filter((d) => d.url === '" + moved + "').map((d) => d.event)"),
        json::array({ "onBeforeRequest", "onBeforeSendHeaders", "onSendHeaders", "onHeadersReceived", "onBeforeRedirect" }));
    EXPECT_EQ(backgroundValue(watcherID, "(() => { const r = globalThis.heard.find((d) => d.event === 'onBeforeRedirect'); "
                                         "const next = globalThis.heard.find((d) => d.event === 'onBeforeRequest' && d.url === '" + pixel + "'); "
                                         "const first = globalThis.heard.find((d) => d.event === 'onBeforeRequest' && d.url === '" + moved + "'); "
                                         "return [r.redirectUrl, r.statusCode, r.requestId === next.requestId, r.requestId === first.requestId]; })()"),
        json::array({ pixel, 302, true, true }));
    EXPECT_EQ(backgroundValue(watcherID, "new Set(globalThis.heard.filter((d) => !d.url.endsWith('/favicon.ico')).map((d) => d.requestId)).size"), 3);

    // Headers only for the listener that asked.
    EXPECT_EQ(backgroundValue(watcherID, "globalThis.heard.some((d) => 'requestHeaders' in d || 'responseHeaders' in d)"), false);
    EXPECT_EQ(backgroundValue(watcherID, "globalThis.documents.map((d) => [d.url, Array.isArray(d.requestHeaders) "
                                         "&& d.requestHeaders.some((h) => h.name.toLowerCase() === 'accept')])"),
        json::array({ json::array({ page, true }) }));

    // Filters Chrome refuses are refused; so are blocking listeners.
    json refusals = backgroundValue(watcherID, "globalThis.refusals");
    ASSERT_EQ(refusals.size(), 5u);
    EXPECT_NE(refusals[0].get<std::string>().find("Missing required property 'urls'"), std::string::npos) << refusals[0];
    EXPECT_NE(refusals[1].get<std::string>().find("'127.0.0.1' is not a valid URL pattern"), std::string::npos) << refusals[1];
    EXPECT_NE(refusals[2].get<std::string>().find("Error at property 'types'"), std::string::npos) << refusals[2];
    EXPECT_NE(refusals[3].get<std::string>().find("'blocking' listeners are not supported"), std::string::npos) << refusals[3];
    EXPECT_NE(refusals[4].get<std::string>().find("Error at parameter 'extraInfoSpec'"), std::string::npos) << refusals[4];
    EXPECT_EQ(backgroundValue(watcherID, "globalThis.flushed"), 20);

    // The extension granted only example.org heard none of it.
    EXPECT_EQ(backgroundValue(elsewhereID, "globalThis.heard"), json::array());
}

TEST_F(ExtensionWebRequestTest, aFailedPageIsHeardWithItsErrorAndAPrivateTabNever)
{
    auto tab = openTab();
    ASSERT_TRUE(start());

    std::string closed = closedAddress();
    tab->controller->loadRequest(*Url::parse(closed));
    ASSERT_TRUE(backgroundReady(watcherID, "globalThis.heard.some((d) => d.event === 'onErrorOccurred')"));
    ASSERT_TRUE(runUntil([&] { return !webkit_web_view_is_loading(viewOf(tab)); }, pageTimeout));
    EXPECT_EQ(heard("['onBeforeRequest', 'onErrorOccurred', 'onCompleted']"),
        json::array({ json::array({ "onBeforeRequest", closed, "main_frame" }), json::array({ "onErrorOccurred", closed, "main_frame" }) }));
    EXPECT_EQ(backgroundValue(watcherID, "(() => { const e = globalThis.heard.find((d) => d.event === 'onErrorOccurred'); "
                                         "return [e.error.startsWith('net::ERR_') && e.error !== 'net::ERR_ABORTED', e.requestId === globalThis.heard[0].requestId, "
                                         "e.fromCache]; })()"),
        json::array({ true, true, false }));

    // A private tab's loads are never heard; the ordinary load after them
    // is.
    size_t before = heardCount();
    auto hidden = openTab(Kind::isPrivate);
    ASSERT_TRUE(loadAndWait(hidden, server.url("/watched")));
    ASSERT_TRUE(loadAndWait(tab, server.url("/two")));
    ASSERT_TRUE(backgroundReady(watcherID, "globalThis.heard.some((d) => d.event === 'onCompleted')"));
    EXPECT_EQ(heard("['onBeforeRequest', 'onCompleted']", before),
        json::array({ json::array({ "onBeforeRequest", server.url("/two"), "main_frame" }), json::array({ "onCompleted", server.url("/two"), "main_frame" }) }));
    EXPECT_EQ(backgroundValue(elsewhereID, "globalThis.heard"), json::array());
}

}
}
