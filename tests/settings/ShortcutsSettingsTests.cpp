// The shortcut pane driven as a person would: a click on a key cap, then
// real key presses through the X server, in a window of a registered
// application whose menu accelerators are live, so a key that a menu uses
// would run that menu unless the recording takes it first.
#include "SettingsTestSupport.h"
#include "TestWaits.h"

#include "settings/KeyCapButton.h"
#include "settings/SettingsCard.h"
#include "settings/SettingsView.h"
#include "settings/ShortcutKeys.h"
#include "settings/ShortcutsSettings.h"
#include "shell/AcceleratorSuspension.h"
#include "shell/ExtensionShortcuts.h"
#include "shell/QuilmCommands.h"

#include <giomm/simpleaction.h>
#include <gtkmm/application.h>
#include <gtkmm/label.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scrolledwindow.h>

namespace vantrel {
namespace {

// Everything is public because the table of ways to end a recording holds functions that take a
// reference to this class. They are written inside a derived test class, from which protected
// members could not be reached through such a reference.
class ShortcutsSettingsTest : public ::testing::Test {
public:
    ShortcutsSettingsTest()
    {
        test::ensureToolkit();
        // Each fixture registers an application with an id of its own, so one test's actions and
        // accelerators do not carry over to the next.
        static int runs = 0;
        application = Gtk::Application::create("studio.quilm.VantrelTests.Shortcuts" + std::to_string(++runs), Gio::Application::Flags::NON_UNIQUE);
        EXPECT_TRUE(application->register_application());
        Gio::Application::set_default(application);
        commands = std::make_unique<QuilmCommands>(application, world.browser, world.settings, world.shortcuts);
        // A menu command of the window: it must not run while a cap records.
        auto probe = Gio::SimpleAction::create("probe");
        // Counts its own runs, which tells a test whether a key press reached the menus or was
        // taken by the recording.
        probe->signal_activate().connect([this](const Glib::VariantBase&) { ++probeRuns; });
        application->add_action(probe);
        // Set directly on the application and not through the shortcut store, so it shows whether
        // a recording suspends every accelerator or just those of the listed actions.
        application->set_accels_for_action("app.probe", { "<Control><Alt>y" });
    }

    ~ShortcutsSettingsTest() override
    {
        // The window goes first, and the main loop then runs so that a recording still under way
        // can end and give the accelerators back while the commands and the application exist.
        shown.reset();
        test::runFor(0.1);
        commands.reset();
        Gio::Application::unset_default();
    }

    // Shows a fresh pane whose beep is replaced by a counter. The pane is managed and belongs to
    // the window, so `pane` is valid as long as `shown` holds that window.
    ShortcutsSettings& show()
    {
        pane = Gtk::make_managed<ShortcutsSettings>(world.shortcuts);
        pane->setBeep([this] { ++beeps; });
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_child(*pane);
        shown = std::make_unique<test::ShownWidget>(*scroller, 640, 800);
        // The application's accelerators work in the windows that belong to it; without this line
        // the probe would not run from here.
        application->add_window(shown->window());
        return *pane;
    }

    // Scrolls `widget` into view, as the keyboard focus does, and waits
    // until the scrolling has come to rest.
    static void reveal(Gtk::Widget& widget)
    {
        // The target of the scrolling is the focused widget, so the wait below watches where its
        // top edge lies in the window.
        widget.grab_focus();
        auto position = [&widget] {
            graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
            graphene_point_t placed = GRAPHENE_POINT_INIT(-1, -1);
            auto* root = widget.get_root();
            // Without a root, or when no position can be computed, a fixed -1 is returned.
            // Repeated readings are then equal and the loop ends instead of using all its turns.
            if (!root || !gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(root->gobj()), &origin, &placed))
                return -1.0f;
            return placed.y;
        };
        float last = position();
        // At most 40 turns of 0.05 s, about 2 s in all. Two equal readings mean rest, but not
        // before the fourth turn, so a scroll that has yet to start is not taken for one that has
        // finished.
        for (int step = 0; step < 40; ++step) {
            test::runFor(0.05);
            float now = position();
            if (now == last && step > 2)
                break;
            last = now;
        }
    }

