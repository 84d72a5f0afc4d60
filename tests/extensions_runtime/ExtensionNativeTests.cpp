// Native messaging: an extension with "nativeMessaging" talks to a small
// echo program of the tests through its manifest in the profile's private
// configuration folder; hosts not meant for it, badly named, missing or
// misbehaving are refused or disconnected with Chrome's errors, and the
// host ends with its port or with the extension.
#include "RuntimeTestFixture.h"

#include "extensions/ExtensionResources.h"
#include "extensions/NativeMessagingHost.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <csignal>
#include <fstream>

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

// The identifier is not what the host sees: origin() passes it through extensionURLHost first.
// echoName has to fit the host name rule checked at the end of these tests (lower-case letters,
// digits, underscores, single dots between parts), or each call would be refused before its
// manifest is looked for.
constexpr const char* nativeID = "local-natif";
constexpr const char* echoName = "org.vantrel.echo";

class ExtensionNativeTest : public ExtensionRuntimeTest {
protected:
    InstalledExtension native { nativeID, "Natif", true, fixture("native-extension") };

    // The closing slash belongs to the value: the same text goes into "allowed_origins" and is
    // compared with what the host reports it was told.
    std::string origin() const { return "chrome-extension://" + extensionURLHost(nativeID) + "/"; }

    // The file's name and the "name" inside the manifest are given separately, so that a test can
    // make them disagree. The folder may exist already, and an earlier manifest of the same name
    // is overwritten. The temporary stream closes at the end of its statement, so the file is
    // complete on return.
    void installHost(const std::string& name, const json& manifest)
    {
        g_mkdir_with_parents(nativeHostFolder().c_str(), 0700);
        std::ofstream(joinPath(nativeHostFolder(), name + ".json")) << manifest.dump();
    }

    json echoManifest(const std::string& name, const json& origins, const json& changes = json::object())
    {
        json manifest { { "name", name }, { "description", "Écho" }, { "path", VANTREL_ECHO_NATIVE_HOST }, { "type", "stdio" }, { "allowed_origins", origins } };
        // A merge patch replaces key by key: a change of { "path": "/" } leaves name, type and
        // origins as they were. A null in the changes would remove its key.
        manifest.merge_patch(changes);
        return manifest;
    }

    // The manifest is written before the extension loads. The extension counts as ready once its
    // background script has made the `heard` list, which the other helpers read.
    bool start()
    {
        installHost(echoName, echoManifest(echoName, json::array({ origin() })));
        extensions->items.set({ record, native });
        return loadExtension(native) && backgroundReady(nativeID, "Array.isArray(globalThis.heard)");
    }

    // Runs a call that answers a promise and gives its outcome: the value,
    // or {"error": message}.
    json outcome(const std::string& call)
    {
        // Clearing the old outcome first keeps the wait below from taking an earlier call's result
        // for this one. An undefined value becomes null, since JSON has no undefined and the
        // "value" key would be lost. The closing 0 gives the script a plain number as its result
        // instead of a promise.
        evaluateIn(runtime->backgroundView(nativeID), "globalThis.outcome = undefined; " + call
                + ".then((value) => { globalThis.outcome = { value: value === undefined ? null : value }; }, (error) => { globalThis.outcome = { error: error.message }; }); 0");
        // A fatal ASSERT is not possible in a function that returns a value, so a timeout is
        // recorded here and the read below still takes place.
        EXPECT_TRUE(backgroundReady(nativeID, "globalThis.outcome !== undefined"));
        return backgroundValue(nativeID, "globalThis.outcome");
    }

    // Entries stand in order of arrival, each {"message": ...} with the host's answer or
    // {"disconnected": error}.
    json heard() { return backgroundValue(nativeID, "globalThis.heard"); }

    // Waits for at least `count` entries, counted since the list was last emptied.
    bool heardCount(size_t count)
    {
        return backgroundReady(nativeID, "globalThis.heard.length >= " + std::to_string(count));
    }

