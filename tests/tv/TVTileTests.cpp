// The tiles and rows of the TV home on a real display: logos and name
// marks and their sizes, the fill, backdrop and glow of channel tiles,
// favorites, recents and ideas, the focus drawn with its spring and the
// additive shine that sweeps once per focus gain, rows that glide to their
// focused tile, and the home driven with real keys. Pictures of a shelf are
// written to $VANTREL_PICTURES when it is set.
#include "TVTestSupport.h"
#include "RealInput.h"
#include "TestWaits.h"

#include "design/Gallery.h"
#include "platform/FileSystem.h"
#include "sidebar/FaviconView.h"
#include "storage/StoredLimits.h"
#include "tv/ArtworkImage.h"
#include "tv/TVIdeaTile.h"
#include "tv/TVItemTile.h"
#include "tv/TVRecentTile.h"
#include "tv/TVNameMark.h"
#include "tv/TVRow.h"
#include "tv/TVTile.h"
#include "tv/TVTileButton.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/viewport.h>
#include <gtkmm/widgetpaintable.h>

#include <cstdlib>

namespace vantrel {
namespace {

using test::runFor;
using test::runUntil;

struct Pixel {
    int r { 0 };
    int g { 0 };
    int b { 0 };
    int a { 0 };
};

// A rendered picture's points, downloaded once.
class Picture {
public:
    explicit Picture(const Glib::RefPtr<Gdk::Texture>& texture)
        : m_width(texture->get_width())
        , m_data(static_cast<size_t>(m_width) * static_cast<size_t>(texture->get_height()) * 4)
    {
        gdk_texture_download(texture->gobj(), m_data.data(), static_cast<gsize>(m_width) * 4);
    }

    // The colour of one point (un-premultiplied).
    Pixel at(int x, int y) const
    {
        const guchar* pixel = m_data.data() + (static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) * 4;
        // Cairo's order on a little-endian machine: B, G, R, A, premultiplied.
        int alpha = pixel[3];
        auto straight = [&](int value) { return alpha ? std::min(255, value * 255 / alpha) : 0; };
        return { straight(pixel[2]), straight(pixel[1]), straight(pixel[0]), alpha };
    }

private:
    int m_width;
    std::vector<guchar> m_data;
};

Pixel pixelAt(const Glib::RefPtr<Gdk::Texture>& texture, int x, int y)
{
    return Picture(texture).at(x, y);
}

std::string pngBytes(int side, uint32_t color)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, side, side);
    gdk_pixbuf_fill(pixbuf, (color << 8) | 0xFF);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

TVImage iconOfSide(int side, uint32_t color = 0xFFFFFF)
{
    return makeTVImage(*decodeArtwork(pngBytes(side, color), ArtworkLimits::icon()));
}

// A logo drawn as SVG: a white disc with a coloured bar, like a brand mark.
TVImage drawnLogo(const std::string& color)
{
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">"
                      "<rect width=\"64\" height=\"64\" rx=\"14\" fill=\"#FFFFFF\"/>"
                      "<path d=\"M20 18 L48 32 L20 46 Z\" fill=\""
        + color + "\"/></svg>";
    return makeTVImage(*decodeArtwork(svg, ArtworkLimits::icon()));
}

void setIcon(TVStore& store, const std::string& id, TVImage image)
{
    auto icons = store.icons.get();
    icons[id] = std::move(image);
    store.icons.set(std::move(icons));
}

class TVTileTest : public ::testing::Test {
protected:
    TVTileTest()
    {
        window.set_default_size(1100, 420);
        window.add_css_class("tv-window");
        ensureDirectory(media());
    }
    ~TVTileTest() override
    {
        window.unset_child();
        window.destroy();
        runFor(0.05);
    }

    std::string media() const { return world.folder.file("Media"); }
    TVTileContext context() { return TVTileContext { world.tv, world.settings, media() }; }
    TVChannel channel(const std::string& id) const
    {
        for (const auto& channel : world.tv.channels.get()) {
            if (channel.id == id)
                return channel;
        }
        return {};
    }

