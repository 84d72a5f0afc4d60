// What an extension with "management", "search" and "privacy" observes:
// the other installed extensions and the store's changes to them, removal
// only after the person's yes, searches with the browser's engine that
// never reach a private tab, and privacy settings it overrides while it is
// loaded, the person's values coming back when it clears them or goes.
#include "RuntimeTestFixture.h"

#include "web/ContentBlocker.h"
#include "web/GObjectPtr.h"

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

// Drives a loaded extension from outside: each call is evaluated as script in its background page,
// the settled promise is parked in a global there, and that global is read back as JSON to
// compare. Events take another path, through lists the background page keeps, which the tests poll
// because events arrive later than the call that causes them. The other side of each exchange is
// checked in the shared fixture: the store's list, the uninstall questions, the tabs, the server's
// requests and the cookie override. The last test leaves the extension out and reads the cookie
// policy from real WebKit sessions.
constexpr const char* adminID = "local-gardien";

class ExtensionManagementTest : public ExtensionRuntimeTest {
protected:
    // Kept as a member because the same value is put in the store, loaded, and compared with what
    // the store still holds after a removal.
    InstalledExtension admin { adminID, "Gardien", true, fixture("admin-extension") };

    ExtensionManagementTest()
    {
        // Searches land on this page, so the test server can tell which queries really left the
        // browser.
        server.page("/recherche", "<!DOCTYPE html><html><head><title>Résultats</title></head><body>Résultats</body></html>");
    }

    // Has to come before any call, as outcome() needs the admin's background page. Both extensions
    // are listed in the store but only the admin is loaded; a test that needs the marker running
    // loads it itself.
    bool start()
    {
        // The order matters: the marker is entry 0, which a later check of its enabled state
        // relies on.
        extensions->items.set({ record, admin });
        // Waiting for the array means the background script has run far enough to have its event
        // log, which heard() searches.
        return loadExtension(admin) && backgroundReady(adminID, "Array.isArray(globalThis.heard)");
    }

    // Runs a call that answers a promise in `id`'s background and gives its
    // outcome: the value, or {"error": message}.
    json outcome(const std::string& call, const std::string& id = adminID)
    {
        // Clearing the global first keeps the wait below from being satisfied by the previous
        // call's answer. Making the call inside then() turns a synchronous throw into a rejection,
        // so both kinds of failure are caught alike. An undefined value becomes null because JSON
        // would drop the key, and the success would then read as an error. The closing 0 makes the
        // script itself evaluate to a plain number instead of the promise.
        evaluateIn(runtime->backgroundView(id), "globalThis.outcome = undefined; Promise.resolve().then(() => " + call
                + ").then((value) => { globalThis.outcome = { value: value === undefined ? null : value }; }, (error) => { globalThis.outcome = { error: error.message }; }); 0");
        EXPECT_TRUE(backgroundReady(id, "globalThis.outcome !== undefined"));
        json result = backgroundValue(id, "globalThis.outcome");
        // A call that resolves to "default" gives "default", one that resolves to nothing gives
        // null, and one rejected with "App not found." gives {"error": "App not found."}.
        return result.contains("value") ? result["value"] : json { { "error", result.value("error", "") } };
    }

    // Gives the message of a call expected to fail. A call that succeeds, with null for instance,
    // gives "(none)", so the mismatch is legible in the test's output.
    std::string error(const std::string& call)
    {
        json answer = outcome(call);
        return answer.is_object() ? answer.value("error", std::string("(none)")) : std::string("(none)");
    }

    // Polls for a whole entry, not a part of one. Entries are searched in the list so far, so an
    // event that came before this wait still counts. Dumping the string as JSON quotes it for use
    // inside the script.
    bool heard(const std::string& entry)
    {
        return backgroundReady(adminID, "globalThis.heard.includes(" + json(entry).dump() + ")");
    }

    // Extensions know each other by these hosts, while the runtime and the store use the plain
    // identifiers: scripts and event entries take the host, isLoaded() and backgroundView() the
    // identifier.
    const std::string markerHost = extensionURLHost(markerID);
    const std::string adminHost = extensionURLHost(adminID);
};

