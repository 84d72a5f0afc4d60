/*
 * Paints an animated colour field in two forms: nine colours become a mesh of four patches, and
 * other counts a flat fill with drifting ellipses. A timeline tick does no more than queue a
 * redraw; snapshot_vfunc then takes the current time and derives the positions from it, so no
 * motion state is kept between frames. paintFrame draws the same geometry with cairo alone and
 * shares renderMesh and BlobField::layout with the widget's path. In both paths the grain goes on
 * last.
 */
#include "design/FluidGradient.h"

#include "design/Drawing.h"
#include "design/NoiseOverlay.h"
#include "platform/Date.h"

#include <gdkmm/memorytexture.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// Seconds from 1970 to the first instant of 2001, UTC.
constexpr double referenceDate = 978307200;

// The result swings between 0.38 and 0.62, so a sliding point keeps clear of the fixed points at 0
// and 1. With t = 0 and phase 0 it is exactly 0.5.
float slide(double t, double frequency, double phase)
{
    return static_cast<float>(0.12 * std::sin(frequency * t + phase)) + 0.5f;
}

// Cairo numbers a patch's corners in the order its points were added: 0 is the move_to, 1 to 3 are
// the line_to ends.
void setCorner(cairo_pattern_t* mesh, unsigned corner, const Color& color)
{
    cairo_mesh_pattern_set_corner_color_rgba(mesh, corner, color.r, color.g, color.b, color.a);
}

Glib::RefPtr<Gdk::Texture> textureOf(cairo_surface_t* surface)
{
    // Pixels are read straight from memory below, so pending drawing has to be written out first.
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Bytes::create copies the pixels, so the caller may destroy the surface once the texture is
    // made. The cast comes before the product to keep it out of int.
    auto bytes = Glib::Bytes::create(cairo_image_surface_get_data(surface), static_cast<gsize>(stride) * height);
    return Gdk::MemoryTexture::create(width, height, Gdk::MemoryTexture::Format::B8G8R8A8_PREMULTIPLIED, bytes, stride);
}

}

// Depends on its arguments alone, which lets both painters get the same field. For 400 × 200 at t
// = 0, the side is 200, the blur 24 and r 84; the second colour's ellipse is centred at (200,
// 170), so its box starts at (116, 102.8) and measures 168 × 134.4.
BlobLayout BlobField::layout(const std::vector<Color>& colors, double width, double height, double t)
{
    BlobLayout layout;
    double side = std::min(width, height);
    layout.blurRadius = side * 0.12;
    layout.base = colors.empty() ? Color { 0, 0, 0, 1 } : colors.front();
    double r = side * 0.42;
    for (size_t index = 1; index < colors.size(); ++index) {
        double k = static_cast<double>(index - 1);
        double p = 1.7 * k;
        // The inner term runs from 0 to 1, so centres stay between 15 % and 85 % of the canvas.
        // The ellipse around a centre may still reach past the edge.
        double x = width * (0.15 + 0.7 * (0.5 + 0.5 * std::sin(0.11 * t + p)));
        double y = height * (0.15 + 0.7 * (0.5 + 0.5 * std::cos(0.09 * t + 1.3 * p)));
        layout.blobs.push_back({ x - r, y - 0.8 * r, 2 * r, 1.6 * r, colors[index].withOpacity(0.85) });
    }
    return layout;
}