    // Starts recording `id` with a click on its cap.
    void record(const std::string& id)
    {
        // The cap is brought into view first because the click is made with the real pointer and
        // would miss a cap outside the visible area. The helper returns nothing, as the ASSERT
        // macros require.
        auto& cap = pane->capOf(id);
        reveal(cap);
        ASSERT_TRUE(test::input::click(cap));
        ASSERT_TRUE(test::runUntil([&] { return pane->recording() == id; }, 3)) << id;
        EXPECT_EQ(cap.text(), "Tapez…");
        EXPECT_TRUE(cap.isActive());
    }

    // The key goes to the window and not to a particular cap: the cap of "newTab" merely says
    // which window. The recording under way takes the key whichever action it is for, so tests use
    // this while "reload" or "home" records.
    void press(const std::string& keys) { ASSERT_TRUE(test::input::key(pane->capOf("newTab"), keys)); }

    // What the application would react to at this moment. The list is empty for an action without
    // a shortcut and also while a recording suspends the accelerators.
    std::vector<Glib::ustring> accels(const std::string& action) { return application->get_accels_for_action(action); }

    // Waits until the recording has fully ended, its monitor gone.
    [[nodiscard]] bool ended()
    {
        // The three conditions need not come true together. Checking the menus, or starting
        // another recording, before the last of them holds could meet a state in between.
        return test::runUntil([&] { return !pane->recording() && !pane->isMonitoring() && !AcceleratorSuspension::active(); }, 3);
    }

    // The stores are declared first and so outlive the commands and the pane that refer to them.
    test::SettingsWorld world;
    Glib::RefPtr<Gtk::Application> application;
    std::unique_ptr<QuilmCommands> commands;
    std::unique_ptr<test::ShownWidget> shown;
    ShortcutsSettings* pane { nullptr };
    int beeps { 0 };
    int probeRuns { 0 };
};

}

