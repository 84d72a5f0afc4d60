/*
 * Checks the layer that lies over the page and stacks the update badge, the what's-new card and
 * the two full screens. Tests set the updater's flags, the settings and the browser's sidebar
 * state, then wait for the layer's stack to match. Others use real clicks and a locally served
 * manifest to follow an offer through the badge and its detail, until it is put aside or
 * installed. In each test the updater is made before the layer.
 */
#include "UpdateViewsTestSupport.h"

#include "RealInput.h"

#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "storage/SettingsStore.h"
#include "updates/UpdateBadge.h"
#include "updates/UpdateDetail.h"
#include "updates/UpdateHighlights.h"
#include "updates/UpdateLayer.h"
#include "updates/WhatsNewView.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>

namespace vantrel::test {
namespace {

// Stand-ins for the full screens built elsewhere, named for the stack.
Gtk::Widget* namedScreen(const char* name)
{
    auto* screen = Gtk::make_managed<Gtk::Label>(name);
    screen->set_name(name);
    return screen;
}

class UpdateLayerTest : public UpdateViewsTest {
protected:
    UpdateLayerTest()
    {
        // These hooks are static and so shared by the whole process: they are set before a test
        // builds its layer and cleared in the destructor, so that no later test gets these
        // screens.
        UpdateLayer::Screens::majorRelease = [](Updater&) { return namedScreen("major"); };
        UpdateLayer::Screens::securityRestart = [](Updater&) { return namedScreen("security"); };
    }
    ~UpdateLayerTest() override
    {
        UpdateLayer::Screens::majorRelease = nullptr;
        UpdateLayer::Screens::securityRestart = nullptr;
    }

    // A page (a button filling the window) under the layer.
    UpdateLayer& showOverPage()
    {
        // The updater must already exist, as it is dereferenced to build the layer. The overlay
        // puts the layer above the page, so a click reaches the page only if the layer lets it
        // through, and pageClicks counts those.
        auto* overlay = Gtk::make_managed<Gtk::Overlay>();
        page = Gtk::make_managed<Gtk::Button>("Page");
        page->set_hexpand(true);
        page->set_vexpand(true);
        page->signal_clicked().connect([this] { ++pageClicks; });
        overlay->set_child(*page);
        auto* layer = Gtk::make_managed<UpdateLayer>(*updater, *browser, *world->settings);
        overlay->add_overlay(*layer);
        show(*overlay);
        return *layer;
    }

    // Keeps the order of the layer's stack, lowest first. The badge and the card are known by
    // their type, the full screens by the widget name they were given.
    static std::vector<std::string> names(const UpdateLayer& layer)
    {
        std::vector<std::string> result;
        for (auto* widget : layer.stack()) {
            if (dynamic_cast<UpdateBadge*>(widget))
                result.push_back("badge");
            else if (dynamic_cast<WhatsNewView*>(widget))
                result.push_back("whatsNew");
            else
                result.push_back(widget->get_name());
        }
        return result;
    }

