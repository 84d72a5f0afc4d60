// chrome.proxy: an extension's fixed proxy carries the ordinary tabs' pages
// (never a private tab's) until it clears it; get() tells who controls the
// setting, the extension installed last winning whatever the order they set
// it in; a failure to reach the proxy reaches the controlling extension's
// proxy.onProxyError; PAC scripts and wrongly typed values are refused.
// The proxy is a local libsoup server answering every request with a page
// that names the host asked for, so no name is ever looked up.
#include "RuntimeTestFixture.h"

#include <gio/gio.h>

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

constexpr const char* relayID = "local-relais";
constexpr const char* laterRelayID = "local-relais-bis";

class ExtensionProxyTest : public ExtensionRuntimeTest {
protected:
    ExtensionProxyTest()
    {
        // The pages asked for are plain http ones: the HTTPS upgrade would
        // first ask the proxy for a tunnel to port 443, which this relay,
        // speaking plain HTTP only, does not open.
        m_settings.httpsUpgrade.set(false);
        for (const char* path : { "/", "/two" }) {
            proxy.handle(path, [](const TestServer::Request& request) {
                return TestServer::Response { .body = "<!DOCTYPE html><html><head><title>Relais</title></head><body><p id=\"relais\">" + request.header("host")
                        + "</p></body></html>",
                    .headers = {} };
            });
        }
    }

    bool start(const InstalledExtension& which)
    {
        return loadExtension(which) && backgroundReady(which.id, "Array.isArray(globalThis.heard)");
    }

    // A call's outcome in `id`'s background: the value, or {"error": message}.
    json outcome(const std::string& call, const std::string& id = relayID)
    {
        evaluateIn(runtime->backgroundView(id), "globalThis.outcome = undefined; Promise.resolve().then(() => " + call
                + ").then((value) => { globalThis.outcome = { value: value === undefined ? null : value }; }, (error) => { globalThis.outcome = { error: error.message }; }); 0");
        EXPECT_TRUE(backgroundReady(id, "globalThis.outcome !== undefined"));
        json result = backgroundValue(id, "globalThis.outcome");
        return result.contains("value") ? result["value"] : json { { "error", result.value("error", "") } };
    }

    // The host the proxy's page names, or "" when the page is not its.
    std::string relayedHost(const std::shared_ptr<BrowserTab>& tab)
    {
        return evaluate(tab, "(document.getElementById('relais') || { textContent: '' }).textContent").value_or("?");
    }

    // What the proxy was asked, for a failure's message.
    std::string relayedRequests() const
    {
        std::string said = "the proxy was asked:";
        for (const auto& request : proxy.requests())
            said += "\n  " + request.method + " " + request.path + " (host " + request.header("host") + ", from port "
                + std::to_string(request.peerPort) + ")";
        return said;
    }

    std::string fixedServers(int port, const std::string& extra = "") const
    {
        return "{ mode: 'fixed_servers', rules: { singleProxy: { host: '127.0.0.1', port: " + std::to_string(port) + " }" + extra + " } }";
    }

    json systemSetting(const char* level) const { return { { "value", { { "mode", "system" } } }, { "levelOfControl", level } }; }

    TestServer proxy;
    InstalledExtension relay { relayID, "Relais", true, fixture("relay-extension") };
    InstalledExtension laterRelay { laterRelayID, "Relais bis", true, fixture("relay-extension") };
};