// Calls the key reader directly, without a window: each case gives a key and its modifiers and
// states whether it cancels, erases or is a press to record.
TEST(ShortcutKeysTest, aKeyPressIsReadAsTheRecorderNeedsIt)
{
    test::ensureToolkit();
    GdkDisplay* display = gdk_display_get_default();
    // Finds a hardware key that produces the symbol in the current keymap, or 0 if there is none.
    // The first match is enough.
    auto keycodeOf = [display](guint keyval) {
        GdkKeymapKey* keys = nullptr;
        int count = 0;
        guint code = 0;
        if (gdk_display_map_keyval(display, keyval, &keys, &count) && count > 0)
            code = keys[0].keycode;
        // The list was allocated by GDK and has to be freed by the caller; g_free() accepts null,
        // so the case without a match needs no branch.
        g_free(keys);
        return code;
    };
    constexpr auto none = static_cast<GdkModifierType>(0);
    auto read = [&](guint keyval, GdkModifierType state) { return recordedKey(display, keyval, keycodeOf(keyval), state, 0); };

    // A modifier alone is part of the next key.
    EXPECT_FALSE(read(GDK_KEY_Control_L, none));
    EXPECT_FALSE(read(GDK_KEY_Shift_R, GDK_CONTROL_MASK));

    struct Case {
        const char* what;
        guint keyval;
        GdkModifierType state;
        RecordedKey::Kind kind;
        std::optional<std::string> namedKey;
        std::string characters;
    };
    // Escape cancels even with Ctrl held. BackSpace and Delete erase when alone or with Shift, but
    // with Ctrl or Super they are presses to record. A key with a fixed name fills namedKey and
    // leaves characters empty, a printable one does the opposite, and F5 and Super+Delete fill
    // neither. Ctrl+Shift+K arrives as a capital K and is read as "k", with Shift kept as a
    // modifier.
    const Case cases[] = {
        { "Escape with Ctrl", GDK_KEY_Escape, GDK_CONTROL_MASK, RecordedKey::Kind::escape, std::nullopt, "" },
        { "BackSpace", GDK_KEY_BackSpace, none, RecordedKey::Kind::erase, std::nullopt, "" },
        { "Delete with Shift", GDK_KEY_Delete, GDK_SHIFT_MASK, RecordedKey::Kind::erase, std::nullopt, "" },
        { "Ctrl+BackSpace", GDK_KEY_BackSpace, GDK_CONTROL_MASK, RecordedKey::Kind::press, "delete", "" },
        { "Super+Delete", GDK_KEY_Delete, GDK_SUPER_MASK, RecordedKey::Kind::press, std::nullopt, "" },
        { "Ctrl+Shift+K: the letter as typed without modifiers", GDK_KEY_K, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK),
            RecordedKey::Kind::press, std::nullopt, "k" },
        { "Alt+Return", GDK_KEY_Return, GDK_ALT_MASK, RecordedKey::Kind::press, "return", "" },
        { "Ctrl+Left", GDK_KEY_Left, GDK_CONTROL_MASK, RecordedKey::Kind::press, "left", "" },
        { "Ctrl+space", GDK_KEY_space, GDK_CONTROL_MASK, RecordedKey::Kind::press, "space", "" },
        { "Ctrl+Shift+Tab", GDK_KEY_ISO_Left_Tab, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK), RecordedKey::Kind::press, "tab",
            "" },
        { "Ctrl+[", GDK_KEY_bracketleft, GDK_CONTROL_MASK, RecordedKey::Kind::press, std::nullopt, "[" },
        { "F5 has no text", GDK_KEY_F5, GDK_CONTROL_MASK, RecordedKey::Kind::press, std::nullopt, "" },
    };
    for (const auto& testCase : cases) {
        // An empty result is stopped by the ASSERT below, since the checks after it read through
        // the optional.
        auto key = read(testCase.keyval, testCase.state);
        ASSERT_TRUE(key) << testCase.what;
        EXPECT_EQ(key->kind, testCase.kind) << testCase.what;
        EXPECT_EQ(key->press.namedKey, testCase.namedKey) << testCase.what;
        EXPECT_EQ(key->press.characters, testCase.characters) << testCase.what;
    }
    // Fixes how the modifiers are mapped: Super becomes control and Alt becomes option. The
    // command field stands for Ctrl, which is not pressed here and therefore stays false.
    auto superT = read(GDK_KEY_t, static_cast<GdkModifierType>(GDK_SUPER_MASK | GDK_ALT_MASK));
    ASSERT_TRUE(superT);
    EXPECT_TRUE(superT->press.control);
    EXPECT_TRUE(superT->press.option);
    EXPECT_FALSE(superT->press.command);
    EXPECT_FALSE(superT->press.shift);
}

TEST_F(ShortcutsSettingsTest, everyActionIsListedInItsGroupWithItsCombination)
{
    auto& settings = show();
    EXPECT_EQ(settings.capOf("newTab").text(), "Ctrl+T");
    // With several modifiers the order of display is fixed: Ctrl, Alt, then Super.
    EXPECT_EQ(settings.capOf("sideSwap").text(), "Ctrl+Alt+Super+B");
    EXPECT_EQ(settings.capOf("nextSpace").text(), "Ctrl+Super+→");
    // This action has no default combination, so its cap shows the word for none and reports
    // itself empty.
    EXPECT_EQ(settings.capOf("organize").text(), "Aucun");
    EXPECT_TRUE(settings.capOf("organize").isEmpty());
    // The arrow stands for a difference from the default, and nothing has been changed yet.
    EXPECT_FALSE(settings.resetOf("newTab").get_visible());
    for (const auto& group : ShortcutAction::groups())
        EXPECT_TRUE(test::findLabel(settings, SettingsCard::headingText(group))) << group;
    // The accessible name joins the action and its combination, so the cap can be understood
    // without the row's label.
    EXPECT_TRUE(test::hasAccessibleName(settings.capOf("newTab"), "Nouvel onglet : Ctrl+T"));
    EXPECT_TRUE(test::hasAccessibleName(settings.resetAllButton(), "Tout réinitialiser"));
    // Hidden altogether and not just folded, so that an empty notice takes no room.
    EXPECT_FALSE(settings.noticeRevealer().get_visible());
}

