// An extension's keyboard shortcuts: those its manifest declares become
// accelerators of the application's windows, a real key press there reaches
// chrome.commands.onCommand (or runs the action), and a combination the
// browser uses stays the browser's.
#include "RuntimeTestFixture.h"

#include "RealInput.h"

#include "extensions/ExtensionCommandKeys.h"
#include "shell/ExtensionShortcuts.h"

#include <gtkmm/application.h>

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

// Loads an extension whose manifest declares shortcuts, presses real keys in a GTK window and
// reads back from the extension's background what it heard. Accelerators belong to the
// application, so the window is attached to a registered one, and ExtensionCommandKeys carries a
// pressed command to the runtime. The background records its events in globals, which the test
// polls before comparing. A separate table test checks how manifest key texts are parsed, with no
// window or extension.
constexpr const char* commandID = "local-raccourcis";

class ExtensionCommandTest : public ExtensionRuntimeTest {
protected:
    InstalledExtension commands { commandID, "Raccourcis", true, fixture("command-extension") };

    // The list of installed extensions is set before loading, and the wait on globalThis.commands
    // ensures the background script has run before a key is pressed.
    bool start()
    {
        extensions->items.set({ record, commands });
        return loadExtension(commands) && backgroundReady(commandID, "Array.isArray(globalThis.commands)");
    }
};

TEST_F(ExtensionCommandTest, aDeclaredShortcutPressedInTheWindowReachesTheExtensionAndTheBrowserKeepsItsOwn)
{
    // The counter gives each run in one process its own application id: the first ends in
    // ExtensionCommands1, a repeated run in ExtensionCommands2.
    static int runs = 0;
    auto application = Gtk::Application::create("studio.quilm.VantrelTests.ExtensionCommands" + std::to_string(++runs), Gio::Application::Flags::NON_UNIQUE);
    // Registering runs the application's startup, which GTK requires before a window can be added
    // to it.
    ASSERT_TRUE(application->register_application());
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    ASSERT_TRUE(start());
    application->add_window(*m_window);
    {
        // Lives in the inner block, so it is destroyed before the window leaves the application.
        // Its callback is the link from an accelerator to the extension: without it a key press
        // would end here.
        ExtensionCommandKeys keys(application, browserShortcuts.get(), [this](const std::string& id, const std::string& command) { runtime->runCommand(id, command); });
        auto accels = [&](const std::string& command) { return application->get_accels_for_action(ExtensionCommandKeys::detailedAction(commandID, command)); };
        // Four declared commands, two outcomes: the first two each get one accelerator, while the
        // one wanting the browser's combination and the one without a key get none.
        EXPECT_EQ(accels("compter").size(), 1u);
        EXPECT_EQ(accels("_execute_action").size(), 1u);
        EXPECT_TRUE(accels("nouvel-onglet").empty());
        EXPECT_TRUE(accels("sans-touche").empty());

        RealInput input(*m_window);
        ASSERT_TRUE(input.available());
        ASSERT_TRUE(input.focus());
        ASSERT_TRUE(input.key("alt+shift+y"));
        ASSERT_TRUE(backgroundReady(commandID, "globalThis.commands.length === 1")) << backgroundValue(commandID, "globalThis.commands").dump();
        // With the browser's active tab.
        evaluateIn(runtime->backgroundView(commandID), "chrome.tabs.query({ active: true }).then((tabs) => { globalThis.active = tabs[0].id; }); 0");
        // The query answers later, so its result is parked in a global and awaited before the next
        // line compares it with the command's tab.
        ASSERT_TRUE(backgroundReady(commandID, "typeof globalThis.active === 'number'"));
        EXPECT_EQ(backgroundValue(commandID, "[globalThis.commands[0].name, globalThis.commands[0].tab.id === globalThis.active]"), json::array({ "compter", true }));
        ASSERT_TRUE(input.key("alt+shift+p"));
        ASSERT_TRUE(backgroundReady(commandID, "globalThis.actions === 1"));
        // Ctrl+T stays the browser's: the extension hears nothing of it.
        ASSERT_TRUE(input.key("ctrl+t"));
        // Silence cannot be waited for, so a known shortcut follows Ctrl+T as a marker. Once the
        // second command arrives, anything heard from Ctrl+T would also be in the list, making it
        // longer or different from two "compter".
        ASSERT_TRUE(input.key("alt+shift+y"));
        ASSERT_TRUE(backgroundReady(commandID, "globalThis.commands.length === 2"));
        EXPECT_EQ(backgroundValue(commandID, "globalThis.commands.map((c) => c.name)"), json::array({ "compter", "compter" }));

        // getAll, in both forms, says which shortcut each command has here.
        evaluateIn(runtime->backgroundView(commandID),
            "chrome.commands.getAll().then((list) => { globalThis.all = list; }); chrome.commands.getAll((list) => { globalThis.allByCallback = list; }); 0");
        ASSERT_TRUE(backgroundReady(commandID, "globalThis.all && globalThis.allByCallback"));
        json all = backgroundValue(commandID, "Object.fromEntries(globalThis.all.map((c) => [c.name, [c.shortcut, c.description]]))");
        // An empty shortcut stands both for a combination left to the browser and for a command
        // that declared none, so getAll still lists all four.
        EXPECT_EQ(all, (json { { "_execute_action", { "Alt+Shift+P", "Activer l'extension" } }, { "compter", { "Alt+Shift+Y", "Compter un appui" } },
                             { "nouvel-onglet", { "", "Prendre le raccourci du nouvel onglet" } }, { "sans-touche", { "", "Sans raccourci" } } }));
        EXPECT_EQ(backgroundValue(commandID, "globalThis.allByCallback"), backgroundValue(commandID, "globalThis.all"));

        // Gone with the extension.
        runtime->unload(commandID);
        // Checked while the keys object is still alive, so it is the unload that removes the
        // accelerators and not its destructor.
        EXPECT_TRUE(accels("compter").empty());
        EXPECT_TRUE(accels("_execute_action").empty());
    }
    application->remove_window(*m_window);
}

TEST(ExtensionShortcutKeys, manifestKeysReadAsThisSystemPressesThem)
{
    // Ctrl, Command and MacCtrl all give the command modifier and Alt gives option; letters become
    // lower case and Comma or Period become their character. Refused are Shift alone, Ctrl
    // together with Alt, Home, two keys, a missing key, no modifier and an empty text.
    struct Case {
        const char* text;
        std::optional<KeyCombo> combo;
    } cases[] = {
        { "Ctrl+Shift+Y", KeyCombo { .key = "y", .command = true, .shift = true } },
        { "Command+Period", KeyCombo { .key = ".", .command = true } },
        { "MacCtrl+Comma", KeyCombo { .key = ",", .command = true } },
        { "Alt+Shift+Up", KeyCombo { .key = "up", .shift = true, .option = true } },
        { "Alt+7", KeyCombo { .key = "7", .option = true } },
        { "Ctrl+Space", KeyCombo { .key = "space", .command = true } },
        { "Shift+Y", std::nullopt },
        { "Ctrl+Alt+Y", std::nullopt },
        { "Ctrl+Home", std::nullopt },
        { "Ctrl+Y+U", std::nullopt },
        { "Ctrl+", std::nullopt },
        { "Y", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(chromeShortcutCombo(entry.text), entry.combo) << entry.text;
}

}
}
