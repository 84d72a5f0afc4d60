// An extension's user scripts: nothing (not even chrome.userScripts) until
// the person turns on "Autoriser les scripts utilisateur" in its row of the
// extensions pane; then its registered scripts run in a world of their own
// or the page's, only on the pages its patterns and granted sites allow,
// never in a private tab, and they are still there in the next run.
#include "RuntimeTestFixture.h"

#include "extensions/ExtensionRow.h"
#include "extensions/ExtensionUserScriptsSwitch.h"

#include <gtkmm/switch.h>

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

// Follows one extension's user scripts from refused to allowed, over a restart of the stores, and
// through malformed calls. The tests call the extension's API inside its background through
// outcome(), and look at pages for two traces: a mark on the root element, read by userMark(), and
// a global in the page's own world. The permission is kept under the profile folder, so it can be
// set either by the switch in the row or directly before start(). Tests wait for
// globalThis.registered before they rely on the registered scripts.
constexpr const char* scriptsID = "local-scripts";

class ExtensionUserScriptTest : public ExtensionRuntimeTest {
protected:
    InstalledExtension scripts { scriptsID, "Scripts perso", true, fixture("user-scripts-extension") };

    // Ready here means only that the background has decided whether it has the API; hasApi may be
    // either value. Registration is a later step, waited for separately.
    bool start()
    {
        extensions->items.set({ record, scripts });
        return loadExtension(scripts) && backgroundReady(scriptsID, "typeof globalThis.hasApi === 'boolean'");
    }

    // Runs an API call in the background and waits for its promise. A fulfilled call gives its
    // value, with undefined turned into null, so a call that returns nothing compares equal to
    // json(). A rejected one gives an object with the message under "error".
    json outcome(const std::string& call)
    {
        // The old outcome is cleared first so that the wait cannot pick up the previous call's
        // answer. Starting the call inside then() turns an exception thrown at once into a
        // rejection like the others. Undefined becomes null because JSON.stringify would drop the
        // key, leaving {} with no "value". The closing 0 gives the evaluation a plain result
        // instead of the promise.
        evaluateIn(runtime->backgroundView(scriptsID), "globalThis.outcome = undefined; Promise.resolve().then(() => " + call
                + ").then((value) => { globalThis.outcome = { value: value === undefined ? null : value }; }, (error) => { globalThis.outcome = { error: error.message }; }); 0");
        EXPECT_TRUE(backgroundReady(scriptsID, "globalThis.outcome !== undefined"));
        json result = backgroundValue(scriptsID, "globalThis.outcome");
        return result.contains("value") ? result["value"] : json { { "error", result.value("error", "") } };
    }

    std::string userMark(const std::shared_ptr<BrowserTab>& tab)
    {
        // A page without the mark gives the text "undefined"; "?" means the evaluation itself gave
        // nothing, so the two cannot be confused.
        return evaluate(tab, "String(document.documentElement.dataset.userScript)").value_or("?");
    }
};

TEST_F(ExtensionUserScriptTest, userScriptsRunOnlyOnceThePersonAllowsThemAndOnlyWhereGranted)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(backgroundValue(scriptsID, "globalThis.hasApi"), false) << "chrome.userScripts is undefined while the switch is off";
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    EXPECT_EQ(userMark(tab), "undefined");

    // The row in the extensions pane: its switch, off.
    ExtensionRow row(*extensions, scripts);
    // An assertion that stops the test, since the pointer is followed on the next line and again
    // further down.
    ASSERT_NE(row.userScriptsSwitch(), nullptr);
    EXPECT_FALSE(row.userScriptsSwitch()->get_active());
    ExtensionRow other(*extensions, record);
    EXPECT_EQ(other.userScriptsSwitch(), nullptr) << "only an extension that asks for user scripts has the switch";

    // The choice must be stored by the time set_active() returns: the next line reads it back
    // without waiting. The background hears of it later, hence the wait after that.
    row.userScriptsSwitch()->set_active(true);
    EXPECT_TRUE(userScriptsAllowed(m_folder.path(), scriptsID));
    ASSERT_TRUE(backgroundReady(scriptsID, "globalThis.registered === true"));
    EXPECT_EQ(backgroundValue(scriptsID, "globalThis.hasApi"), true);

    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    // Polled, because the end of the load does not promise that the script has already left its
    // mark.
    EXPECT_TRUE(runUntil([&] { return userMark(tab) == "sans-api"; }, pageTimeout)) << userMark(tab);
    // Its own world: the page sees the mark but not the script's globals;
    // the script for the page's world is seen there.
    EXPECT_EQ(evaluate(tab, "String(window.userScriptGlobal)"), "undefined");
    EXPECT_EQ(evaluate(tab, "String(window.fromMainWorld)"), "oui");

    // Left out by its pattern.
    ASSERT_TRUE(loadAndWait(tab, server.url("/two")));
    EXPECT_EQ(userMark(tab), "undefined");
    EXPECT_EQ(evaluate(tab, "String(window.fromMainWorld)"), "oui");
    // Never in a private tab.
    auto hidden = openTab(Kind::isPrivate);
    ASSERT_TRUE(loadAndWait(hidden, server.url("/")));
    EXPECT_EQ(userMark(hidden), "undefined");
    // The page's world is checked as well as the mark, since the two come from different scripts:
    // on "/two" just above, one ran without the other.
    EXPECT_EQ(evaluate(hidden, "String(window.fromMainWorld)"), "undefined");

    json registered = outcome("chrome.userScripts.getScripts({ ids: ['marque'] })");
    ASSERT_EQ(registered.size(), 1u) << registered.dump();
    EXPECT_EQ(registered[0]["world"], "USER_SCRIPT");
    EXPECT_EQ(registered[0]["allFrames"], false);
    EXPECT_EQ(registered[0]["runAt"], "document_end");

    // Turned off again: the scripts stop and the functions go.
    row.userScriptsSwitch()->set_active(false);
    // Waits until the background has lost the API before loading again, so the next page is not
    // started while the change is still on its way.
    ASSERT_TRUE(backgroundReady(scriptsID, "globalThis.hasApi === false"));
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    EXPECT_EQ(userMark(tab), "undefined");
}