TEST_F(ExtensionManagementTest, anExtensionSeesTheOthersAndHearsTheStoreSwitchThemOffAndOn)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(loadExtension());
    ASSERT_TRUE(backgroundReady());

    // The caller is in its own list, hence two entries for one other extension.
    json all = outcome("chrome.management.getAll()");
    ASSERT_TRUE(all.is_array() && all.size() == 2) << all.dump();
    // The order of the answer is not assumed. If neither entry were the marker, the identifier
    // check that follows would fail.
    json marker = all[0]["id"] == markerHost ? all[0] : all[1];
    EXPECT_EQ(marker["id"], markerHost);
    EXPECT_EQ(marker["name"], "Marqueur");
    EXPECT_EQ(marker["shortName"], "Marqueur");
    EXPECT_EQ(marker["version"], "1.0");
    EXPECT_EQ(marker["enabled"], true);
    EXPECT_EQ(marker["mayDisable"], true);
    EXPECT_EQ(marker["type"], "extension");
    EXPECT_EQ(marker["installType"], "development");
    EXPECT_EQ(marker["permissions"], json::array({ "storage", "tabs" }));
    EXPECT_EQ(marker["optionsUrl"], extensionResourceURL(markerID, "options.html"));
    EXPECT_EQ(marker["icons"].size(), 2u);

    json self = outcome("chrome.management.getSelf()");
    EXPECT_EQ(self["id"], adminHost);
    // Differs from the name "Gardien", so this shows the short name is not just a copy of the
    // name, which the marker's equal pair cannot show.
    EXPECT_EQ(self["shortName"], "Gard");
    EXPECT_EQ(self["homepageUrl"], "https://example.org/gardien");
    EXPECT_EQ(self["icons"], json::array({ json { { "size", 32 }, { "url", extensionResourceURL(adminID, "icon32.png") } } }));
    EXPECT_EQ(outcome("chrome.management.get(" + json(markerHost).dump() + ")")["name"], "Marqueur");
    // getSelf needs no permission; the others' list does.
    EXPECT_EQ(outcome("chrome.management.getSelf()", markerID)["id"], markerHost);
    // A refusal comes back as an object with "error", whereas a list would be an array, so the two
    // cannot be confused.
    json refused = outcome("chrome.management.getAll()", markerID);
    EXPECT_TRUE(refused.is_object() && refused.contains("error")) << refused.dump();

    // The person switches the other off in the extensions pane.
    extensions->setEnabled(record, false);
    EXPECT_TRUE(heard("onDisabled:" + markerHost + ":false"));
    // Unloading is waited for separately, since the event alone does not show that the runtime has
    // let the extension go.
    ASSERT_TRUE(runUntil([&] { return !runtime->isLoaded(markerID); }, pageTimeout));
    // And the extension switches it on again.
    EXPECT_EQ(outcome("chrome.management.setEnabled(" + json(markerHost).dump() + ", true)"), json());
    EXPECT_TRUE(heard("onEnabled:" + markerHost + ":true"));
    ASSERT_TRUE(runUntil([&] { return runtime->isLoaded(markerID); }, pageTimeout));
    // Entry 0 is the marker, as start() listed it first. The extension's request has to reach the
    // store's own record, not only the running copy.
    EXPECT_TRUE(extensions->items.get()[0].enabled);
    // It may not switch itself.
    EXPECT_EQ(error("chrome.management.setEnabled(chrome.runtime.id, false)"), "Cannot change the enabled state of the calling extension.");

    // The call takes the manifest as text, so it is dumped here, then dumped again below to become
    // a quoted string in the script.
    std::string manifest = json { { "manifest_version", 3 }, { "name", "Essai" }, { "version", "1" },
        { "permissions", { "tabs" } }, { "host_permissions", { "https://example.org/*" } } }.dump();
    EXPECT_EQ(outcome("chrome.management.getPermissionWarningsByManifest(" + json(manifest).dump() + ")"),
        json::array({ "Lire et modifier vos données sur ces sites : https://example.org/*", "Voir vos onglets et l'adresse de leurs pages" }));
    EXPECT_EQ(error("chrome.management.getPermissionWarningsByManifest('{ pas du JSON')"), "Manifest file is invalid");
    // The access it was added with, its optional sites left out.
    EXPECT_EQ(outcome("chrome.management.getPermissionWarningsById(" + json(markerHost).dump() + ")"),
        json::array({ "Lire et modifier vos données sur ces sites : http://127.0.0.1/*", "Stocker des données", "Voir vos onglets et l'adresse de leurs pages" }));
    EXPECT_EQ(error("chrome.management.launchApp(" + json(markerHost).dump() + ")"), "App not found.");
}

