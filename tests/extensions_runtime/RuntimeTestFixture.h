// What the extension runtime's tests share: a fresh profile with an
// extension store and runtime over it, pages from a SoupServer, and ways to
// read and drive an extension's background.
#pragma once

#include "TestServer.h"
#include "TestSupport.h"
#include "WebTestSupport.h"

#include "browser/BrowserTab.h"
#include "extensions/ExtensionBar.h"
#include "extensions/ExtensionPopup.h"
#include "extensions/ExtensionResources.h"
#include "extensions/ExtensionRuntime.h"
#include "extensions/ExtensionStore.h"
#include "platform/FileSystem.h"
#include "platform/Defaults.h"
#include "platform/SerialQueue.h"
#include "shell/Shortcuts.h"
#include "web/WebConfigFactory.h"
#include "web/WebViewHost.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/popover.h>
#include <gtkmm/popovermenu.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

// Gives each test a profile of its own, with a store and a runtime wired to each other, and
// answers the runtime's questions from plain members. A test lists its extensions in the store,
// loads them with loadExtension(), then waits with backgroundReady() before reading values out of
// the background. Evaluation in a background goes through evaluateIn(), which turns WebKit's
// asynchronous answer into a return value. Questions and notifications are recorded as they come,
// so a test sets the accept flags beforehand and reads the records afterwards. openStores() may be
// called again to play a new run over the same folder.
constexpr const char* markerID = "local-marqueur";

// A port on 127.0.0.1 where nothing listens: bound for a moment, then let
// go.
inline int closedPort()
{
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system pick a free port; the number is read back from the bound socket
    // below.
    GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
    g_socket_bind(socket, any, FALSE, nullptr);
    GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
    // The local address is null if it could not be read. The port is then 9, and there is nothing
    // to unref.
    int port = bound ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)) : 9;
    if (bound)
        g_object_unref(bound);
    g_object_unref(any);
    g_object_unref(loopback);
    // The socket was bound but never put to listen, and closing it gives the port back.
    g_socket_close(socket, nullptr);
    g_object_unref(socket);
    return port;
}

// An address on 127.0.0.1 where nothing listens.
inline std::string closedAddress()
{
    return "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
}

std::string fixture(const std::string& name)
{
    // The name is joined as it is and not checked, so a misspelt one shows only when the folder is
    // used.
    return std::string(VANTREL_RUNTIME_FIXTURES) + "/" + name;
}

// Starts the script and waits until its callback has run. No value comes back when there is no
// view yet or when the script threw, so callers that poll can treat both as "not yet". A null
// `world` means the page's own world.
std::optional<std::string> evaluateIn(WebKitWebView* view, const std::string& script, const char* world = nullptr)
{
    if (!view)
        return std::nullopt;
    struct Result {
        bool done { false };
        std::optional<std::string> text;
    } result;
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, world, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            auto* result = static_cast<Result*>(data);
            // Null when the script threw; the error's text is dropped, and `text` stays empty.
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
            if (value) {
                // Strings come back bare and other values as JSON: 'abc' gives abc, 42 gives 42,
                // true gives true. A script that ends in JSON.stringify therefore returns text
                // ready to parse, without a second layer of quotes.
                char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
                // There is no JSON for undefined, so WebKit returns null here and the word stands
                // in for it.
                result->text = text ? text : "undefined";
                g_free(text);
                g_object_unref(value);
            }
            // Set on failure too, so that a script that throws ends the wait at once instead of
            // using up the timeout.
            result->done = true;
        },
        &result);
    EXPECT_TRUE(runUntil([&] { return result.done; }, pageTimeout)) << "the script never answered";
    return result.text;
}

class ExtensionRuntimeTest : public WebTest {
protected:
    // The shortcuts are built over the defaults, so the defaults come first. adjustDependencies is
    // still empty at this point: a test that sets it has to call openStores() again for it to
    // count.
    ExtensionRuntimeTest()
    {
        server.page("/", "<!DOCTYPE html><html><head><title>Accueil</title></head><body><p>Bonjour</p></body></html>");
        server.page("/two", "<!DOCTYPE html><html><head><title>Deux</title></head><body><p>Deux</p></body></html>");
        browserDefaults = std::make_unique<Defaults>(joinPath(m_folder.path(), "defaults.json"));
        browserShortcuts = std::make_unique<Shortcuts>(*browserDefaults);
        openStores();
    }