TEST_F(ShortcutsSettingsTest, aTakenCombinationMovesToTheRecordedActionWithANotice)
{
    show();
    // Long enough to be read after the key came in on a slow or sanitized
    // build, short enough to see it go.
    pane->setNoticeLifetime(3 * test::timeoutScale());
    record("newTab");
    // Ctrl+Alt+T belongs to "Nouvel onglet vide".
    press("ctrl+alt+t");
    // The checks below read caps and menus at once, which is sound because the combination has
    // been stored and the accelerators restored by now.
    ASSERT_TRUE(ended());
    EXPECT_EQ(pane->capOf("newTab").text(), "Ctrl+Alt+T");
    EXPECT_EQ(pane->capOf("newEmptyTab").text(), "Aucun");
    EXPECT_TRUE(pane->resetOf("newTab").get_visible());
    // The action that lost its combination differs from its default too, so it gets an arrow
    // although the user never touched it.
    EXPECT_TRUE(pane->resetOf("newEmptyTab").get_visible());
    ASSERT_TRUE(pane->notice());
    EXPECT_EQ(*pane->notice(), "Ctrl+Alt+T était utilisé par « Nouvel onglet vide », qui n'a plus de raccourci.");
    EXPECT_EQ(std::string(pane->noticeLabel().get_text()), *pane->notice());
    EXPECT_TRUE(pane->noticeRevealer().get_visible());
    // The menus follow at once.
    EXPECT_EQ(accels("app.newTab"), std::vector<Glib::ustring> { "<Control><Alt>t" });
    EXPECT_TRUE(accels("app.newEmptyTab").empty());
    // The notice goes when its time is up.
    EXPECT_TRUE(test::runUntil([&] { return !pane->notice(); }, 6));

    // Resetting the arrow brings the default back, without looking for conflicts.
    reveal(pane->resetOf("newEmptyTab"));
    ASSERT_TRUE(test::input::click(pane->resetOf("newEmptyTab")));
    EXPECT_EQ(pane->capOf("newEmptyTab").text(), "Ctrl+Alt+T");
    EXPECT_FALSE(pane->resetOf("newEmptyTab").get_visible());
}

TEST_F(ShortcutsSettingsTest, theDoneWhenRoadCtrlShiftKForANewTab)
{
    show();
    record("newTab");
    // This combination is the default of "notebook", which therefore loses it.
    press("ctrl+shift+k");
    ASSERT_TRUE(ended());
    EXPECT_EQ(pane->capOf("newTab").text(), "Ctrl+Maj+K");
    EXPECT_EQ(pane->capOf("notebook").text(), "Aucun");
    ASSERT_TRUE(pane->notice());
    EXPECT_NE(pane->notice()->find("« Notebook »"), std::string::npos);
    // The expected accelerator is built by the same function that the menus use, with command
    // standing for Ctrl.
    EXPECT_EQ(accels("app.newTab"), std::vector<Glib::ustring> { *QuilmCommands::accelerator({ .key = "k", .command = true, .shift = true }) });
    // Reads back what was written to the preferences, so the change would also be there for a
    // store loaded later.
    auto data = world.defaults.data(Shortcuts::key);
    ASSERT_TRUE(data);
    auto decoded = Shortcuts::decode(*data);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->at("newTab"), (KeyCombo { .key = "k", .command = true, .shift = true }));
    // A removed shortcut is stored as an entry without a value. A missing entry would mean the
    // default, and at() would throw for it, so this line tells the two apart.
    EXPECT_EQ(decoded->at("notebook"), std::nullopt);
}

