/*
 * Paints the mesh gradient with cairo and turns it into textures small enough to redraw for a
 * moving picture. AuroraCanvas goes through prepare(), which fixes the reduced size, then
 * paintField(), which fills m_surface by way of the still smaller m_mesh, then texture(), which
 * copies the pixels out. renderCard() adds a step between the last two: it shows m_surface through
 * a blurred mask, over a tinted shadow. The surfaces are kept between calls and dropped together
 * when the reduced size changes, so prepare() has to run first.
 */
#include "onboarding/AuroraDrawing.h"

#include "onboarding/Aurora.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vantrel {

void paintAurora(cairo_t* cr, double width, double height, double phase)
{
    const auto& colors = auroraPalette();
    const auto points = auroraMeshPoints(phase);
    auto at = [&](int row, int column) {
        // Row-major index, the same as for the colours: row 1, column 2 is element 5.
        const VnPoint& point = points[row * 3 + column];
        return std::pair { point.x * width, point.y * height };
    };
    cairo_pattern_t* mesh = cairo_pattern_create_mesh();
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            // Corners in order: top left, top right, bottom right, bottom left.
            const int corners[4][2] { { row, column }, { row, column + 1 }, { row + 1, column + 1 }, { row + 1, column } };
            cairo_mesh_pattern_begin_patch(mesh);
            // Three straight sides are drawn; ending the patch closes the fourth back to the first
            // corner.
            for (int corner = 0; corner < 4; ++corner) {
                auto [x, y] = at(corners[corner][0], corners[corner][1]);
                if (corner == 0)
                    cairo_mesh_pattern_move_to(mesh, x, y);
                else
                    cairo_mesh_pattern_line_to(mesh, x, y);
            }
            for (int corner = 0; corner < 4; ++corner) {
                // Cairo numbers patch corners in the order the path visits them, so the colours
                // must be read through the same corners table as the points.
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
    // The context took its own reference when the pattern became its source, so this gives up only
    // the one from creation.
    cairo_pattern_destroy(mesh);
}

void addGlow(cairo_t* cr, double width, double height, double radius, double opacity)
{
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // values.
    if (!(radius > 0) || !(opacity > 0))
        return;
    cairo_pattern_t* glow = cairo_pattern_create_radial(width / 2, height / 2, 0, width / 2, height / 2, radius);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, opacity);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0);
    cairo_save(cr);
    // ADD brightens what is already there and saturates at full; the save and restore around it
    // keep the operator from reaching the caller's later drawing.
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(glow);
}

namespace {

// One box pass along rows (or columns) of an 8-bit plane: each value
// becomes the mean of the 2 half + 1 values around it (edges clamped).
void boxPass(uint8_t* data, int length, int lines, int step, int lineStep, int half, std::vector<uint8_t>& line)
{
    // A window of one value, or a line of one pixel, would leave the data as it is.
    if (half <= 0 || length <= 1)
        return;
    // The line is copied out first because results are written back in place; reading from the
    // plane would mix already averaged values into the next windows.
    line.resize(static_cast<size_t>(length));
    int window = 2 * half + 1;
    for (int l = 0; l < lines; ++l) {
        uint8_t* start = data + static_cast<ptrdiff_t>(l) * lineStep;
        for (int i = 0; i < length; ++i)
            line[static_cast<size_t>(i)] = start[static_cast<ptrdiff_t>(i) * step];
        auto at = [&](int i) { return static_cast<int>(line[static_cast<size_t>(std::clamp(i, 0, length - 1))]); };
        int sum = 0;
        for (int i = -half; i <= half; ++i)
            sum += at(i);
        for (int i = 0; i < length; ++i) {
            // Adding half the window rounds to the nearest value instead of down: a sum of 5 over
            // 3 values gives (5 + 1) / 3 = 2, where plain division gives 1.
            start[static_cast<ptrdiff_t>(i) * step] = static_cast<uint8_t>((sum + window / 2) / window);
            // Slides the window by one: the value entering on the right is added and the one
            // leaving on the left is taken off. With half = 1 at i = 0, the sum covers -1 to 1, so
            // it gains 2 and loses -1. This is why the cost per pixel does not grow with the
            // radius.
            sum += at(i + half + 1) - at(i - half);
        }
    }
}

}