    // Shows `widget` in the window and waits until it is drawn.
    void show(Gtk::Widget& widget)
    {
        auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        frame->add_css_class("tv-root");
        frame->set_margin(40);
        frame->append(widget);
        widget.set_halign(Gtk::Align::CENTER);
        widget.set_valign(Gtk::Align::CENTER);
        widget.set_vexpand(true);
        window.set_child(*frame);
        window.present();
        ASSERT_TRUE(runUntil([&] { return widget.get_mapped() && widget.get_width() > 0; }, 10));
        ASSERT_TRUE(test::waitForFrames(widget, 3));
    }

    Glib::RefPtr<Gdk::Texture> picture()
    {
        Glib::RefPtr<Gdk::Texture> texture;
        EXPECT_TRUE(runUntil([&] { return static_cast<bool>(texture = renderWidget(window)); }, 5)) << "the window was never drawn";
        return texture;
    }

    // A point of `widget` in the window's picture.
    Pixel pixelOf(Gtk::Widget& widget, double x, double y)
    {
        graphene_point_t from = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
        graphene_point_t at;
        EXPECT_TRUE(gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(window.gobj()), &from, &at));
        return pixelAt(picture(), static_cast<int>(at.x), static_cast<int>(at.y));
    }

    void savePicture(const std::string& name)
    {
        if (const char* folder = std::getenv("VANTREL_PICTURES"))
            picture()->save_to_png(joinPath(folder, name));
    }

    test::TVWorld world;
    Gtk::Window window;
};

TEST_F(TVTileTest, aLogoNeedsOneHundredTwentyPixelsAndIsDrawnAtTwoPixelsAPoint)
{
    struct Case {
        int pixels;
        double size;
        bool showsIcon;
        double side;
    };
    const std::vector<Case> cases { { 64, 200, false, 0 }, { 119, 200, false, 0 }, { 120, 200, true, 60 }, { 300, 200, true, 150 },
        { 1024, 200, true, 200 }, { 1024, 81.6, true, 81.6 } };
    for (const auto& item : cases) {
        auto netflix = channel("netflix");
        setIcon(world.tv, "netflix", iconOfSide(item.pixels));
        TVLogo logo(world.tv, netflix, item.size);
        EXPECT_EQ(logo.showsIcon(), item.showsIcon) << item.pixels;
        EXPECT_DOUBLE_EQ(logo.iconSide(), item.side) << item.pixels;
        if (!item.showsIcon) {
            EXPECT_EQ(logo.nameMark().text(), "Netflix");
            EXPECT_DOUBLE_EQ(logo.nameMark().size(), item.size * 0.42);
        }
    }
    // A drawing counts as 512 pixels: drawn at 256 points at most.
    setIcon(world.tv, "netflix", drawnLogo("#E50914"));
    TVLogo drawn(world.tv, channel("netflix"), 300);
    EXPECT_DOUBLE_EQ(drawn.iconSide(), 256);
}

TEST_F(TVTileTest, aLogoAsksForItsArtworkOnceAndChangesWhenTheSearchFindsIt)
{
    std::vector<std::string> searched;
    TVStore::setArtworkTask([&](TVChannel found, TVStore&) { searched.push_back(found.id); });
    struct Uninstall {
        ~Uninstall() { TVStore::setArtworkTask({}); }
    } uninstall;
    auto arte = channel("arte");
    auto* logo = Gtk::make_managed<TVLogo>(world.tv, arte, 120);
    show(*logo);
    TVLogo second(world.tv, arte, 80);
    ASSERT_TRUE(runUntil([&] { return !searched.empty(); }, 5));
    // The second logo of the same channel asks nothing more.
    ASSERT_TRUE(test::runPast(0.1));
    EXPECT_EQ(searched, std::vector<std::string> { "arte" });
    EXPECT_FALSE(logo->showsIcon());
    int markWidth = logo->get_width();
    setIcon(world.tv, "arte", iconOfSide(512, 0xFF6B2C));
    EXPECT_TRUE(logo->showsIcon());
    EXPECT_DOUBLE_EQ(logo->iconSide(), 120);
    EXPECT_TRUE(runUntil([&] { return logo->get_width() == 120 && logo->get_width() != markWidth; }, 5));
}