TEST_F(ShortcutsSettingsTest, refusedKeysBeepAndTheRecordingGoesOn)
{
    show();
    record("reload");
    // None of these has Ctrl, Alt or Super, and Shift alone does not make a letter, a function key
    // or the space bar a shortcut.
    for (const char* keys : { "a", "shift+a", "F5", "shift+space" }) {
        int before = beeps;
        press(keys);
        // Exactly one more beep for each refused key. The wait is needed because the key goes
        // through the X server.
        EXPECT_TRUE(test::runUntil([&] { return beeps == before + 1; }, 2)) << keys;
        EXPECT_EQ(pane->recording(), "reload") << keys;
        EXPECT_EQ(pane->capOf("reload").text(), "Tapez…") << keys;
    }
    // A modifier alone neither beeps nor ends anything.
    int before = beeps;
    press("ctrl");
    // Nothing is expected to happen, so there is no condition to wait for: time has to pass before
    // the unchanged counter means anything.
    ASSERT_TRUE(test::runPast(0.2));
    EXPECT_EQ(beeps, before);
    EXPECT_EQ(pane->recording(), "reload");
    press("Escape");
    ASSERT_TRUE(ended());
    // After four refused keys and a lone modifier, Escape leaves the default in place and stores
    // no change.
    EXPECT_EQ(pane->capOf("reload").text(), "Ctrl+R");
    EXPECT_FALSE(world.shortcuts.isCustomized("reload"));
}

TEST_F(ShortcutsSettingsTest, deleteRemovesAShortcutAndLeavesNoOverrideWhereThereWasNoDefault)
{
    show();
    struct Case {
        const char* id;
        const char* keys;
        // Also the expected answer of isCustomized(): the arrow is shown exactly when an override
        // is stored.
        bool resetShown;
    };
    // The first three have a default, so removing it is a change. "organize" has none, so removing
    // it leaves it as it was and no arrow appears. Shift with BackSpace erases just like BackSpace
    // alone.
    const Case cases[] = {
        { "newTab", "Delete", true },
        { "reload", "BackSpace", true },
        { "find", "shift+BackSpace", true },
        { "organize", "Delete", false },
    };
    for (const auto& testCase : cases) {
        record(testCase.id);
        press(testCase.keys);
        ASSERT_TRUE(ended()) << testCase.id;
        EXPECT_EQ(pane->capOf(testCase.id).text(), "Aucun") << testCase.id;
        EXPECT_TRUE(pane->capOf(testCase.id).isEmpty()) << testCase.id;
        EXPECT_EQ(pane->resetOf(testCase.id).get_visible(), testCase.resetShown) << testCase.id;
        EXPECT_EQ(world.shortcuts.isCustomized(testCase.id), testCase.resetShown) << testCase.id;
    }
    // With Ctrl, BackSpace is a key like any other.
    record("organize");
    press("ctrl+BackSpace");
    ASSERT_TRUE(ended());
    // The same key has a display name for the cap and a GTK name for the accelerator, and both
    // have to be right.
    EXPECT_EQ(pane->capOf("organize").text(), "Ctrl+Retour arrière");
    EXPECT_EQ(accels("app.organize"), std::vector<Glib::ustring> { "<Control>BackSpace" });
}

TEST_F(ShortcutsSettingsTest, escapeASecondClickAndTheOwnDefaultChangeNothing)
{
    show();
    record("split");
    press("Escape");
    ASSERT_TRUE(ended());
    EXPECT_EQ(pane->capOf("split").text(), "Ctrl+D");
    // A cancelled recording moves nothing from another action, so there is nothing to announce.
    EXPECT_FALSE(pane->notice());

    record("split");
    // A click on the cap that is recording ends the recording instead of starting it again.
    ASSERT_TRUE(test::input::click(pane->capOf("split")));
    ASSERT_TRUE(ended());
    EXPECT_EQ(pane->capOf("split").text(), "Ctrl+D");

    // Another cap: the first stops, the second records.
    record("split");
    // Moves the focus to the other cap and scrolls it into view. The click that follows is what
    // has to hand the recording over.
    reveal(pane->capOf("reload"));
    ASSERT_TRUE(test::input::click(pane->capOf("reload")));
    EXPECT_TRUE(test::runUntil([&] { return pane->recording() == "reload"; }, 3));
    EXPECT_EQ(pane->capOf("split").text(), "Ctrl+D");
    // Types the combination that "reload" already has by default, to show that an action does not
    // conflict with itself.
    press("ctrl+r");
    ASSERT_TRUE(ended());
    EXPECT_FALSE(pane->notice()) << "its own default is no conflict";
    EXPECT_FALSE(world.shortcuts.isCustomized("reload"));
    EXPECT_FALSE(pane->resetOf("reload").get_visible());

    // Back to the default after a change: the reset arrow goes.
    record("reload");
    press("ctrl+alt+r");
    ASSERT_TRUE(ended());
    EXPECT_TRUE(pane->resetOf("reload").get_visible());
    record("reload");
    press("ctrl+r");
    ASSERT_TRUE(ended());
    // Recording the default again removes the override instead of storing an equal one, so the
    // arrow disappears.
    EXPECT_FALSE(pane->resetOf("reload").get_visible());
}

