// The sidebar footer's agents button, sleeping mascot and profile menu,
// driven with real pointer events from the X server.
#include "SidebarTestSupport.h"
#include "TestWaits.h"

#include "RealInput.h"

#include "agents/AgentEngine.h"
#include "agents/views/AgentMascotView.h"
#include "design/Gallery.h"
#include "design/ShortcutLabels.h"
#include "design/ZidoreView.h"
#include "platform/FileSystem.h"
#include "profiles/ProfileDirectory.h"
#include "profiles/ProfileMenu.h"
#include "sidebar/SidebarFooter.h"

#include <gtkmm/popover.h>

#include <cstdlib>

namespace vantrel::test {
namespace {

// Whether the accessible `property` of `widget` is the text `text`.
bool mascotButtonSays(Gtk::Widget& widget, GtkAccessibleProperty property, const char* text)
{
    // GTK returns null when the property matches, and otherwise a newly allocated text with the
    // value it found. That text belongs to the caller, and g_free accepts null.
    char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget.gobj()), property, text);
    bool same = mismatch == nullptr;
    g_free(mismatch);
    return same;
}

// Builds a footer with its own engine and profile directory on top of the base fixture's store and
// settings. Base members are built first, so the initialisers below may use world.
class FooterMascotTest : public SidebarTest {
protected:
    FooterMascotTest()
    {
        // The lookup is global and captures this fixture, so the destructor has to replace it. It
        // reads agentsShortcut at each call, which lets a test change the shortcut halfway
        // through.
        ShortcutLabels::setLookup([this](const std::string& action) -> std::optional<std::string> {
            return action == "agents" ? std::optional<std::string>(agentsShortcut) : std::nullopt;
        });
    }
    ~FooterMascotTest() override { ShortcutLabels::setLookup({}); }

    // The footer is managed, so the widget it is placed in owns it. The returned reference is good
    // only while the footer stays in the window.
    SidebarFooter& showFooter()
    {
        auto* footer = Gtk::make_managed<SidebarFooter>(store, world.settings, engine, profiles);
        show(*footer, 360, 60);
        return *footer;
    }

    // Writes a picture only when the environment variable names a folder. Otherwise it does
    // nothing, and no check depends on it.
    void savePicture(const std::string& name)
    {
        if (const char* folder = std::getenv("VANTREL_PICTURES"))
            writeWidgetPng(*window, joinPath(folder, name));
    }

    std::string agentsShortcut { "Ctrl+E" };
    AgentEngine engine { AgentEngine::Dependencies { .settings = world.settings, .onDeviceReady = [] { return false; } } };
    int relaunches { 0 };
    // The last argument is a callback that just counts, so switching profiles in a test cannot
    // restart the test process.
    ProfileDirectory profiles { world.defaults, ZelthProfile::defaultProfile, { world.folder.file("app"), world.folder.file("cache") },
        [this] { ++relaunches; } };
};

