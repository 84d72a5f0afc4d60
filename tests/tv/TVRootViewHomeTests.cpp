// The TV home: its rules (the greeting by the hour and the profile, the
// tile widths, the dimmed rows, the scroll anchor, the clock's minute), the
// view on its own with a fixed clock (the hero, the glow, the big logo, the
// clock), and the home of the open TV window driven with real keys and the
// real pointer: arrows, hovering, clicks on tiles and pills, the list
// scrolled to the focused row. Pictures of the home are written to
// $VANTREL_PICTURES when it is set.
#include "TVTestSupport.h"
#include "RealInput.h"
#include "TestWaits.h"

#include "design/Gallery.h"
#include "platform/FileSystem.h"
#include "platform/LocaleText.h"
#include "tv/TVAssistantDock.h"
#include "tv/TVHomeGlowLight.h"
#include "tv/TVLogo.h"
#include "tv/TVRow.h"
#include "tv/TVService.h"
#include "tv/TVTileButton.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/widgetpaintable.h>

#include <array>

#include <cstdlib>

namespace vantrel {
namespace {

using test::pressKeys;
using test::runFor;
using test::runUntil;

Date utc(int hour, int minute, int second = 0)
{
    // 12 December 2026, in UTC.
    return dateFromSecondsSince1970(1797033600.0 + hour * 3600 + minute * 60 + second);
}

ZelthProfile otherProfile()
{
    return { Uuid::random(), "Travail", "#34C759", "letter" };
}

TEST(TVHomeRules, theGreetingFollowsTheHourAndTheProfile)
{
    struct Case {
        int hour;
        int minute;
        bool defaultProfile;
        const char* userName;
        const char* expected;
    };
    const Case cases[] = {
        { 4, 59, true, "Camille", "Bonsoir, Camille" },
        { 5, 0, true, "Camille", "Bonjour, Camille" },
        { 17, 59, true, "Camille", "Bonjour, Camille" },
        { 18, 0, true, "Camille", "Bonsoir, Camille" },
        { 23, 30, true, "", "Bonsoir" },
        // Another profile is greeted by its own name, whatever the user's.
        { 9, 0, false, "Camille", "Bonjour, Travail" },
        { 21, 0, false, "", "Bonsoir, Travail" },
    };
    for (const auto& c : cases) {
        auto profile = c.defaultProfile ? ZelthProfile::defaultProfile : otherProfile();
        EXPECT_EQ(TVHome::greeting(utc(c.hour, c.minute), "UTC", profile, c.userName), c.expected) << c.hour << ":" << c.minute;
    }
    // The hour is the local one.
    EXPECT_EQ(TVHome::greeting(utc(3, 30), "Europe/Paris", ZelthProfile::defaultProfile, ""), "Bonsoir");
    EXPECT_EQ(TVHome::greeting(utc(4, 30), "Europe/Paris", ZelthProfile::defaultProfile, ""), "Bonjour");
}

TEST(TVHomeRules, tilesAreAFifthOfTheWidthLeftByTheMarginsAtMost320)
{
    EXPECT_DOUBLE_EQ(TVHome::tileWidth(1860), 320);
    EXPECT_DOUBLE_EQ(TVHome::tileWidth(3000), 320);
    EXPECT_DOUBLE_EQ(TVHome::tileWidth(1460), 240);
    EXPECT_DOUBLE_EQ(TVHome::tileWidth(1460, true), 283.2);
    EXPECT_DOUBLE_EQ(TVHome::tileWidth(1460, false), 206.4);
    EXPECT_DOUBLE_EQ(TVHome::tileWidth(1860, true), 320 * 1.18);
}

TEST(TVHomeRules, rowsTwoOrMoreStepsFromTheFocusAreDimmed)
{
    // The focus on row 3 of six rows.
    std::vector<double> opacities;
    for (int row = 0; row < 6; ++row)
        opacities.push_back(TVHome::rowOpacity(row, 3));
    EXPECT_EQ(opacities, (std::vector<double> { 0.55, 0.55, 1, 1, 1, 0.55 }));
    // On the section bar no row is dimmed.
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(TVHome::rowOpacity(row, TVModel::sectionBarRow), 1) << row;
    EXPECT_EQ(TVHome::rowOpacity(2, 0), 0.55);
    EXPECT_EQ(TVHome::rowOpacity(1, 0), 1);
}

TEST(TVHomeRules, theFocusedItemAndWhatReturnDoes)
{
    TVChannel arte { .id = "arte", .name = "Arte", .url = *Url::parse("https://www.arte.tv/"), .start = "#FA481C", .end = "#000000", .enabled = true, .logoPath = {}, .backdropPath = {} };
    std::vector<TVShelf> shelves {
        { "channels", "Vos chaînes", { TVItem::channelItem(arte) }, true },
        { "empty", "", {}, false },
        { "ideas", "Envie de quelque chose ?", { TVItem::ideaItem(tvIdeas()[0]) }, false },
    };
    EXPECT_EQ(TVHome::focusedItem(shelves, 0, 0)->id, "carte");
    EXPECT_FALSE(TVHome::focusedItem(shelves, TVModel::sectionBarRow, 0));
    EXPECT_FALSE(TVHome::focusedItem(shelves, 0, 1));
    EXPECT_FALSE(TVHome::focusedItem(shelves, 0, -1));
    EXPECT_FALSE(TVHome::focusedItem(shelves, 1, 0));
    EXPECT_FALSE(TVHome::focusedItem(shelves, 3, 0));
    EXPECT_EQ(TVHome::actionText(*TVHome::focusedItem(shelves, 0, 0)), "Regarder");
    EXPECT_EQ(TVHome::actionText(*TVHome::focusedItem(shelves, 2, 0)), "Demander à Ivra");
    Favorite favorite { Uuid::random(), "Le Monde", *Url::parse("https://www.lemonde.fr/") };
    EXPECT_EQ(TVHome::actionText(TVItem::favoriteItem(favorite)), "Regarder");
}

TEST(TVHomeRules, theListScrollsSoThatTheRowsAnchorMeetsTheViewsAndStaysInTheList)
{
    // A row 300 high at 900 in a list 3000 high seen through 600 points:
    // 15 % of the row (45) meets 15 % of the view (90).
    EXPECT_DOUBLE_EQ(TVHome::scrollTarget(900, 300, 600, 3000), 855);
    // Never above the top nor past the end.
    EXPECT_DOUBLE_EQ(TVHome::scrollTarget(0, 300, 600, 3000), 0);
    EXPECT_DOUBLE_EQ(TVHome::scrollTarget(2700, 300, 600, 3000), 2400);
    // A list shorter than the view does not scroll.
    EXPECT_DOUBLE_EQ(TVHome::scrollTarget(300, 200, 600, 500), 0);
}

TEST(TVHomeRules, aRowAboveIsNeverLeftAsAStripOfItsTiles)
{
    // A row from its title at 70, its tiles ending at 227, above a row 214
    // high at 265.
    std::pair<double, double> above { 70, 227 };
    // Through 534 or 1180 points the anchor would cut the row above: the
    // list goes back to its title, the focused row still showing whole.
    EXPECT_DOUBLE_EQ(TVHome::scrollTarget(265, 214, 534, 3000, above), 70);
    EXPECT_DOUBLE_EQ(TVHome::scrollTarget(265, 214, 1180, 3000, above), 70);
    // Through 360 both rows do not fit: the list goes on to the focused
    // row's top and the row above goes out of sight.
    EXPECT_DOUBLE_EQ(TVHome::scrollTarget(265, 214, 360, 3000, { { 100, 250 } }), 265);
    // Wholly out of sight already, or wholly shown: the anchor holds.
    EXPECT_NEAR(TVHome::scrollTarget(265, 214, 300, 3000, above), 252.1, 1e-9);
    EXPECT_DOUBLE_EQ(TVHome::scrollTarget(265, 214, 2000, 3000, above), 0);
    // Never past the end of the list.
    EXPECT_DOUBLE_EQ(TVHome::scrollTarget(265, 214, 300, 400, { { 100, 250 } }), 100);
}

TEST(TVHomeRules, sizesFollowTheHomesHeight)
{
    EXPECT_DOUBLE_EQ(TVHome::heroTitleSize(900), 72);
    EXPECT_DOUBLE_EQ(TVHome::heroTitleSize(1080), 78);
    EXPECT_DOUBLE_EQ(TVHome::logoSize(900), 234);
    EXPECT_DOUBLE_EQ(TVHome::logoSize(1080), 260);
}

TEST(TVHomeRules, theClockWakesAtTheStartOfTheNextMinute)
{
    EXPECT_DOUBLE_EQ(TVHome::secondsToNextMinute(utc(10, 0, 0)), 60);
    EXPECT_DOUBLE_EQ(TVHome::secondsToNextMinute(utc(10, 0, 45)), 15);
    EXPECT_NEAR(TVHome::secondsToNextMinute(utc(10, 0, 59) + std::chrono::milliseconds(500)), 0.5, 1e-6);
}

// The home on its own in a window, with a fixed clock and profile.
class TVHomeViewTest : public ::testing::Test {
protected:
    TVHomeViewTest()
    {
        TVModel::Hooks hooks;
        hooks.shelves = [this](int section) { return homeShelves(section, world.browser.favorites.get(), world.tv); };
        model = std::make_unique<TVModel>(std::move(hooks), world.notifications);
        model->screen.set(TVModel::Screen::home());
    }