void blurAlpha(cairo_surface_t* surface, double radius)
{
    if (!(radius > 0) || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_A8)
        return;
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Three boxes of width w give a Gaussian of σ² = (w² − 1) / 4.
    double sigma = radius / 2;
    // Solves the formula above for w = 2 half + 1, giving half = (√(4σ² + 1) − 1) / 2. A radius of
    // 8 has σ = 4, so (8.06 − 1) / 2 = 3.53 rounds to 4, a window of 9. Below a radius of about
    // 1.73 half rounds to 0 and the surface stays sharp.
    int half = static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    std::vector<uint8_t> line;
    for (int pass = 0; pass < 3; ++pass) {
        // Along rows the values are 1 byte apart and the lines a stride apart; the next call swaps
        // the two to run down the columns. The stride is used, not the width, because cairo may
        // pad rows.
        boxPass(data, width, height, 1, stride, half, line);
        boxPass(data, height, width, stride, 1, half, line);
    }
    cairo_surface_mark_dirty(surface);
}

void blurImage(cairo_surface_t* surface, double radius)
{
    if (!(radius > 0) || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return;
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    double sigma = radius / 2;
    int half = static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    std::vector<uint8_t> line;
    for (int pass = 0; pass < 3; ++pass) {
        // The four bytes of a pixel are interleaved, so each channel is a plane with a step of 4
        // starting at its own offset. As the colours are premultiplied and the channels get the
        // same averaging and rounding, no colour value can end up above its alpha.
        for (int channel = 0; channel < 4; ++channel) {
            boxPass(data + channel, width, height, 4, stride, half, line);
            boxPass(data + channel, height, width, stride, 4, half, line);
        }
    }
    cairo_surface_mark_dirty(surface);
}

AuroraCanvas::~AuroraCanvas()
{
    // Surfaces are created on first need, so some may still be null, such as the card's three when
    // only render() was used.
    for (cairo_surface_t* surface : { m_surface, m_card, m_mask, m_shadow, m_mesh }) {
        if (surface)
            cairo_surface_destroy(surface);
    }
}

void AuroraCanvas::prepare(double width, double height)
{
    // Rounds up and keeps at least one pixel: a width of 1001 gives 250.25, so 251, and a width of
    // 0 gives 1.
    int w = std::clamp(static_cast<int>(std::ceil(width * reduction)), 1, 4096);
    int h = std::clamp(static_cast<int>(std::ceil(height * reduction)), 1, 4096);
    // Compares reduced sizes, so small changes of the area cost nothing: widths of 997 and 1000
    // both give 250.
    if (m_surface && w == m_width && h == m_height)
        return;
    // The other four are sized from m_surface's size, so they go with it. The null pointers also
    // tell paintField() and renderCard() to create theirs again.
    for (cairo_surface_t** surface : { &m_surface, &m_card, &m_mask, &m_shadow, &m_mesh }) {
        if (*surface)
            cairo_surface_destroy(*surface);
        *surface = nullptr;
    }
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    m_width = w;
    m_height = h;
}

Glib::RefPtr<Gdk::Texture> AuroraCanvas::texture(cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    int stride = cairo_image_surface_get_stride(surface);
    int height = cairo_image_surface_get_height(surface);
    // A copy: the surface is drawn again next frame. Cairo's ARGB32 is the
    // toolkit's default memory format.
    GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(surface), static_cast<gsize>(stride) * height);
    GdkTexture* made = gdk_memory_texture_new(cairo_image_surface_get_width(surface), height, GDK_MEMORY_DEFAULT, bytes, stride);
    // The texture keeps its own reference to the bytes. Glib::wrap then takes over the reference
    // that came with the new texture, so neither leaks.
    g_bytes_unref(bytes);
    return Glib::wrap(made);
}