void BlobField::append(GtkSnapshot* snapshot, const std::vector<Color>& colors, double width, double height, double t)
{
    auto field = layout(colors, width, height, t);
    auto bounds = drawing::rect(0, 0, width, height);
    GdkRGBA base { float(field.base.r), float(field.base.g), float(field.base.b), float(field.base.a) };
    // The base is appended outside the blur, so its edges stay sharp and the bounds are fully
    // covered by it.
    gtk_snapshot_append_color(snapshot, &base, &bounds);
    // With no colour or one there is nothing to blur. Leaving before the pushes keeps them matched
    // with the pops.
    if (field.blobs.empty())
        return;
    // The clip encloses the blur, because blurred blobs spread beyond the bounds.
    gtk_snapshot_push_clip(snapshot, &bounds);
    gtk_snapshot_push_blur(snapshot, field.blurRadius);
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    for (const auto& blob : field.blobs) {
        cairo_save(cr);
        cairo_translate(cr, blob.x + blob.width / 2, blob.y + blob.height / 2);
        cairo_scale(cr, blob.width / 2, blob.height / 2);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // Cairo has already transformed the path when arc adds it, and restore does not drop the
        // path. The unit circle therefore stays an ellipse while the matrix returns to normal
        // before the next blob.
        cairo_restore(cr);
        cairo_set_source_rgba(cr, blob.color.r, blob.color.g, blob.color.b, blob.color.a);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    // Pops run in reverse: first the blur, then the clip.
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_pop(snapshot);
}

FluidGradient::FluidGradient(std::vector<Color> colors, bool animated)
    : m_colors(std::move(colors))
    , m_animated(animated)
    , m_timeline(*this, frameInterval)
{
    // Pointer events pass through to whatever lies beneath.
    set_can_target(false);
    set_hexpand(true);
    set_vexpand(true);
    m_timeline.ticked().connect([this] { queue_draw(); });
    // A new timeline is paused; this call is what lets it run, and ticks still wait for the widget
    // to be mapped.
    m_timeline.setPaused(!m_animated);
}

FluidGradient::~FluidGradient() = default;

void FluidGradient::setColors(std::vector<Color> colors)
{
    m_colors = std::move(colors);
    queue_draw();
}

// The redraw matters most when stopping: no tick follows, and the field has to be drawn once more
// at t = 0.
void FluidGradient::setAnimated(bool animated)
{
    if (m_animated == animated)
        return;
    m_animated = animated;
    m_timeline.setPaused(!animated);
    queue_draw();
}

// Uses the calendar clock, not the timeline's frame time, so the field's position does not depend
// on when the widget was shown.
double FluidGradient::currentTime() const
{
    return m_animated ? secondsSince1970(now()) - referenceDate : 0;
}

// Corners are fixed and edge midpoints move along their own edge, so the mesh keeps covering the
// whole unit square. The point at a given row and column has index row * 3 + column.
std::array<MeshPoint, 9> FluidGradient::meshPoints(double t)
{
    return { {
        { 0, 0 },
        { slide(t, 0.21, 0), 0 },
        { 1, 0 },
        { 0, slide(t, 0.17, 1) },
        { slide(t, 0.23, 2), slide(t, 0.19, 3) },
        { 1, slide(t, 0.15, 4) },
        { 0, 1 },
        { slide(t, 0.2, 5), 1 },
        { 1, 1 },
    } };
}

// The caller owns the returned surface and must destroy it. Sizes below 2 are raised to 2, and a
// colour count other than nine gives a transparent surface.
cairo_surface_t* FluidGradient::renderMesh(const std::vector<Color>& colors, double t, int width, int height)
{
    width = std::max(width, 2);
    height = std::max(height, 2);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (colors.size() != 9)
        return surface;
    auto points = meshPoints(t);
    cairo_pattern_t* mesh = cairo_pattern_create_mesh();
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            // Walks round the cell: the first one uses points 0, 1, 4, 3. Neighbouring cells share
            // two points and their colours, so the blend has no step at the seam.
            int corners[4] = { row * 3 + column, row * 3 + column + 1, (row + 1) * 3 + column + 1, (row + 1) * 3 + column };
            cairo_mesh_pattern_begin_patch(mesh);
            for (int corner = 0; corner < 4; ++corner) {
                const auto& point = points[corners[corner]];
                if (corner == 0)
                    cairo_mesh_pattern_move_to(mesh, point.x * width, point.y * height);
                else
                    cairo_mesh_pattern_line_to(mesh, point.x * width, point.y * height);
            }
            for (unsigned corner = 0; corner < 4; ++corner)
                setCorner(mesh, corner, colors[corners[corner]]);
            cairo_mesh_pattern_end_patch(mesh);
        }
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source(cr, mesh);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_pattern_destroy(mesh);
    return surface;
}

