// An extension's notifications: shown on the desktop with its own icon,
// listed by getAll, changed by update, taken away by clear (which the
// extension hears as a close), and clicked by the person.
#include "RuntimeTestFixture.h"

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

// Drives chrome.notifications from the background of a test extension and looks at both ends: what
// each call settles with, and the entries it leaves in `desktop`. Events come back through
// globalThis.heard, a list in the extension that the test never empties, so the steps depend on
// their order and each check of that list includes the events before it.
constexpr const char* noticeID = "local-avis";

class ExtensionNotificationTest : public ExtensionRuntimeTest {
protected:
    InstalledExtension notice { noticeID, "Avis", true, fixture("notice-extension") };

    bool start()
    {
        extensions->items.set({ record, notice });
        // The list exists only once the background script has run, so waiting for it keeps the
        // first call from coming too early.
        return loadExtension(notice) && backgroundReady(noticeID, "Array.isArray(globalThis.heard)");
    }

    // Runs a call that answers a promise and gives its outcome: the value,
    // or {"error": message}.
    json outcome(const std::string& call)
    {
        // The old outcome is wiped first, or the wait below would be satisfied by the previous
        // call's. An undefined value is stored as null because JSON would drop it, and the closing
        // 0 makes the script's own result a plain number instead of a promise.
        evaluateIn(runtime->backgroundView(noticeID), "globalThis.outcome = undefined; " + call
                + ".then((value) => { globalThis.outcome = { value: value === undefined ? null : value }; }, (error) => { globalThis.outcome = { error: error.message }; }); 0");
        EXPECT_TRUE(backgroundReady(noticeID, "globalThis.outcome !== undefined"));
        json result = backgroundValue(noticeID, "globalThis.outcome");
        return result.contains("value") ? result["value"] : json { { "error", result.value("error", "") } };
    }
};

TEST_F(ExtensionNotificationTest, aNotificationIsShownListedUpdatedAndClearedAndHeardWhenClicked)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(outcome("chrome.notifications.create('rappel', { type: 'basic', iconUrl: 'icon32.png', title: 'Rappel', message: 'Il est l’heure', buttons: [{ title: 'Plus tard' }] })"),
        "rappel");
    std::string key = ExtensionRuntime::notificationKey(noticeID, "rappel");
    // Asserted before the lookups below, since desktop[key] on a missing key would add an empty
    // entry.
    ASSERT_EQ(desktop.count(key), 1u);
    EXPECT_EQ(desktop[key].title, "Rappel");
    EXPECT_EQ(desktop[key].body, "Il est l’heure");
    // A fixture that cannot be read becomes "?", so a missing file fails here instead of matching
    // an empty icon.
    EXPECT_EQ(desktop[key].icon, readFile(fixture("notice-extension/icon32.png")).value_or("?"));
    EXPECT_EQ(desktop[key].buttons, std::vector<std::string>({ "Plus tard" }));
    EXPECT_EQ(outcome("chrome.notifications.getAll()"), (json { { "rappel", true } }));
    // The same call in its callback form, which gives no promise to follow; byCallback stays
    // undefined until the answer comes.
    evaluateIn(runtime->backgroundView(noticeID), "chrome.notifications.getAll((all) => { globalThis.byCallback = all; }); 0");
    ASSERT_TRUE(backgroundReady(noticeID, "globalThis.byCallback !== undefined"));
    EXPECT_EQ(backgroundValue(noticeID, "globalThis.byCallback"), (json { { "rappel", true } }));

    // Only the message is given, so the title must keep its first value.
    EXPECT_EQ(outcome("chrome.notifications.update('rappel', { message: 'Encore' })"), true);
    EXPECT_EQ(desktop[key].body, "Encore");
    EXPECT_EQ(desktop[key].title, "Rappel");
    EXPECT_EQ(outcome("chrome.notifications.update('absente', { message: 'Rien' })"), false);

    // Not from the extension's files, or missing what it needs: nothing shows.
    json refused = outcome("chrome.notifications.create('web', { type: 'basic', iconUrl: 'https://example.org/a.png', title: 'T', message: 'M' })");
    EXPECT_EQ(refused.value("error", ""), "Unable to download all specified images.");
    refused = outcome("chrome.notifications.create('creux', { type: 'basic', title: 'T', message: 'M' })");
    EXPECT_NE(refused.value("error", "").find("required properties are missing"), std::string::npos) << refused.dump();
    // The one entry left is 'rappel': neither refused call added anything.
    EXPECT_EQ(desktop.size(), 1u);

    EXPECT_EQ(outcome("chrome.notifications.clear('rappel')"), true);
    EXPECT_EQ(desktop.count(key), 0u);
    EXPECT_EQ(outcome("chrome.notifications.getAll()"), json::object());
    EXPECT_EQ(outcome("chrome.notifications.clear('rappel')"), false);
    // Events reach the extension some time after the call, hence the wait. The length of 1 also
    // shows that the second clear, which found nothing, sent no close. The final false means the
    // person did not close it.
    ASSERT_TRUE(backgroundReady(noticeID, "globalThis.heard.length === 1"));
    EXPECT_EQ(backgroundValue(noticeID, "globalThis.heard"), json::array({ "closed:rappel:false" }));

    // Without an id the program gives one; a click, then a button's click.
    json made = outcome("chrome.notifications.create({ type: 'basic', iconUrl: '/icon32.png', title: 'Sans nom', message: 'M', buttons: [{ title: 'Un' }, { title: 'Deux' }] })");
    ASSERT_TRUE(made.is_string() && !made.get<std::string>().empty()) << made.dump();
    std::string unnamed = made.get<std::string>();
    EXPECT_EQ(outcome("chrome.notifications.create('second', { type: 'basic', iconUrl: 'icon32.png', title: 'Deux', message: 'M', buttons: [{ title: 'Un' }, { title: 'Deux' }] })"), "second");
    // No index means a click on the notification itself; a number is the button's place counted
    // from zero, so 1 is 'Deux'. Either click also closes the notification, this time with true.
    runtime->notificationActivated(noticeID, unnamed, std::nullopt);
    runtime->notificationActivated(noticeID, "second", 1);
    // A button it does not have, or a notification already gone, is nothing.
    runtime->notificationActivated(noticeID, "second", 5);
    runtime->notificationActivated(noticeID, "rappel", std::nullopt);
    // Five is the one close from clear, then a click and a close for each of the two
    // notifications.
    ASSERT_TRUE(backgroundReady(noticeID, "globalThis.heard.length === 5"));
    EXPECT_EQ(backgroundValue(noticeID, "globalThis.heard"),
        json::array({ "closed:rappel:false", "clicked:" + unnamed, "closed:" + unnamed + ":true", "button:second:1", "closed:second:true" }));
    EXPECT_EQ(outcome("chrome.notifications.getAll()"), json::object());

    // An extension that goes takes its notifications with it.
    EXPECT_EQ(outcome("chrome.notifications.create('reste', { type: 'list', iconUrl: 'icon32.png', title: 'Liste', message: 'M', items: [{ title: 'A', message: 'B' }] })"), "reste");
    // A list's items follow the message, one per line as title, " : " and message.
    EXPECT_EQ(desktop[ExtensionRuntime::notificationKey(noticeID, "reste")].body, "M\nA : B");
    runtime->unload(noticeID);
    // Checked without waiting, so unload must have emptied the desktop by the time it returns.
    EXPECT_TRUE(desktop.empty());
}

}
}