    // Signal 0 delivers nothing and just asks whether the process exists. Another error, such as
    // EPERM, would mean it does, hence the check for ESRCH. An ended child that nobody has waited
    // for still exists, so this also requires the host to be reaped.
    [[nodiscard]] static bool processGone(int pid)
    {
        return runUntil([&] { return kill(pid, 0) != 0 && errno == ESRCH; }, pageTimeout);
    }
};

TEST_F(ExtensionNativeTest, portCarriesMessagesBothWaysAndEndsTheHostOnDisconnect)
{
    ASSERT_TRUE(start());
    // Both messages are posted right after the port opens, without waiting for the host to start;
    // they must still arrive, and in order.
    evaluateIn(runtime->backgroundView(nativeID), "openHost('org.vantrel.echo'); port.postMessage({ texte: 'bonjour' }); port.postMessage([1, 2]); 0");
    ASSERT_TRUE(heardCount(2));
    json log = heard();
    EXPECT_EQ(log[0]["message"]["echo"], json({ { "texte", "bonjour" } }));
    EXPECT_EQ(log[1]["message"]["echo"], json::array({ 1, 2 }));
    // The host is told the extension's origin, as in Chrome.
    EXPECT_EQ(log[0]["message"]["origin"], origin());
    int pid = log[0]["message"]["pid"].get<int>();
    // The host must be seen alive first, or its absence after the disconnect would prove nothing.
    EXPECT_EQ(kill(pid, 0), 0);

    evaluateIn(runtime->backgroundView(nativeID), "port.disconnect(); 0");
    EXPECT_TRUE(processGone(pid));
}

TEST_F(ExtensionNativeTest, singleMessageGetsTheHostsAnswer)
{
    ASSERT_TRUE(start());
    // "clé" has three letters but four bytes in UTF-8, so a message length counted in letters
    // would not fit.
    json answer = outcome("chrome.runtime.sendNativeMessage('org.vantrel.echo', { question: 'clé', n: 3 })");
    EXPECT_EQ(answer["value"]["echo"], json({ { "question", "clé" }, { "n", 3 } }));
    // The host of one message ends with its answer.
    EXPECT_TRUE(processGone(answer["value"]["pid"].get<int>()));
}

TEST_F(ExtensionNativeTest, hostsNotMeantForTheExtensionAreRefused)
{
    ASSERT_TRUE(start());
    // A sound manifest that names another extension's origin: the one case here that answers
    // "forbidden" rather than "not found".
    installHost("org.vantrel.other", echoManifest("org.vantrel.other", json::array({ "chrome-extension://abcdefghijklmnopabcdefghijklmnop/" })));
    // The file is named misnamed but the manifest inside says echo; the two must agree.
    installHost("org.vantrel.misnamed", echoManifest("org.vantrel.echo", json::array({ origin() })));
    installHost("org.vantrel.relative", echoManifest("org.vantrel.relative", json::array({ origin() }), json({ { "path", "echo_native_host" } })));
    installHost("org.vantrel.pipe", echoManifest("org.vantrel.pipe", json::array({ origin() }), json({ { "type", "socket" } })));
    // The path is absolute and exists, but is a folder and cannot be run as a program.
    installHost("org.vantrel.folder", echoManifest("org.vantrel.folder", json::array({ origin() }), json({ { "path", "/" } })));
    // Written directly, as installHost can write just complete JSON.
    std::ofstream(joinPath(nativeHostFolder(), "org.vantrel.broken.json")) << "{\"name\": \"org.vantrel.broken\", ";
    // Three groups: a host that exists for someone else, hosts with no usable manifest (absent has
    // no file at all), and names refused for their form. "Org.Vantrel.Echo" differs from the
    // installed host by its capitals alone, and "../echo" would lead out of the folder.
    struct Case {
        const char* name;
        const char* error;
    } cases[] = {
        { "org.vantrel.other", nativeMessaging::forbidden },
        { "org.vantrel.absent", nativeMessaging::notFound },
        { "org.vantrel.misnamed", nativeMessaging::notFound },
        { "org.vantrel.relative", nativeMessaging::notFound },
        { "org.vantrel.pipe", nativeMessaging::notFound },
        { "org.vantrel.folder", nativeMessaging::notFound },
        { "org.vantrel.broken", nativeMessaging::notFound },
        { "Org.Vantrel.Echo", nativeMessaging::invalidName },
        { "org..vantrel", nativeMessaging::invalidName },
        { ".org.vantrel", nativeMessaging::invalidName },
        { "org.vantrel.", nativeMessaging::invalidName },
        { "../echo", nativeMessaging::invalidName },
        { "", nativeMessaging::invalidName },
    };
    for (const auto& entry : cases) {
        // Dumping the name as JSON quotes it as a JavaScript string, so even the empty name makes
        // a well-formed call.
        json answer = outcome("chrome.runtime.sendNativeMessage(" + json(entry.name).dump() + ", {})");
        EXPECT_EQ(answer, json({ { "error", entry.error } })) << entry.name;
    }
    // A port to a refused host disconnects with the same error.
    evaluateIn(runtime->backgroundView(nativeID), "openHost('org.vantrel.other'); 0");
    ASSERT_TRUE(heardCount(1));
    // Opening the port does not throw: the refusal comes as the first and sole event of the port.
    EXPECT_EQ(heard()[0], json({ { "disconnected", nativeMessaging::forbidden } }));
}

