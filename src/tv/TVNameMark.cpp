#include "tv/TVNameMark.h"

#include "design/Fonts.h"
#include "platform/Localize.h"
#include "tv/TVFont.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

TVNameMark::TVNameMark(std::string name, double size)
    : m_text(L(name))
    , m_size(size)
{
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
    GskShadow shade { { 0, 0, 0, 0.2f }, 0, 1, 2 };
    gtk_snapshot_push_shadow(snapshot, &shade, 1);
    GdkRGBA white { 1, 1, 1, 1 };
    gtk_snapshot_append_layout(snapshot, text->gobj(), &white);
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
}

}
