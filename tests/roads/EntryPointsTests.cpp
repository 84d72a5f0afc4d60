// The layout command in the real window with its sidebar, driven as a person
// drives it, while no top bar is installed: the sidebar never goes away.
#include "LiveWindow.h"
#include "TestWaits.h"

#include "shell/WindowSlots.h"
#include "sidebar/SidebarView.h"

#include <gtest/gtest.h>

namespace vantrel::test {
namespace {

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

private:
    decltype(WindowSlots::sidebar) m_sidebar;
};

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

    // Chosen elsewhere (the settings' picker), the top layout still leaves
    // the sidebar in place.
    world.settings.layout.set(LayoutMode::top);
    ASSERT_TRUE(runPast(0.2));
    EXPECT_TRUE(dynamic_cast<SidebarView*>(view().sidebarSlot()));
}

}
}