TEST_F(ShortcutsSettingsTest, aMenusCombinationTypedWhileRecordingRunsNoMenu)
{
    show();
    // No recording is under way, so the key has to arrive through the ordinary focus of the
    // window.
    ASSERT_TRUE(test::input::focusWindow(*pane));
    press("ctrl+alt+y");
    // Shows first that the combination does run the menu. Without this, a probe that stays silent
    // during the recording would prove nothing.
    ASSERT_TRUE(test::runUntil([&] { return probeRuns == 1; }, 3)) << "the menu's accelerator is live";

    record("home");
    // During the recording the application has no accelerators, neither the probe's, set directly,
    // nor those of the program's own commands.
    EXPECT_TRUE(accels("app.probe").empty());
    EXPECT_TRUE(accels("app.newTab").empty());
    press("ctrl+alt+y");
    ASSERT_TRUE(ended());
    // Still 1: the key was taken by the recording alone and became the shortcut of "home".
    EXPECT_EQ(probeRuns, 1);
    EXPECT_EQ(pane->capOf("home").text(), "Ctrl+Alt+Y");
    // The suspension gives back what it found, including an accelerator that the shortcut store
    // knows nothing about.
    EXPECT_EQ(accels("app.probe"), std::vector<Glib::ustring> { "<Control><Alt>y" });
    // Live again once the recording is over.
    press("ctrl+alt+y");
    EXPECT_TRUE(test::runUntil([&] { return probeRuns == 2; }, 3));
}

TEST_F(ShortcutsSettingsTest, theAcceleratorsComeBackHoweverTheRecordingEnds)
{
    struct Case {
        const char* way;
        // Takes the fixture as an argument, so the functions in the table capture nothing and can
        // press keys, hide the window or destroy the pane.
        std::function<void(ShortcutsSettingsTest&)> end;
    };
    const Case cases[] = {
        { "Escape", [](ShortcutsSettingsTest& test) { test.press("Escape"); } },
        { "a combination", [](ShortcutsSettingsTest& test) { test.press("ctrl+alt+u"); } },
        { "Delete", [](ShortcutsSettingsTest& test) { test.press("Delete"); } },
        { "a second click", [](ShortcutsSettingsTest& test) { test::input::click(test.pane->capOf("bookmark")); } },
        { "the window hidden", [](ShortcutsSettingsTest& test) { test.shown->window().set_visible(false); } },
        { "the pane left", [](ShortcutsSettingsTest& test) {
             // The settings window's fading out of a pane makes it untargetable
             // before it goes.
             test.pane->set_can_target(false);
         } },
        { "the pane gone", [](ShortcutsSettingsTest& test) {
             // Destroys the pane in the middle of a recording. The pointer is cleared as well, so
             // that the checks below skip it.
             test.shown.reset();
             test.pane = nullptr;
         } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.way);
        // A new window and pane for each way, since some of them hide or destroy the previous one.
        show();
        ASSERT_EQ(accels("app.newTab"), std::vector<Glib::ustring> { "<Control>t" }) << testCase.way;
        record("bookmark");
        // Makes sure that the accelerators really are suspended before the end is tried, so their
        // return below means something.
        ASSERT_TRUE(AcceleratorSuspension::active()) << testCase.way;
        EXPECT_TRUE(accels("app.newTab").empty()) << testCase.way;
        EXPECT_TRUE(accels("app.probe").empty()) << testCase.way;
        testCase.end(*this);
        EXPECT_TRUE(test::runUntil([&] { return !AcceleratorSuspension::active(); }, 3)) << testCase.way;
        // Null after the case that destroys the pane; the accelerators are checked in every case.
        if (pane) {
            EXPECT_FALSE(pane->recording()) << testCase.way;
        }
        // Three accelerators are compared: a command from the shortcut store, the probe set by
        // hand, and quitting.
        EXPECT_EQ(accels("app.newTab"), std::vector<Glib::ustring> { "<Control>t" }) << testCase.way;
        EXPECT_EQ(accels("app.probe"), std::vector<Glib::ustring> { "<Control><Alt>y" }) << testCase.way;
        EXPECT_EQ(accels("app.quit"), std::vector<Glib::ustring> { "<Control>q" }) << testCase.way;
        // Two of the ways change the shortcut of "bookmark". The defaults are restored so that
        // each round starts from the same state.
        world.shortcuts.resetAll();
        shown.reset();
        // Lets the old window go completely before the next round opens its own.
        test::runFor(0.1);
    }
}