TEST_F(ExtensionManagementTest, wrongArgumentsAreAnsweredWithAnErrorNamingTheField)
{
    ASSERT_TRUE(start());
    struct Case {
        const char* call;
        const char* error;
    };
    // Some rows also fix the order of checks. Passing 'oui' with the caller's own identifier gives
    // the type error and not the refusal to switch itself, so types are checked first. Likewise a
    // known incognito scope is refused for lack of permission, while an unknown scope is an
    // argument error.
    const Case cases[] = {
        { "chrome.management.get(5)", "Error in invocation of management.get: 'id' must be a string." },
        { "chrome.management.get('inconnue')", "Failed to find extension with id inconnue." },
        { "chrome.management.setEnabled(chrome.runtime.id, 'oui')", "Error in invocation of management.setEnabled: 'enabled' must be a boolean." },
        { "chrome.management.uninstallSelf({ showConfirmDialog: 'oui' })",
            "Error in invocation of management.uninstallSelf: 'showConfirmDialog' must be a boolean." },
        { "chrome.management.getPermissionWarningsByManifest(12)",
            "Error in invocation of management.getPermissionWarningsByManifest: 'manifestStr' must be a string." },
        { "chrome.search.query({ text: 5 })", "Error in invocation of search.query: 'text' must be a string." },
        { "chrome.search.query({ text: 'a', disposition: 'AILLEURS' })",
            "Error in invocation of search.query: 'disposition' must be \"CURRENT_TAB\", \"NEW_TAB\" or \"NEW_WINDOW\"." },
        { "chrome.search.query({ text: 'a', tabId: 'un' })", "Error in invocation of search.query: 'tabId' must be an integer." },
        { "chrome.search.query('chats')", "Error in invocation of search.query: 'queryInfo' must be an object." },
        { "chrome.privacy.websites.thirdPartyCookiesAllowed.set({ value: 'oui' })",
            "Error in invocation of types.ChromeSetting.set: 'value' must be a boolean." },
        { "chrome.privacy.websites.thirdPartyCookiesAllowed.get({ incognito: 1 })",
            "Error in invocation of types.ChromeSetting.get: 'incognito' must be a boolean." },
        { "chrome.privacy.websites.thirdPartyCookiesAllowed.set({ value: true, scope: 'incognito_persistent' })",
            "You do not have permission to access incognito preferences." },
        { "chrome.privacy.websites.thirdPartyCookiesAllowed.set({ value: true, scope: 'partout' })",
            "Error in invocation of types.ChromeSetting.set: 'scope' must be \"regular\", \"regular_only\", \"incognito_persistent\" or \"incognito_session_only\"." },
        { "chrome.privacy.services.passwordSavingEnabled.set({ value: false })",
            "The setting services.passwordSavingEnabled cannot be changed in this browser." },
        { "chrome.privacy.websites.hyperlinkAuditingEnabled.set({ value: false })",
            "The setting websites.hyperlinkAuditingEnabled cannot be changed in this browser." },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(error(entry.call), entry.error) << entry.call;
}

// The fixture records each question and answers it from acceptUninstall, so the number of
// questions tells whether the person was asked.
TEST_F(ExtensionManagementTest, removingAnotherExtensionOrItselfWaitsForThePersonsYes)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(loadExtension());
    EXPECT_EQ(error("chrome.management.uninstall(" + json(markerHost).dump() + ")"), "User cancelled uninstall");
    // Asserted rather than expected, because the lines below index the first question.
    ASSERT_EQ(uninstallQuestions.size(), 1u);
    EXPECT_EQ(uninstallQuestions[0].askerName, "Gardien");
    EXPECT_EQ(uninstallQuestions[0].targetName, "Marqueur");
    EXPECT_FALSE(uninstallQuestions[0].self);
    EXPECT_EQ(extensions->items.get().size(), 2u);

    acceptUninstall = true;
    // The option to skip the dialog has no effect on another extension: the count of questions
    // still rises from one to two.
    EXPECT_EQ(outcome("chrome.management.uninstall(" + json(markerHost).dump() + ", { showConfirmDialog: false })"), json());
    EXPECT_EQ(uninstallQuestions.size(), 2u) << "another extension is never removed without asking";
    EXPECT_TRUE(heard("onUninstalled:" + markerHost));
    EXPECT_EQ(extensions->items.get(), std::vector<InstalledExtension>({ admin }));
    EXPECT_FALSE(runtime->isLoaded(markerID));

    // Itself, without the question when it says so.
    evaluateIn(runtime->backgroundView(adminID), "chrome.management.uninstallSelf({ showConfirmDialog: false }); 0");
    ASSERT_TRUE(runUntil([&] { return extensions->items.get().empty(); }, pageTimeout));
    // Still two, so no third question was asked for the extension's own removal.
    EXPECT_EQ(uninstallQuestions.size(), 2u);
    EXPECT_FALSE(runtime->isLoaded(adminID));
}

