/*
 * Feeds the updater's info and state by hand and watches the sidebar's slot follow: the badge is
 * revealed for an offer, survives a layout change, and leaves the slot without a child once the
 * offer is dismissed.
 */
#include "UpdateViewsTestSupport.h"
#include "TestWaits.h"

#include "updates/SidebarUpdateBadge.h"
#include "updates/UpdateBadge.h"

#include <gtkmm/box.h>

namespace vantrel::test {
namespace {

using SidebarUpdateBadgeTest = UpdateViewsTest;

TEST_F(SidebarUpdateBadgeTest, theSidebarShowsTheBadgeWhileTheUpdaterWantsOne)
{
    makeUpdater();
    auto* slot = Gtk::make_managed<SidebarUpdateBadge>(*updater);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    box->append(*slot);
    show(*box);
    EXPECT_EQ(slot->badge(), nullptr);

    updater->info.set(sampleRecord("1.1"));
    updater->state.set(UpdateState::available());
    ASSERT_TRUE(runUntil([&] { return slot->badge() && slot->get_child_revealed(); }, 5));
    EXPECT_EQ(slot->badge()->subtitle(), "Vantrel 1.1");
    // Whatever the layout: the sidebar only exists while it is visible.
    world->settings->layout.set(LayoutMode::top);
    // The badge is already there, so waiting for it would prove nothing; the loop runs on for a
    // moment first, giving the slot time to react.
    ASSERT_TRUE(runPast(0.05));
    EXPECT_NE(slot->badge(), nullptr);

    updater->dismiss();
    EXPECT_TRUE(runUntil([&] { return !slot->badge() && !slot->get_child(); }, 5));
    // A later, security offer comes back, without its close button.
    auto security = sampleRecord("1.1.1");
    security.kind = UpdateKind::security;
    updater->info.set(security);
    ASSERT_TRUE(runUntil([&] { return slot->badge() && slot->get_child_revealed(); }, 5));
    EXPECT_EQ(slot->badge()->closeButton(), nullptr);
}

}
}
