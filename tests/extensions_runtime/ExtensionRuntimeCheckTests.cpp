// Extensions are outside input: an argument of the wrong type is an error
// for the call that gave it, and a damaged record of the extension's own
// state is set aside; neither stops the program.
#include "RuntimeTestFixture.h"

#include "storage/DataFolders.h"

#include <glib/gstdio.h>
#include <unistd.h>

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

// Drives a fixture extension's background with bad input and checks that the damage stays with the
// call or record concerned. The calls are text evaluated in the background, where tryBoth runs
// each once as a promise and once with a callback and files both outcomes under a name in results,
// which the tests poll and then read. The tests on state ruin state.json while no runtime exists,
// then start the extension and look at the folder. The others follow alarms and cookies through
// the same background. Every test calls startChecks before it asks the background anything.
constexpr const char* checksID = "local-verifications";

class ExtensionChecksTest : public ExtensionRuntimeTest {
protected:
    InstalledExtension checks { checksID, "Vérifications", true, fixture("checks-extension") };

    bool startChecks()
    {
        extensions->items.set({ record, checks });
        // A finished load does not mean that the background's script has run, so the wait is for
        // tryBoth, which later calls need.
        return loadExtension(checks) && backgroundReady(checksID, "typeof globalThis.tryBoth === 'function'");
    }

    // Computed at each call from the test's own temporary folder, so the path stays the same when
    // the stores are opened again.
    std::string stateFolder() { return extensionDataFolder(m_folder.path(), checksID); }

    // The files "state.json.corrupt-…" beside the state.
    std::vector<std::string> setAside()
    {
        std::vector<std::string> names;
        // A folder that cannot be opened gives a null handle, and the answer is then an empty
        // list.
        if (GDir* dir = g_dir_open(stateFolder().c_str(), 0, nullptr)) {
            while (const char* name = g_dir_read_name(dir)) {
                // rfind with position 0 can match only at the start of the name, which makes it a
                // prefix test: "state.json" itself is left out.
                if (std::string(name).rfind("state.json.corrupt-", 0) == 0)
                    names.push_back(name);
            }
            // GLib owns the names it returns; push_back has copied them into strings before the
            // folder is closed.
            g_dir_close(dir);
        }
        return names;
    }
};