void AuroraCanvas::paintField(double phase, double glowRadius, double glowOpacity)
{
    // The mesh at half the reduced size again, smoothed up: the field has no
    // detail to lose, and the mesh is the costly part.
    if (!m_mesh)
        m_mesh = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, m_width / 2), std::max(1, m_height / 2));
    int meshWidth = cairo_image_surface_get_width(m_mesh);
    int meshHeight = cairo_image_surface_get_height(m_mesh);
    cairo_t* mesh = cairo_create(m_mesh);
    paintAurora(mesh, meshWidth, meshHeight, phase);
    cairo_destroy(mesh);

    cairo_t* cr = cairo_create(m_surface);
    cairo_save(cr);
    // The scale comes from the real sizes because halving drops the odd pixel: 251 halves to 125,
    // which needs 2.008, not 2, to reach the far edge.
    cairo_scale(cr, static_cast<double>(m_width) / meshWidth, static_cast<double>(m_height) / meshHeight);
    cairo_set_source_surface(cr, m_mesh, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    // Repeats the border pixels outwards; otherwise the bilinear filter would blend the rim with
    // transparency and the field would fade at its edges.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    // SOURCE replaces the last frame outright, so m_surface needs no clearing.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    // Runs after the restore, in plain surface pixels, so the radius is reduced by hand. The
    // opacity has no length and passes unchanged.
    addGlow(cr, m_width, m_height, glowRadius * reduction, glowOpacity);
    cairo_destroy(cr);
}

Glib::RefPtr<Gdk::Texture> AuroraCanvas::render(double width, double height, double phase, double glowRadius, double glowOpacity)
{
    prepare(width, height);
    paintField(phase, glowRadius, glowOpacity);
    return texture(m_surface);
}

Glib::RefPtr<Gdk::Texture> AuroraCanvas::renderCard(double width, double height, double phase, double glowRadius, double glowOpacity, const Card& card)
{
    prepare(width, height);
    // m_card stands for all three: they are created here together and dropped together in
    // prepare().
    if (!m_card) {
        m_card = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height);
        m_mask = cairo_image_surface_create(CAIRO_FORMAT_A8, m_width, m_height);
        m_shadow = cairo_image_surface_create(CAIRO_FORMAT_A8, m_width, m_height);
    }
    paintField(phase, glowRadius, glowOpacity);

    // The card's shape, turned about the centre, then softened.
    auto drawShape = [&](cairo_surface_t* surface) {
        cairo_t* shape = cairo_create(surface);
        // The surface still holds the last frame's blurred shape, which has to be wiped before the
        // new one is drawn.
        cairo_set_operator(shape, CAIRO_OPERATOR_CLEAR);
        cairo_paint(shape);
        cairo_set_operator(shape, CAIRO_OPERATOR_OVER);
        cairo_translate(shape, m_width / 2.0, m_height / 2.0);
        cairo_rotate(shape, card.tiltDegrees * M_PI / 180);
        double w = card.width * reduction;
        double h = card.height * reduction;
        // Kept to half the shorter side so that the corner arcs cannot overlap: a 400 × 100 card
        // reduces to 100 × 25, so a corner of 80, reduced to 20, is cut to 12.5.
        double r = std::clamp(card.cornerRadius * reduction, 0.0, std::min(w, h) / 2);
        cairo_new_sub_path(shape);
        // Only the four corners are drawn, clockwise from the top right; cairo_arc joins each to
        // the previous one with a straight side.
        cairo_arc(shape, w / 2 - r, -h / 2 + r, r, -M_PI / 2, 0);
        cairo_arc(shape, w / 2 - r, h / 2 - r, r, 0, M_PI / 2);
        cairo_arc(shape, -w / 2 + r, h / 2 - r, r, M_PI / 2, M_PI);
        cairo_arc(shape, -w / 2 + r, -h / 2 + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(shape);
        cairo_set_source_rgba(shape, 0, 0, 0, 1);
        cairo_fill(shape);
        cairo_destroy(shape);
    };
    drawShape(m_mask);
    blurAlpha(m_mask, card.blur * reduction);

    cairo_t* out = cairo_create(m_card);
    cairo_set_operator(out, CAIRO_OPERATOR_CLEAR);
    cairo_paint(out);
    cairo_set_operator(out, CAIRO_OPERATOR_OVER);
    // At 0.002 the shadow would change an 8-bit channel by about half a level at most, so its
    // drawing and blur are skipped.
    if (card.shadowOpacity > 0.002) {
        drawShape(m_shadow);
        blurAlpha(m_shadow, card.shadowRadius * reduction);
        cairo_set_source_rgba(out, 0x40 / 255.0, 0x60 / 255.0, 0xCD / 255.0, card.shadowOpacity);
        cairo_mask_surface(out, m_shadow, 0, 0);
    }
    // Painted after the shadow, so the field covers it and only the part beyond the card's soft
    // edge shows fully.
    cairo_set_source_surface(out, m_surface, 0, 0);
    cairo_mask_surface(out, m_mask, 0, 0);
    cairo_destroy(out);
    return texture(m_card);
}

}