TEST_F(TVTileTest, aLongNameShrinksBeforeItIsCut)
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    auto* narrow = Gtk::make_managed<TVNameMark>("Crunchyroll", 40);
    auto* tiny = Gtk::make_managed<TVNameMark>("Crunchyroll", 40);
    auto* fits = Gtk::make_managed<TVNameMark>("TF1+", 20);
    for (auto [widget, width] : std::vector<std::pair<Gtk::Widget*, int>> { { narrow, 150 }, { tiny, 40 }, { fits, 200 } }) {
        // A slot exactly this wide, whatever its content asks.
        auto* slot = Gtk::make_managed<Gtk::ScrolledWindow>();
        slot->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::NEVER);
        slot->set_size_request(width, 60);
        slot->set_child(*widget);
        row->append(*slot);
    }
    show(*row);
    EXPECT_LT(narrow->drawnScale(), 1);
    EXPECT_GE(narrow->drawnScale(), TVNameMark::smallestScale);
    EXPECT_FALSE(narrow->isTruncated());
    EXPECT_DOUBLE_EQ(tiny->drawnScale(), TVNameMark::smallestScale);
    EXPECT_TRUE(tiny->isTruncated());
    EXPECT_DOUBLE_EQ(fits->drawnScale(), 1);
}

TEST_F(TVTileTest, theLongestStoredNameIsDrawnAtItsWholeWidth)
{
    // The most the channel store keeps of a name, given its whole width in
    // a list that scrolls sideways: far wider than any picture the renderer
    // draws, so its blurred shadow is left out rather than made.
    std::string name;
    while (name.size() + std::string("Chaîne absente ").size() <= StoredLimits::name)
        name += "Chaîne absente ";
    auto* mark = Gtk::make_managed<TVNameMark>(name, 40);
    auto* list = Gtk::make_managed<Gtk::ScrolledWindow>();
    list->set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
    list->set_size_request(600, 80);
    list->set_child(*mark);
    auto* viewport = dynamic_cast<Gtk::Viewport*>(list->get_child());
    ASSERT_TRUE(viewport);
    viewport->set_hscroll_policy(Gtk::Scrollable::Policy::NATURAL);
    show(*list);
    EXPECT_GT(mark->get_width(), 32767);
    EXPECT_DOUBLE_EQ(mark->drawnScale(), 1);
    EXPECT_FALSE(mark->isTruncated());
    // Its first letter is drawn, white, at the list's start.
    int whiteColumns = 0;
    auto texture = picture();
    ASSERT_TRUE(texture);
    for (int x = 0; x < 60; ++x) {
        graphene_point_t from = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(mark->get_height() / 2));
        graphene_point_t at;
        ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(mark->gobj()), GTK_WIDGET(window.gobj()), &from, &at));
        auto pixel = pixelAt(texture, static_cast<int>(at.x), static_cast<int>(at.y));
        whiteColumns += pixel.r > 200 && pixel.g > 200 && pixel.b > 200;
    }
    EXPECT_GT(whiteColumns, 0);
}

TEST_F(TVTileTest, aChannelTileIsFilledWithItsColourAndGlowsWhenFocused)
{
    auto youtube = channel("youtube");
    auto* tile = Gtk::make_managed<TVTile>(context(), youtube, std::nullopt, false, 240);
    show(*tile);
    EXPECT_EQ(tile->get_width(), 240);
    EXPECT_EQ(tile->get_height(), 135);
    // Below the name mark, under the sheen: the start colour.
    auto fill = pixelOf(*tile, 20, 120);
    EXPECT_NEAR(fill.r, 0xFF, 3);
    EXPECT_NEAR(fill.g, 0x3B, 3);
    EXPECT_NEAR(fill.b, 0x30, 3);
    EXPECT_FALSE(tile->glow());
    EXPECT_DOUBLE_EQ(tile->drawnScale(), 1);
    EXPECT_DOUBLE_EQ(tile->borderWidth(), 1);

    tile->setFocused(true);
    EXPECT_TRUE(runUntil([&] { return tile->focusProgress() == 1; }, 5));
    EXPECT_DOUBLE_EQ(tile->drawnScale(), 1.09);
    EXPECT_DOUBLE_EQ(tile->borderWidth(), 3);
    EXPECT_NEAR(tile->borderColor().a, 0.9, 1e-9);
    auto glow = tile->glow();
    ASSERT_TRUE(glow);
    EXPECT_EQ(glow->color.hexString(), "#FF3B30");
    EXPECT_NEAR(glow->color.a, 0.55, 1e-9);
    EXPECT_DOUBLE_EQ(glow->radius, 34);
    EXPECT_DOUBLE_EQ(tile->blackShadow().radius, 24);
    // The glow shows just below the tile.
    auto below = pixelOf(*tile, 120, 135 + 14);
    EXPECT_GT(below.r, below.b + 20);
}