TEST_F(ExtensionChecksTest, everyWronglyTypedArgumentFailsItsCallInBothFormsAndTheProgramRunsOn)
{
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    ASSERT_TRUE(startChecks());
    // Real calls need a real tab id, so that the wrongly typed argument is the one thing to
    // refuse. The final 0 makes the script's own value a plain number instead of a promise.
    evaluateIn(runtime->backgroundView(checksID), "chrome.tabs.query({}).then((tabs) => { globalThis.tabId = tabs[0].id; }); 0");
    ASSERT_TRUE(backgroundReady(checksID, "typeof globalThis.tabId === 'number'"));
    // Counted before the bad calls, because several of them would open a tab or a window if they
    // were let through.
    size_t tabsBefore = store().currentTabs().size();

    // The call without its callback; tryBoth adds one for the second form.
    struct Case {
        const char* name;
        // The text stops before the closing parenthesis so that both forms can be built from it:
        // "chrome.commands.getAll(5" becomes "chrome.commands.getAll(5, callback)" and
        // "chrome.commands.getAll(5)".
        const char* call;
        const char* message;
    } cases[] = {
        { "createActive", "chrome.tabs.create({ url: 'about:blank', active: 'yes' }", "'active' must be a boolean" },
        { "createSelected", "chrome.tabs.create({ url: 'about:blank', selected: 'yes' }", "'selected' must be a boolean" },
        { "updateActive", "chrome.tabs.update(globalThis.tabId, { active: 1 }", "'active' must be a boolean" },
        { "updateCurrentActive", "chrome.tabs.update({ active: 1 }", "'active' must be a boolean" },
        { "updateMuted", "chrome.tabs.update(globalThis.tabId, { muted: 'no' }", "'muted' must be a boolean" },
        { "getAll", "chrome.windows.getAll({ populate: 'yes' }", "'populate' must be a boolean" },
        { "getCurrent", "chrome.windows.getCurrent({ populate: 'yes' }", "'populate' must be a boolean" },
        { "getLastFocused", "chrome.windows.getLastFocused({ populate: 'yes' }", "'populate' must be a boolean" },
        { "get", "chrome.windows.get(chrome.windows.WINDOW_ID_CURRENT, { populate: 'yes' }", "'populate' must be a boolean" },
        { "updateFocused", "chrome.windows.update(chrome.windows.WINDOW_ID_CURRENT, { focused: 'yes' }", "'focused' must be a boolean" },
        { "createFocused", "chrome.windows.create({ url: 'about:blank', focused: 'yes' }", "'focused' must be a boolean" },
        { "createUrl", "chrome.windows.create({ url: 5 }", "'url' must be a string or an array of strings" },
        { "world", "chrome.scripting.executeScript({ target: { tabId: globalThis.tabId }, func: () => 1, world: 5 }", "'world' must be a string" },
        { "worldName", "chrome.scripting.executeScript({ target: { tabId: globalThis.tabId }, func: () => 1, world: 'OTHER' }", "'world' must be" },
        { "files", "chrome.scripting.executeScript({ target: { tabId: globalThis.tabId }, files: 'a.js' }", "'files' must be an array of strings" },
        { "args", "chrome.scripting.executeScript({ target: { tabId: globalThis.tabId }, func: () => 1, args: 3 }", "'args' must be an array" },
        { "css", "chrome.scripting.insertCSS({ target: { tabId: globalThis.tabId }, css: 7 }", "'css' must be a string" },
        { "alarm", "chrome.alarms.create('x', { delayInMinutes: 'soon' }", "'delayInMinutes' must be a non-negative number" },
        { "commandsGetAll", "chrome.commands.getAll(5", "'callback' must be a function" },
        { "notificationTitle", "chrome.notifications.create('n', { type: 'basic', iconUrl: 'x.png', title: 5, message: 'm' }", "'title' must be a string" },
        { "notificationButtons", "chrome.notifications.update('n', { buttons: [{ title: 1 }] }", "'buttons' must be" },
        { "notificationId", "chrome.notifications.clear(7", "'notificationId' must be a string" },
        { "frameTab", "chrome.webNavigation.getFrame({ tabId: 'un', frameId: 0 }", "'tabId' must be an integer" },
        { "framesTab", "chrome.webNavigation.getAllFrames({ tabId: 1.5 }", "'tabId' must be an integer" },
        { "frameId", "chrome.webNavigation.getFrame({ tabId: globalThis.tabId, frameId: true }", "'frameId' must be an integer" },
    };
    // All the calls are sent before any result is awaited, so one that failed to settle would not
    // keep the later ones from being made.
    for (const auto& entry : cases) {
        std::string call = entry.call;
        // dump() turns the name into a quoted JavaScript string, which serves both as tryBoth's
        // argument and, below, as the key in results.
        evaluateIn(runtime->backgroundView(checksID), "tryBoth(" + json(entry.name).dump() + ", (callback) => callback ? " + call + ", callback) : " + call + ")); 0");
    }
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::string key = json(entry.name).dump();
        // The entry may not exist yet and its two halves may settle at different times, hence the
        // three conditions. On a timeout the whole of results is printed.
        ASSERT_TRUE(backgroundReady(checksID, "results[" + key + "] && results[" + key + "].promise && results[" + key + "].callback"))
            << backgroundValue(checksID, "results").dump();
        json result = backgroundValue(checksID, "results[" + key + "]");
        // get<std::string>() throws on any other type; an outcome that is not text becomes "" and
        // fails the comparisons below instead.
        std::string promise = result.contains("promise") && result["promise"].is_string() ? result["promise"].get<std::string>() : "";
        std::string callback = result.contains("callback") && result["callback"].is_string() ? result["callback"].get<std::string>() : "";
        EXPECT_EQ(promise.rfind("rejected:", 0), 0u) << promise;
        // The message is searched for anywhere in the outcome, since the table holds only the part
        // that names the argument and the type expected.
        EXPECT_NE(promise.find(entry.message), std::string::npos) << promise;
        EXPECT_EQ(callback.rfind("lastError:", 0), 0u) << callback;
        EXPECT_NE(callback.find(entry.message), std::string::npos) << callback;
    }

    // Nothing was half done, and well-typed calls are answered as before.
    EXPECT_EQ(store().currentTabs().size(), tabsBefore);
    evaluateIn(runtime->backgroundView(checksID),
        "tryBoth('fine', (callback) => callback ? chrome.windows.getAll({ populate: true }, callback) : chrome.windows.getAll({ populate: true })); 0");
    ASSERT_TRUE(backgroundReady(checksID, "results.fine && results.fine.promise && results.fine.callback"));
    EXPECT_EQ(backgroundValue(checksID, "results.fine"), (json { { "promise", "resolved" }, { "callback", "ok" } }));
}

