/*
 * These tests check how key combinations turn into GTK accelerator strings and how QuilmCommands
 * keeps an application's accelerators and menu labels in step with the shortcuts and settings. The
 * first test feeds fixed combinations straight to the conversion. The other two build a test
 * world, a Shortcuts table over its defaults and a registered application, then hand them to
 * QuilmCommands. After that they change the table or activate an action, and read the outcome back
 * from the application or the menu model.
 */
#include "ShellTestSupport.h"

#include "shell/QuilmCommands.h"
#include "shell/Shortcuts.h"

#include <gtest/gtest.h>
#include <gtkmm/init.h>

namespace vantrel {
namespace {

TEST(QuilmCommandsTest, combinationsBecomeToolkitAccelerators)
{
    // Each test calls this for itself so that it can run alone or in any order; GTK ignores
    // repeated calls.
    gtk_init();
    struct Case {
        KeyCombo combo;
        const char* accelerator; // Null for none.
    };
    // The expected strings fix the modifier mapping: command gives Control, control gives Super
    // and option gives Alt. Punctuation takes its key name, so "[" becomes bracketleft, while an
    // empty key or the two-letter "ab" gives no accelerator.
    const Case cases[] = {
        { { .key = "t", .command = true, .shift = true }, "<Shift><Control>t" },
        { { .key = "right", .command = true, .control = true }, "<Control><Super>Right" },
        { { .key = "[", .command = true }, "<Control>bracketleft" },
        { { .key = "+", .command = true }, "<Control>plus" },
        { { .key = "s", .command = true, .shift = true, .option = true }, "<Shift><Control><Alt>s" },
        { { .key = "space", .control = true }, "<Super>space" },
        { { .key = "", .command = true }, nullptr },
        { { .key = "ab", .command = true }, nullptr },
    };
    // The null pointer must become nullopt before the comparison, since a std::string cannot be
    // built from null.
    for (const auto& testCase : cases)
        EXPECT_EQ(QuilmCommands::accelerator(testCase.combo), testCase.accelerator ? std::optional<std::string>(testCase.accelerator) : std::nullopt) << testCase.combo.key;
}

TEST(QuilmCommandsTest, aChangedShortcutChangesTheAcceleratorAtOnceAndLabelsFollowTheSettings)
{
    gtk_init();
    test::ShellWorld world;
    Shortcuts shortcuts(world.defaults);
    // Each run registers an application of its own on the session bus.
    static int runs = 0;
    // The counter keeps the id distinct when the test repeats within one process (Run1, Run2), and
    // NON_UNIQUE stops the application from deferring to another instance with the same id.
    auto application = Gtk::Application::create("studio.quilm.VantrelTests.Run" + std::to_string(++runs), Gio::Application::Flags::NON_UNIQUE);
    ASSERT_TRUE(application->register_application());
    // Declared last, so it is destroyed before the application, world and shortcuts it was given.
    QuilmCommands commands(application, world.browser, world.settings, shortcuts);

    auto accels = [&](const char* action) { return application->get_accels_for_action(action); };
    EXPECT_EQ(accels("app.newTab"), std::vector<Glib::ustring> { "<Control>t" });
    EXPECT_TRUE(accels("app.closeDuplicates").empty());
    EXPECT_EQ(accels("app.quit"), std::vector<Glib::ustring> { "<Control>q" });

    // Control+T belonged to newTab, so giving it to newEmptyTab must also take it away from
    // newTab.
    shortcuts.set(KeyCombo { .key = "t", .command = true }, "newEmptyTab");
    EXPECT_EQ(accels("app.newEmptyTab"), std::vector<Glib::ustring> { "<Control>t" });
    EXPECT_TRUE(accels("app.newTab").empty());

    // No item is ever greyed out, whether its subsystem is there or not.
    for (const char* name : { "cinema", "reader", "mediaPin", "shot", "shotFull", "summarize", "organize" }) {
        auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(application->lookup_action(name));
        ASSERT_TRUE(action) << name;
        EXPECT_TRUE(action->get_enabled()) << name;
    }
    // The handler is set on the type rather than on an object of this test, hence the removal
    // below, which keeps it from outliving the test.
    CommandActions::setHandler("cinema", [](BrowserStore&) { });
    EXPECT_TRUE(std::dynamic_pointer_cast<Gio::SimpleAction>(application->lookup_action("cinema"))->get_enabled());
    CommandActions::removeHandler("cinema");

    // Searches three levels: menus of the bar, sections of each submenu, items of each section.
    // The bar is requested anew on each call, so a label that changes after an action is seen.
    auto labelOf = [&](const std::string& action) {
        // The "Outils" submenu of the menu bar.
        auto bar = commands.menuBar();
        for (int menu = 0; menu < bar->get_n_items(); ++menu) {
            // An entry without a submenu or section link yields null, which the loop conditions
            // below turn into zero passes.
            auto submenu = std::dynamic_pointer_cast<Gio::MenuModel>(bar->get_item_link(menu, Gio::MenuModel::Link::SUBMENU));
            for (int section = 0; submenu && section < submenu->get_n_items(); ++section) {
                auto items = submenu->get_item_link(section, Gio::MenuModel::Link::SECTION);
                for (int index = 0; items && index < items->get_n_items(); ++index) {
                    auto target = items->get_item_attribute(index, Gio::MenuModel::Attribute::ACTION, Glib::VARIANT_TYPE_STRING);
                    if (std::string(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(target).get()) != "app." + action)
                        continue;
                    auto label = items->get_item_attribute(index, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
                    return std::string(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get());
                }
            }
        }
        // Text rather than an exception, so a missing item shows up as a plain mismatch in the
        // caller's EXPECT_EQ.
        return std::string("<missing>");
    };
    EXPECT_EQ(labelOf("thread"), "Mode Fil");
    // Activating the action switches the mode on, and the same item must then offer to leave it.
    application->activate_action("thread");
    EXPECT_EQ(labelOf("thread"), "Quitter le mode Fil");
}

// The keys browsers on this system share answer beside the table's own
// shortcuts, unless a shortcut of the table takes one of them.
TEST(QuilmCommandsTest, theUsualBrowserKeysSitBesideTheShortcutsUnlessAShortcutTakesThem)
{
    gtk_init();
    test::ShellWorld world;
    Shortcuts shortcuts(world.defaults);
    static int runs = 0;
    auto application = Gtk::Application::create("studio.quilm.VantrelTests.Keys" + std::to_string(++runs), Gio::Application::Flags::NON_UNIQUE);
    ASSERT_TRUE(application->register_application());
    QuilmCommands commands(application, world.browser, world.settings, shortcuts);
    using Accels = std::vector<Glib::ustring>;
    auto accels = [&](const char* action) { return application->get_accels_for_action(action); };

    // The vectors are compared in order: the table's shortcut comes first, the usual browser key
    // second.
    EXPECT_EQ(accels("app.back"), (Accels { "<Control>bracketleft", "<Alt>Left" }));
    EXPECT_EQ(accels("app.forward"), (Accels { "<Control>bracketright", "<Alt>Right" }));
    EXPECT_EQ(accels("app.reload"), (Accels { "<Control>r", "F5" }));
    EXPECT_EQ(accels("app.address"), (Accels { "<Control>l", "F6" }));
    EXPECT_EQ(accels("app.home"), (Accels { "<Shift><Control>h", "<Alt>Home" }));

    // The person's own Alt+Left: theirs alone.
    shortcuts.set(KeyCombo { .key = "left", .option = true }, "zoomIn");
    // Alt+Left is now the only key of zoomIn, and back keeps just its table shortcut.
    EXPECT_EQ(accels("app.zoomIn"), (Accels { "<Alt>Left" }));
    EXPECT_EQ(accels("app.back"), (Accels { "<Control>bracketleft" }));
    // Going back on Alt+Right as well as on its own key.
    shortcuts.set(KeyCombo { .key = "right", .option = true }, "back");
    // Setting a shortcut replaces the action's previous one, so Control+bracketleft is gone.
    // Alt+Left does not return either, because zoomIn still holds it; forward in turn loses
    // Alt+Right.
    EXPECT_EQ(accels("app.back"), (Accels { "<Alt>Right" }));
    EXPECT_EQ(accels("app.forward"), (Accels { "<Control>bracketright" }));
    // A removed shortcut leaves the usual key.
    shortcuts.set(std::nullopt, "reload");
    // Passing nullopt clears Control+R from the table only; F5 is added separately and stays.
    EXPECT_EQ(accels("app.reload"), (Accels { "F5" }));

    // Resetting must also release the keys taken above: zoomIn gives up Alt+Left and back gives up
    // Alt+Right, so both usual keys return to their actions.
    shortcuts.resetAll();
    EXPECT_EQ(accels("app.back"), (Accels { "<Control>bracketleft", "<Alt>Left" }));
    EXPECT_EQ(accels("app.forward"), (Accels { "<Control>bracketright", "<Alt>Right" }));
    EXPECT_EQ(accels("app.reload"), (Accels { "<Control>r", "F5" }));
}

}
}