// The glow is as soft under GTK's cairo renderer (used where OpenGL is only
// emulated) as under OpenGL: it fades steadily below the tile, with no hard
// edge where a large blur would be cut, and both pictures agree.
TEST_F(TVTileTest, theGlowFadesSmoothlyUnderEveryRenderer)
{
    auto* tile = Gtk::make_managed<TVTile>(context(), channel("youtube"), std::nullopt, true, 240);
    show(*tile);
    ASSERT_TRUE(runUntil([&] { return tile->focusProgress() == 1; }, 5));
    auto onScreen = picture();
    ASSERT_TRUE(onScreen);

    GskRenderer* cairo = gsk_cairo_renderer_new();
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    ASSERT_TRUE(gsk_renderer_realize(cairo, surface, nullptr));
    auto paintable = Gtk::WidgetPaintable::create(window);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(GDK_PAINTABLE(paintable->gobj()), GDK_SNAPSHOT(snapshot), window.get_width(), window.get_height());
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(window.get_width()), static_cast<float>(window.get_height()));
    auto inCairo = Glib::wrap(gsk_renderer_render_texture(cairo, node, &viewport));
    gsk_render_node_unref(node);
    gsk_renderer_unrealize(cairo);
    g_object_unref(cairo);

    graphene_point_t from = GRAPHENE_POINT_INIT(120, 135);
    graphene_point_t at;
    ASSERT_TRUE(gtk_widget_compute_point(tile->gobj(), GTK_WIDGET(window.gobj()), &from, &at));
    int x = static_cast<int>(at.x);
    // From just below the grown tile down to where the glow has faded.
    int first = static_cast<int>(at.y) + 10;
    int last = std::min(first + 120, window.get_height() - 1);
    Picture screen(onScreen);
    Picture software(inCairo);
    for (const Picture* picture : { &screen, &software }) {
        int previous = picture->at(x, first).r;
        EXPECT_GT(previous, 60);
        for (int y = first + 1; y <= last; ++y) {
            int red = picture->at(x, y).r;
            EXPECT_LE(red, previous + 3) << "at " << y - first << " points below the tile";
            EXPECT_LE(previous - red, 12) << "a hard edge " << y - first << " points below the tile";
            previous = red;
        }
        EXPECT_LT(previous, 6);
    }
    for (int y = first; y <= last; y += 15)
        EXPECT_NEAR(screen.at(x, y).r, software.at(x, y).r, 14) << y - first << " points below the tile";
}

TEST_F(TVTileTest, aBackdropShowsOnlyForAChannelWithABackdropPath)
{
    auto backdrops = world.tv.backdrops.get();
    backdrops["youtube"] = iconOfSide(400, 0x00FF00);
    backdrops["netflix"] = iconOfSide(400, 0x00FF00);
    world.tv.backdrops.set(backdrops);
    auto youtube = channel("youtube");
    auto netflix = channel("netflix");
    netflix.backdropPath = world.folder.file("wall.png");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 40);
    auto* plain = Gtk::make_managed<TVTile>(context(), youtube, std::nullopt, false, 240);
    auto* withBackdrop = Gtk::make_managed<TVTile>(context(), netflix, std::nullopt, false, 240);
    row->append(*plain);
    row->append(*withBackdrop);
    show(*row);
    EXPECT_FALSE(plain->drawsBackdrop());
    EXPECT_TRUE(withBackdrop->drawsBackdrop());
    EXPECT_GT(pixelOf(*withBackdrop, 20, 120).g, 200);
    EXPECT_LT(pixelOf(*plain, 20, 120).g, 100);
}