TEST_F(ExtensionProxyTest, aFixedProxyCarriesTheOrdinaryTabsUntilClearedAndNeverAPrivateTab)
{
    auto tab = openTab();
    extensions->items.set({ record, relay });
    ASSERT_TRUE(start(relay));
    EXPECT_EQ(outcome("chrome.proxy.settings.get({})"), systemSetting("controllable_by_this_extension"));

    // Loopback addresses go through it too only when told "<-loopback>".
    EXPECT_EQ(outcome("chrome.proxy.settings.set({ value: " + fixedServers(proxy.port(), ", bypassList: ['<-loopback>']") + ", scope: 'regular' })"), json());
    json value = { { "mode", "fixed_servers" },
        { "rules", { { "singleProxy", { { "scheme", "http" }, { "host", "127.0.0.1" }, { "port", proxy.port() } } }, { "bypassList", { "<-loopback>" } } } } };
    EXPECT_EQ(outcome("chrome.proxy.settings.get({})"), (json { { "value", value }, { "levelOfControl", "controlled_by_this_extension" } }));
    ASSERT_TRUE(loadAndWait(tab, "http://example.invalid/"));
    EXPECT_EQ(relayedHost(tab), "example.invalid");
    ASSERT_TRUE(loadAndWait(tab, server.url("/two")));
    EXPECT_EQ(relayedHost(tab), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_TRUE(server.requestsFor("/two").empty());

    // A private tab's pages never go through an extension's proxy.
    auto secret = openTab(Kind::isPrivate);
    ASSERT_TRUE(loadAndWait(secret, server.url("/two")));
    EXPECT_EQ(evaluate(secret, "document.title"), "Deux");
    EXPECT_EQ(server.requestsFor("/two").size(), 1u);

    // Cleared: straight to the server again.
    EXPECT_EQ(outcome("chrome.proxy.settings.clear({})"), json());
    EXPECT_EQ(outcome("chrome.proxy.settings.get({})"), systemSetting("controllable_by_this_extension"));
    size_t relayed = proxy.requests().size();
    show(tab);
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    EXPECT_EQ(evaluate(tab, "document.title"), "Accueil");
    EXPECT_EQ(proxy.requests().size(), relayed) << relayedRequests();
    EXPECT_EQ(server.requestsFor("/").size(), 1u);

    ASSERT_TRUE(backgroundReady(relayID, "globalThis.heard.length >= 2"));
    EXPECT_EQ(backgroundValue(relayID, "globalThis.heard"),
        json::array({ json::array({ "change", "fixed_servers", "controlled_by_this_extension" }),
            json::array({ "change", "system", "controllable_by_this_extension" }) }));
}

TEST_F(ExtensionProxyTest, theExtensionInstalledLastControlsTheProxyAndHearsItsErrors)
{
    auto tab = openTab();
    extensions->items.set({ record, relay, laterRelay });
    ASSERT_TRUE(start(laterRelay));
    ASSERT_TRUE(start(relay));
    // The later one's proxy, where nothing listens, is in force even though
    // the earlier one sets its own after it.
    EXPECT_EQ(outcome("chrome.proxy.settings.set({ value: " + fixedServers(closedPort()) + " })", laterRelayID), json());
    EXPECT_EQ(outcome("chrome.proxy.settings.set({ value: " + fixedServers(proxy.port(), ", bypassList: ['<local>', '10.0.0.0/8', '*.example.org:8080']") + " })"), json());
    EXPECT_EQ(outcome("chrome.proxy.settings.get({})")["levelOfControl"], "controlled_by_other_extensions");
    EXPECT_EQ(outcome("chrome.proxy.settings.get({})", laterRelayID)["levelOfControl"], "controlled_by_this_extension");

    ASSERT_TRUE(loadAndWait(tab, "http://example.invalid/"));
    EXPECT_EQ(relayedHost(tab), "");
    ASSERT_TRUE(backgroundReady(laterRelayID, "globalThis.heard.some((entry) => entry[0] === 'error')"));
    EXPECT_EQ(backgroundValue(laterRelayID, "globalThis.heard.filter((entry) => entry[0] === 'error')[0]"),
        json::array({ "error", "net::ERR_PROXY_CONNECTION_FAILED", true, "" }));
    EXPECT_EQ(backgroundValue(relayID, "globalThis.heard.filter((entry) => entry[0] === 'error').length"), 0);

    // The later one goes: the earlier one's proxy comes into force.
    runtime->unload(laterRelayID);
    EXPECT_EQ(outcome("chrome.proxy.settings.get({})")["levelOfControl"], "controlled_by_this_extension");
    ASSERT_TRUE(backgroundReady(relayID, "globalThis.heard.some((entry) => entry[2] === 'controlled_by_this_extension')"));
    // The tab still shows the failed load of this same address, finished:
    // the relayed page is waited for itself. The network process takes the
    // new proxy in its own time, so a load asked at once may still try the
    // one that went: the page is asked again, as a person reloads it.
    bool relayed = false;
    for (int attempt = 0; attempt < 4 && !relayed; ++attempt) {
        ASSERT_TRUE(loadAndWait(tab, "http://example.invalid/"));
        relayed = runUntil([&] { return relayedHost(tab) == "example.invalid"; }, 10);
    }
    EXPECT_TRUE(relayed) << relayedHost(tab);
}

TEST_F(ExtensionProxyTest, pacScriptsAndWronglyTypedValuesAreRefusedAndChangeNothing)
{
    extensions->items.set({ record, relay });
    ASSERT_TRUE(start(relay));
    const std::string pac = "The proxy mode \"pac_script\" is not supported by this browser: WebKitGTK takes no PAC script from a program "
                            "(a PAC script of the system's proxy settings is followed in the mode \"system\").";
    const std::string port = "Error in invocation of types.ChromeSetting.set: 'value.rules.singleProxy.port' must be an integer from 1 to 65535.";
    const std::string host = "Error in invocation of types.ChromeSetting.set: 'value.rules.singleProxy.host' must be a host name or an IP address.";
    struct Case {
        std::string details;
        std::string error;
    };
    const Case cases[] = {
        { "{ value: { mode: 'pac_script', pacScript: { data: 'function FindProxyForURL() { return \"DIRECT\"; }' } } }", pac },
        { "{ value: { mode: 'auto_detect' } }", "The proxy mode \"auto_detect\" is not supported by this browser: WebKitGTK takes no PAC script from a program "
                                                 "(a PAC script of the system's proxy settings is followed in the mode \"system\")." },
        { "{ value: " + fixedServers(70000) + " }", port },
        { "{ value: " + fixedServers(0) + " }", port },
        { "{ value: { mode: 'fixed_servers', rules: { singleProxy: { host: '127.0.0.1', port: '8080' } } } }", port },
        { "{ value: { mode: 'fixed_servers', rules: { singleProxy: { host: 'relais.test/chemin' } } } }", host },
        { "{ value: { mode: 'fixed_servers', rules: { singleProxy: { host: 'user@relais.test' } } } }", host },
        { "{ value: { mode: 'fixed_servers', rules: { singleProxy: { host: 'relais test' } } } }", host },
        { "{ value: { mode: 'fixed_servers', rules: { singleProxy: { host: 7 } } } }",
            "Error in invocation of types.ChromeSetting.set: 'value.rules.singleProxy.host' must be a string." },
        { "{ value: { mode: 'fixed_servers', rules: { singleProxy: { scheme: 'gopher', host: 'relais.test' } } } }",
            "Error in invocation of types.ChromeSetting.set: 'value.rules.singleProxy.scheme' must be \"http\", \"https\", \"quic\", \"socks4\" or \"socks5\"." },
        { "{ value: { mode: 'fixed_servers', rules: {} } }",
            "Error in invocation of types.ChromeSetting.set: 'value.rules' must name a proxy server (singleProxy, proxyForHttp, proxyForHttps, proxyForFtp or fallbackProxy)." },
        { "{ value: " + fixedServers(8080, ", bypassList: ['ex ample.org']") + " }",
            "Error in invocation of types.ChromeSetting.set: the bypass entry \"ex ample.org\" is not a host name, an address, an address range, \"<local>\" or \"<-loopback>\"." },
        { "{ value: { mode: 'partout' } }",
            "Error in invocation of types.ChromeSetting.set: 'value.mode' must be \"direct\", \"auto_detect\", \"pac_script\", \"fixed_servers\" or \"system\"." },
        { "{ value: " + fixedServers(8080) + ", scope: 'incognito_persistent' }", "You do not have permission to access incognito preferences." },
        { "{}", "Error in invocation of types.ChromeSetting.set: 'value' is required." },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(outcome("chrome.proxy.settings.set(" + entry.details + ")"), (json { { "error", entry.error } })) << entry.details;
    EXPECT_EQ(outcome("chrome.proxy.settings.get({})"), systemSetting("controllable_by_this_extension"));
    EXPECT_EQ(backgroundValue(relayID, "globalThis.heard"), json::array());
}

}
}