TEST_F(ExtensionUserScriptTest, registeredScriptsAndWorldsLastFromOneRunToTheNext)
{
    // Allowed before the extension is loaded, so the background finds the API on its first run and
    // no switch is needed.
    setUserScriptsAllowed(m_folder.path(), scriptsID, true);
    ASSERT_TRUE(start());
    ASSERT_TRUE(backgroundReady(scriptsID, "globalThis.registered === true"));
    EXPECT_EQ(outcome("chrome.userScripts.configureWorld({ worldId: 'calme', messaging: false })"), json());
    EXPECT_EQ(outcome("chrome.userScripts.update([{ id: 'marque', excludeMatches: [] }])"), json());
    EXPECT_EQ(outcome("chrome.userScripts.unregister({ ids: ['ailleurs'] })"), json());
    // Writes still queued for the disk must land before openStores() builds a new store and
    // runtime over the same folder, or the second run could start from older data.
    SerialQueue::disk().drain();

    openStores();
    // openStores() leaves only the marker extension in the list, so this one has to be put back
    // before it is loaded.
    extensions->items.set({ scripts });
    ASSERT_TRUE(loadExtension(scripts));
    ASSERT_TRUE(backgroundReady(scriptsID, "globalThis.registered === true"));
    json all = outcome("chrome.userScripts.getScripts()");
    // Three scripts are registered at first, as the last test counts; without 'ailleurs' two
    // remain. The first is 'marque', with the emptied excludeMatches it was given before the
    // restart.
    ASSERT_EQ(all.size(), 2u) << all.dump();
    EXPECT_EQ(all[0]["excludeMatches"], json::array());
    EXPECT_EQ(outcome("chrome.userScripts.getWorldConfigurations()"), json::array({ json { { "worldId", "calme" }, { "messaging", false } } }));
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/two")));
    // "/two" was left out by the pattern in the first test. The mark appears here because the
    // emptied exclusion took effect in the new run, not just in what getScripts() reports.
    EXPECT_TRUE(runUntil([&] { return userMark(tab) == "sans-api"; }, pageTimeout));
    EXPECT_EQ(outcome("chrome.userScripts.resetWorldConfiguration('calme')"), json());
    EXPECT_EQ(outcome("chrome.userScripts.getWorldConfigurations()"), json::array());
}

TEST_F(ExtensionUserScriptTest, aMalformedScriptIsRefusedWithTheFieldNamed)
{
    setUserScriptsAllowed(m_folder.path(), scriptsID, true);
    ASSERT_TRUE(start());
    // The cases need the registered scripts in place: 'marque' is a duplicate only once it exists,
    // and the final count starts from them.
    ASSERT_TRUE(backgroundReady(scriptsID, "globalThis.registered === true"));
    struct Case {
        const char* call;
        const char* error;
    };
    // Each case runs in the same background, one after the other. ID 'a' can be used again and
    // again only because every attempt with it is refused; were one accepted, the count at the end
    // would give it away.
    const Case cases[] = {
        { "chrome.userScripts.register([{ id: 'a', matches: 'http://127.0.0.1/*', js: [{ code: '1' }] }])",
            "Error in invocation of userScripts.register: 'matches' must be an array of strings." },
        { "chrome.userScripts.register([{ id: 'a', matches: ['http://127.0.0.1/*'], js: [{ code: '1', file: 'marque.js' }] }])",
            "User script with ID 'a' must specify exactly one of 'code' or 'file' as a js source." },
        { "chrome.userScripts.register([{ id: 'a', matches: ['http://127.0.0.1/*'], js: [{ code: '1' }], runAt: 'plus_tard' }])",
            "Error in invocation of userScripts.register: 'runAt' must be \"document_start\", \"document_end\" or \"document_idle\"." },
        { "chrome.userScripts.register([{ id: 'a', matches: ['http://127.0.0.1/*'], js: [{ code: '1' }], allFrames: 'oui' }])",
            "Error in invocation of userScripts.register: 'allFrames' must be a boolean." },
        { "chrome.userScripts.register([{ id: '_a', matches: ['http://127.0.0.1/*'], js: [{ code: '1' }] }])", "Script's ID '_a' must not start with '_'" },
        { "chrome.userScripts.register([{ id: 'marque', matches: ['http://127.0.0.1/*'], js: [{ code: '1' }] }])", "Duplicate script ID 'marque'" },
        { "chrome.userScripts.update([{ id: 'absent', js: [{ code: '1' }] }])", "Script with ID 'absent' does not exist or is not fully registered" },
        { "chrome.userScripts.unregister({ ids: 'marque' })", "Error in invocation of userScripts.unregister: 'ids' must be an array of strings." },
        { "chrome.userScripts.configureWorld({ messaging: 'oui' })", "Error in invocation of userScripts.configureWorld: 'messaging' must be a boolean." },
    };
    for (const auto& entry : cases) {
        json answer = outcome(entry.call);
        // A call that succeeds gives null or an array, not an object, and so reads as "(none)",
        // which matches no expected message.
        EXPECT_EQ(answer.is_object() ? answer.value("error", "(none)") : "(none)", entry.error) << entry.call;
    }
    // Still the three scripts from the start: a refused call neither adds nor removes one.
    EXPECT_EQ(outcome("chrome.userScripts.getScripts()").size(), 3u);
}

}
}