TEST_F(TVTileTest, aFavoriteTileShowsTheSiteIconAndTitleOnGrey)
{
    Favorite favorite { Uuid::random(), "Le Monde", *Url::parse("https://www.lemonde.fr/") };
    auto* tile = Gtk::make_managed<TVTile>(context(), std::nullopt, favorite, false, 240);
    show(*tile);
    ASSERT_TRUE(tile->favicon());
    EXPECT_EQ(tile->favicon()->letter(), "L");
    EXPECT_DOUBLE_EQ(tile->favicon()->size(), 48);
    EXPECT_TRUE(test::findWidget(*tile, [](Gtk::Widget& widget) {
        auto* label = dynamic_cast<Gtk::Label*>(&widget);
        return label && label->get_text() == "Le Monde";
    }));
    EXPECT_EQ(tile->fillColor().hexString(), "#3F4147");
    auto fill = pixelOf(*tile, 8, 126);
    EXPECT_NEAR(fill.r, 0x3F, 3);
    EXPECT_NEAR(fill.b, 0x47, 3);
    // Its glow is black, and nothing at rest.
    EXPECT_FALSE(tile->glow());
    tile->setFocused(true);
    ASSERT_TRUE(runUntil([&] { return tile->focusProgress() == 1; }, 5));
    EXPECT_EQ(tile->glow()->color.hexString(), "#000000");

    TVTile empty(context(), std::nullopt, std::nullopt, false, 200);
    EXPECT_FALSE(empty.logo());
    EXPECT_FALSE(empty.favicon());
}

TEST_F(TVTileTest, theShineSweepsOncePerFocusGainAndNeverWithReducedMotion)
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 40);
    auto* created = Gtk::make_managed<TVTile>(context(), channel("disney"), std::nullopt, true, 200);
    auto* other = Gtk::make_managed<TVTile>(context(), channel("twitch"), std::nullopt, false, 200);
    row->append(*created);
    row->append(*other);
    show(*row);
    // Shown already focused: no sweep.
    EXPECT_EQ(created->shine().sweeps(), 0);
    EXPECT_DOUBLE_EQ(created->shine().position(), TVFocusShine::restingPosition);

    other->setFocused(true);
    EXPECT_EQ(other->shine().sweeps(), 1);
    EXPECT_TRUE(other->shine().isSweeping());
    // Losing the focus while the band crosses changes nothing; it crosses
    // and rests. (Lost at once: on a loaded machine one long frame can
    // carry the band from its start to its end, so a later moment is not
    // sure to find it still crossing.)
    other->setFocused(false);
    EXPECT_TRUE(other->shine().isSweeping());
    ASSERT_TRUE(runUntil([&] { return !other->shine().isSweeping(); }, 5));
    EXPECT_DOUBLE_EQ(other->shine().position(), TVFocusShine::finalPosition);
    // Each new focus replays it from the left.
    other->setFocused(true);
    EXPECT_EQ(other->shine().sweeps(), 2);
    EXPECT_LT(other->shine().position(), -1);
    other->setFocused(false);
    ASSERT_TRUE(runUntil([&] { return !other->shine().isSweeping(); }, 5));

    world.settings.reduceMotion.set(true);
    other->setFocused(true);
    created->setFocused(false);
    created->setFocused(true);
    EXPECT_EQ(other->shine().sweeps(), 2);
    EXPECT_EQ(created->shine().sweeps(), 0);
    EXPECT_FALSE(other->shine().isSweeping());
}