    // Takes things down from user to used: the tabs, the attacher the runtime installed, the
    // runtime, the store its dependencies refer to, then the shortcuts and the defaults beneath
    // them. The disk queue is drained last, while the base class and its profile folder still
    // exist.
    ~ExtensionRuntimeTest() override
    {
        closeAllTabs();
        setExtensionControllerAttacher({});
        bar = nullptr;
        runtime.reset();
        extensions.reset();
        browserShortcuts.reset();
        browserDefaults.reset();
        SerialQueue::disk().drain();
    }

    // A new extension store and runtime over the same profile folder (a
    // new run of the program).
    void openStores()
    {
        // The attacher belongs to the old runtime, and the old runtime refers to the old store, so
        // they go in that order. On the first call the pointers are empty and the resets do
        // nothing.
        setExtensionControllerAttacher({});
        runtime.reset();
        extensions.reset();
        // Store and runtime need each other. The store is made first with no engine, and is given
        // the runtime through setEngine() once that exists. Its own permission questions are all
        // answered no.
        extensions = std::make_unique<ExtensionStore>(ExtensionStore::Dependencies {
            .dataFolder = m_folder.path(),
            .webStore = ChromeWebStore::standard(),
            .extensionsAvailable = [] { return true; },
            .showToast = [](const Toast&) {},
            .languageCode = [] { return std::string("fr"); },
            .engine = nullptr,
            .confirm = [](const PermissionRequest&, std::function<void(bool)> answer) { answer(false); },
        });
        // Most entries are functions that look at the fixture when called, so a flag or pointer
        // changed after openStores() still counts. Those left as {} are empty; a test that needs
        // one fills it in through adjustDependencies.
        ExtensionRuntime::Dependencies dependencies {
            .browser = [this]() -> BrowserStore& { return store(); },
            .extensions = [this]() -> ExtensionStore& { return *extensions; },
            .dataFolder = [this] { return m_folder.path(); },
            .keyWindow = [this] { return m_window; },
            .askAccess = [this](const PermissionRequest& request, std::function<void(bool)> answer) {
                // Recorded before it is answered, and answered at once, so acceptAccess must be
                // set before the extension asks.
                accessQuestions.push_back(request);
                answer(acceptAccess);
            },
            .networkSession = {},
            .uiLanguage = "fr",
            .compileRules = {},
            .browserShortcuts = [this]() -> const Shortcuts* { return browserShortcuts.get(); },
            .showNotification = [this](const std::string& key, const DesktopNotification& shown) { desktop[key] = shown; },
            .withdrawNotification = [this](const std::string& key) { desktop.erase(key); },
            .bookmarks = {},
            .downloads = {},
            .webDownloads = {},
            .favicons = {},
            .openFile = {},
            .revealFile = {},
            .confirmOpen = {},
            .logbook = [this] { return closedTabs; },
            .idleMonitor = {},
            .keepAwake = {},
            .speechOutput = {},
            .systemFolder = {},
            .confirmUninstall = [this](const UninstallQuestion& question, std::function<void(bool)> answer) {
                // As with access: the question is kept, and the answer is whatever acceptUninstall
                // holds at that moment.
                uninstallQuestions.push_back(question);
                answer(acceptUninstall);
            },
            // The default engine is a page of the local server.
            .searchAddress = [this](const std::string& text) {
                return *Url::parse(server.url("/recherche") + "?q=" + percentEncodeQuery(text));
            },
            .thirdPartyCookiesAllowed = [this] { return !m_settings.blockThirdPartyCookies.get(); },
            .overrideThirdPartyCookies = [this](std::optional<bool> allowed) { thirdPartyOverride = allowed; },
            .nativeHostFolders = [this] { return std::vector<std::string> { nativeHostFolder() }; },
        };
        // The last moment for a change, since the dependencies are moved into the runtime right
        // after.
        if (adjustDependencies)
            adjustDependencies(dependencies);
        runtime = std::make_unique<ExtensionRuntime>(std::move(dependencies));
        extensions->setEngine(runtime.get());
        runtime->installAsAttacher();
        // Only the marker extension is listed, and nothing is loaded yet. A test with other
        // extensions sets the list again after each openStores().
        extensions->items.set({ record });
    }

    // The private configuration folder's native messaging hosts.
    std::string nativeHostFolder() const { return joinPath(m_folder.path(), "config/Vantrel/NativeMessagingHosts"); }

    bool loadExtension() { return loadExtension(record); }

