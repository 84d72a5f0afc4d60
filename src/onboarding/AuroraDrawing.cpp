#include "onboarding/AuroraDrawing.h"

#include "onboarding/Aurora.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

void paintAurora(cairo_t* cr, double width, double height, double phase)
{
    const auto& colors = auroraPalette();
    const auto points = auroraMeshPoints(phase);
    auto at = [&](int row, int column) {
        const VnPoint& point = points[row * 3 + column];
        return std::pair { point.x * width, point.y * height };
    };
    cairo_pattern_t* mesh = cairo_pattern_create_mesh();
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            // Corners in order: top left, top right, bottom right, bottom left.
            const int corners[4][2] { { row, column }, { row, column + 1 }, { row + 1, column + 1 }, { row + 1, column } };
            cairo_mesh_pattern_begin_patch(mesh);
            for (int corner = 0; corner < 4; ++corner) {
                auto [x, y] = at(corners[corner][0], corners[corner][1]);
                if (corner == 0)
                    cairo_mesh_pattern_move_to(mesh, x, y);
                else
                    cairo_mesh_pattern_line_to(mesh, x, y);
            }
            for (int corner = 0; corner < 4; ++corner) {
                const Color& color = colors[corners[corner][0] * 3 + corners[corner][1]];
                cairo_mesh_pattern_set_corner_color_rgb(mesh, corner, color.r, color.g, color.b);
            }
            cairo_mesh_pattern_end_patch(mesh);
        }
    }
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_set_source(cr, mesh);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(mesh);
}

void addGlow(cairo_t* cr, double width, double height, double radius, double opacity)
{
    if (!(radius > 0) || !(opacity > 0))
        return;
    cairo_pattern_t* glow = cairo_pattern_create_radial(width / 2, height / 2, 0, width / 2, height / 2, radius);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, opacity);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(glow);
}

AuroraCanvas::~AuroraCanvas()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

Glib::RefPtr<Gdk::Texture> AuroraCanvas::render(double width, double height, double phase, double glowRadius, double glowOpacity)
{
    int w = std::clamp(static_cast<int>(std::ceil(width * reduction)), 1, 4096);
    int h = std::clamp(static_cast<int>(std::ceil(height * reduction)), 1, 4096);
    if (!m_surface || w != m_width || h != m_height) {
        if (m_surface)
            cairo_surface_destroy(m_surface);
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        m_width = w;
        m_height = h;
    }
    cairo_t* cr = cairo_create(m_surface);
    paintAurora(cr, w, h, phase);
    addGlow(cr, w, h, glowRadius * reduction, glowOpacity);
    cairo_destroy(cr);
    cairo_surface_flush(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    // A copy: the surface is drawn again next frame. Cairo's ARGB32 is the
    // toolkit's default memory format.
    GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(m_surface), static_cast<gsize>(stride) * h);
    GdkTexture* texture = gdk_memory_texture_new(w, h, GDK_MEMORY_DEFAULT, bytes, stride);
    g_bytes_unref(bytes);
    return Glib::wrap(texture);
}

}