TEST_F(TVTileTest, theShineAddsLightToTheTile)
{
    auto dark = channel("canal");
    dark.start = "#404040";
    auto light = channel("arte");
    light.start = "#808080";
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 40);
    auto* darkTile = Gtk::make_managed<TVTile>(context(), dark, std::nullopt, false, 240);
    auto* lightTile = Gtk::make_managed<TVTile>(context(), light, std::nullopt, false, 240);
    row->append(*darkTile);
    row->append(*lightTile);
    show(*row);
    auto darkBefore = pixelOf(*darkTile, 120, 120);
    auto lightBefore = pixelOf(*lightTile, 120, 120);
    // The band's middle over the tiles' middles.
    darkTile->shine().holdAt(0);
    lightTile->shine().holdAt(0);
    ASSERT_TRUE(test::waitForFrames(*row, 1));
    int darkGain = pixelOf(*darkTile, 120, 120).g - darkBefore.g;
    int lightGain = pixelOf(*lightTile, 120, 120).g - lightBefore.g;
    // Light adds the same amount whatever it falls on; a white layer laid
    // over would brighten the darker tile more.
    EXPECT_GT(darkGain, 30);
    EXPECT_NEAR(darkGain, lightGain, 3);
    // Outside the band nothing changes, and at rest nothing shows.
    EXPECT_NEAR(pixelOf(*darkTile, 4, 120).g, darkBefore.g, 3);
    darkTile->shine().holdAt(TVFocusShine::finalPosition);
    ASSERT_TRUE(test::waitForFrames(*row, 1));
    EXPECT_NEAR(pixelOf(*darkTile, 120, 120).g, darkBefore.g, 3);
}

TEST_F(TVTileTest, aRecentTileTakesItsChannelsColourAndNameEvenWhenDisabled)
{
    auto channels = world.tv.channels.get();
    channels[1].enabled = false; // Netflix
    world.tv.channels.set(channels);
    ASSERT_TRUE(writeAtomically(pngBytes(320, 0x0000FF), joinPath(media(), "tv-thumb.jpg")));
    TVRecent watched { "Un film", *Url::parse("https://www.netflix.com/watch/1"), "netflix", now(), "tv-thumb.jpg" };
    TVRecent orphan { "Une émission", *Url::parse("https://tv.example/1"), "removed", now(), "missing.jpg" };
    TVRecent escaping { "Ailleurs", *Url::parse("https://tv.example/2"), std::nullopt, now(), "../Media/tv-thumb.jpg" };
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 40);
    auto* first = Gtk::make_managed<TVRecentTile>(context(), watched, false, 240);
    auto* second = Gtk::make_managed<TVRecentTile>(context(), orphan, false, 240);
    auto* third = Gtk::make_managed<TVRecentTile>(context(), escaping, false, 240);
    row->append(*first);
    row->append(*second);
    row->append(*third);
    show(*row);
    EXPECT_EQ(first->channelLine(), "Netflix");
    EXPECT_EQ(first->fillColor().hexString(), "#E50914");
    EXPECT_TRUE(first->showsThumbnail());
    EXPECT_GT(pixelOf(*first, 120, 20).b, 200);
    EXPECT_EQ(second->channelLine(), "");
    EXPECT_EQ(second->fillColor().hexString(), "#3F4147");
    EXPECT_FALSE(second->showsThumbnail());
    EXPECT_FALSE(third->showsThumbnail());
    // Recent tiles have no glow and no shine.
    first->setFocused(true);
    ASSERT_TRUE(runUntil([&] { return first->focusProgress() == 1; }, 5));
    EXPECT_FALSE(first->glow());
    EXPECT_DOUBLE_EQ(first->blackShadow().radius, 28);
    // A channel removed later leaves the tile grey.
    world.tv.removeChannel(channel("netflix"));
    EXPECT_EQ(first->channelLine(), "");
    EXPECT_EQ(first->fillColor().hexString(), "#3F4147");
}

