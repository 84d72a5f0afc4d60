// Paints the aurora: a cairo mesh pattern of four Coons patches over the
// 3 × 3 points and their colours. The field is soft, so it is painted into a
// reduced surface and scaled up when shown; the film's glow is added to the
// same surface with cairo's ADD operator.
#pragma once

#include <gdkmm/texture.h>

#include <cairo.h>

namespace vantrel {

// Fills (0, 0, width, height) of `cr` with the aurora for `phase`.
void paintAurora(cairo_t* cr, double width, double height, double phase);

// A radial glow centred in the area, white at `opacity` fading to nothing
// at `radius`, added to what lies beneath.
void addGlow(cairo_t* cr, double width, double height, double radius, double opacity);

// One reduced surface reused frame after frame.
class AuroraCanvas {
public:
    // The reduced surface's scale against the area it fills.
    static constexpr double reduction = 0.25;

    // The aurora (and a glow when its opacity is above 0) for an area of
    // width × height, as a texture of the reduced size.
    Glib::RefPtr<Gdk::Texture> render(double width, double height, double phase, double glowRadius = 0, double glowOpacity = 0);

    ~AuroraCanvas();

private:
    cairo_surface_t* m_surface { nullptr };
    int m_width { 0 };
    int m_height { 0 };
};

}
