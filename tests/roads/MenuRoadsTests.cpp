// The menu commands reached as a person reaches them: through the window's
// primary menu with the pointer, or through their shortcuts. None is ever
// greyed out; each one whose work is not there yet says so.
#include "MenuItems.h"
#include "LiveWindow.h"

#include "browser/TabController.h"
#include "shell/OverlayViews.h"
#include "shell/WindowSlots.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

#include <optional>

namespace vantrel::test {
namespace {

Gtk::Widget* findWidget(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match)
{
    if (match(root))
        return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* found = findWidget(*child, match))
            return found;
    }
    return nullptr;
}

class MenuRoadsTest : public LiveWindowTest {
protected:
    std::string lastToast() const { return world.browser.toasts.get().empty() ? std::string() : world.browser.toasts.get().back().title; }

    // Opens the primary menu with a click, then clicks through the items.
    void choose(const std::vector<std::string>& path)
    {
        auto* button = dynamic_cast<Gtk::MenuButton*>(
            findWidget(view(), [](Gtk::Widget& widget) { return widget.has_css_class("vn-primary-menu"); }));
        ASSERT_TRUE(button);
        ASSERT_TRUE(input().clickCentre(*button));
        Gtk::Popover* menu = button->get_popover();
        ASSERT_TRUE(menu);
        ASSERT_TRUE(runUntil([&] { return menu->get_mapped(); }, 5));
        for (const auto& label : path) {
            // The submenus slide in: the item is clicked once it rests.
            Gtk::Widget* item = nullptr;
            ASSERT_TRUE(runUntil([&] { return (item = restingItem(*menu, label)) != nullptr; }, 10)) << label;
            ASSERT_TRUE(input().clickCentre(*item)) << label;
        }
        EXPECT_TRUE(runUntil([&] { return !menu->get_mapped(); }, 5));
    }
};

TEST_F(MenuRoadsTest, theMenuNamesShortcutsWithTheProgramsFormatter)
{
    openMainWindow();
    ASSERT_TRUE(input().available());
    shortcuts->set(KeyCombo { .key = "j", .command = true, .shift = true, .option = true }, "newEmptyTab");
    auto* button = dynamic_cast<Gtk::MenuButton*>(findWidget(view(), [](Gtk::Widget& widget) { return widget.has_css_class("vn-primary-menu"); }));
    ASSERT_TRUE(button);
    ASSERT_TRUE(input().clickCentre(*button));
    Gtk::Popover* menu = button->get_popover();
    ASSERT_TRUE(runUntil([&] { return menu->get_mapped(); }, 5));
    auto shortcutOf = [&](const std::string& label) {
        Gtk::Widget* item = menuItem(*menu, label);
        if (!item)
            return std::string("(pas d'entrée)");
        for (auto* child = item->get_first_child(); child; child = child->get_next_sibling()) {
            if (std::string(child->get_css_name()) == "accelerator")
                return std::string(static_cast<Gtk::Label*>(child)->get_text());
        }
        return std::string();
    };
    EXPECT_EQ(shortcutOf("Nouvel onglet"), "Ctrl+T");
    EXPECT_EQ(shortcutOf("Navigation privée"), "Ctrl+Maj+N");
    EXPECT_EQ(shortcutOf("Espace suivant"), "Ctrl+Super+→");
    EXPECT_EQ(shortcutOf("Nouvel onglet vide"), "Ctrl+Alt+Maj+J") << "the user's own shortcut";
    ASSERT_TRUE(input().key("Escape"));
}

