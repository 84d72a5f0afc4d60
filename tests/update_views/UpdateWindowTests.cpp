#include "LiveWindow.h"
#include "UpdateViewsTestSupport.h"

#include "design/Gallery.h"
#include "platform/FileSystem.h"
#include "shell/BrowserWindowView.h"
#include "shell/ViewInstallation.h"
#include "shell/WindowSlots.h"
#include "sidebar/SidebarActivity.h"
#include "updates/SidebarUpdateBadge.h"
#include "updates/UpdateBadge.h"
#include "updates/UpdateLayer.h"
#include "updates/UpdaterInstallation.h"

#include <gtkmm/button.h>

#include <cstdlib>

namespace vantrel::test {
namespace {

// Gives the toolkit its display back before the window's world starts it.
struct UpdateToolkit {
    UpdateToolkit() { ensureUpdateViewsToolkit(); }
};

class UpdateWindowTest : private UpdateToolkit, public LiveWindowTest {
protected:
    UpdateWindowTest()
    {
        installSubsystemViews();
        installUpdateViews([this]() -> Updater& { return *updater; });
        updater = updates.makeUpdater();
    }
    ~UpdateWindowTest() override
    {
        WindowSlots::updateLayer = nullptr;
        SidebarActivity::Slots::updateBadge = nullptr;
    }

    template<typename T>
    T* find(Gtk::Widget& root)
    {
        return dynamic_cast<T*>(findWidget(root, [](Gtk::Widget& widget) { return dynamic_cast<T*>(&widget) && widget.is_drawable(); }));
    }

    UpdateWorld updates;
    std::unique_ptr<Updater> updater;
};

TEST_F(UpdateWindowTest, theWindowShowsOneBadgeInTheSidebarOrInItsCornerAndAnEmptyLayerLetsClicksThrough)
{
    updater->info.set(sampleRecord("1.1"));
    updater->state.set(UpdateState::available());
    auto& window = openMainWindow();
    // The sidebar is on screen: it shows the badge, the layer does not.
    ASSERT_TRUE(runUntil([&] { return find<SidebarUpdateBadge>(window) && find<UpdateBadge>(window); }, 10));
    auto* layer = find<UpdateLayer>(window);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->badge(), nullptr);
    EXPECT_TRUE(find<SidebarUpdateBadge>(window)->badge());
    if (const char* folder = std::getenv("VANTREL_PICTURES")) {
        runFor(1.0);
        EXPECT_TRUE(writeWidgetPng(window, joinPath(folder, "window-sidebar-badge.png")));
    }

    // Compact mode hides the sidebar: the badge moves to the window's corner.
    world.settings.compactMode.set(true);
    ASSERT_TRUE(runUntil([&] { return layer->badge() && layer->badge()->get_mapped() && layer->badge()->get_width() > 0; }, 10));
    double x = 0, y = 0;
    ASSERT_TRUE(layer->badge()->translate_coordinates(*layer, 0, 0, x, y));
    EXPECT_EQ(x, UpdateLayer::badgeLeading);
    EXPECT_EQ(layer->get_height() - (y + layer->badge()->get_height()), UpdateLayer::badgeBottom);
    if (const char* folder = std::getenv("VANTREL_PICTURES")) {
        runFor(1.0);
        EXPECT_TRUE(writeWidgetPng(window, joinPath(folder, "window-corner-badge.png")));
    }

    // A click on the badge opens its detail; one on the window's content
    // beside it reaches the content.
    ASSERT_TRUE(input().click(layer->badge()->button(), 20, 20));
    EXPECT_TRUE(runUntil([&] { return layer->badge()->isOpen(); }, 5));
    layer->badge()->setOpen(false);
    ASSERT_TRUE(runUntil([&] { return !layer->badge()->isOpen(); }, 5));
    updater->dismiss();
    ASSERT_TRUE(runUntil([&] { return layer->stack().empty(); }, 5));
    auto tab = addTab("Nouvel onglet");
    world.browser.select(tab);
    runFor(0.5);
    // The empty layer is never what a click in the page lands on.
    Gtk::Widget* picked = window.pick(window.get_width() / 2.0, window.get_height() / 2.0);
    ASSERT_NE(picked, nullptr);
    bool insideLayer = false;
    for (auto* widget = picked; widget; widget = widget->get_parent())
        insideLayer = insideLayer || widget == layer;
    EXPECT_FALSE(insideLayer);
}

}
}
