/*
 * Checks the new-tab page's backdrop in one shown window: what content it holds, which text scheme
 * the page takes from it, how opaque it is and where a click lands. Settings are changed while the
 * page is open, and most checks read it straight after the setter without running the main loop,
 * so the page has to react within the call. Each step starts from the settings that the one before
 * it left.
 */
#include "PagesTestSupport.h"
#include "design/FluidGradient.h"
#include "design/HorizonWallpaper.h"
#include "design/MountainView.h"
#include "design/WallpaperView.h"
#include "pages/NewTabPage.h"

#include <cairo.h>

namespace vantrel::test {

namespace {

using NewTabBackdrop = PagesTest;

}

TEST_F(NewTabBackdrop, theChosenBackdropLiesBehindThePageAndNeverTakesClicks)
{
    // A real PNG, 64 by 32 pixels, so that the image backdrop has a file to load.
    std::string picture = folder.file("wallpaper-1.png");
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 32);
    cairo_surface_write_to_png(surface, picture.c_str());
    cairo_surface_destroy(surface);

    auto tab = BrowserTab::create({ .internalPage = InternalPage::newTab });
    tab->store = browser->weakHandle();
    browser->perform(std::nullopt, [&] { browser->insertTab(nullptr, tab); });
    auto* page = Gtk::make_managed<NewTabPage>(*environment, tab);
    ShownPageWindow shown(*page);
    auto& wallpaper = page->wallpaper();
    EXPECT_FALSE(wallpaper.get_can_target());

    // 10:00 UTC is 11:00 in Paris: the automatic horizon shows the day.
    ASSERT_EQ(wallpaper.shown(), WallpaperView::Shown::mountain);
    auto* horizon = dynamic_cast<MountainView*>(wallpaper.content());
    ASSERT_TRUE(horizon);
    EXPECT_EQ(horizon->picture(), horizonWallpaperImage(horizon->phase(), false));
    // The horizon by day is a photograph too: white text under its shade.
    EXPECT_EQ(page->pageColorScheme(), ColorScheme::dark);

    // The path is set before the kind, so the picture is already named when the backdrop turns to
    // an image.
    settings.customImagePath.set(picture);
    settings.backgroundKind.set(BackgroundKind::image);
    EXPECT_EQ(wallpaper.shown(), WallpaperView::Shown::image);
    settings.backgroundKind.set(BackgroundKind::white);
    EXPECT_EQ(page->pageColorScheme(), ColorScheme::light);
    settings.scene.set("midnight");
    settings.backgroundKind.set(BackgroundKind::scene);
    EXPECT_TRUE(dynamic_cast<FluidGradient*>(wallpaper.content()));
    EXPECT_EQ(page->pageColorScheme(), ColorScheme::dark) << "a dark scene carries light text";

    // The search field still takes a click over the backdrop.
    settings.backgroundKind.set(BackgroundKind::image);
    settings.wallpaperOpacity.set(0.4);
    EXPECT_DOUBLE_EQ(wallpaper.get_opacity(), 0.4);
    ASSERT_TRUE(runUntil([&] { return page->searchField()->get_mapped(); }));
    double x = 0;
    double y = 0;
    ASSERT_TRUE(page->searchField()->translate_coordinates(*page, 5, 5, x, y));
    // pick() passes over widgets that cannot be targeted, so a hit on the field shows that the
    // backdrop is not in the way. The hit may be the entry's inner text widget, hence the ancestor
    // check.
    auto* picked = page->pick(x, y);
    ASSERT_TRUE(picked);
    EXPECT_TRUE(picked == page->searchField() || picked->is_ancestor(*page->searchField()));

    // Private mode overrides the opacity of 0.4 set above.
    browser->privateMode.set(true);
    EXPECT_DOUBLE_EQ(wallpaper.get_opacity(), 0);
}

}
