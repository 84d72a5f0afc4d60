// The main window as a person meets it with the pointer: its controls lie
// apart, each where a click reaches it, and none moves when the pointer
// passes over another or another is selected. What a text or a state
// cannot tell is read here from the laid-out widgets.
#include "WholeProgramTest.h"

#include "LayoutCheck.h"

#include "design/VnSegmented.h"
#include "pages/LibraryPanel.h"
#include "profiles/ProfileDirectory.h"
#include "profiles/ProfileMenu.h"
#include "sidebar/SidebarFooter.h"

#include <glibmm/miscutils.h>

namespace vantrel {
namespace {

using test::runFor;
using test::runUntil;

// A picture for the docs when VANTREL_PICTURES names a folder.
void picture(Gtk::Widget& widget, const std::string& name)
{
    if (const char* folder = std::getenv("VANTREL_PICTURES"))
        test::savePicture(widget, Glib::build_filename(folder, name));
}

// The footer with the agents asleep, and two profiles: the sleeping
// snowflake keeps its small frame, and the strip's "+" and the profile
// button stay whole and within reach.
TEST_F(WholeProgramTest, theFooterWithTheAgentsAsleepLeavesEveryButtonInReach)
{
    SettingsStore& settings = SettingsStore::shared();
    bool aiEnabled = settings.aiEnabled.get();
    settings.showMascot.set(true);
    settings.hideZidoreWhenOff.set(false);
    settings.aiEnabled.set(false);
    ProfileDirectory& profiles = ProfileDirectory::shared();
    ZelthProfile second = profiles.create("Travail", "#5E8BFF", "briefcase.fill");
    auto* footer = dynamic_cast<SidebarFooter*>(sidebarWidget([](Gtk::Widget& widget) { return dynamic_cast<SidebarFooter*>(&widget) != nullptr; }));
    ASSERT_TRUE(footer);
    ASSERT_TRUE(runUntil([&] { return footer->profileMenuSlot().is_drawable() && footer->profileMenu().is_drawable(); }, 10));
    ASSERT_TRUE(test::waitUntilResting(*footer));
    runFor(0.4);

    // The snowflake's frame is the 28 × 26 the footer gives it.
    graphene_rect_t slot;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(footer->mascotSlot().gobj()), GTK_WIDGET(footer->gobj()), &slot));
    EXPECT_LE(slot.size.width, 30) << "the sleeping mascot takes " << slot.size.width << " points";
    EXPECT_EQ(test::joinedFaults(test::layoutFaults(window())), "");
    EXPECT_EQ(test::joinedFaults(test::hoverFaults(*footer)), "");
    picture(*footer, "sidebar-footer-asleep.png");

    profiles.remove(second.id);
    settings.aiEnabled.set(aiEnabled);
}

// The library panel's section switch: choosing a section moves none of
// the other sections' buttons, so a second click lands where the person
// aims.
TEST_F(WholeProgramTest, choosingALibrarySectionMovesNoOtherButton)
{
    ASSERT_TRUE(input().key("ctrl+j"));
    LibraryPanel* panel = nullptr;
    ASSERT_TRUE(runUntil([&] { return (panel = shown<LibraryPanel>()) != nullptr; }, 20));
    VnSegmented& sections = panel->sectionSwitch();
    ASSERT_TRUE(test::waitUntilResting(sections));
    EXPECT_EQ(test::joinedFaults(test::layoutFaults(window())), "");
    picture(*panel, "library-panel.png");
    for (size_t index : { 2u, 1u, 3u, 0u }) {
        SCOPED_TRACE(sections.items()[index].label);
        Gtk::Button& segment = sections.segment(index);
        EXPECT_EQ(test::joinedFaults(test::selectionFaults(*panel, segment, [&] { input().clickCentre(segment); })), "");
        EXPECT_EQ(sections.selectedIndex(), index);
    }
    ASSERT_TRUE(input().key("ctrl+j"));
    EXPECT_TRUE(runUntil([&] { return shown<LibraryPanel>() == nullptr; }, 20));
}

}
}