TEST_F(ExtensionNativeTest, misbehavingHostIsDisconnectedAndTheProgramGoesOn)
{
    ASSERT_TRUE(start());
    for (const char* command : { "oversized", "garbled" }) {
        // The list is emptied in place, or the two entries of the first round would satisfy the
        // waits of the second at once. The stderr command is answered with a message, which gives
        // the process number while the host still behaves.
        evaluateIn(runtime->backgroundView(nativeID), "heard.length = 0; openHost('org.vantrel.echo'); port.postMessage({ command: 'stderr' }); 0");
        ASSERT_TRUE(heardCount(1)) << command;
        int pid = heard()[0]["message"]["pid"].get<int>();
        evaluateIn(runtime->backgroundView(nativeID), "port.postMessage({ command: " + json(command).dump() + " }); 0");
        ASSERT_TRUE(heardCount(2)) << command;
        // The second entry is the disconnection itself, so nothing of the bad output was handed to
        // the extension as a message.
        EXPECT_EQ(heard()[1], json({ { "disconnected", nativeMessaging::communicationError } })) << command;
        EXPECT_TRUE(processGone(pid)) << command;
    }
    // Still answering.
    json answer = outcome("chrome.runtime.sendNativeMessage('org.vantrel.echo', 'encore')");
    EXPECT_EQ(answer["value"]["echo"], "encore");
}

TEST_F(ExtensionNativeTest, unloadingTheExtensionEndsItsHosts)
{
    ASSERT_TRUE(start());
    evaluateIn(runtime->backgroundView(nativeID), "openHost('org.vantrel.echo'); port.postMessage(1); 0");
    ASSERT_TRUE(heardCount(1));
    // Read before the unload, since heard() needs the background view.
    int pid = heard()[0]["message"]["pid"].get<int>();
    runtime->unload(nativeID);
    EXPECT_TRUE(processGone(pid));
}

TEST_F(ExtensionNativeTest, closingTheTabOfAnExtensionPageEndsItsHost)
{
    ASSERT_TRUE(start());
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, extensionResourceURL(nativeID, "page.html")));
    std::string pid;
    ASSERT_TRUE(runUntil([&] {
        // The page opens its own host, without a call from here. Until its first message arrives
        // the script gives an empty string, which keeps the wait going.
        pid = evaluate(tab, "globalThis.pageHeard && pageHeard.length ? String(pageHeard[0].pid) : ''").value_or("");
        return !pid.empty();
    }, pageTimeout));
    // The background's own host lives on.
    evaluateIn(runtime->backgroundView(nativeID), "openHost('org.vantrel.echo'); port.postMessage(1); 0");
    ASSERT_TRUE(heardCount(1));
    int backgroundPid = heard()[0]["message"]["pid"].get<int>();

    store().closeTab(tab);
    EXPECT_TRUE(processGone(std::stoi(pid)));
    EXPECT_EQ(kill(backgroundPid, 0), 0);
    // A living process is not enough: the background's port must still carry a message after the
    // tab has closed.
    evaluateIn(runtime->backgroundView(nativeID), "port.postMessage(2); 0");
    EXPECT_TRUE(heardCount(2));
}