TEST_F(TVTileTest, rowsGlideToTheirFocusedTileOnlyWhileTheyHoldTheFocus)
{
    auto channels = world.tv.enabledChannels();
    auto makeRow = [&](bool focused) {
        return Gtk::make_managed<TVRow>("Vos chaînes", static_cast<int>(channels.size()), focused, 2, [&](int index, bool tileFocused) -> Gtk::Widget* {
            return Gtk::make_managed<TVItemTile>(context(), TVItem::channelItem(channels[static_cast<size_t>(index)]), tileFocused, 200);
        });
    };
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* focusedRow = makeRow(true);
    auto* otherRow = makeRow(false);
    column->append(*focusedRow);
    column->append(*otherRow);
    column->set_size_request(1000, -1);
    show(*column);
    EXPECT_DOUBLE_EQ(focusedRow->scrollOffset(), 0);
    EXPECT_TRUE(dynamic_cast<TVItemTile*>(focusedRow->tiles()[2])->isFocused());
    EXPECT_FALSE(dynamic_cast<TVItemTile*>(otherRow->tiles()[2])->isFocused());
    EXPECT_NEAR(focusedRow->titleLabel()->get_opacity(), 0.95, 0.01);
    EXPECT_NEAR(otherRow->titleLabel()->get_opacity(), 0.5, 0.01);

    focusedRow->setFocus(true, 3);
    EXPECT_TRUE(focusedRow->isScrolling());
    // Tile 3's centre: padding, three tiles and three gaps, half a tile.
    double page = focusedRow->get_width();
    EXPECT_NEAR(focusedRow->scrollTarget(), 100 + 3 * (200 + 36) + 100 - page / 2, 1);
    ASSERT_TRUE(runUntil([&] { return !focusedRow->isScrolling(); }, 5));
    EXPECT_NEAR(focusedRow->scrollOffset(), focusedRow->scrollTarget(), 0.5);
    EXPECT_TRUE(dynamic_cast<TVItemTile*>(focusedRow->tiles()[3])->isFocused());
    EXPECT_FALSE(dynamic_cast<TVItemTile*>(focusedRow->tiles()[2])->isFocused());

    otherRow->setFocus(false, 7);
    EXPECT_FALSE(otherRow->isScrolling());
    // It jumps there without scrolling later.
    ASSERT_TRUE(test::runPast(0.3));
    EXPECT_DOUBLE_EQ(otherRow->scrollOffset(), 0);
    // The last tiles cannot be centred: the row stops at its end.
    focusedRow->setFocus(true, 9);
    ASSERT_TRUE(runUntil([&] { return !focusedRow->isScrolling(); }, 5));
    auto adjustment = dynamic_cast<Gtk::ScrolledWindow*>(focusedRow->tileStack().get_parent()->get_parent())->get_hadjustment();
    EXPECT_NEAR(focusedRow->scrollOffset(), adjustment->get_upper() - adjustment->get_page_size(), 0.5);
}

TEST_F(TVTileTest, anIdeaTileShowsItsTextOnGlass)
{
    auto* tile = Gtk::make_managed<TVIdeaTile>(TVIdea { "Un bon film ce soir", "film.fill" }, false, 206);
    show(*tile);
    EXPECT_TRUE(test::findWidget(*tile, [](Gtk::Widget& widget) {
        auto* label = dynamic_cast<Gtk::Label*>(&widget);
        return label && label->get_text() == "Un bon film ce soir";
    }));
    // The black screen shows through the faint gradient.
    auto corner = pixelOf(*tile, 8, 110);
    EXPECT_LT(corner.r, 40);
    EXPECT_GT(corner.r, 5);
}

class TVHomeTilesTest : public test::TVDisplayTest {
protected:
    TVHome& home() { return *test::home(world.manager); }
    TVModel& model() { return test::rootView(world.manager)->model(); }

    TVItemTile& itemTile(size_t row, size_t col) { return dynamic_cast<TVTileButton&>(*home().tiles()[row][col]).itemTile(); }

    // The horizontal centre of a tile in its window.
    double centreOf(Gtk::Widget& widget)
    {
        graphene_point_t middle = GRAPHENE_POINT_INIT(static_cast<float>(widget.get_width()) / 2, 0);
        graphene_point_t at;
        EXPECT_TRUE(gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(world.manager.window()->gobj()), &middle, &at));
        return at.x;
    }

    void savePicture(const std::string& name)
    {
        const char* folder = std::getenv("VANTREL_PICTURES");
        if (!folder)
            return;
        Glib::RefPtr<Gdk::Texture> texture;
        EXPECT_TRUE(runUntil([&] { return static_cast<bool>(texture = renderWidget(*world.manager.window())); }, 5)) << "the window was never drawn";
        if (texture)
            texture->save_to_png(joinPath(folder, name));
    }
};