TEST_F(ExtensionManagementTest, aSearchOpensTheDefaultEnginesAddressButNeverInAPrivateTab)
{
    ASSERT_TRUE(start());
    auto tab = openTab();
    // A query without a disposition goes to the active tab, so this one has to be in front.
    store().select(tab);
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    EXPECT_EQ(outcome("chrome.search.query({ text: 'chats noirs' })"), json());
    std::string wanted = server.url("/recherche") + "?q=" + percentEncodeQuery("chats noirs");
    // Both conditions are needed: the tab can show the address before the request has arrived at
    // the server.
    EXPECT_TRUE(runUntil([&] { return addressOf(tab) == wanted && !server.requestsFor("/recherche").empty(); }, pageTimeout)) << addressOf(tab);

    size_t before = store().allTabs().size();
    EXPECT_EQ(outcome("chrome.search.query({ text: 'chiens', disposition: 'NEW_TAB' })"), json());
    // Checked without waiting, so the tab has to exist by the time the promise resolves.
    ASSERT_EQ(store().allTabs().size(), before + 1);
    auto opened = store().activeTab();
    ASSERT_TRUE(opened && opened != tab);
    // The new tab has its address at once; its search has reached the
    // engine once the server has heard it.
    EXPECT_TRUE(runUntil([&] { return opened->url.get() && opened->url.get()->absoluteString().find("/recherche?q=chiens") != std::string::npos
                                   && server.requestsFor("/recherche").size() >= 2u; }, pageTimeout));

    // A private tab in front: the extension sees no active tab.
    auto hidden = openTab(Kind::isPrivate);
    store().select(hidden);
    // The store does count the private tab as active, so the "No active tab." below comes from
    // what the extension is allowed to see.
    ASSERT_EQ(store().activeTab(), hidden);
    ASSERT_TRUE(loadAndWait(hidden, server.url("/two")));
    EXPECT_EQ(error("chrome.search.query({ text: 'secret' })"), "No active tab.");
    runtime->syncTabs();
    EXPECT_EQ(addressOf(hidden), server.url("/two"));
    // Nor anything while the browser is private.
    store().privateMode.set(true);
    EXPECT_EQ(error("chrome.search.query({ text: 'secret', disposition: 'NEW_TAB' })"), "No search is opened while the browser is in private mode.");
    store().privateMode.set(false);
    // Makes sure the loop below has requests to look at; over an empty list it would pass without
    // checking anything.
    EXPECT_TRUE(server.requestsFor("/recherche").size() >= 2u);
    for (const auto& request : server.requestsFor("/recherche"))
        EXPECT_EQ(request.query.find("secret"), std::string::npos);
}