    Gtk::Button* page { nullptr };
    int pageClicks { 0 };
};

TEST_F(UpdateLayerTest, theLayerStacksItsSurfacesByTheFlagsAndLeavesTheBadgeToAVisibleSidebar)
{
    makeUpdater();
    auto& layer = showOverPage();
    struct Case {
        const char* name;
        bool offer;
        LayoutMode layout;
        bool major, whatsNew, restart;
        std::vector<std::string> stack;
    };
    // Offer, major screen and card are all wanted in the fifth row, and only "major" is stacked. A
    // restart hides neither screen nor card: it goes on top of the major screen in the sixth row
    // and of the card in the seventh.
    const Case cases[] {
        { "nothing", false, LayoutMode::top, false, false, false, {} },
        { "an offer, sidebar shown", true, LayoutMode::sidebar, false, false, false, {} },
        { "an offer, top bar", true, LayoutMode::top, false, false, false, { "badge" } },
        { "what's new over the badge", true, LayoutMode::top, false, true, false, { "badge", "whatsNew" } },
        { "the major screen hides the card (and the badge)", true, LayoutMode::top, true, true, false, { "major" } },
        { "the restart covers the major screen", false, LayoutMode::top, true, false, true, { "major", "security" } },
        { "all three screens", false, LayoutMode::top, false, true, true, { "whatsNew", "security" } },
    };
    auto record = sampleRecord(world->makeUpdater()->appShortVersion());
    for (const auto& item : cases) {
        // Each row sets every value, also the ones it wants off, so nothing carries over from the
        // row before.
        world->settings->layout.set(item.layout);
        updater->info.set(item.offer ? std::optional<UpdateInfo>(sampleRecord("2.1")) : std::nullopt);
        updater->state.set(item.offer ? UpdateState::available() : UpdateState::idle());
        updater->showMajorIntro.set(item.major);
        updater->whatsNew.set(item.whatsNew ? std::optional<UpdateInfo>(record) : std::nullopt);
        updater->mandatoryRestart.set(item.restart);
        // Leaving surfaces fade out before they go.
        EXPECT_TRUE(runUntil([&] { return names(layer) == item.stack; }, 5)) << item.name;
    }
    // Clearing the major screen brings the waiting card back.
    updater->mandatoryRestart.set(false);
    updater->showMajorIntro.set(true);
    // Set while the major screen is up: the card is held back, not dropped, and appears by itself
    // once that flag goes.
    updater->whatsNew.set(record);
    EXPECT_TRUE(runUntil([&] { return names(layer) == std::vector<std::string> { "major" }; }, 5));
    updater->showMajorIntro.set(false);
    EXPECT_TRUE(runUntil([&] { return names(layer) == std::vector<std::string> { "whatsNew" }; }, 5));

    // The hidden sidebar and compact mode count as no sidebar too.
    updater->whatsNew.set(std::nullopt);
    updater->info.set(sampleRecord("2.1"));
    updater->state.set(UpdateState::available());
    world->settings->layout.set(LayoutMode::sidebar);
    EXPECT_TRUE(runUntil([&] { return !layer.badge(); }, 5));
    browser->sidebarHidden.set(true);
    EXPECT_TRUE(runUntil([&] { return layer.badge(); }, 5));
    browser->sidebarHidden.set(false);
    world->settings->compactMode.set(true);
    // sidebarVisible() is false here but still true in the activity and simple mode steps below,
    // so the layer cannot go by it alone.
    EXPECT_TRUE(runUntil([&] { return layer.badge() && !browser->sidebarVisible(); }, 5));
    // A visible sidebar without its activity area has no badge to show: the
    // layer shows it rather than letting the offer go unseen.
    world->settings->compactMode.set(false);
    EXPECT_TRUE(runUntil([&] { return !layer.badge(); }, 5));
    world->settings->showActivity.set(false);
    EXPECT_TRUE(runUntil([&] { return layer.badge() && browser->sidebarVisible(); }, 5));
    // The simple mode has no sidebar at all.
    world->settings->showActivity.set(true);
    // Waiting for the badge to go makes sure that the one awaited next comes from the simple mode
    // and is not left over from the step before.
    EXPECT_TRUE(runUntil([&] { return !layer.badge(); }, 5));
    world->settings->simpleMode.set(true);
    EXPECT_TRUE(runUntil([&] { return layer.badge() && browser->sidebarVisible(); }, 5));
}

TEST_F(UpdateLayerTest, clicksPassThroughTheEmptyLayerAndBesideTheBadge)
{
    makeUpdater();
    world->settings->layout.set(LayoutMode::top);
    auto& layer = showOverPage();
    RealInput input(*window);
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    // The layer is empty but already lies over the page, so the count only rises if it lets the
    // click through.
    ASSERT_TRUE(input.clickCentre(*page));
    EXPECT_TRUE(runUntil([&] { return pageClicks == 1; }, 5));

    updater->info.set(sampleRecord("2.1"));
    updater->state.set(UpdateState::available());
    ASSERT_TRUE(runUntil([&] { return layer.badge() && layer.badge()->get_mapped() && layer.badge()->get_width() > 0; }, 5));
    auto* badge = layer.badge();
    // 12 points from the left, 52 above the bottom edge.
    double x = 0, y = 0;
    // Gives the badge's top left corner in the layer's coordinates. The gap below it is the
    // layer's height less the badge's lower edge: in a layer 700 high, a badge 44 high has to
    // start at 604 to leave 52.
    ASSERT_TRUE(badge->translate_coordinates(layer, 0, 0, x, y));
    EXPECT_EQ(x, UpdateLayer::badgeLeading);
    EXPECT_EQ(layer.get_height() - (y + badge->get_height()), UpdateLayer::badgeBottom);

    // The centre of the page lies beside the badge, so even with something in it the layer must
    // not take clicks for its whole area.
    ASSERT_TRUE(input.clickCentre(*page));
    EXPECT_TRUE(runUntil([&] { return pageClicks == 2; }, 5));
    // The badge takes its own click.
    ASSERT_TRUE(input.click(badge->button(), 20, 20));
    EXPECT_TRUE(runUntil([&] { return badge->isOpen(); }, 5));
    EXPECT_EQ(pageClicks, 2);
}

TEST_F(UpdateLayerTest, anOfferFromTheFeedShowsTheBadgeWhoseDetailPutsItAside)
{
    // A new user with the top bar: the feed on 127.0.0.1 offers 1.1.
    world->settings->layout.set(LayoutMode::top);
    // Keeps the offer waiting for the user, so the badge still reads as available when it is
    // checked.
    world->settings->autoDownloadUpdates.set(false);
    makeUpdater();
    auto offer = world->offerArchive("1.1");
    offer.highlights = std::vector<std::string> { "Des onglets plus vifs", "Un bouclier plus sage", "Des espaces colorés" };
    world->serveManifest(offer);
    auto& layer = showOverPage();
    bool checked = false;
    updater->check(false, [&] { checked = true; });
    ASSERT_TRUE(runUntil([&] { return checked; }, 60));
    ASSERT_TRUE(runUntil([&] { return layer.badge() && layer.badge()->get_mapped(); }, 5));
    auto& badge = *layer.badge();
    EXPECT_EQ(badge.title(), "Mise à jour");
    EXPECT_EQ(badge.subtitle(), "Vantrel 1.1");

    RealInput input(*window);
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    ASSERT_TRUE(input.click(badge.button(), 20, 20));
    ASSERT_TRUE(runUntil([&] { return badge.detail() && badge.detail()->laterButton() && badge.detail()->laterButton()->get_mapped(); }, 5));
    ASSERT_NE(badge.detail()->highlights(), nullptr);
    EXPECT_EQ(badge.detail()->highlights()->lines().size(), 3u);
    ASSERT_TRUE(input.clickCentre(*badge.detail()->laterButton()));
    EXPECT_TRUE(runUntil([&] { return world->defaults->string(Updater::dismissedKey) == std::optional<std::string>("1.1"); }, 5));
    // Putting aside goes to the updater; the layer then takes the badge out only after its fade,
    // so this is waited for too.
    EXPECT_TRUE(runUntil([&] { return layer.stack().empty(); }, 5));
    EXPECT_FALSE(updater->showsBadge());
}

TEST_F(UpdateLayerTest, installerClosesTheDetailThenDownloadsVerifiesInstallsAndRelaunches)
{
    world->settings->layout.set(LayoutMode::top);
    world->settings->autoDownloadUpdates.set(false);
    std::string marker = world->folder.file("started");
    // Environment variables pass to the processes started from here, so the relaunched app can
    // learn where to leave a file; the test takes that file as proof that it ran.
    setenv("VANTREL_TEST_STARTED", marker.c_str(), 1);
    makeUpdater();
    world->serveManifest(world->offerArchive("1.1"));
    auto& layer = showOverPage();
    bool checked = false;
    updater->check(false, [&] { checked = true; });
    ASSERT_TRUE(runUntil([&] { return checked; }, 60));
    ASSERT_TRUE(runUntil([&] { return layer.badge() && layer.badge()->get_mapped(); }, 5));
    auto& badge = *layer.badge();

    RealInput input(*window);
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    ASSERT_TRUE(input.click(badge.button(), 20, 20));
    ASSERT_TRUE(runUntil([&] { return badge.detail() && badge.detail()->primaryButton().get_mapped() && badge.detail()->get_width() > 0; }, 5));
    EXPECT_TRUE(showsText(badge.detail()->primaryButton(), "Installer"));
    ASSERT_TRUE(input.clickCentre(badge.detail()->primaryButton()));
    // The popover closes before the work starts; the badge tells the rest.
    EXPECT_TRUE(runUntil([&] { return !badge.isOpen(); }, 5));
    // The quit is counted and the test itself goes on running. It is due only once the install is
    // done: the bundle has to read 1.1 right after it, without another wait.
    EXPECT_TRUE(runUntil([&] { return world->quits == 1; }, 60));
    EXPECT_EQ(UpdateWorld::unitVersion(world->bundle), "1.1");
    EXPECT_TRUE(runUntil([&] { return fileExists(marker); }, 20));
    // The environment belongs to the whole process and would otherwise reach the tests that
    // follow.
    unsetenv("VANTREL_TEST_STARTED");
}

}
}