TEST_F(ExtensionNativeTest, withoutThePermissionThereIsNoNativeMessaging)
{
    ASSERT_TRUE(start());
    // The fixture's default extension lacks the permission and runs beside the one that has it.
    // The second check shows that the functions exist at all, so that the first cannot pass for a
    // wrong reason.
    ASSERT_TRUE(loadExtension() && backgroundReady());
    EXPECT_EQ(evaluateIn(runtime->backgroundView(markerID), "String('connectNative' in chrome.runtime) + ' ' + String('sendNativeMessage' in chrome.runtime)"), "false false");
    EXPECT_EQ(evaluateIn(runtime->backgroundView(nativeID), "String('connectNative' in chrome.runtime) + ' ' + String('sendNativeMessage' in chrome.runtime)"), "true true");
}

TEST(NativeMessagingHost, namesAndFolders)
{
    for (const char* good : { "com.example.host", "a", "keepassxc_browser", "org.keepassxc.keepassxc_browser", "a1.b2" })
        EXPECT_TRUE(nativeMessaging::isValidHostName(good)) << good;
    for (const char* bad : { "", ".a", "a.", "a..b", "A", "a-b", "a/b", "a b", "é" })
        EXPECT_FALSE(nativeMessaging::isValidHostName(bad)) << bad;
    // The order counts: the person's own folder comes first, then the system's.
    auto folders = nativeMessaging::standardFolders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], joinPath(joinPath(g_get_user_config_dir(), "Vantrel"), "NativeMessagingHosts"));
    EXPECT_EQ(folders[1], "/etc/vantrel/native-messaging-hosts");
    // A frame is a four-byte length in the machine's byte order, then the text: "{}" gives the
    // number 2 and six bytes in all. The bytes are copied out, as the string's data need not be
    // aligned for an integer.
    std::string framed = nativeMessaging::frame("{}");
    uint32_t length = 0;
    std::memcpy(&length, framed.data(), sizeof length);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(framed.substr(4), "{}");
}

}
}

namespace vantrel {
namespace {

constexpr const char* identityID = "local-identite";

class ExtensionIdentityTest : public ExtensionRuntimeTest {
protected:
    InstalledExtension identity { identityID, "Identité", true, fixture("identity-extension") };

    // The host part is derived from the extension's identifier; "retour" is a path the extension
    // adds to it.
    std::string redirect() const { return "https://" + extensionURLHost(identityID) + ".chromiumapp.org/retour"; }

    bool start()
    {
        // The site's sign-in page sends the person back with a code; another
        // page waits for the person.
        server.handle("/autoriser", [this](const TestServer::Request&) {
            TestServer::Response response;
            response.status = 302;
            // No test server answers at this address, so the flow has to recognise it when the
            // page is sent there and not wait for it to load.
            response.headers.push_back({ "Location", redirect() + "?code=abc&state=x1" });
            return response;
        });
        server.page("/connexion", "<!DOCTYPE html><html><head><title>Connexion</title></head><body><p>Votre mot de passe</p></body></html>");
        extensions->items.set({ record, identity });
        return loadExtension(identity) && backgroundReady(identityID, "typeof globalThis.redirect === 'string'");
    }

    // Starts the call without waiting, so that a test can act on the window while the flow is
    // pending; outcome() collects the result afterwards.
    void launch(const std::string& call)
    {
        evaluateIn(runtime->backgroundView(identityID), "globalThis.outcome = undefined; " + call
                + ".then((value) => { globalThis.outcome = { value: value === undefined ? null : value }; }, (error) => { globalThis.outcome = { error: error.message }; }); 0");
    }

