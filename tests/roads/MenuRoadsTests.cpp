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

#include <map>
#include <optional>

namespace vantrel::test {
namespace {

class MenuRoadsTest : public LiveWindowTest {
protected:
    MenuRoadsTest()
    {
        // Each toast is noted as it shows: on a busy machine it may have
        // gone again by the time the test looks.
        m_toastWatch = world.browser.toasts.changed().connect([this] {
            if (!world.browser.toasts.get().empty())
                m_lastToast = world.browser.toasts.get().back().title;
        });
    }
    ~MenuRoadsTest() override { m_toastWatch.disconnect(); }

    // The last toast shown since the toasts were cleared.
    std::string lastToast() const { return m_lastToast; }
    void clearToasts()
    {
        world.browser.toasts.set({});
        m_lastToast.clear();
    }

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
        // The test's X server has no window manager: the keyboard goes to
        // the window under the pointer, which a long submenu may have left
        // outside the window. A window manager gives the keyboard back to
        // the window as the menu closes.
        ASSERT_TRUE(input().focus());
    }

private:
    sigc::connection m_toastWatch;
    std::string m_lastToast;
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
             { "Outils", "Mode Fil" }, { "Outils", "Focus Audio / Basse consommation" } }) {
        SCOPED_TRACE(path.back());
        clearToasts();
        choose(path);
        EXPECT_TRUE(runUntil([&] { return !lastToast().empty(); }, 5));
        ASSERT_FALSE(world.browser.commandBar.get());
        ASSERT_TRUE(input().key("ctrl+t"));
        EXPECT_TRUE(runUntil([&] { return world.browser.commandBar.get().has_value(); }, 10)) << "Ctrl+T after the menu";
        // The command bar takes the keyboard; Escape puts it away.
        ASSERT_TRUE(input().key("Escape"));
        EXPECT_TRUE(runUntil([&] { return !world.browser.commandBar.get() && !view().commandBar(); }, 10));
    }
    WindowSlots::logbookPrompt = nullptr;
    WindowSlots::dropzoneDrawer = nullptr;
    WindowSlots::agentCursor = nullptr;
}

// A command whose entry names its state ("Mode Fil", "Quitter le mode Fil")
// changes the menu: its submenu opens on the new entry the next time, and
// the popover keeps one page a submenu.
TEST_F(MenuRoadsTest, aSubmenuShowsItsEntriesAsTheyAreAfterTheMenuChanged)
{
    openMainWindow();
    ASSERT_TRUE(input().available());
    world.settings.threadMode.set(false);
    choose({ "Outils", "Mode Fil" });
    ASSERT_TRUE(runUntil([&] { return world.settings.threadMode.get(); }, 5));
    choose({ "Outils", "Quitter le mode Fil" });
    EXPECT_TRUE(runUntil([&] { return !world.settings.threadMode.get(); }, 5));

    auto* button = dynamic_cast<Gtk::MenuButton*>(findWidget(view(), [](Gtk::Widget& widget) { return widget.has_css_class("vn-primary-menu"); }));
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->get_popover());
    auto pages = [&] {
        std::map<std::string, int> named;
        findWidget(*button->get_popover(), [&](Gtk::Widget& widget) {
            if (GTK_IS_STACK(widget.gobj())) {
                for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
                    GtkStackPage* page = gtk_stack_get_page(GTK_STACK(widget.gobj()), child->gobj());
                    if (const char* name = page ? gtk_stack_page_get_name(page) : nullptr)
                        ++named[name];
                }
            }
            return false;
        });
        return named;
    };
    EXPECT_TRUE(runUntil([&] { return pages()["Outils"] == 1 && pages()["Bibliothèque"] == 1; }, 5))
        << pages()["Outils"] << " pages « Outils »";
}

TEST_F(MenuRoadsTest, thePageToolsAskForAPageFirst)
{
    installOverlayViews();
    auto blank = addTab("Nouvel onglet");
    world.browser.select(blank);
    openMainWindow();
    ASSERT_TRUE(input().available());

    // Without a web page the page tools ask for one, by their shortcuts and
    // through the menu with the pointer.
    for (const char* keys : { "ctrl+shift+r", "ctrl+shift+p", "ctrl+shift+s", "ctrl+alt+shift+s" }) {
        clearToasts();
        ASSERT_TRUE(input().key(keys));
        EXPECT_TRUE(runUntil([&] { return !lastToast().empty(); }, 5)) << keys;
        EXPECT_EQ(lastToast(), "Ouvrez d'abord une page web.") << keys;
    }
    for (const char* label : { "Capture propre (page entière)", "Mode lecture" }) {
        clearToasts();
        choose({ "Outils", label });
        EXPECT_TRUE(runUntil([&] { return !lastToast().empty(); }, 5)) << label;
        EXPECT_EQ(lastToast(), "Ouvrez d'abord une page web.") << label;
    }
    WindowSlots::logbookPrompt = nullptr;
    WindowSlots::dropzoneDrawer = nullptr;
    WindowSlots::agentCursor = nullptr;
}

}
}