    ~TVHomeViewTest() override
    {
        window.destroy();
        runFor(0.05);
    }

    TVHome& show(Date date, ZelthProfile profile = ZelthProfile::defaultProfile, TVHome::Decor decor = {})
    {
        TVHome::Environment environment { .clock = [date] { return date; }, .timeZone = "UTC", .profile = std::move(profile) };
        home = Gtk::make_managed<TVHome>(*model, world.browser, world.tv, world.settings, [this](const TVItem& item) { opened.push_back(item.id); },
            environment, std::move(decor));
        window.add_css_class("tv-window");
        window.set_decorated(false);
        window.set_default_size(1440, 860);
        window.set_child(*home);
        window.present();
        EXPECT_TRUE(runUntil([&] { return home->get_mapped() && home->currentTileWidth() == TVHome::tileWidth(home->get_width()); }, 10));
        EXPECT_TRUE(test::waitForFrames(*home, 3)) << "the home never drew";
        return *home;
    }

    test::TVWorld world;
    std::unique_ptr<TVModel> model;
    Gtk::Window window;
    TVHome* home { nullptr };
    std::vector<std::string> opened;
};

TEST_F(TVHomeViewTest, onTheSectionBarTheHeroGreetsAndTheGlowRests)
{
    world.settings.userName.set("Camille");
    auto& view = show(utc(18, 0));
    model->row.set(TVModel::sectionBarRow);
    EXPECT_EQ(view.heroTitle().get_text(), "Bonsoir, Camille");
    EXPECT_EQ(view.heroSubtitle().get_text(), "Qu'est-ce qu'on regarde ?");
    EXPECT_TRUE(view.profileLine().get_visible());
    EXPECT_FALSE(view.actionPill().get_visible());
    EXPECT_FALSE(view.bigLogo());
    auto glow = view.glowTarget();
    EXPECT_EQ(glow.hexString(), "#7EA8FF");
    EXPECT_DOUBLE_EQ(glow.a, 0.4);
    for (auto* row : view.rows())
        EXPECT_EQ(row->get_opacity(), 1);
    // The current section's pill is drawn focused.
    EXPECT_TRUE(view.sectionPills()[0]->has_css_class("tv-focused"));
    EXPECT_EQ(view.clockLabel().get_text(), "18:00");
    // The user's name changed in the settings is greeted at once.
    world.settings.userName.set("");
    EXPECT_EQ(view.heroTitle().get_text(), "Bonsoir");
}

TEST_F(TVHomeViewTest, anotherProfileIsGreetedByItsNameInTheMorning)
{
    world.settings.userName.set("Camille");
    auto& view = show(utc(5, 0), otherProfile());
    model->row.set(TVModel::sectionBarRow);
    EXPECT_EQ(view.heroTitle().get_text(), "Bonjour, Travail");
    EXPECT_EQ(view.clockLabel().get_text(), "05:00");
}

TEST_F(TVHomeViewTest, theFocusedTileNamesItselfInTheHeroAndTintsTheGlow)
{
    auto& view = show(utc(12, 0));
    // The first tile of the channels: its title, host and action, its big
    // logo and its colour.
    model->col.set(1);
    EXPECT_EQ(view.heroTitle().get_text(), "Netflix");
    EXPECT_EQ(view.heroSubtitle().get_text(), "netflix.com");
    EXPECT_EQ(view.actionLabel().get_text(), "Regarder");
    EXPECT_TRUE(view.actionPill().get_visible());
    EXPECT_FALSE(view.profileLine().get_visible());
    ASSERT_TRUE(view.bigLogo());
    EXPECT_EQ(view.bigLogo()->channel().id, "netflix");
    EXPECT_EQ(view.glowTarget().hexString(), Color::fromHex(world.tv.channels.get()[1].start).hexString());
    EXPECT_EQ(view.glowTarget().a, 1);

    // An idea asks the assistant, has no big logo and glows violet.
    int ideas = static_cast<int>(view.rows().size()) - 1;
    model->row.set(ideas);
    model->col.set(0);
    EXPECT_EQ(view.heroTitle().get_text(), "Un bon film ce soir");
    EXPECT_EQ(view.heroSubtitle().get_text(), "Demander aux Narvés");
    EXPECT_EQ(view.actionLabel().get_text(), "Demander à Ivra");
    EXPECT_FALSE(view.bigLogo());
    EXPECT_EQ(view.glowTarget().hexString(), "#B49CFF");
}

// The glow adds its light onto what lies beneath and hides nothing, under
// the cairo renderer used without a graphics card and under the window's
// own: each point is what it was without the glow plus the light there.
TEST_F(TVHomeViewTest, theGlowAddsItsLightOntoTheBackdrop)
{
    TVHome::Decor decor;
    decor.backdrop = [] {
        auto* grey = Gtk::make_managed<Gtk::DrawingArea>();
        grey->set_draw_func([](const Cairo::RefPtr<Cairo::Context>& cairo, int, int) {
            cairo->set_source_rgb(0.25, 0.25, 0.25);
            cairo->paint();
        });
        return grey;
    };
    auto& view = show(utc(12, 0), ZelthProfile::defaultProfile, decor);
    model->row.set(TVModel::sectionBarRow);
    ASSERT_TRUE(runUntil([&] { return view.glowTarget().hexString() == "#7EA8FF"; }, 5));
    // The glow's colour change runs to its end before the pictures.
    ASSERT_TRUE(runUntil([&] { return view.glowAtRest(); }, 5));

    struct Rendered {
        std::vector<guchar> bytes;
        int width = 0;
        // Premultiplied B, G, R of one point; the window is opaque.
        std::array<int, 3> at(int x, int y) const
        {
            const guchar* pixel = bytes.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
            return { pixel[2], pixel[1], pixel[0] };
        }
    };
    auto render = [&](GskRenderer* renderer) {
        auto paintable = Gtk::WidgetPaintable::create(window);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(GDK_PAINTABLE(paintable->gobj()), GDK_SNAPSHOT(snapshot), window.get_width(), window.get_height());
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(window.get_width()), static_cast<float>(window.get_height()));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
        gsk_render_node_unref(node);
        Rendered rendered { std::vector<guchar>(static_cast<size_t>(window.get_width()) * static_cast<size_t>(window.get_height()) * 4), window.get_width() };
        gdk_texture_download(texture, rendered.bytes.data(), static_cast<gsize>(rendered.width) * 4);
        g_object_unref(texture);
        return rendered;
    };