// Blobs are drawn here with hard edges, without the blur that BlobField::append adds.
void FluidGradient::paintFrame(cairo_t* cr, const std::vector<Color>& colors, double t, int width, int height)
{
    cairo_save(cr);
    if (colors.size() == 9) {
        int meshWidth = static_cast<int>(std::ceil(width * meshScale));
        int meshHeight = static_cast<int>(std::ceil(height * meshScale));
        cairo_surface_t* mesh = renderMesh(colors, t, meshWidth, meshHeight);
        // Divides by the surface's real size, since renderMesh may have raised it: a width of 3
        // asks for 1 pixel, gets 2 and is scaled by 1.5.
        cairo_scale(cr, double(width) / cairo_image_surface_get_width(mesh), double(height) / cairo_image_surface_get_height(mesh));
        cairo_set_source_surface(cr, mesh, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        // Without padding, filtering at the border would mix in transparent pixels and fade the
        // edges.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
        cairo_surface_destroy(mesh);
    } else {
        auto field = BlobField::layout(colors, width, height, t);
        cairo_set_source_rgba(cr, field.base.r, field.base.g, field.base.b, field.base.a);
        cairo_paint(cr);
        for (const auto& blob : field.blobs) {
            cairo_save(cr);
            cairo_translate(cr, blob.x + blob.width / 2, blob.y + blob.height / 2);
            cairo_scale(cr, blob.width / 2, blob.height / 2);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr);
            cairo_set_source_rgba(cr, blob.color.r, blob.color.g, blob.color.b, blob.color.a);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);

    // The grain: a tile of grey noise laid over at a low opacity, baked into
    // the tile's own alpha so the paint needs no mask.
    static cairo_surface_t* grain = [] {
        cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, NoiseOverlay::grainSize, NoiseOverlay::grainSize);
        unsigned char* data = cairo_image_surface_get_data(tile);
        int stride = cairo_image_surface_get_stride(tile);
        uint32_t seed = 0x2545F491u;
        uint32_t alpha = static_cast<uint32_t>(std::lround(grainOpacity * 255));
        for (int y = 0; y < NoiseOverlay::grainSize; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
            for (int x = 0; x < NoiseOverlay::grainSize; ++x) {
                // Unsigned overflow wraps, which the generator relies on. The fixed seed gives the
                // same tile in each run, and the top byte is used because the low bits repeat
                // quickly.
                seed = seed * 1664525u + 1013904223u;
                // ARGB32 holds premultiplied colour, so grey is scaled by alpha with rounding:
                // alpha is 9, and a noise byte of 200 becomes 1927 / 255 = 7.
                uint32_t grey = ((seed >> 24) * alpha + 127) / 255;
                row[x] = (alpha << 24) | (grey << 16) | (grey << 8) | grey;
            }
        }
        cairo_surface_mark_dirty(tile);
        return tile;
    }();
    cairo_set_source_surface(cr, grain, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
    cairo_paint(cr);
}

void FluidGradient::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    double width = get_width();
    double height = get_height();
    if (width <= 0 || height <= 0)
        return;
    double t = currentTime();
    auto bounds = drawing::rect(0, 0, width, height);
    if (drawsMesh()) {
        int scale = std::max(1, get_scale_factor());
        // The mesh is sized in device pixels: 600 points at scale 2 give a 200-pixel raster, which
        // the texture node stretches back over the bounds.
        cairo_surface_t* mesh = renderMesh(m_colors, t, static_cast<int>(std::ceil(width * scale * meshScale)),
            static_cast<int>(std::ceil(height * scale * meshScale)));
        auto texture = textureOf(mesh);
        gtk_snapshot_append_texture(snapshot, texture->gobj(), &bounds);
        cairo_surface_destroy(mesh);
    } else {
        BlobField::append(snapshot, m_colors, width, height, t);
    }
    NoiseOverlay::appendGrain(snapshot, bounds, grainOpacity);
}

}