TEST_F(MenuRoadsTest, theShortcutsStillWorkAfterACommandPickedFromTheMenu)
{
    installOverlayViews();
    PageServer server;
    server.page("/page.html", "<html><head><title>Page</title></head><body>Page</body></html>");
    auto page = addTab("Page", server.url("/page.html"));
    world.browser.select(page);
    openMainWindow();
    ASSERT_TRUE(input().available());
    ASSERT_TRUE(waitForPage(page, server.url("/page.html")));

    // Commands that leave the window as it was (a toast), each followed by
    // a shortcut with no click in between.
    for (const std::vector<std::string>& path : std::vector<std::vector<std::string>> {
             { "Outils", "Vantrel Cinéma" }, { "Outils", "Focus Audio / Basse consommation" } }) {
        SCOPED_TRACE(path.back());
        world.browser.toasts.set({});
        choose(path);
        EXPECT_TRUE(runUntil([&] { return !lastToast().empty(); }, 5));
        ASSERT_FALSE(world.browser.commandBar.get());
        ASSERT_TRUE(input().key("ctrl+t"));
        EXPECT_TRUE(runUntil([&] { return world.browser.commandBar.get().has_value(); }, 10)) << "Ctrl+T after the menu";
        // The command bar takes the keyboard; Escape puts it away.
        ASSERT_TRUE(input().key("Escape"));
        EXPECT_TRUE(runUntil([&] { return !world.browser.commandBar.get() && !view().commandBar(); }, 10));
    }
    WindowSlots::toastStack = nullptr;
    WindowSlots::logbookPrompt = nullptr;
    WindowSlots::dropzoneDrawer = nullptr;
    WindowSlots::agentCursor = nullptr;
}

TEST_F(MenuRoadsTest, theToolsThatWaitForTheirSubsystemAreEnabledAndSaySo)
{
    installOverlayViews();
    auto blank = addTab("Nouvel onglet");
    world.browser.select(blank);
    openMainWindow();
    ASSERT_TRUE(input().available());
    PageServer server;
    server.page("/page.html", "<html><head><title>Page</title></head><body>Page</body></html>");

    struct Shortcut {
        const char* keys;
        const char* withoutPage;
        const char* withPage;
    };
    const Shortcut shortcuts[] {
        { "ctrl+shift+r", "Ouvrez d'abord une page web.", "Mode lecture n'est pas encore disponible." },
        { "ctrl+shift+p", "Ouvrez d'abord une page web.", "Media Pin n'est pas encore disponible." },
        { "ctrl+shift+s", "Ouvrez d'abord une page web.", "Capture propre n'est pas encore disponible." },
        { "ctrl+alt+shift+s", "Ouvrez d'abord une page web.", "Capture propre n'est pas encore disponible." },
        { "ctrl+super+t", "Vantrel Cinéma n'est pas encore disponible.", "Vantrel Cinéma n'est pas encore disponible." },
        { "ctrl+shift+e", "Le résumé par les Narvés n'est pas encore disponible", "Le résumé par les Narvés n'est pas encore disponible" },
    };
    // Without a web page the page tools ask for one; the others say their
    // work is not there yet.
    for (const auto& shortcut : shortcuts) {
        world.browser.toasts.set({});
        ASSERT_TRUE(input().key(shortcut.keys));
        runUntil([&] { return !lastToast().empty(); }, 5);
        EXPECT_EQ(lastToast(), shortcut.withoutPage) << shortcut.keys;
    }
    auto page = addTab("Page", server.url("/page.html"));
    world.browser.select(page);
    ASSERT_TRUE(waitForPage(page, server.url("/page.html")));
    for (const auto& shortcut : shortcuts) {
        world.browser.toasts.set({});
        ASSERT_TRUE(input().key(shortcut.keys));
        runUntil([&] { return !lastToast().empty(); }, 5);
        EXPECT_EQ(lastToast(), shortcut.withPage) << shortcut.keys;
    }

    // The same through the menu with the pointer; "Ranger mes onglets" has
    // no shortcut, the menu is its road.
    world.browser.toasts.set({});
    choose({ "Outils", "Capture propre (page entière)" });
    EXPECT_TRUE(runUntil([&] { return !lastToast().empty(); }, 5));
    EXPECT_EQ(lastToast(), "Capture propre n'est pas encore disponible.");
    choose({ "Outils", "Ranger mes onglets" });
    EXPECT_TRUE(runUntil([&] { return lastToast() != "Capture propre n'est pas encore disponible."; }, 5));
    EXPECT_EQ(lastToast(), "Le rangement par les Narvés n'est pas encore disponible");
    world.browser.select(blank);
    choose({ "Outils", "Mode lecture" });
    EXPECT_EQ(lastToast(), "Ouvrez d'abord une page web.");
    WindowSlots::toastStack = nullptr;
    WindowSlots::logbookPrompt = nullptr;
    WindowSlots::dropzoneDrawer = nullptr;
    WindowSlots::agentCursor = nullptr;
}

}
}