TEST_F(FooterMascotTest, theMascotIsAButtonThatOpensAndClosesTheAgentsPanel)
{
    auto& footer = showFooter();
    RealInput input(*window);
    // Without a working pointer the clicks below would prove nothing, so the test stops here.
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(footer.mascotButton().get_visible());
    EXPECT_FALSE(footer.sleepingMascot().get_visible());
    EXPECT_EQ(std::string(footer.mascotButton().get_tooltip_text()), "Narvés (Ctrl+E)");
    // Heard by its name, then by its shortcut alone: the name is not said
    // twice.
    EXPECT_TRUE(mascotButtonSays(footer.mascotButton(), GTK_ACCESSIBLE_PROPERTY_LABEL, "Narvés"));
    EXPECT_TRUE(mascotButtonSays(footer.mascotButton(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, "Ctrl+E"));
    EXPECT_EQ(footer.mascot().size(), 20);
    EXPECT_EQ(footer.mascotButton().get_width(), 28);
    savePicture("footer-mascot.png");

    ASSERT_TRUE(input.clickCentre(footer.mascotButton()));
    // The click travels through the X server and the main loop, so its effect is awaited for up to
    // five seconds instead of being read at once.
    EXPECT_TRUE(runUntil([&] { return store.showAgents.get(); }, 5));
    ASSERT_TRUE(input.clickCentre(footer.mascotButton()));
    EXPECT_TRUE(runUntil([&] { return !store.showAgents.get(); }, 5));

    // The face is the engine's active agent doing what it does.
    engine.activeAgent.set(AgentKind::brume);
    engine.activity.set(AgentActivity::thinking);
    EXPECT_EQ(footer.mascot().kind(), AgentKind::brume);
    EXPECT_EQ(footer.mascot().activity(), AgentActivity::thinking);

    // The tooltip follows the user's own shortcut.
    agentsShortcut = "Ctrl+Maj+J";
    ShortcutLabels::changed().emit();
    EXPECT_EQ(std::string(footer.mascotButton().get_tooltip_text()), "Narvés (Ctrl+Maj+J)");
    EXPECT_TRUE(mascotButtonSays(footer.mascotButton(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, "Ctrl+Maj+J"));
}

TEST_F(FooterMascotTest, withTheAgentsOffTheMascotSleepsUnlessTheSettingsHideIt)
{
    auto& footer = showFooter();
    world.settings.aiEnabled.set(false);
    EXPECT_FALSE(footer.mascotButton().get_visible());
    // The button goes at once, but the sleeping mascot is awaited until it also has a width,
    // because the click further down needs a place to land.
    ASSERT_TRUE(runUntil([&] { return footer.sleepingMascot().get_visible() && footer.sleepingMascot().get_width() > 0; }, 5));
    EXPECT_EQ(footer.sleepingZidore().mood(), ZidoreMood::sleeping);
    EXPECT_EQ(footer.sleepingZidore().size(), 17);
    // The tooltip sits on the inner child, not on the widget that is shown and hidden. The same
    // child is the click target below.
    auto* frame = footer.sleepingMascot().get_first_child();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(std::string(frame->get_tooltip_text()), "Les Narvés se reposent");
    runFor(0.3);
    savePicture("footer-sleeping.png");

    // A click on the sleeping mascot opens nothing: it is not a button.
    RealInput input(*window);
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.clickCentre(*frame));
    // A click that should do nothing leaves no state to wait for. The loop runs on for a while so
    // that a panel opening by mistake would have time to show.
    ASSERT_TRUE(runPast(0.2));
    EXPECT_FALSE(store.showAgents.get());

    // Two settings can each hide the sleeping mascot: hideZidoreWhenOff here, then showMascot. The
    // first is undone before the second is tried, so each is seen to work alone.
    world.settings.hideZidoreWhenOff.set(true);
    EXPECT_TRUE(runUntil([&] { return !footer.sleepingMascot().get_visible(); }, 5));
    EXPECT_FALSE(footer.mascotButton().get_visible());

    world.settings.hideZidoreWhenOff.set(false);
    EXPECT_TRUE(runUntil([&] { return footer.sleepingMascot().get_visible(); }, 5));
    world.settings.showMascot.set(false);
    EXPECT_TRUE(runUntil([&] { return !footer.sleepingMascot().get_visible(); }, 5));

    // Agents back on, the mascot still hidden by its own setting.
    world.settings.aiEnabled.set(true);
    // The button needs both aiEnabled and showMascot, so turning the agents back on is not enough
    // while the mascot is hidden.
    EXPECT_FALSE(footer.mascotButton().get_visible());
    world.settings.showMascot.set(true);
    EXPECT_TRUE(footer.mascotButton().get_visible());
    EXPECT_FALSE(footer.sleepingMascot().get_visible());
}

TEST_F(FooterMascotTest, theProfileMenuShowsFromTheSecondProfileOn)
{
    auto& footer = showFooter();
    EXPECT_FALSE(footer.profileMenuSlot().get_visible()) << "one profile has nothing to switch to";

    auto work = profiles.create("Travail", "#7BD88F", "briefcase.fill");
    // Being mapped is not enough for a click: the menu also needs a width, which it gets only at
    // layout.
    ASSERT_TRUE(runUntil([&] { return footer.profileMenu().get_mapped() && footer.profileMenu().get_width() > 0; }, 5));
    savePicture("footer-profiles.png");
    RealInput input(*window);
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.clickCentre(footer.profileMenu()));
    ASSERT_TRUE(runUntil([&] { return footer.profileMenu().menu().get_mapped(); }, 5));
    // The two profiles, "Nouveau profil…" and "Gérer les profils…".
    EXPECT_EQ(footer.profileMenu().items().size(), 4u);
    footer.profileMenu().menu().popdown();
    // The menu must be fully closed before the profile is removed, because removal hides the slot
    // that holds it.
    ASSERT_TRUE(runUntil([&] { return !footer.profileMenu().menu().get_mapped(); }, 5)) << "the menu never closed";

    // Back to one profile, the slot hides at once, so nothing is awaited.
    profiles.remove(work.id);
    EXPECT_FALSE(footer.profileMenuSlot().get_visible());
}

}
}