TEST_F(ExtensionManagementTest, aPrivacyOverrideHoldsWhileSetAndThePersonsValueComesBackOnClearAndOnUnload)
{
    ASSERT_TRUE(start());
    const std::string setting = "chrome.privacy.websites.thirdPartyCookiesAllowed";
    // The preference says "block" and the extension's setting says "allowed", hence the negation.
    // With blocking on, personAllows is false, the test sets true, and the override is expected to
    // be true. Working from the current value makes each set a real change whatever the default
    // is.
    bool personAllows = !m_settings.blockThirdPartyCookies.get();

    EXPECT_EQ(outcome(setting + ".get({})"), (json { { "value", personAllows }, { "levelOfControl", "controllable_by_this_extension" } }));
    // Settings without a counterpart here give their fixed value.
    for (const char* fixed : { "network.networkPredictionEnabled", "websites.hyperlinkAuditingEnabled", "services.safeBrowsingEnabled",
             "services.passwordSavingEnabled", "websites.doNotTrackEnabled" })
        EXPECT_EQ(outcome(std::string("chrome.privacy.") + fixed + ".get({})")["levelOfControl"], "not_controllable") << fixed;
    EXPECT_EQ(outcome("chrome.privacy.network.webRTCIPHandlingPolicy.get({})")["value"], "default");

    // Set: over the person's choice, never into it.
    EXPECT_EQ(outcome(setting + ".set({ value: " + json(!personAllows).dump() + " })"), json());
    // The override is optional because an unset one, meaning the person's value applies, must stay
    // distinct from an override of false.
    EXPECT_EQ(thirdPartyOverride, std::optional<bool>(!personAllows));
    EXPECT_EQ(outcome(setting + ".get({})"), (json { { "value", !personAllows }, { "levelOfControl", "controlled_by_this_extension" } }));
    EXPECT_EQ(!m_settings.blockThirdPartyCookies.get(), personAllows);
    ASSERT_TRUE(backgroundReady(adminID, "globalThis.changes.length >= 1"));
    EXPECT_EQ(backgroundValue(adminID, "globalThis.changes[0]"), json::array({ "thirdPartyCookiesAllowed", !personAllows, "controlled_by_this_extension" }));

    // Cleared: the person's value again.
    EXPECT_EQ(outcome(setting + ".clear({})"), json());
    EXPECT_EQ(thirdPartyOverride, std::nullopt);
    EXPECT_EQ(outcome(setting + ".get({})"), (json { { "value", personAllows }, { "levelOfControl", "controllable_by_this_extension" } }));
    ASSERT_TRUE(backgroundReady(adminID, "globalThis.changes.length >= 2"));
    EXPECT_EQ(backgroundValue(adminID, "globalThis.changes[1]"), json::array({ "thirdPartyCookiesAllowed", personAllows, "controllable_by_this_extension" }));

    // Unloaded with the override standing: it goes with the extension.
    EXPECT_EQ(outcome(setting + ".set({ value: " + json(!personAllows).dump() + " })"), json());
    EXPECT_EQ(thirdPartyOverride, std::optional<bool>(!personAllows));
    runtime->unload(adminID);
    // Checked straight after unload() with no wait, so the override has to be gone when that call
    // returns.
    EXPECT_EQ(thirdPartyOverride, std::nullopt);
    EXPECT_EQ(!m_settings.blockThirdPartyCookies.get(), personAllows);
}

// What the program does with the override: the profile's session takes the
// extension's choice, a private session keeps the person's, the stored
// preference never changes, and clearing gives the person's back.
TEST_F(ExtensionManagementTest, theCookieOverrideReachesOnlyTheProfilesSession)
{
    // Built on the fixture's settings with no extension involved; the override is given to it
    // directly.
    ContentBlocker blocker({ joinPath(m_folder.path(), "filters"), m_defaults, m_settings, [] { } });
    auto profile = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new(joinPath(m_folder.path(), "data").c_str(), joinPath(m_folder.path(), "cache").c_str()));
    auto ephemeral = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    // Each session is handed over once, before any change. The checks below expect later changes
    // of the preference and the override to reach them without another call.
    blocker.applyCookiePolicy(profile.get());
    blocker.applyCookiePolicy(ephemeral.get());
    // Turns WebKit's asynchronous read into a plain return value by running the main loop until
    // the callback has filled in the answer.
    auto policy = [](WebKitNetworkSession* session) {
        struct Answer {
            bool done { false };
            // Starts at a policy that no check below expects, so an answer that never came cannot
            // pass for a right one.
            WebKitCookieAcceptPolicy policy { WEBKIT_COOKIE_POLICY_ACCEPT_NEVER };
        } answer;
        webkit_cookie_manager_get_accept_policy(webkit_network_session_get_cookie_manager(session), nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* answer = static_cast<Answer*>(data);
                answer->policy = webkit_cookie_manager_get_accept_policy_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
                answer->done = true;
            },
            &answer);
        EXPECT_TRUE(runUntil([&] { return answer.done; }, pageTimeout)) << "the policy was never read";
        return answer.policy;
    };
    // Fixes the person's choice to blocking, so that the override to allow differs from it and its
    // effect can be seen.
    m_settings.blockThirdPartyCookies.set(true);
    EXPECT_EQ(policy(profile.get()), WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
    // True means allowed: the profile's session goes from refusing third-party cookies to
    // accepting all, while the ephemeral one still refuses them.
    blocker.setThirdPartyCookiesOverride(true);
    EXPECT_EQ(policy(profile.get()), WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
    EXPECT_EQ(policy(ephemeral.get()), WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
    EXPECT_TRUE(m_settings.blockThirdPartyCookies.get());
    blocker.setThirdPartyCookiesOverride(std::nullopt);
    EXPECT_EQ(policy(profile.get()), WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
}

}
}
