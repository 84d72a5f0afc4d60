// The pictures the contrast and layout checks read: a window drawn by its
// own renderer keeps one pixel of the picture for one pixel of the window,
// at the window's own coordinates, shadow or not.
#include "DesignTestSupport.h"
#include "WidgetDrawing.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/window.h>

#include <cairomm/context.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vantrel::test {
namespace {

TEST(WidgetDrawing, aWindowIsDrawnOnePixelForOneWhereItsWidgetsLie)
{
    // Black and white rows one pixel high: any scaling or half-pixel shift
    // of the picture mixes them into greys.
    Gtk::DrawingArea stripes;
    stripes.set_content_width(120);
    stripes.set_content_height(60);
    stripes.set_halign(Gtk::Align::CENTER);
    stripes.set_valign(Gtk::Align::CENTER);
    stripes.set_draw_func([](const Cairo::RefPtr<Cairo::Context>& cairo, int width, int height) {
        cairo->set_source_rgb(1, 1, 1);
        cairo->paint();
        cairo->set_source_rgb(0, 0, 0);
        for (int y = 0; y < height; y += 2)
            cairo->rectangle(0, y, width, 1);
        cairo->fill();
    });
    for (bool decorated : { false, true }) {
        SCOPED_TRACE(decorated ? "a window drawn with its own title bar and shadow" : "a window framed by the system");
        Gtk::Window window;
        // A title bar of the window's own: the window draws its frame and
        // shadow itself, as the browser's windows do.
        if (decorated)
            window.set_titlebar(*Gtk::make_managed<Gtk::Box>());
        window.set_default_size(431, 287);
        window.set_child(stripes);
        window.present();
        ASSERT_TRUE(runUntil([&] { return window.get_mapped() && stripes.get_width() > 0 && gtk_widget_get_mapped(GTK_WIDGET(stripes.gobj())); }));
        runFor(0.1);

        GdkTexture* texture = drawWidget(GTK_WIDGET(window.gobj()));
        ASSERT_TRUE(texture);
        int width = gdk_texture_get_width(texture);
        int height = gdk_texture_get_height(texture);
        EXPECT_EQ(width, window.get_width());
        EXPECT_EQ(height, window.get_height());
        std::vector<guint8> pixels(static_cast<size_t>(width) * height * 4);
        gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width) * 4);
        g_object_unref(texture);

        double originX = 0, originY = 0;
        ASSERT_TRUE(gtk_widget_translate_coordinates(GTK_WIDGET(stripes.gobj()), GTK_WIDGET(window.gobj()), 0, 0, &originX, &originY));
        std::string wrong;
        for (int row = 0; row < 60; ++row) {
            for (int column : { 10, 60, 110 }) {
                int x = static_cast<int>(originX) + column;
                int y = static_cast<int>(originY) + row;
                ASSERT_TRUE(x < width && y < height);
                int green = pixels[(static_cast<size_t>(y) * width + x) * 4 + 1];
                int expected = row % 2 == 0 ? 0 : 255;
                if (std::abs(green - expected) > 8 && wrong.size() < 120)
                    wrong += " (" + std::to_string(column) + "," + std::to_string(row) + ")=" + std::to_string(green);
            }
        }
        EXPECT_EQ(wrong, "");
        window.unset_child();
    }
}

}
}