TEST_F(ExtensionChecksTest, aDamagedStateRecordIsSetAsideAndTheExtensionStartsAsNewlyInstalled)
{
    struct Case {
        const char* name;
        // Each function receives a path at which nothing exists yet, which symlink and g_mkdir
        // need: both fail on a name already taken.
        std::function<void(const std::string& path)> damage;
    } cases[] = {
        { "version as a number", [](const std::string& path) { writeAtomically("{\"version\":5}", path); } },
        { "version as null", [](const std::string& path) { writeAtomically("{\"version\":null}", path); } },
        { "an array", [](const std::string& path) { writeAtomically("[\"2.0\"]", path); } },
        { "not JSON", [](const std::string& path) { writeAtomically("{\"version\":", path); } },
        { "empty", [](const std::string& path) { writeAtomically("", path); } },
        { "a link to /dev/zero", [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); } },
        { "a folder", [](const std::string& path) { ASSERT_EQ(g_mkdir(path.c_str(), 0700), 0); } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The order matters: the runtime goes before its folder is removed, so it cannot write
        // there afterwards, and the damage is in place before openStores and the load that meets
        // it. /dev/zero, for one, never reaches an end of file.
        closeAllTabs();
        runtime.reset();
        removeRecursively(stateFolder());
        ensurePrivateDirectory(stateFolder());
        std::string path = joinPath(stateFolder(), "state.json");
        entry.damage(path);
        openStores();

        ASSERT_TRUE(startChecks());
        ASSERT_TRUE(backgroundReady(checksID, "globalThis.installs.length === 1"));
        EXPECT_EQ(backgroundValue(checksID, "globalThis.installs[0].reason"), "install");
        // The record is written through the disk queue; without this wait the file could be read
        // before its new content is there.
        SerialQueue::disk().drain();
        EXPECT_EQ(readFile(path).value_or(""), "{\"version\":\"2.0\"}");
        // The folder was emptied at the top of the loop, so the one file found comes from this
        // case and not from an earlier one.
        EXPECT_EQ(setAside().size(), 1u);

        // The next start reads the fresh record: no second install. What
        // the end of the background's load sends is queued before the
        // question asked after it.
        runtime->unload(checksID);
        ASSERT_TRUE(startChecks());
        ASSERT_TRUE(runUntil([&] { return !webkit_web_view_is_loading(runtime->backgroundView(checksID)); }, pageTimeout));
        // The reloaded background begins with its own empty list, so 0 here means that no install
        // event came this time.
        EXPECT_EQ(backgroundValue(checksID, "globalThis.installs.length"), 0);
    }
}
TEST_F(ExtensionChecksTest, alarmsFireOnceOrEveryPeriodUntilCleared)
{
    ASSERT_TRUE(startChecks());
    WebKitWebView* background = runtime->backgroundView(checksID);
    // An extension loaded from a folder may ask for short alarms.
    evaluateIn(background, "chrome.alarms.create('once', { delayInMinutes: 0.0005 }); chrome.alarms.create('again', { periodInMinutes: 0.0005 }); 0");
    // Three rings of "again" take about 90 milliseconds, time enough for a second ring of "once"
    // to show in the count below.
    ASSERT_TRUE(backgroundReady(checksID, "globalThis.alarms.filter((name) => name === 'again').length >= 3"));
    EXPECT_EQ(backgroundValue(checksID, "globalThis.alarms.filter((name) => name === 'once').length"), 1);

    // The variable is reset to undefined first, so that the wait ends on the answer itself, be it
    // true or false.
    evaluateIn(background, "globalThis.cleared = undefined; chrome.alarms.clear('again').then((value) => { globalThis.cleared = value; }); 0");
    ASSERT_TRUE(backgroundReady(checksID, "globalThis.cleared !== undefined"));
    EXPECT_EQ(backgroundValue(checksID, "globalThis.cleared"), true);
    evaluateIn(background, "globalThis.left = undefined; chrome.alarms.getAll().then((list) => { globalThis.left = list; }); 0");
    ASSERT_TRUE(backgroundReady(checksID, "globalThis.left !== undefined"));
    // The list is empty only if "once" left it by itself after ringing, as nothing here clears it.
    EXPECT_EQ(backgroundValue(checksID, "globalThis.left"), json::array());
}
TEST_F(ExtensionChecksTest, cookiesAreReadAndWrittenForGrantedSitesOnly)
{
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    evaluate(tab, "document.cookie = 'jeton=abc; path=/'; 0");
    ASSERT_TRUE(startChecks());
    WebKitWebView* background = runtime->backgroundView(checksID);
    // Runs one expression in both forms, as the table of wrong types does, and returns its record
    // with "promise" and "callback". The expression must likewise lack its closing parenthesis.
    auto call = [&](const std::string& name, const std::string& expression) {
        evaluateIn(background, "tryBoth(" + json(name).dump() + ", (callback) => callback ? " + expression + ", callback) : " + expression + ")); 0");
        std::string key = "results[" + json(name).dump() + "]";
        EXPECT_TRUE(backgroundReady(checksID, key + ".promise && " + key + ".callback")) << backgroundValue(checksID, "results").dump();
        return backgroundValue(checksID, key);
    };
    // The cookie was set by the page's own script, so this reads what the site holds and not
    // something the extension wrote.
    evaluateIn(background, "globalThis.found = undefined; chrome.cookies.getAll({ domain: '127.0.0.1' }).then((list) => { globalThis.found = list.map((c) => c.name + '=' + c.value); }); 0");
    ASSERT_TRUE(backgroundReady(checksID, "globalThis.found !== undefined"));
    EXPECT_EQ(backgroundValue(checksID, "globalThis.found"), json::array({ "jeton=abc" }));

    // The url is well formed and the name is a string: the site alone is the reason for the
    // refusal.
    json refused = call("elsewhere", "chrome.cookies.get({ url: 'https://example.org/', name: 'x' }");
    EXPECT_NE(refused["promise"].get<std::string>().find("No host permissions"), std::string::npos) << refused.dump();
    json written = call("set", "chrome.cookies.set({ url: " + json(server.url("/")).dump() + ", name: 'pose', value: 'ici' }");
    EXPECT_EQ(written["promise"], "resolved") << written.dump();
    // The page is asked repeatedly, because a resolved call does not promise that document.cookie
    // shows the new value at once.
    ASSERT_TRUE(runUntil([&] { return evaluate(tab, "String(document.cookie.includes('pose=ici'))") == "true"; }, pageTimeout));
}

}
}