TEST_F(TVHomeTilesTest, arrowKeysMoveTheDrawnFocusAndTheRowGlidesToIt)
{
    auto& window = openTV();
    double width = window.get_width();
    // The tiles take their width from the home's once it is laid out.
    ASSERT_TRUE(runUntil([&] { return home().currentTileWidth() == std::min((width - 260) / 5, 320.0); }, 5)) << home().currentTileWidth();
    ASSERT_TRUE(runUntil([&] { return itemTile(0, 0).tile().get_width() == static_cast<int>(std::lround(home().currentTileWidth() * 1.18)); }, 5));
    EXPECT_TRUE(itemTile(0, 0).isFocused());
    EXPECT_TRUE(dynamic_cast<TVTile*>(&itemTile(0, 0).tile()));

    ASSERT_TRUE(test::pressKeys("Right Right Right Right Right Right"));
    EXPECT_EQ(model().col.get(), 6);
    EXPECT_FALSE(itemTile(0, 0).isFocused());
    EXPECT_TRUE(itemTile(0, 6).isFocused());
    auto& row = *home().rows()[0];
    ASSERT_TRUE(runUntil([&] { return !row.isScrolling(); }, 5));
    // The focused tile sits in the middle of the screen.
    EXPECT_NEAR(centreOf(itemTile(0, 6).tile()), width / 2, 2);
    // The shine swept the newly focused tile.
    auto& focusedTile = dynamic_cast<TVTile&>(itemTile(0, 6).tile());
    EXPECT_EQ(focusedTile.shine().sweeps(), 1);
    if (std::getenv("VANTREL_PICTURES"))
        runFor(0.9);
    savePicture("tv-shelf-focused.png");

    // Rows two steps from the focus are dimmed.
    ASSERT_EQ(home().rows().size(), 3u);
    EXPECT_NEAR(home().rows()[2]->get_opacity(), 0.55, 0.01);
    // Down: the music row takes the focus, and every row is near it.
    ASSERT_TRUE(test::pressKeys("Down"));
    EXPECT_EQ(model().row.get(), 1);
    EXPECT_FALSE(itemTile(0, 6).isFocused());
    EXPECT_TRUE(itemTile(1, model().col.get()).isFocused());
    EXPECT_DOUBLE_EQ(home().rows()[2]->get_opacity(), 1);
    // The channels row stays where it was.
    EXPECT_NEAR(centreOf(itemTile(0, 6).tile()), width / 2, 2);
}

TEST_F(TVHomeTilesTest, withoutNetworkEveryChannelIsAColouredTileWithItsNameMark)
{
    openTV();
    const auto& tiles = home().tiles()[0];
    ASSERT_EQ(tiles.size(), 10u);
    for (size_t col = 0; col < tiles.size(); ++col) {
        auto* tile = dynamic_cast<TVTile*>(&itemTile(0, col).tile());
        ASSERT_TRUE(tile);
        ASSERT_TRUE(tile->logo());
        EXPECT_FALSE(tile->logo()->showsIcon());
        EXPECT_EQ(tile->fillColor().hexString(), Color::fromHex(tile->channel()->start).hexString());
    }
    savePicture("tv-home-name-marks.png");

    // Logos found later replace the name marks at once.
    setIcon(world.tv, "youtube", drawnLogo("#FF3B30"));
    setIcon(world.tv, "netflix", drawnLogo("#E50914"));
    setIcon(world.tv, "prime", iconOfSide(64));
    auto* youtube = dynamic_cast<TVTile*>(&itemTile(0, 0).tile());
    EXPECT_TRUE(youtube->logo()->showsIcon());
    EXPECT_FALSE(dynamic_cast<TVTile*>(&itemTile(0, 2).tile())->logo()->showsIcon());
    ASSERT_TRUE(test::pressKeys("Right"));
    if (std::getenv("VANTREL_PICTURES"))
        runFor(0.5);
    savePicture("tv-home-logos.png");
}

}
}