    GskRenderer* cairo = gsk_cairo_renderer_new();
    ASSERT_TRUE(gsk_renderer_realize(cairo, gtk_native_get_surface(GTK_NATIVE(window.gobj())), nullptr));
    GskRenderer* own = gtk_native_get_renderer(GTK_NATIVE(window.gobj()));
    auto withLight = std::make_pair(render(cairo), render(own));
    // The window draws the layer's new opacity in its next frames.
    view.glowLayer().set_opacity(0);
    ASSERT_TRUE(test::waitForFrames(view, 2));
    auto without = std::make_pair(render(cairo), render(own));
    view.glowLayer().set_opacity(1);
    gsk_renderer_unrealize(cairo);
    g_object_unref(cairo);

    double width = view.get_width();
    double height = view.get_height();
    Color resting = Color::fromHex(TVHome::restingGlowColor).withOpacity(TVHome::restingGlowOpacity);
    struct Point {
        double x;
        double y;
        double strength;
    };
    // The centre, a third of the radius to its left (above the hero), and the
    // lower left corner, out of reach.
    const Point points[] = {
        { 0.78 * width, 0.18 * height, 0.55 },
        { 0.78 * width - 0.25 * width, 0.18 * height, TVHomeGlowLight::strength(1.0 / 3) },
        { 4, height - 4, 0 },
    };
    for (auto [name, pictures] : { std::make_pair("cairo", &withLight.first), std::make_pair("own", &withLight.second) }) {
        const Rendered& plain = pictures == &withLight.first ? without.first : without.second;
        for (const auto& point : points) {
            auto lit = pictures->at(static_cast<int>(point.x), static_cast<int>(point.y));
            auto base = plain.at(static_cast<int>(point.x), static_cast<int>(point.y));
            double added[3] = { resting.r, resting.g, resting.b };
            for (int channel = 0; channel < 3; ++channel) {
                double expected = std::min(255.0, base[static_cast<size_t>(channel)] + 255 * added[channel] * resting.a * point.strength);
                EXPECT_NEAR(lit[static_cast<size_t>(channel)], expected, 4)
                    << name << " renderer, channel " << channel << " at " << point.x << ", " << point.y;
            }
        }
    }
}

TEST_F(TVHomeViewTest, aLongTitleShrinksToFitOnOneLine)
{
    auto channels = world.tv.channels.get();
    channels[0].name = "Une chaîne au nom bien trop long";
    world.tv.updateChannel(channels[0]);
    auto& view = show(utc(12, 0));
    model->row.set(0);
    model->col.set(0);
    // Smaller than the full size, not under half of it, on one line.
    double full = TVHome::heroTitleSize(view.get_height());
    ASSERT_TRUE(runUntil([&] { return view.heroTitleFontSize() < full && view.heroTitleFontSize() >= full / 2; }, 5)) << "the hero title never took its size";
    EXPECT_LT(view.heroTitleFontSize(), full);
    EXPECT_GE(view.heroTitleFontSize(), full / 2);
    EXPECT_EQ(view.heroTitle().get_layout()->get_line_count(), 1);
    EXPECT_LE(view.heroTitle().get_width(), view.get_width() - 200);

    // A short title keeps the full size.
    model->col.set(1);
    EXPECT_DOUBLE_EQ(view.heroTitleFontSize(), full);
}

TEST_F(TVHomeViewTest, theBackdropAndTheEmblemComeFromTheirMakers)
{
    Gtk::Widget* made = nullptr;
    TVHome::Decor decor;
    decor.backdrop = [&made] {
        made = Gtk::make_managed<Gtk::Box>();
        made->add_css_class("tv-test-backdrop");
        return made;
    };
    decor.mark = [] { return Gtk::make_managed<Gtk::Label>("emblème"); };
    auto& view = show(utc(12, 0), ZelthProfile::defaultProfile, decor);
    EXPECT_EQ(&view.backdrop(), made);
    // It fills the home and takes no pointer.
    EXPECT_EQ(made->get_width(), view.get_width());
    EXPECT_FALSE(made->get_can_target());
    EXPECT_TRUE(test::findWidget(view, [](Gtk::Widget& widget) {
        auto* label = dynamic_cast<Gtk::Label*>(&widget);
        return label && label->get_text() == "emblème";
    }));
}

// The home of the open TV window, driven as a person does.
class TVHomeTest : public test::TVDisplayTest {
protected:
    TVModel& model() { return test::rootView(world.manager)->model(); }
    TVHome& home() { return *test::home(world.manager); }

