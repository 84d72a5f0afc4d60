// Draws the program's four icon variants (256 × 256 PNG) into
// resources/images/Icons from the globe mark: the mark on a rounded square
// of the variant's colours. Run from the source tree after a build:
//
//   g++ -std=c++20 -Isrc $(pkg-config --cflags gtkmm-4.0) scripts/make-app-icons.cpp \
//       build/src/libvantrel_design.a build/src/libvantrel_storage.a build/src/libvantrel_ai_core.a \
//       build/src/libvantrel_platform.a $(pkg-config --libs gtkmm-4.0 libsoup-3.0 fontconfig) -lsimdjson -o /tmp/make-app-icons
//   /tmp/make-app-icons resources/images/Icons
#include "design/Color.h"
#include "design/VantrelGlobe.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

struct Variant {
    const char* id;
    const char* top;
    const char* bottom;
};

void roundedSquare(cairo_t* cr, double x, double y, double side, double radius)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + side - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + side - radius, y + side - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + side - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

}

int main(int argc, char** argv)
{
    std::string folder = argc > 1 ? argv[1] : ".";
    const Variant variants[] = {
        { "nuit", "#3A3F8F", "#141A3C" },
        { "sable", "#FBF3E6", "#D9B98C" },
        { "murel", "#141A3D", "#05060F" },
        { "corail", "#FFB3A0", "#E8457A" },
    };
    constexpr int size = 256;
    for (const auto& variant : variants) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t* cr = cairo_create(surface);
        double inset = 16;
        double side = size - 2 * inset;
        roundedSquare(cr, inset, inset, side, side * 0.23);
        auto top = vantrel::Color::fromHex(variant.top);
        auto bottom = vantrel::Color::fromHex(variant.bottom);
        cairo_pattern_t* fill = cairo_pattern_create_linear(0, inset, 0, inset + side);
        cairo_pattern_add_color_stop_rgb(fill, 0, top.r, top.g, top.b);
        cairo_pattern_add_color_stop_rgb(fill, 1, bottom.r, bottom.g, bottom.b);
        cairo_set_source(cr, fill);
        cairo_fill(cr);
        cairo_pattern_destroy(fill);

        vantrel::VantrelGlobe::Look look;
        look.size = side * 0.66;
        look.shine = 0.35;
        cairo_save(cr);
        cairo_translate(cr, (size - look.size) / 2, (size - look.size) / 2);
        vantrel::VantrelGlobe::drawBody(cr, look);
        cairo_restore(cr);

        std::string path = folder + "/" + variant.id + ".png";
        if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS)
            std::fprintf(stderr, "could not write %s\n", path.c_str());
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    return 0;
}
