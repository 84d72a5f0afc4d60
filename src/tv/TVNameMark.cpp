#include "tv/TVNameMark.h"

#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/KeptPicture.h"
#include "platform/Localize.h"
#include "tv/SoftBlur.h"
#include "tv/TVFont.h"

#include <pango/pangocairo.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace vantrel {

namespace {

struct ShadowPicture {
    std::string text;
    double size;
    int layoutWidth;
    int scaleFactor;
    // Where the picture lies, in points from the layout's origin.
    double x;
    double y;
    double width;
    double height;
    std::shared_ptr<const KeptPicture> picture;
};

// The blurred shadow of a laid-out name, the last few kept: the tiles of a
// home share a handful of names and sizes, and only a tile whose focus is
// moving asks for new ones.
const ShadowPicture* shadowPicture(Pango::Layout& layout, int scaleFactor)
{
    static std::deque<ShadowPicture> kept;
    constexpr size_t keptCount = 96;
    // The blur's deviation and how far it reaches, in points.
    constexpr double sigma = 1;
    constexpr int margin = 3;
    std::string text = layout.get_text();
    const PangoFontDescription* font = pango_layout_get_font_description(layout.gobj());
    double size = font ? pango_font_description_get_size(font) / double(PANGO_SCALE) : 0;
    int layoutWidth = layout.get_width();
    for (size_t index = 0; index < kept.size(); ++index) {
        const ShadowPicture& picture = kept[index];
        if (picture.size == size && picture.layoutWidth == layoutWidth && picture.scaleFactor == scaleFactor && picture.text == text) {
            ShadowPicture found = picture;
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(index));
            kept.push_front(std::move(found));
            return &kept.front();
        }
    }

    Pango::Rectangle ink;
    Pango::Rectangle logical;
    layout.get_pixel_extents(ink, logical);
    if (ink.get_width() <= 0 || ink.get_height() <= 0)
        return nullptr;
    int left = ink.get_x() - margin;
    int top = ink.get_y() - margin;
    int width = ink.get_width() + 2 * margin;
    int height = ink.get_height() + 2 * margin;
    // A name laid out wider than any screen (a long name given its natural
    // width) draws without its shadow rather than asking for a picture
    // larger than the renderer draws.
    constexpr int largestSide = 8192;
    if (width > largestSide / scaleFactor || height > largestSide / scaleFactor)
        return nullptr;
    int pixelWidth = width * scaleFactor;
    int pixelHeight = height * scaleFactor;
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    auto* cr = cairo_create(surface);
    cairo_scale(cr, scaleFactor, scaleFactor);
    cairo_translate(cr, -left, -top);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.2);
    pango_cairo_show_layout(cr, layout.gobj());
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    std::vector<uint8_t> pixels(data, data + static_cast<size_t>(stride) * static_cast<size_t>(pixelHeight));
    cairo_surface_destroy(surface);
    blurPremultiplied(pixels, pixelWidth, pixelHeight, stride, sigma * scaleFactor);
    auto picture = std::make_shared<const KeptPicture>(pixelWidth, pixelHeight, pixels.data(), stride);
    kept.push_front({ std::move(text), size, layoutWidth, scaleFactor, double(left), double(top), double(width), double(height), std::move(picture) });
    if (kept.size() > keptCount)
        kept.pop_back();
    return &kept.front();
}

}

TVNameMark::TVNameMark(std::string name, double size)
    : m_text(L(name))
    , m_size(size)
{
    // A channel's name drawn as its logo: heard where the name is written.
    property_accessible_role() = Gtk::Accessible::Role::NONE;
    set_can_target(false);
}

void TVNameMark::setSize(double size)
{
    if (size == m_size)
        return;
    m_size = size;
    queue_resize();
}

Glib::RefPtr<Pango::Layout> TVNameMark::layout(double size) const
{
    auto layout = const_cast<TVNameMark*>(this)->create_pango_layout(m_text);
    layout->set_font_description(fontFor(tvFont(size, FontWeight::heavy), size));
    auto attributes = Pango::AttrList();
    auto spacing = Pango::Attribute::create_attr_letter_spacing(static_cast<int>(std::lround(-0.02 * size * PANGO_SCALE)));
    attributes.insert(spacing);
    layout->set_attributes(attributes);
    layout->set_single_paragraph_mode(true);
    return layout;
}

double TVNameMark::naturalWidth() const
{
    int width = 0;
    int height = 0;
    layout(m_size)->get_pixel_size(width, height);
    return width;
}

double TVNameMark::drawnScale() const
{
    double natural = naturalWidth();
    double available = get_width();
    if (natural <= 0 || available <= 0 || natural <= available)
        return 1;
    return std::max(smallestScale, available / natural);
}

bool TVNameMark::isTruncated() const
{
    double available = get_width();
    return available > 0 && naturalWidth() * smallestScale > available;
}

Gtk::SizeRequestMode TVNameMark::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void TVNameMark::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // It may be given less than its width: it shrinks, then cuts.
        minimum = 0;
        natural = static_cast<int>(std::ceil(naturalWidth()));
        return;
    }
    int width = 0;
    int height = 0;
    layout(m_size)->get_pixel_size(width, height);
    minimum = natural = height;
}

void TVNameMark::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    double scale = drawnScale();
    double available = get_width();
    auto text = layout(m_size * scale);
    if (isTruncated()) {
        text->set_width(static_cast<int>(available * PANGO_SCALE));
        text->set_ellipsize(Pango::EllipsizeMode::END);
    }
    int width = 0;
    int height = 0;
    text->get_pixel_size(width, height);
    graphene_point_t origin = GRAPHENE_POINT_INIT(static_cast<float>((available - width) / 2), static_cast<float>((get_height() - height) / 2));
    gtk_snapshot_save(snapshot);
    gtk_snapshot_translate(snapshot, &origin);
    // The faint shadow, 1 point down and blurred by 2, is a picture made
    // once for the text and size; the text itself stays drawn as text, sharp
    // under the focused tile's growth.
    if (auto shadow = shadowPicture(*text, get_scale_factor())) {
        auto placed = drawing::rect(shadow->x, shadow->y + 1, shadow->width, shadow->height);
        shadow->picture->append(snapshot, GTK_WIDGET(gobj()), placed);
    }
    GdkRGBA white { 1, 1, 1, 1 };
    gtk_snapshot_append_layout(snapshot, text->gobj(), &white);
    gtk_snapshot_restore(snapshot);
}

}