    std::string state()
    {
        return std::to_string(model().row.get()) + "," + std::to_string(model().col.get()) + " s" + std::to_string(model().section.get())
            + (model().assistant.get() ? " assistant" : "");
    }

    // Moves the real pointer onto the middle of `widget` (plus a few
    // points), as a hand on a mouse does.
    bool pointAt(Gtk::Widget& widget, int dx = 0)
    {
        auto& window = *world.manager.window();
        graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(widget.get_width()) / 2 + dx, static_cast<float>(widget.get_height()) / 2);
        graphene_point_t placed;
        if (!gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(window.gobj()), &centre, &placed))
            return false;
        return test::movePointer(window, static_cast<int>(placed.x), static_cast<int>(placed.y));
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

TEST_F(TVHomeTest, arrowsMoveTheFocusAndTheHeroFollows)
{
    openTV();
    EXPECT_EQ(home().heroTitle().get_text(), "YouTube");
    ASSERT_TRUE(pressKeys("Right"));
    EXPECT_EQ(state(), "0,1 s0");
    EXPECT_EQ(home().heroTitle().get_text(), "Netflix");
    ASSERT_TRUE(home().bigLogo());
    EXPECT_EQ(home().bigLogo()->channel().id, "netflix");
    // Two rows down the first row is dimmed.
    ASSERT_TRUE(pressKeys("Down Down"));
    EXPECT_EQ(model().row.get(), 2);
    EXPECT_NEAR(home().rows()[0]->get_opacity(), 0.55, 0.01);
    EXPECT_EQ(home().actionLabel().get_text(), "Demander à Ivra");
    // Up to the bar: the greeting, and no row dimmed.
    ASSERT_TRUE(pressKeys("Up Up Up"));
    EXPECT_EQ(model().row.get(), TVModel::sectionBarRow);
    EXPECT_EQ(std::string(home().heroTitle().get_text()), home().greeting());
    for (auto* row : home().rows())
        EXPECT_EQ(row->get_opacity(), 1);
}

TEST_F(TVHomeTest, hoveringATileFocusesItAndAClickPlaysIt)
{
    auto& window = openTV();
    auto& tiles = home().tiles();
    ASSERT_GE(tiles.size(), 2u);
    ASSERT_TRUE(pointAt(*tiles[0][3]));
    EXPECT_TRUE(runUntil([&] { return state() == "0,3 s0"; }, 5)) << state();
    EXPECT_EQ(home().heroTitle().get_text(), "Disney+");
    // The keys move the focus away; the resting pointer does not take it
    // back, nor does moving within the same tile.
    ASSERT_TRUE(pressKeys("Right"));
    EXPECT_EQ(state(), "0,4 s0");
    ASSERT_TRUE(test::waitUntilResting(*home().tiles()[0][3]));
    ASSERT_TRUE(pointAt(*home().tiles()[0][3], 3));
    ASSERT_TRUE(test::runPast(0.2));
    EXPECT_EQ(state(), "0,4 s0");
    // Down to the music row, scrolled into view; the pointer then moves
    // onto its second tile.
    ASSERT_TRUE(pressKeys("Down"));
    EXPECT_EQ(state(), "1,0 s0");
    ASSERT_TRUE(runUntil([&] { return !home().isScrolling(); }, 5));
    ASSERT_TRUE(pointAt(*home().tiles()[1][1]));
    EXPECT_TRUE(runUntil([&] { return state() == "1,1 s0"; }, 5)) << state();
    EXPECT_TRUE(home().tiles()[1][1]->has_focus());
    EXPECT_EQ(std::string(home().heroTitle().get_text()), home().focusedItem()->title());

    // A click plays the tile.
    auto clicked = model().shelves()[1].items[0];
    ASSERT_TRUE(clicked.channel());
    ASSERT_TRUE(test::clickWidget(window, *home().tiles()[1][0]));
    EXPECT_TRUE(runUntil([&] { return model().screen.get().kind == TVModel::Screen::Kind::player; }, 5));
    EXPECT_EQ(state(), "1,0 s0");
    EXPECT_EQ(model().screen.get().address, clicked.channel()->url.absoluteString());
}

TEST_F(TVHomeTest, clickingRechercheOpensTheAssistantWithTheFocusOnTheFirstIdea)
{
    auto& window = openTV();
    ASSERT_TRUE(pressKeys("Right Down"));
    EXPECT_EQ(state(), "1,0 s0");
    ASSERT_TRUE(test::clickWidget(window, *home().sectionPills()[tvSearchSection]));
    EXPECT_TRUE(runUntil([&] { return state() == "0,0 s4 assistant"; }, 5)) << state();
    EXPECT_TRUE(test::rootView(world.manager)->dock()->fieldHasFocus());
    ASSERT_EQ(home().rows().size(), 1u);
    EXPECT_EQ(home().focusedItem()->id, "i" + tvIdeas()[0].text);
}

TEST_F(TVHomeTest, movingDownScrollsWithASpringAndASectionStartsAtTheTop)
{
    // Five rows: recents, channels, music, favorites, ideas.
    for (int index = 0; index < 3; ++index)
        world.tv.addRecent("Épisode " + std::to_string(index), *Url::parse("https://www.arte.tv/fr/videos/" + std::to_string(index)),
            std::string("arte"), std::nullopt);
    std::vector<Favorite> favorites;
    for (int index = 0; index < 6; ++index)
        favorites.push_back({ Uuid::random(), "Site " + std::to_string(index), *Url::parse("https://site" + std::to_string(index) + ".example/") });
    world.browser.favorites.set(favorites);
    auto& window = openTV();
    ASSERT_EQ(home().rows().size(), 5u);
    auto adjustment = home().shelvesScroller().get_vadjustment();
    EXPECT_EQ(adjustment->get_value(), 0);

    ASSERT_TRUE(pressKeys("Down Down Down"));
    EXPECT_EQ(model().row.get(), 3);
    ASSERT_TRUE(runUntil([&] { return !home().isScrolling(); }, 5));
    // The row's point 15 % down lines up with the view's.
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(home().rows()[3]->gobj()), GTK_WIDGET(home().rows()[3]->get_parent()->gobj()), &bounds));
    graphene_rect_t above;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(home().rows()[2]->gobj()), GTK_WIDGET(home().rows()[2]->get_parent()->gobj()), &above));
    double aboveBottom = above.origin.y + above.size.height - TVRow::verticalPadding;
    double expected = TVHome::scrollTarget(bounds.origin.y, bounds.size.height, adjustment->get_page_size(), adjustment->get_upper(),
        std::make_pair(aboveBottom - home().tiles()[2].front()->get_height(), aboveBottom));
    EXPECT_GT(expected, 0);
    EXPECT_NEAR(adjustment->get_value(), expected, 1);
    // Rows 0 and 1 are dimmed; the focused row is in view.
    EXPECT_NEAR(home().rows()[0]->get_opacity(), 0.55, 0.01);
    EXPECT_NEAR(home().rows()[1]->get_opacity(), 0.55, 0.01);
    savePicture("tv-home-scrolled.png");

    // A section opens at its top at once.
    ASSERT_TRUE(test::clickWidget(window, *home().sectionPills()[1]));
    EXPECT_TRUE(runUntil([&] { return state() == "0,0 s1"; }, 5)) << state();
    EXPECT_EQ(home().shelvesScroller().get_vadjustment()->get_value(), 0);
    EXPECT_FALSE(home().isScrolling());
}

TEST_F(TVHomeTest, picturesOfTheHomeInALightAndADarkDesktop)
{
    world.settings.userName.set("Camille");
    openTV();
    // The animations come to rest before each picture, when pictures are
    // asked for.
    const bool pictures = std::getenv("VANTREL_PICTURES") != nullptr;
    ASSERT_TRUE(pressKeys("Up"));
    if (pictures)
        runFor(1.0);
    savePicture("tv-home-greeting-light.png");
    ASSERT_TRUE(pressKeys("Down Right"));
    if (pictures)
        runFor(1.2);
    savePicture("tv-home-focused-light.png");
    // The TV mode draws its own dark look whatever the desktop's scheme.
    world.appearance.setDark(true);
    if (pictures)
        runFor(0.5);
    savePicture("tv-home-focused-dark.png");
    ASSERT_TRUE(runUntil([&] { return home().heroTitle().get_text() == "Netflix"; }, 5)) << "the hero never named the tile";
    EXPECT_EQ(home().heroTitle().get_text(), "Netflix");
}

}
}
