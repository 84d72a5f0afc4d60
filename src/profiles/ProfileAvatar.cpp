/*
 * Draws a profile's badge in layers: a gradient disc, then a letter or a symbol, then a ring. The
 * letter is painted directly with Pango, while the symbol is a child widget that rebuild()
 * creates, renames or releases as the profile changes. Layout and drawing both work from m_size,
 * centred in whatever space is allocated.
 */
#include "profiles/ProfileAvatar.h"

#include "design/Color.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "profiles/ProfileRules.h"
#include "profiles/ProfilesStylesheet.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <numbers>

namespace vantrel {

ProfileAvatar::ProfileAvatar(ZelthProfile profile, double size)
    : m_profile(std::move(profile))
    , m_size(size)
{
    installProfilesStylesheet();
    add_css_class("vn-profile-avatar");
    // A managed avatar loses its GTK object before its C++ destructor runs:
    // its symbol goes with it then.
    m_destroyConnection = signal_destroy().connect([this] { releaseSymbol(); });
    rebuild();
}

ProfileAvatar::~ProfileAvatar()
{
    // Disconnecting first keeps the destroy handler from running on a half-destroyed avatar. If
    // the GTK object is already gone, that handler has released the symbol.
    m_destroyConnection.disconnect();
    if (gobj())
        releaseSymbol();
}

void ProfileAvatar::releaseSymbol()
{
    // A child attached with set_parent() must be detached by hand before its parent is finalised.
    // Unparenting can drop its last reference, so the pointer is cleared, which also makes a
    // second call harmless.
    if (m_symbol)
        m_symbol->unparent();
    m_symbol = nullptr;
}

void ProfileAvatar::setProfile(ZelthProfile profile)
{
    // The profile sheet sends a profile on each step of its colour animation, so equal ones are
    // dropped before any layout or redraw.
    if (profile == m_profile)
        return;
    m_profile = std::move(profile);
    rebuild();
    queue_draw();
}

std::string ProfileAvatar::letter() const
{
    if (m_profile.symbol != ProfileRules::letterChoice)
        return {};
    return ProfileRules::avatarLetter(m_profile.name);
}

void ProfileAvatar::rebuild()
{
    bool wantsSymbol = m_profile.symbol != ProfileRules::letterChoice;
    // Going from letter to symbol creates the child, and going back releases it. From one symbol
    // to another the child is kept and only renamed below.
    if (wantsSymbol && !m_symbol) {
        m_symbol = Gtk::make_managed<SymbolImage>(m_profile.symbol, ProfileRules::avatarSymbolSize(m_size), FontWeight::bold);
        m_symbol->add_css_class("vn-profile-avatar-symbol");
        m_symbol->set_parent(*this);
    } else if (!wantsSymbol && m_symbol) {
        releaseSymbol();
    }
    if (m_symbol)
        m_symbol->setSymbolName(m_profile.symbol);
    queue_resize();
}

Gtk::SizeRequestMode ProfileAvatar::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void ProfileAvatar::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // The size is rounded up so that the disc fits: 20.5 asks for 21, and a negative size asks for
    // 0. A baseline of -1 means none.
    minimum = natural = static_cast<int>(std::ceil(std::max(0.0, m_size)));
    minimumBaseline = naturalBaseline = -1;
}

void ProfileAvatar::size_allocate_vfunc(int width, int height, int baseline)
{
    if (!m_symbol)
        return;
    int side = static_cast<int>(m_symbol->boxSize());
    // Whole-number division rounds the offset: a side of 35 in a width of 74 starts at 19.
    Gtk::Allocation allocation((width - side) / 2, (height - side) / 2, side, side);
    m_symbol->size_allocate(allocation, baseline);
}

void ProfileAvatar::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    double size = m_size;
    double left = (get_width() - size) / 2;
    double top = (get_height() - size) / 2;
    Color color = Color::fromHex(m_profile.color);

    auto bounds = drawing::rect(left, top, size, size);
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    double radius = size / 2;
    double cx = left + radius;
    double cy = top + radius;
    cairo_arc(cr, cx, cy, radius, 0, 2 * std::numbers::pi);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(left, top, left + size, top + size);
    cairo_pattern_add_color_stop_rgba(gradient, 0, color.r, color.g, color.b, 1);
    cairo_pattern_add_color_stop_rgba(gradient, 1, color.r, color.g, color.b, 0.7);
    cairo_set_source(cr, gradient);
    // The context holds its own reference to the gradient, so ours can be dropped before the fill.
    cairo_pattern_destroy(gradient);
    cairo_fill(cr);

    std::string text = letter();
    if (!text.empty()) {
        auto font = ProfileRules::avatarLetterFont(size);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, fontFor(font.face, font.size).gobj());
        pango_layout_set_text(layout, text.c_str(), -1);
        PangoRectangle ink;
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, &ink, &logical);
        // Centred by the letter's own shape, not by the line's height.
        double x = cx - (logical.width / 2.0) - logical.x;
        // ink.y is the gap above the letter's shape. With cy 37, an ink height of 40 and a gap of
        // 10, y is 7, and the shape spans 17 to 57, centred on 37.
        double y = cy - (ink.height / 2.0) - ink.y;
        cairo_move_to(cr, x, y);
        cairo_set_source_rgb(cr, 1, 1, 1);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    }
    cairo_destroy(cr);

    // Snapshot content stacks in the order it is added, so the symbol goes between two separate
    // cairo drawings: the disc below, the ring above.
    if (m_symbol)
        snapshot_child(*m_symbol, snapshotRef);

    // A ring inside the edge, over everything.
    cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    double ring = 0.8;
    // The stroke is centred on its path, so the radius shrinks by half the width: at size 74 the
    // path is at 36.6 and the ring covers 36.2 to 37.
    cairo_arc(cr, cx, cy, std::max(0.0, radius - ring / 2), 0, 2 * std::numbers::pi);
    cairo_set_line_width(cr, ring);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.5);
    cairo_stroke(cr);
    cairo_destroy(cr);
}

}
