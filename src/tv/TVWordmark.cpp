/*
 * Paints two localized words side by side on one baseline, the first white, the second in a
 * vertical gradient, with one shadow for both. row() lays the words out afresh on each call and
 * works out their places; measuring and drawing both use it, so the requested size and the picture
 * agree. setSize() changes the geometry that row() reads and queues a new layout. The shadow is
 * painted outside the measured size.
 */
#include "tv/TVWordmark.h"

#include "design/Accessibility.h"
#include "design/Color.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/Typography.h"
#include "platform/Localize.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

TVWordmark::TVWordmark(double size)
    : m_geometry { size }
    , m_name(L("vantrel"))
    , m_cinema(L("cinéma"))
{
    add_css_class("tv-wordmark");
    set_can_target(false);
    set_can_focus(false);
    // The words are painted by hand, not by labels, so this name is what a screen reader gets.
    setAccessibleName(*this, m_name + " " + m_cinema);
}

TVWordmark::~TVWordmark() = default;

void TVWordmark::setSize(double size)
{
    if (size == m_geometry.size)
        return;
    m_geometry.size = size;
    queue_resize();
}

// Pango counts letter spacing in units of 1/1024, so a tracking of 0.5 becomes 512. The attribute
// has no range set and covers the whole text. The const_cast is there because
// create_pango_layout() is not const.
Glib::RefPtr<Pango::Layout> TVWordmark::word(const std::string& text, const std::string& face, double tracking) const
{
    auto layout = const_cast<TVWordmark*>(this)->create_pango_layout(text);
    layout->set_font_description(fontFor(face, m_geometry.size));
    Pango::AttrList attributes;
    auto spacing = Pango::Attribute::create_attr_letter_spacing(static_cast<int>(std::lround(tracking * PANGO_SCALE)));
    attributes.insert(spacing);
    layout->set_attributes(attributes);
    // A line break in a translation does not start a second line.
    layout->set_single_paragraph_mode(true);
    return layout;
}

TVWordmark::Row TVWordmark::row() const
{
    Row row;
    row.name = word(m_name, displayFontName(FontWeight::bold), m_geometry.nameTracking());
    row.cinema = word(m_cinema, displayFontName(FontWeight::regular), m_geometry.cinemaTracking());
    Pango::Rectangle nameInk;
    Pango::Rectangle nameLogical;
    row.name->get_pixel_extents(nameInk, nameLogical);
    Pango::Rectangle cinemaInk;
    Pango::Rectangle cinemaLogical;
    row.cinema->get_pixel_extents(cinemaInk, cinemaLogical);
    // Both words stand on one baseline.
    double nameBaseline = row.name->get_baseline() / double(PANGO_SCALE);
    double cinemaBaseline = row.cinema->get_baseline() / double(PANGO_SCALE);
    // The lower baseline wins and the other word moves down to it: with baselines at 30 and 28,
    // nameY is 0 and cinemaY is 2.
    double baseline = std::max(nameBaseline, cinemaBaseline);
    row.nameY = baseline - nameBaseline;
    row.cinemaY = baseline - cinemaBaseline;
    // Places come from the logical extents, not the ink, so a glyph that overhangs its box does
    // not shift the other word.
    row.nameWidth = nameLogical.get_width();
    row.cinemaX = row.nameWidth + m_geometry.spacing();
    row.cinemaHeight = cinemaLogical.get_height();
    row.width = row.cinemaX + cinemaLogical.get_width();
    row.height = std::max(row.nameY + nameLogical.get_height(), row.cinemaY + row.cinemaHeight);
    return row;
}

double TVWordmark::naturalWidth() const
{
    return row().width;
}

double TVWordmark::naturalHeight() const
{
    return row().height;
}

Gtk::SizeRequestMode TVWordmark::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void TVWordmark::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    Row measured = row();
    double size = orientation == Gtk::Orientation::HORIZONTAL ? measured.width : measured.height;
    // Rounded up, so that a fraction of a point is not lost: 120.2 asks for 121.
    minimum = natural = static_cast<int>(std::ceil(size));
    minimumBaseline = naturalBaseline = -1;
}

void TVWordmark::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    // Written as a negation so that a NaN size is turned away along with zero and negative ones.
    if (!(m_geometry.size > 0))
        return;
    GtkSnapshot* snapshot = snapshotRef->gobj();
    Row drawn = row();
    // Room around the words for the shadow and the glyphs' overhang.
    const double margin = m_geometry.size * 0.5 + TVWordmarkGeometry::shadowBlur * 2;
    // The cairo drawing is bounded by this area. It begins at negative coordinates, while the
    // words still start at the widget's own corner.
    auto area = drawing::rect(-margin, -margin, drawn.width + 2 * margin, drawn.height + 2 * margin);
    GskShadow shadow { drawing::rgba(Color { 0, 0, 0, TVWordmarkGeometry::shadowOpacity }), 0,
        static_cast<float>(TVWordmarkGeometry::shadowOffset), static_cast<float>(TVWordmarkGeometry::shadowBlur) };
    gtk_snapshot_push_shadow(snapshot, &shadow, 1);
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &area);

    cairo_set_source_rgb(cr, 1, 1, 1);
    // Pango draws a layout from its top left corner, so the move goes to nameY and not to the
    // baseline.
    cairo_move_to(cr, 0, drawn.nameY);
    pango_cairo_show_layout(cr, drawn.name->gobj());

    // "cinéma" as an outline filled with the warm gradient over its height.
    cairo_move_to(cr, drawn.cinemaX, drawn.cinemaY);
    pango_cairo_layout_path(cr, drawn.cinema->gobj());
    // The gradient's points are in the widget's coordinates, not the word's, so they start at
    // cinemaY.
    cairo_pattern_t* warm = cairo_pattern_create_linear(0, drawn.cinemaY, 0, drawn.cinemaY + drawn.cinemaHeight);
    Color top = Color::fromHex("#FFE3A0");
    Color bottom = Color::fromHex("#FF8A5B");
    cairo_pattern_add_color_stop_rgb(warm, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(warm, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, warm);
    cairo_fill(cr);
    // The context holds its own reference to the pattern; this gives up ours.
    cairo_pattern_destroy(warm);

    // Ends the cairo drawing before the pop closes the shadow around it.
    cairo_destroy(cr);
    gtk_snapshot_pop(snapshot);
}

}
