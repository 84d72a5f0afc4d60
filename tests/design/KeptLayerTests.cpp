// A kept layer draws its child once and paints that picture again while the
// child does not change: redrawn for its own sake (a frame of the whole
// window), it makes no new picture; a new text makes one. What it shows is
// what the child draws, soft text shadow included.
#include "DesignTestSupport.h"
#include "RealInput.h"
#include "WidgetDrawing.h"
#include "design/KeptLayer.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <cstdlib>
#include <vector>

namespace vantrel::test {
TEST(KeptLayer, keepsItsChildsPictureUntilTheChildDrawsAnew)
{
    auto css = Gtk::CssProvider::create();
    css->load_from_data(".kept-test { color: white; background-color: #3060A0; font-size: 28px; padding: 12px 30px;"
                        " text-shadow: 0 1px 10px alpha(black, 0.6); }");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    auto makeLabel = [] {
        auto* label = Gtk::make_managed<Gtk::Label>("Bonsoir, Ana");
        label->add_css_class("kept-test");
        label->set_size_request(300, 80);
        return label;
    };
    auto* keptLabel = makeLabel();
    auto* liveLabel = makeLabel();
    auto* layer = Gtk::make_managed<KeptLayer>(*keptLabel);
    Gtk::Box row(Gtk::Orientation::HORIZONTAL, 20);
    row.append(*layer);
    row.append(*liveLabel);
    {
        ShownWindow shown(row, 680, 160);
        ASSERT_TRUE(waitForFrames(*layer, 2));
        if (KeptPicture::meansFor(GTK_WIDGET(layer->gobj())) != KeptPicture::Means::cairoNode)
            GTEST_SKIP() << "the window draws with a graphics renderer, which keeps its own caches";
        EXPECT_EQ(layer->picturesMade(), 1);
        EXPECT_LT(differingShare(drawnBytes(GTK_WIDGET(keptLabel->gobj())), drawnBytes(GTK_WIDGET(liveLabel->gobj()))), 0.002);

        // Drawn again for its own sake, over several frames: the same picture.
        for (int frame = 0; frame < 3; ++frame) {
            layer->queue_draw();
            shown.window().queue_draw();
            ASSERT_TRUE(waitForFrames(*layer, 1));
        }
        EXPECT_EQ(layer->picturesMade(), 1);

        // A new text is drawn anew, as the live label draws it.
        keptLabel->set_text("Bonne nuit, Ana");
        liveLabel->set_text("Bonne nuit, Ana");
        ASSERT_TRUE(runUntil([&] { return layer->picturesMade() == 2; }, 10));
        ASSERT_TRUE(waitForFrames(*layer, 2));
        EXPECT_EQ(layer->picturesMade(), 2);
        EXPECT_LT(differingShare(drawnBytes(GTK_WIDGET(keptLabel->gobj())), drawnBytes(GTK_WIDGET(liveLabel->gobj()))), 0.002);
    }
    Gtk::StyleContext::remove_provider_for_display(Gdk::Display::get_default(), css);
}

}