    json outcome()
    {
        EXPECT_TRUE(backgroundReady(identityID, "globalThis.outcome !== undefined"));
        return backgroundValue(identityID, "globalThis.outcome");
    }

    json outcome(const std::string& call)
    {
        launch(call);
        return outcome();
    }

    // Finds the visible window by its title, which contains the extension's name, or gives null.
    // The list hands out a reference that is dropped at once, as GTK keeps its toplevels itself:
    // the pointer returned is borrowed and should be used right away, not kept.
    static GtkWindow* signInWindow()
    {
        GListModel* windows = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
            auto* window = GTK_WINDOW(g_list_model_get_item(windows, i));
            g_object_unref(window);
            const char* title = gtk_window_get_title(window);
            if (title && std::string(title) == "Connexion pour « Identité »" && gtk_widget_get_visible(GTK_WIDGET(window)))
                return window;
        }
        return nullptr;
    }
};

TEST_F(ExtensionIdentityTest, redirectAddressIsTheExtensionsOwn)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(backgroundValue(identityID, "globalThis.redirect"), redirect());
    EXPECT_EQ(backgroundValue(identityID, "chrome.identity.getRedirectURL()"), "https://" + extensionURLHost(identityID) + ".chromiumapp.org/");
}

TEST_F(ExtensionIdentityTest, signInAnswersTheRedirectWithItsQueryAndClosesTheWindow)
{
    ASSERT_TRUE(start());
    // Without interaction the flow succeeds too, because the redirect comes before any page needs
    // the person.
    for (bool interactive : { true, false }) {
        json answer = outcome("chrome.identity.launchWebAuthFlow({ url: " + json(server.url("/autoriser")).dump() + ", interactive: " + (interactive ? "true" : "false") + " })");
        EXPECT_EQ(answer, json({ { "value", redirect() + "?code=abc&state=x1" } })) << interactive;
        // The window may go a little after the answer arrives, hence the wait.
        EXPECT_TRUE(runUntil([] { return !signInWindow(); }, pageTimeout));
    }
}

TEST_F(ExtensionIdentityTest, closingTheWindowRefusesAndUnseenPagesNeedThePerson)
{
    ASSERT_TRUE(start());
    // launch() and not outcome(), which would wait for an answer that comes once the window is
    // closed below.
    launch("chrome.identity.launchWebAuthFlow({ url: " + json(server.url("/connexion")).dump() + ", interactive: true })");
    ASSERT_TRUE(runUntil([] { return signInWindow() != nullptr; }, pageTimeout));
    gtk_window_close(signInWindow());
    EXPECT_EQ(outcome(), json({ { "error", "The user did not approve access." } }));
    EXPECT_TRUE(runUntil([] { return !signInWindow(); }, pageTimeout));

    // With "interactive" left out the call counts as not interactive, and this page stays where it
    // is instead of redirecting.
    EXPECT_EQ(outcome("chrome.identity.launchWebAuthFlow({ url: " + json(server.url("/connexion")).dump() + " })"),
        json({ { "error", "User interaction required." } }));
    EXPECT_EQ(outcome("chrome.identity.launchWebAuthFlow({ url: 'file:///etc/passwd', interactive: true })"),
        json({ { "error", "Authorization page could not be loaded." } }));
    // The wrong type must reject the promise. If the call threw instead, the outcome would stay
    // undefined and the wait would run out.
    EXPECT_EQ(outcome("chrome.identity.launchWebAuthFlow({ url: 42 })"),
        json({ { "error", "Error in invocation of identity.launchWebAuthFlow: 'url' must be a string." } }));
    EXPECT_EQ(outcome("chrome.identity.getAuthToken({ interactive: false })"), json({ { "error", "The user is not signed in." } }));
    // None of the refused calls may leave a window on screen.
    EXPECT_FALSE(signInWindow());
}

}
}
