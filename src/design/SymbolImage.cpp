/*
 * Draws a named icon by painting a colour or gradient through an alpha mask. The mask comes from
 * the icon's SVG, rewritten for weight and fill, rendered at device pixels and kept in a
 * process-wide cache shared by all the widgets. Colour, opacity, scale and offset are applied at
 * each snapshot, so changing them needs no new mask. Setters ignore an unchanged value, and ask
 * for a new layout only when the point size changes.
 */
#include "design/SymbolImage.h"

#include "design/Drawing.h"
#include "design/SymbolTable.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"

#include <gdkmm/pixbufloader.h>

#include <cairo.h>

#include <cmath>
#include <map>
#include <tuple>

namespace vantrel {

namespace {

// Stroke widths on the icon set's 24-unit grid, by weight.
double strokeWidth(FontWeight weight)
{
    switch (weight) {
    case FontWeight::ultraLight:
    case FontWeight::thin:
        return 1.25;
    case FontWeight::light:
        return 1.5;
    case FontWeight::regular:
        return 1.75;
    case FontWeight::medium:
        return 2;
    case FontWeight::semibold:
        return 2.25;
    case FontWeight::bold:
        return 2.5;
    case FontWeight::heavy:
    case FontWeight::black:
        return 2.75;
    }
    // Reached only by a value outside the enumeration, since every weight has a case above.
    return 2;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // cannot loop; the searched text must not be empty.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Owns the surface and releases it once. The cache creates its entries in place, because a copy
// would release the same surface twice.
struct CachedSurface {
    cairo_surface_t* surface = nullptr;
    ~CachedSurface()
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
};

// The icon as a white alpha mask of `pixels` square, kept for the process:
// the few dozen symbols a window shows are rendered once per size.
cairo_surface_t* maskSurface(const std::string& symbolName, FontWeight weight, int pixels)
{
    static std::map<std::tuple<std::string, FontWeight, int>, CachedSurface> cache;
    auto key = std::make_tuple(symbolName, weight, pixels);
    if (auto found = cache.find(key); found != cache.end())
        return found->second.surface;
    // The entry exists before anything is loaded, so each failure below leaves a null surface that
    // later calls return without reading the file again. Map entries do not move, so the reference
    // stays good.
    auto& slot = cache[key];

    SymbolEntry entry = SymbolTable::lookup(symbolName);
    auto path = Resources::path("icons/lucide/" + entry.icon + ".svg");
    if (!path)
        path = Resources::path("icons/lucide/" + SymbolTable::fallback().icon + ".svg");
    // A symbol is a few hundred bytes of SVG; the limit keeps a damaged
    // install from being read whole.
    auto contents = path ? readRegularFile(*path, 1024 * 1024) : std::nullopt;
    if (!contents)
        return nullptr;
    std::string svg = *contents;
    // Only the alpha channel is read back, so the colour merely has to be opaque.
    replaceAll(svg, "currentColor", "#FFFFFF");
    // Matches this exact attribute text; an outline written with another width keeps it. A regular
    // weight writes "1.750000".
    replaceAll(svg, "stroke-width=\"2\"", "stroke-width=\"" + std::to_string(strokeWidth(weight)) + "\"");
    if (entry.filled) {
        // Only the first match is changed, and 11 is the length of the text replaced.
        if (auto at = svg.find("fill=\"none\""); at != std::string::npos)
            svg.replace(at, 11, "fill=\"#FFFFFF\"");
    }

    Glib::RefPtr<Gdk::Pixbuf> pixbuf;
    try {
        auto loader = Gdk::PixbufLoader::create("svg");
        // Set before any data is written, so the vector shape is rendered at the final size and
        // not scaled afterwards.
        loader->set_size(pixels, pixels);
        loader->write(reinterpret_cast<const guint8*>(svg.data()), svg.size());
        loader->close();
        pixbuf = loader->get_pixbuf();
    } catch (const Glib::Error&) {
        return nullptr;
    }
    // The loop below reads alpha as the fourth byte of each pixel, which needs an alpha channel.
    if (!pixbuf || !pixbuf->get_has_alpha())
        return nullptr;

    int width = pixbuf->get_width();
    int height = pixbuf->get_height();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo requires a flush before its pixels are touched directly, and the dirty mark after the
    // loop.
    cairo_surface_flush(surface);
    unsigned char* target = cairo_image_surface_get_data(surface);
    int targetStride = cairo_image_surface_get_stride(surface);
    const guint8* source = pixbuf->get_pixels();
    int sourceStride = pixbuf->get_rowstride();
    int channels = pixbuf->get_n_channels();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            guint8 alpha = source[y * sourceStride + x * channels + 3];
            // ARGB32 holds premultiplied colour, so white at alpha 128 is 128 in all four bytes,
            // 0x80808080.
            auto* pixel = reinterpret_cast<uint32_t*>(target + y * targetStride + x * 4);
            *pixel = (static_cast<uint32_t>(alpha) << 24) | (alpha << 16) | (alpha << 8) | alpha;
        }
    }
    cairo_surface_mark_dirty(surface);
    // The cache takes ownership here; callers borrow the pointer and must not destroy it.
    slot.surface = surface;
    return surface;
}

}

