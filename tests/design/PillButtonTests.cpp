// The pill button as drawn in each scheme (its capsule and caption colours,
// the prominent one's shadow), its growth under a real pointer, and its
// click and accessible name.
#include "DesignTestSupport.h"
#include "RealInput.h"

#include "design/Color.h"
#include "design/ColorScheme.h"
#include "design/PillButton.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/widgetpaintable.h>

#include <vector>

namespace vantrel::test {
namespace {

// The widget drawn by the software renderer, straight RGBA.
struct Drawn {
    int width = 0;
    // Premultiplied B, G, R, A bytes in rows of width * 4 with no padding; at() relies on that
    // layout and does not check its coordinates.
    std::vector<uint8_t> bgra;
    Color at(int x, int y) const
    {
        size_t i = (static_cast<size_t>(y) * width + x) * 4;
        double a = bgra[i + 3] / 255.0;
        // Divides the alpha back out. White at opacity 0.07 is stored as 18 in all four bytes, and
        // 18 / 255 divided by the same alpha gives 1 again. A fully clear pixel gives 0 instead of
        // a division by zero.
        auto straight = [a](uint8_t value) { return a > 0 ? value / 255.0 / a : 0.0; };
        return { straight(bgra[i + 2]), straight(bgra[i + 1]), straight(bgra[i]), a };
    }
};

// Renders the widget off screen with a cairo renderer made for this call, so the colours do not
// depend on the renderer the window uses. The widget must already be shown and laid out, as its
// current size sets the size of the picture. If it draws nothing, or the renderer cannot be
// realized, all pixels stay clear.
Drawn draw(Gtk::Widget& widget)
{
    Drawn drawn;
    drawn.width = widget.get_width();
    int height = widget.get_height();
    drawn.bgra.assign(static_cast<size_t>(drawn.width) * height * 4, 0);
    auto paintable = Gtk::WidgetPaintable::create(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(GDK_PAINTABLE(paintable->gobj()), GDK_SNAPSHOT(snapshot), drawn.width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return drawn;
    GskRenderer* renderer = gsk_cairo_renderer_new();
    if (gsk_renderer_realize(renderer, nullptr, nullptr)) {
        graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(drawn.width), static_cast<float>(height));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
        gdk_texture_download(texture, drawn.bgra.data(), static_cast<gsize>(drawn.width) * 4);
        g_object_unref(texture);
        gsk_renderer_unrealize(renderer);
    }
    g_object_unref(renderer);
    gsk_render_node_unref(node);
    return drawn;
}

// Plain pointers to managed widgets, which belong to their parents: the button to the frame, the
// frame to the window it is shown in. They are to be used while that window is up.
struct Shown {
    Gtk::Box* frame = nullptr;
    PillButton* button = nullptr;
};

Shown makePill(bool prominent, ColorScheme scheme, std::function<void()> action = {})
{
    auto* frame = Gtk::make_managed<Gtk::Box>();
    // Centring keeps the frame at its natural size instead of letting it fill the window. The
    // capsule then starts at 20, 20 inside the frame, and the tests' pixel positions count on
    // that.
    frame->set_halign(Gtk::Align::CENTER);
    frame->set_valign(Gtk::Align::CENTER);
    setColorScheme(*frame, scheme);
    auto* button = Gtk::make_managed<PillButton>(prominent ? "J'accepte" : "Plus tard", prominent, std::move(action));
    // Room around the capsule for its shadow.
    button->set_margin(20);
    frame->append(*button);
    return { frame, button };
}

TEST(PillButton, eachSchemeAndWeightHasItsColours)
{
    struct Case {
        bool prominent;
        ColorScheme scheme;
        const char* text;
        const char* fill;
        double fillOpacity;
        bool shadow;
    };
    for (auto item : {
             Case { true, ColorScheme::dark, "#15172B", "#FFFFFF", 0.92, true },
             Case { true, ColorScheme::light, "#FFFFFF", "#15172B", 0.9, true },
             Case { false, ColorScheme::dark, "#FFFFFF", "#FFFFFF", 0.07, false },
             Case { false, ColorScheme::light, "#15172B", "#000000", 0.07, false },
         }) {
        SCOPED_TRACE(std::string(item.prominent ? "prominent " : "quiet ") + (isDark(item.scheme) ? "dark" : "light"));
        auto pill = makePill(item.prominent, item.scheme);
        ShownWindow shown(*pill.frame, 300, 140);
        PillButton& button = *pill.button;
        EXPECT_EQ(button.capsule().get_height(), PillButton::height);
        GdkRGBA text;
        gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(button.label().gobj())), &text);
        EXPECT_EQ((Color { text.red, text.green, text.blue }).hexString(), item.text);

        // The frame is drawn rather than the button, so that the margin, where the shadow falls,
        // is in the picture. Positions therefore count from the frame's corner.
        Drawn drawn = draw(*pill.frame);
        // Inside the capsule, left of the caption.
        int y = 20 + PillButton::height / 2;
        Color fill = drawn.at(20 + 8, y);
        EXPECT_NEAR(fill.a, item.fillOpacity, 0.02);
        // A faint fill keeps its colour only roughly in 8 bits.
        Color expected = Color::fromHex(item.fill);
        // At opacity 0.07 a full channel is stored as about 18, so one step of rounding shifts the
        // straight colour by 1/18, about 0.06. At 0.92 it is stored as about 235 and a step is
        // only about 0.004.
        double tolerance = item.fillOpacity < 0.5 ? 0.1 : 0.02;
        EXPECT_NEAR(fill.r, expected.r, tolerance);
        EXPECT_NEAR(fill.g, expected.g, tolerance);
        EXPECT_NEAR(fill.b, expected.b, tolerance);
        // Under the capsule: the prominent one's soft shadow, nothing for
        // the quiet one.
        Color below = drawn.at(pill.frame->get_width() / 2, 20 + PillButton::height + 4);
        // The point lies 4 pixels below the capsule, inside the 20 pixel margin. A quiet button
        // must leave it exactly clear, while a shadow only has to be visible, whatever its precise
        // strength.
        if (item.shadow)
            EXPECT_GT(below.a, 0.02);
        else
            EXPECT_EQ(below.a, 0);
    }
}

TEST(PillButton, thePointerGrowsItAndDeepensItsFillThenBothGoBack)
{
    auto pill = makePill(true, ColorScheme::dark);
    ShownWindow shown(*pill.frame, 300, 140);
    RealInput input(shown.window());
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    PillButton& button = *pill.button;
    EXPECT_EQ(button.scale(), 1);
    ASSERT_TRUE(input.moveTo(button, button.get_width() / 2.0, button.get_height() / 2.0));
    // The scale is waited for, not read at once, and compared within a small tolerance because it
    // is a floating-point value.
    EXPECT_TRUE(runUntil([&] { return button.hovered() && std::abs(button.scale() - PillButton::hoveredScale) < 1e-3; }, 5));
    // The same point as in the colour test, 8 pixels in from the capsule's left edge at rest. This
    // fill is 0.92 opaque without the pointer, so passing 0.99 shows that it deepened.
    EXPECT_TRUE(runUntil([&] { return draw(*pill.frame).at(28, 20 + PillButton::height / 2).a > 0.99; }, 5));
    // This point is in the frame's margin, outside the button but still inside the window, so the
    // button sees the pointer leave.
    ASSERT_TRUE(input.moveTo(*pill.frame, 2, 2));
    EXPECT_TRUE(runUntil([&] { return !button.hovered() && std::abs(button.scale() - 1) < 1e-3; }, 5));
}

TEST(PillButton, aClickRunsTheActionOnceAndTheCaptionNamesIt)
{
    int runs = 0;
    auto pill = makePill(false, ColorScheme::light, [&runs] { ++runs; });
    ShownWindow shown(*pill.frame, 300, 140);
    RealInput input(shown.window());
    ASSERT_TRUE(input.focus());
    ASSERT_TRUE(input.clickCentre(*pill.button));
    EXPECT_TRUE(runUntil([&] { return runs == 1; }, 5));
    // The wait above ends at the first run, so the main loop goes on a little longer to let a
    // second, unwanted run show up in the count.
    runFor(0.2);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(hasAccessibleName(*pill.button, "Plus tard"));
    // A caption without a translation shows as it is.
    PillButton untranslated("Texte sans traduction", true);
    EXPECT_EQ(untranslated.label().get_text(), "Texte sans traduction");
}

}
}
