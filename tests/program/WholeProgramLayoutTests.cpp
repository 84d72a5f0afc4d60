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
#include "sidebar/QuietNotice.h"
#include "sidebar/SidebarFooter.h"
#include "sidebar/SidebarView.h"

#include "HttpTestServer.h"

#include <gdkmm/frameclock.h>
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

// A toast in the sidebar moves nothing: "Rien à lire ici", posted by
// Ctrl+Maj+R over a page without an article, comes into the sidebar's
// activity area with its two-line explanation and goes again while the
// sidebar, at its narrowest width, keeps that width and the page its place,
// every frame of the way.
TEST_F(WholeProgramTest, aToastMovesNeitherTheSidebarNorThePage)
{
    SettingsStore& settings = SettingsStore::shared();
    struct Restore {
        SettingsStore& settings;
        double width { settings.sidebarWidth.get() };
        ~Restore() { settings.sidebarWidth.set(width); }
    } restore { settings };
    test::HttpTestServer server;
    server.route("/calme.html", test::HttpTestServer::Reply::html(200,
        "<html><head><meta charset=\"utf-8\"><title>Calme</title></head><body><p>Une page sans article.</p></body></html>"));
    ASSERT_TRUE(openPage(server.url("/calme.html")));
    settings.sidebarWidth.set(250);
    // Toasts an earlier road left go first: this one is the only card.
    for (const auto& toast : browser().toasts.get())
        browser().dismissToast(toast.id);
    ASSERT_TRUE(runUntil([&] { return browser().toasts.get().empty() && !shown<QuietNotice>(); }, 10));
    Gtk::Widget* sidebar = nullptr;
    ASSERT_TRUE(runUntil([&] {
        sidebar = sidebarWidget([](Gtk::Widget& widget) { return dynamic_cast<SidebarView*>(&widget) != nullptr; });
        return sidebar && sidebar->get_width() == 250;
    }, 10)) << "the sidebar never took its narrowest width";
    auto* page = sidebarWidget([](Gtk::Widget& widget) { return std::string(G_OBJECT_TYPE_NAME(widget.gobj())) == "WebKitWebView"; });
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::waitUntilResting(*sidebar));
    runFor(0.3);
    struct Place {
        float sidebarX, sidebarWidth, pageX, pageWidth;
        bool operator==(const Place&) const = default;
    };
    auto place = [&]() -> std::optional<Place> {
        graphene_rect_t side, content;
        if (!sidebar->get_mapped() || !page->get_mapped() || !gtk_widget_compute_bounds(sidebar->gobj(), GTK_WIDGET(window().gobj()), &side)
            || !gtk_widget_compute_bounds(page->gobj(), GTK_WIDGET(window().gobj()), &content))
            return std::nullopt;
        return Place { side.origin.x, side.size.width, content.origin.x, content.size.width };
    };
    auto before = place();
    ASSERT_TRUE(before);

    // Every frame while the toast comes, stays and goes.
    std::vector<Place> moved;
    auto clock = window().get_frame_clock();
    ASSERT_TRUE(clock);
    auto watch = clock->signal_paint().connect([&] {
        if (auto now = place(); now && !(*now == *before))
            moved.push_back(*now);
    });
    backToWindow();
    ASSERT_TRUE(input().key("ctrl+shift+r"));
    QuietNotice* notice = nullptr;
    ASSERT_TRUE(runUntil([&] { return (notice = dynamic_cast<QuietNotice*>(sidebarWidget([](Gtk::Widget& widget) { return dynamic_cast<QuietNotice*>(&widget) != nullptr; }))) != nullptr; }, 10)) << "no toast showed";
    EXPECT_EQ(std::string(notice->toast().title), "Rien à lire ici");
    ASSERT_TRUE(test::waitUntilResting(*notice));
    picture(*sidebar, "sidebar-with-toast.png");
    ASSERT_TRUE(runUntil([&] { return browser().toasts.get().empty(); }, 20)) << "the toast never went";
    // Past the card's own leaving.
    runFor(0.6);
    watch.disconnect();
    auto after = place();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->sidebarWidth, before->sidebarWidth);
    EXPECT_EQ(after->pageX, before->pageX);
    ASSERT_TRUE(moved.empty()) << moved.size() << " frames moved, the first with the sidebar " << moved.front().sidebarWidth << " wide (was "
                               << before->sidebarWidth << ") and the page at x " << moved.front().pageX << " (was " << before->pageX << ")";
}

}
}