TEST_F(ShortcutsSettingsTest, resetAllRestoresEveryDefaultAtOnce)
{
    show();
    // Ctrl+T is the default of "newTab", so giving it to "newEmptyTab" takes it away there. With
    // "reload" cleared below, three actions now differ from their defaults.
    world.shortcuts.set(KeyCombo { .key = "t", .command = true }, "newEmptyTab");
    world.shortcuts.set(std::nullopt, "reload");
    // The change is made in the store and not in the pane, so this also shows that the pane
    // follows the store.
    ASSERT_TRUE(test::runUntil([&] { return pane->resetOf("newTab").get_visible(); }, 5));
    EXPECT_TRUE(pane->resetOf("reload").get_visible());
    ASSERT_TRUE(test::input::click(pane->resetAllButton()));
    // Goes through all the actions and not just the changed ones, and reads them without a wait
    // after the click.
    for (const auto& action : ShortcutAction::all())
        EXPECT_FALSE(pane->resetOf(action.id).get_visible()) << action.id;
    EXPECT_EQ(pane->capOf("newTab").text(), "Ctrl+T");
    EXPECT_EQ(pane->capOf("reload").text(), "Ctrl+R");
    // An empty list is stored: the defaults themselves are not written, only differences from
    // them.
    EXPECT_EQ(world.defaults.data(Shortcuts::key), "[]");
}

TEST_F(ShortcutsSettingsTest, choosingAnotherPaneInTheSettingsWindowEndsTheRecording)
{
    // The factory is shared by the whole process and the new one captures this fixture, so it has
    // to be put back before the fixture ends.
    auto previous = SettingsPanes::shortcuts;
    SettingsPanes::shortcuts = [this](SettingsPanes::Context& context) -> Gtk::Widget* {
        auto* settings = Gtk::make_managed<ShortcutsSettings>(context.shortcuts);
        settings->setBeep([this] { ++beeps; });
        return settings;
    };
    auto* view = Gtk::make_managed<SettingsView>(world.context);
    shown = std::make_unique<test::ShownWidget>(*view, SettingsView::width, SettingsView::height);
    application->add_window(shown->window());
    ASSERT_TRUE(test::input::click(view->rowOf(SettingsPane::shortcuts)));
    ASSERT_TRUE(test::runUntil([&] { return dynamic_cast<ShortcutsSettings*>(view->paneBody()); }, 3));
    // Set by hand because show() is not used here, while record() works through this pointer.
    pane = dynamic_cast<ShortcutsSettings*>(view->paneBody());
    // Gives the change of pane time to finish, so that the cap stands still when record() clicks
    // it.
    test::runFor(0.5);
    record("newTab");
    ASSERT_TRUE(AcceleratorSuspension::active());

    // Choosing another pane sends the recorder no key, so the recording has to end because its
    // pane is being left.
    ASSERT_TRUE(test::input::click(view->rowOf(SettingsPane::general)));
    EXPECT_TRUE(test::runUntil([&] { return !AcceleratorSuspension::active(); }, 3));
    EXPECT_EQ(accels("app.newTab"), std::vector<Glib::ustring> { "<Control>t" });
    EXPECT_EQ(accels("app.probe"), std::vector<Glib::ustring> { "<Control><Alt>y" });
    // A key now goes its usual way: the menu runs, nothing is recorded.
    pane = nullptr;
    // Sent to the settings view, because the caps that press() relies on belong to the pane that
    // was left.
    ASSERT_TRUE(test::input::key(*view, "ctrl+alt+y"));
    EXPECT_TRUE(test::runUntil([&] { return probeRuns == 1; }, 3));
    // The recording that was cut short has stored nothing.
    EXPECT_FALSE(world.shortcuts.isCustomized("newTab"));
    SettingsPanes::shortcuts = previous;
}

}

