// The entry points whose view is not built yet, driven as a person drives
// them in the real window with its sidebar: each says so in a toast, again
// on every press, and none takes a control away.
#include "MenuItems.h"
#include "LiveWindow.h"

#include "pages/InternalPageView.h"
#include "shell/WindowSlots.h"
#include "sidebar/SidebarView.h"
#include "sidebar/WorkspaceSwitcher.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

#include <memory>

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

Gtk::Widget* withTooltip(Gtk::Widget& root, const std::string& tooltip)
{
    return findWidget(root, [&](Gtk::Widget& widget) { return widget.is_drawable() && std::string(widget.get_tooltip_text()) == tooltip; });
}

class EntryPointsTest : public LiveWindowTest {
protected:
    EntryPointsTest()
        : m_sidebar(WindowSlots::sidebar)
    {
        WindowSlots::sidebar = [](BrowserStore& browser, SettingsStore& settings, bool floating) -> Gtk::Widget* {
            return Gtk::make_managed<SidebarView>(browser, settings, floating);
        };
    }
    ~EntryPointsTest() override { WindowSlots::sidebar = m_sidebar; }

    std::string lastToast() const { return world.browser.toasts.get().empty() ? std::string() : world.browser.toasts.get().back().title; }

    // Presses, then waits for the honest toast and the flag to go back.
    void expectSaysSo(const std::function<void()>& press, const std::string& toast, const char* road)
    {
        for (int time = 0; time < 2; ++time) {
            world.browser.toasts.set({});
            press();
            EXPECT_TRUE(runUntil([&] { return lastToast() == toast; }, 3)) << road << ", press " << time + 1 << ": " << lastToast();
            EXPECT_FALSE(world.browser.showSpaceEditor.get()) << road;
            EXPECT_FALSE(world.browser.showTheme.get()) << road;
            EXPECT_TRUE(runUntil([&] { return !world.browser.showBoost.get(); }, 2)) << road;
            EXPECT_NE(view().sidebarSlot(), nullptr) << road << ": the sidebar stays";
        }
    }

    // A menu opened by `open`, then the item clicked with the pointer.
    void chooseFrom(Gtk::Popover& menu, const std::string& label)
    {
        // A context menu can be freed as soon as it closes: the waits hold
        // its object and ask it directly, never through its wrapper.
        std::unique_ptr<GtkWidget, void (*)(GtkWidget*)> held(GTK_WIDGET(g_object_ref(menu.gobj())), [](GtkWidget* widget) { g_object_unref(widget); });
        ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(held.get()) && menuItem(menu, label); }, 5)) << label;
        runFor(0.3);
        ASSERT_TRUE(input().clickCentre(*menuItem(menu, label))) << label;
        EXPECT_TRUE(runUntil([&] { return !gtk_widget_get_mapped(held.get()); }, 5));
    }

private:
    decltype(WindowSlots::sidebar) m_sidebar;
};

TEST_F(EntryPointsTest, entryPointsWithoutTheirViewSaySoEachTime)
{
    PageServer server;
    server.page("/page.html", "<html><head><title>Page</title></head><body>Page</body></html>");
    auto page = addTab("Page", server.url("/page.html"));
    world.browser.select(page);
    openMainWindow();
    ASSERT_TRUE(input().available());
    ASSERT_TRUE(waitForPage(page, server.url("/page.html")));
    auto* sidebar = dynamic_cast<SidebarView*>(view().sidebarSlot());
    ASSERT_TRUE(sidebar);
    const std::string editor = "L'éditeur d'espace n'est pas encore disponible.";

    // The shortcuts first, while nothing else has had the keyboard.
    expectSaysSo([&] { input().key("ctrl+super+n"); }, editor, "Nouvel espace… (Ctrl+Super+N)");
    expectSaysSo([&] { input().key("ctrl+super+e"); }, editor, "Modifier l'espace… (Ctrl+Super+E)");
    expectSaysSo([&] { input().key("ctrl+shift+b"); }, "Booster ce site n'est pas encore disponible.", "Booster ce site… (Ctrl+Maj+B)");
    // The layout command keeps the sidebar.
    world.browser.toasts.set({});
    ASSERT_TRUE(input().key("ctrl+super+s"));
    EXPECT_TRUE(runUntil([&] { return lastToast() == "La barre du haut n'est pas encore disponible."; }, 3)) << lastToast();
    EXPECT_EQ(world.settings.layout.get(), LayoutMode::sidebar);
    EXPECT_EQ(view().sidebarSlot(), sidebar);

    // The switcher's "+" and a space's own menu.
    auto* plus = withTooltip(*sidebar, "Nouvel espace");
    ASSERT_TRUE(plus);
    expectSaysSo([&] { input().clickCentre(*plus); }, editor, "the switcher's +");
    auto* space = findWidget(*sidebar, [](Gtk::Widget& widget) { return widget.has_css_class("vn-workspace-item") && widget.is_drawable(); });
    ASSERT_TRUE(space);
    expectSaysSo(
        [&] {
            input().clickCentre(*space, 3);
            auto* menu = dynamic_cast<Gtk::Popover*>(space->get_last_child());
            ASSERT_TRUE(menu);
            chooseFrom(*menu, "Nom, illustration et couleur…");
        },
        editor, "Nom, illustration et couleur…");

    // The footer's "Plus" menu.
    auto* more = dynamic_cast<Gtk::MenuButton*>(findWidget(*sidebar, [](Gtk::Widget& widget) { return widget.has_css_class("vn-footer-more"); }));
    ASSERT_TRUE(more);
    auto fromFooter = [&](const std::string& label) {
        input().clickCentre(*more);
        // Each opening makes a new menu in place of the last one: only the
        // one shown is the menu of this press.
        ASSERT_TRUE(runUntil([&] { return more->get_popover() && more->get_popover()->get_mapped(); }, 3));
        chooseFrom(*more->get_popover(), label);
    };
    expectSaysSo([&] { fromFooter("Couleurs du verre…"); }, "L'atelier de couleurs n'est pas encore disponible.", "Couleurs du verre…");
    expectSaysSo([&] { fromFooter("Booster ce site"); }, "Booster ce site n'est pas encore disponible.", "Booster ce site");
}

TEST_F(EntryPointsTest, aStoredTopLayoutWithoutATopBarStillShowsTheSidebar)
{
    // As after a restart with the choice saved by an earlier version.
    world.settings.layout.set(LayoutMode::top);
    openMainWindow();
    EXPECT_TRUE(dynamic_cast<SidebarView*>(view().sidebarSlot()));
    EXPECT_EQ(world.defaults.string("layout"), "top") << "the choice is kept for when the top bar exists";
    // The command takes the setting back to the sidebar.
    ASSERT_TRUE(input().available());
    ASSERT_TRUE(input().key("ctrl+super+s"));
    EXPECT_TRUE(runUntil([&] { return world.settings.layout.get() == LayoutMode::sidebar; }, 3));
    EXPECT_TRUE(dynamic_cast<SidebarView*>(view().sidebarSlot()));

    // Chosen elsewhere (the settings' picker), the top layout says why the
    // sidebar stays.
    world.browser.toasts.set({});
    world.settings.layout.set(LayoutMode::top);
    EXPECT_EQ(lastToast(), "La barre du haut n'est pas encore disponible.");
    runFor(0.2);
    EXPECT_TRUE(dynamic_cast<SidebarView*>(view().sidebarSlot()));
}

}
}
