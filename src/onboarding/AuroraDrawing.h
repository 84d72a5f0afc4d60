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

// Blurs an A8 surface in place, about as a Gaussian of `radius` (σ =
// radius / 2) would: three box passes each way. Costs the same whatever the
// radius.
void blurAlpha(cairo_surface_t* surface, double radius);

// The same for the four channels of a premultiplied ARGB32 surface.
void blurImage(cairo_surface_t* surface, double radius);

// One reduced surface reused frame after frame.
class AuroraCanvas {
public:
    // The reduced surface's scale against the area it fills.
    static constexpr double reduction = 0.25;

    // The aurora (and a glow when its opacity is above 0) for an area of
    // width × height, as a texture of the reduced size.
    Glib::RefPtr<Gdk::Texture> render(double width, double height, double phase, double glowRadius = 0, double glowOpacity = 0);

    // The soft card of the film at reduced size: the aurora and its glow
    // inside a rounded rectangle of width × height about the area's centre,
    // turned by `tiltDegrees`, its edge blurred by `blur`, over a blurred
    // shadow of `shadowColor` (alpha: its opacity) of radius `shadowRadius`.
    // Lengths in points of the full area.
    struct Card {
        double width = 0;
        double height = 0;
        double cornerRadius = 0;
        double tiltDegrees = 0;
        double blur = 0;
        double shadowRadius = 0;
        double shadowOpacity = 0;
    };
    Glib::RefPtr<Gdk::Texture> renderCard(double width, double height, double phase, double glowRadius, double glowOpacity, const Card& card);

    ~AuroraCanvas();

private:
    void prepare(double width, double height);
    void paintField(double phase, double glowRadius, double glowOpacity);
    Glib::RefPtr<Gdk::Texture> texture(cairo_surface_t* surface);

    cairo_surface_t* m_surface { nullptr };
    cairo_surface_t* m_card { nullptr };
    cairo_surface_t* m_mask { nullptr };
    cairo_surface_t* m_shadow { nullptr };
    cairo_surface_t* m_mesh { nullptr };
    int m_width { 0 };
    int m_height { 0 };
};

}