SymbolImage::SymbolImage(std::string symbolName, double pointSize, FontWeight weight)
    : m_symbolName(std::move(symbolName))
    , m_pointSize(pointSize)
    , m_weight(weight)
{
    set_name("vn-symbol");
    add_css_class("vn-symbol");
    // Pointer events pass through the symbol to the widget that holds it.
    set_can_target(false);
}

SymbolImage::~SymbolImage() = default;

void SymbolImage::setSymbolName(std::string symbolName)
{
    if (symbolName == m_symbolName)
        return;
    m_symbolName = std::move(symbolName);
    queue_draw();
}

void SymbolImage::setPointSize(double pointSize)
{
    if (pointSize == m_pointSize)
        return;
    m_pointSize = pointSize;
    // The measured size derives from the point size, so a redraw alone would leave the old box.
    queue_resize();
}

void SymbolImage::setWeight(FontWeight weight)
{
    if (weight == m_weight)
        return;
    m_weight = weight;
    queue_draw();
}

void SymbolImage::setColorOpacity(double opacity)
{
    if (opacity == m_colorOpacity)
        return;
    m_colorOpacity = opacity;
    queue_draw();
}

void SymbolImage::setGradient(std::optional<LinearGradient> gradient)
{
    if (gradient == m_gradient)
        return;
    m_gradient = std::move(gradient);
    queue_draw();
}

void SymbolImage::setDrawingTransform(double scale, double offsetY)
{
    if (scale == m_scale && offsetY == m_offsetY)
        return;
    m_scale = scale;
    m_offsetY = offsetY;
    queue_draw();
}

// Whole by rounding, so the cast in measure_vfunc loses nothing: 13 points give 16.25, hence 16.
double SymbolImage::boxSize() const
{
    // A symbol is about as tall as a capital of the same point size plus its
    // outline's margin on the icon grid.
    return std::round(m_pointSize * 1.25);
}

Gtk::SizeRequestMode SymbolImage::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void SymbolImage::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    minimum = natural = static_cast<int>(boxSize());
    minimumBaseline = naturalBaseline = -1;
}

void SymbolImage::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    double side = boxSize();
    int scaleFactor = std::max(1, get_scale_factor());
    // The mask is made in device pixels: a side of 16 at scale factor 2 needs 32.
    cairo_surface_t* mask = maskSurface(m_symbolName, m_weight, static_cast<int>(side * scaleFactor));
    if (!mask)
        return;
    GtkSnapshot* snapshot = snapshotRef->gobj();
    double width = get_width();
    double height = get_height();
    // Rounded so that the mask starts on a whole coordinate and its edges stay sharp.
    double x = std::round((width - side) / 2);
    double y = std::round((height - side) / 2);

    gtk_snapshot_save(snapshot);
    // Moving to the centre, scaling and moving back keeps the centre fixed. The offset is applied
    // outside the scale, so it is not multiplied by it, and a positive value moves up because y
    // grows downwards.
    graphene_point_t center = GRAPHENE_POINT_INIT(static_cast<float>(width / 2), static_cast<float>(height / 2 - m_offsetY));
    gtk_snapshot_translate(snapshot, &center);
    gtk_snapshot_scale(snapshot, static_cast<float>(m_scale), static_cast<float>(m_scale));
    graphene_point_t back = GRAPHENE_POINT_INIT(static_cast<float>(-width / 2), static_cast<float>(-height / 2));
    gtk_snapshot_translate(snapshot, &back);

    auto bounds = drawing::rect(x, y, side, side);
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    if (m_gradient) {
        // Gradient points are fractions of the symbol's box, not of the widget.
        cairo_pattern_t* pattern = cairo_pattern_create_linear(x + m_gradient->start.x * side, y + m_gradient->start.y * side,
            x + m_gradient->end.x * side, y + m_gradient->end.y * side);
        for (const auto& stop : m_gradient->stops)
            cairo_pattern_add_color_stop_rgba(pattern, stop.location, stop.color.r, stop.color.g, stop.color.b, stop.color.a * m_colorOpacity);
        cairo_set_source(cr, pattern);
        // The context holds its own reference to the pattern, so this one can go.
        cairo_pattern_destroy(pattern);
    } else {
        Color color = drawing::foreground(GTK_WIDGET(gobj()));
        cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a * m_colorOpacity);
    }
    // Set at each draw because the cached mask is shared: 32 pixels may serve a side of 32 at
    // scale 1 or a side of 16 at scale 2.
    cairo_surface_set_device_scale(mask, scaleFactor, scaleFactor);
    cairo_mask_surface(cr, mask, x, y);
    cairo_destroy(cr);
    gtk_snapshot_restore(snapshot);
}

}