    // The callback says only that loading has ended; isLoaded() tells whether it succeeded. True
    // does not mean the background has run its script, which is what backgroundReady() waits for.
    [[nodiscard]] bool loadExtension(const InstalledExtension& which)
    {
        bool done = false;
        runtime->load(which, [&] { done = true; });
        return runUntil([&] { return done; }, pageTimeout) && runtime->isLoaded(which.id);
    }

    // Waits until the background has run its script.
    [[nodiscard]] bool backgroundReady() { return backgroundReady(markerID, "Array.isArray(globalThis.eventLog)"); }

    // Waits until `condition` holds in the extension's background.
    [[nodiscard]] bool backgroundReady(const std::string& id, const std::string& condition)
    {
        // The condition is reduced to true or false, so any truthy value will do. While the view
        // is missing or the condition throws, evaluateIn() gives nothing, which is not "true", and
        // the polling goes on.
        return runUntil([&] { return evaluateIn(runtime->backgroundView(id), "String(!!(" + condition + "))") == "true"; }, pageTimeout);
    }

    // A JSON value the background computes.
    json backgroundValue(const std::string& id, const std::string& expression)
    {
        // Null when the background gave no answer. Text that is not JSON, such as the "undefined"
        // of an undefined expression, parses to a discarded value instead of throwing.
        auto text = evaluateIn(runtime->backgroundView(id), "JSON.stringify(" + expression + ")");
        return text ? json::parse(*text, nullptr, false) : json();
    }

    json eventLog()
    {
        // Before the background has made its log this reads as an empty list.
        auto text = evaluateIn(runtime->backgroundView(markerID), "JSON.stringify(globalThis.eventLog || [])");
        return text ? json::parse(*text, nullptr, false) : json();
    }

    std::string mark(const std::shared_ptr<BrowserTab>& tab)
    {
        // A page without the attribute gives "null", unlike "?", which means no answer from the
        // page.
        return evaluate(tab, "String(document.documentElement.getAttribute('data-vantrel-mark'))").value_or("?");
    }

    // Posts `body` (a JavaScript expression) on the page's world to the
    // named handler and answers what came back, as text.
    std::string postFromPage(const std::shared_ptr<BrowserTab>& tab, const std::string& handler, const std::string& body)
    {
        // The handler's name is quoted through json, while `body` is pasted in as code. The
        // prefixes keep the outcomes apart: the string hi gives "answer:hi", an object {a: 1}
        // gives answer:{"a":1}, a refusal starts with "rejected:", and a handler the page cannot
        // see gives "absent".
        evaluate(tab, "window.__answer = undefined; (() => { const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers["
                + json(handler).dump() + "]; if (!h) { window.__answer = 'absent'; return; } h.postMessage(" + body
                + ").then((r) => { window.__answer = 'answer:' + (typeof r === 'string' ? r : JSON.stringify(r)); }, (e) => { window.__answer = 'rejected:' + e; }); })(); 0");
        std::string answer;
        EXPECT_TRUE(runUntil([&] {
            // "undefined" can only mean that nothing has come back yet, since even an undefined
            // reply is stored as "answer:undefined".
            answer = evaluate(tab, "String(window.__answer)").value_or("undefined");
            return answer != "undefined";
        }, pageTimeout)) << "the page never got an answer";
        return answer;
    }

    TestServer server;
    // Set up before the constructor's body runs, which matters because openStores() lists it from
    // there.
    InstalledExtension record { markerID, "Marqueur", true, fixture("marker-extension") };
    std::unique_ptr<ExtensionStore> extensions;
    std::unique_ptr<ExtensionRuntime> runtime;
    ExtensionBar* bar { nullptr };
    // Not cleared by openStores(), so the questions of several runs add up.
    std::vector<PermissionRequest> accessQuestions;
    // Access is refused unless a test says otherwise.
    bool acceptAccess { false };
    // The browser's own shortcuts, over defaults of this profile.
    std::unique_ptr<Defaults> browserDefaults;
    std::unique_ptr<Shortcuts> browserShortcuts;
    // The notifications on the desktop now, by key.
    std::map<std::string, DesktopNotification> desktop;
    // The Logbook of this profile's closed tabs, when a test makes one.
    LogbookStore* closedTabs { nullptr };
    // Changes a test makes to the runtime's dependencies (before
    // openStores()).
    std::function<void(ExtensionRuntime::Dependencies&)> adjustDependencies;
    // What extensions asked to remove, and the person's answer.
    std::vector<UninstallQuestion> uninstallQuestions;
    bool acceptUninstall { false };
    // An extension's third-party cookie choice over the person's.
    std::optional<bool> thirdPartyOverride;
};

}
}