namespace vantrel {
namespace {

TEST_F(ShortcutsSettingsTest, anExtensionsShortcutsAreListedUnderItsNameAndOneTheBrowserUsesStaysTheBrowsers)
{
    // The registry is one object for the whole process, so what is published here has to be
    // withdrawn at the end of the test.
    auto& shared = ExtensionShortcuts::shared();
    // One shortcut that nobody else uses, one that collides with the browser's own Ctrl+T, and one
    // without a key. The first takes Alt+Shift+Y, which is option and shift in the combination and
    // is displayed as "Alt+Maj+Y".
    shared.publish("local-essai", {
        ExtensionShortcut { "local-essai", "Essai", "compter", "Compter un appui", "Alt+Shift+Y", KeyCombo { .key = "y", .shift = true, .option = true } },
        ExtensionShortcut { "local-essai", "Essai", "onglet", "Prendre l'onglet", "Ctrl+T", KeyCombo { .key = "t", .command = true } },
        ExtensionShortcut { "local-essai", "Essai", "muet", "Sans touche", std::nullopt, std::nullopt },
    });
    auto& settings = show();
    auto& section = settings.extensionSection();
    EXPECT_TRUE(section.get_visible());
    EXPECT_TRUE(test::findLabel(section, SettingsCard::headingText("Essai")));
    EXPECT_TRUE(test::findLabel(section, "Compter un appui"));
    EXPECT_TRUE(test::findLabel(section, "Alt+Maj+Y"));
    // The browser wins a conflict: the row explains who keeps the combination instead of showing
    // it as the extension's.
    EXPECT_TRUE(test::findLabel(section, "Ctrl+T reste à Vantrel (« Nouvel onglet ») : l'extension n'a pas ce raccourci."));
    auto* free = test::findLabel(section, "Alt+Maj+Y");
    ASSERT_TRUE(free);
    // The accessible name on the combination's label repeats the command, since "Alt+Maj+Y" alone
    // would not say what it does.
    EXPECT_TRUE(test::hasAccessibleName(*free, "Raccourci de « Compter un appui » : Alt+Maj+Y"));
    // The section only informs: it has no cap to record with and no arrow to reset.
    EXPECT_EQ(test::descendants<Gtk::Button>(section).size(), 0u);

    // The browser lets go of Ctrl+T: the extension has it.
    world.shortcuts.set(std::nullopt, "newTab");
    EXPECT_FALSE(test::findLabel(section, "Ctrl+T reste à Vantrel (« Nouvel onglet ») : l'extension n'a pas ce raccourci."));
    EXPECT_TRUE(test::findLabel(section, "Ctrl+T"));

    // An empty list withdraws the extension's shortcuts. With no other extension published, the
    // whole section is hidden.
    shared.publish("local-essai", {});
    EXPECT_FALSE(section.get_visible());
}

}
}
