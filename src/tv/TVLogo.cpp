/*
 * Shows a channel's icon, or its name when no icon is large enough. The constructor, a change in
 * the store's icons and setSize() all lead to refresh(), which settles the icon and its side;
 * measuring and drawing then only read those two. The name mark is a member widget parented by
 * hand, so it is released on disposal or in the destructor.
 */
#include "tv/TVLogo.h"

#include "design/Drawing.h"
#include "tv/ArtworkImage.h"
#include "tv/TVArtworkTextures.h"
#include "tv/TVStore.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

// The name mark reads m_channel, not the parameter, which has been moved from by then; this relies
// on m_channel being declared before m_nameMark.
TVLogo::TVLogo(TVStore& store, TVChannel channel, double size, double radius)
    : m_store(store)
    , m_channel(std::move(channel))
    , m_size(size)
    , m_radius(radius)
    , m_nameMark(m_channel.name, size * nameMarkScale)
{
    // The channel's name is heard with its tile and in the hero: its logo,
    // name mark included, is not heard again.
    property_accessible_role() = Gtk::Accessible::Role::NONE;
    set_can_target(false);
    m_nameMark.set_parent(*this);
    // A managed logo loses its GTK object before its C++ destructor runs:
    // the name mark is let go when the object is disposed.
    m_destroyConnection = signal_destroy().connect(sigc::mem_fun(*this, &TVLogo::release));
    m_connections += m_store.icons.changed().connect(sigc::mem_fun(*this, &TVLogo::refresh));
    refresh();
}

TVLogo::~TVLogo()
{
    m_destroyConnection.disconnect();
    if (gobj())
        release();
}

void TVLogo::release()
{
    // Cut first, so that a later change in the store no longer reaches a disposed logo.
    m_connections.clear();
    if (m_nameMark.get_parent() == this)
        m_nameMark.unparent();
}

void TVLogo::setSize(double size)
{
    if (size == m_size)
        return;
    m_size = size;
    m_nameMark.setSize(size * nameMarkScale);
    refresh();
    // Asked for even if refresh() found the icon's side unchanged, since the name mark's size has
    // changed as well.
    queue_resize();
}

void TVLogo::refresh()
{
    // Starts the channel's artwork search when it has no icon yet.
    TVImage icon = m_store.icon(m_channel);
    double pixels = icon ? imagePixelSide(icon) : 0;
    if (pixels < smallestIconSide)
        icon.reset();
    // With a size of 200, an icon of 300 pixels is drawn at 150, and one of 500 at 200. One of 100
    // pixels was dropped above, leaving a side of 0.
    double side = icon ? std::min(pixels / 2, m_size) : 0;
    if (icon == m_icon && side == m_iconSide)
        return;
    // Only a new side, or a switch between icon and name, alters the measured size; swapping one
    // icon for another of equal side needs just a redraw.
    bool resized = side != m_iconSide || static_cast<bool>(icon) != static_cast<bool>(m_icon);
    m_icon = icon;
    m_iconSide = side;
    m_nameMark.set_child_visible(!m_icon);
    if (resized)
        queue_resize();
    queue_draw();
}

Gtk::SizeRequestMode TVLogo::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void TVLogo::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    if (m_icon) {
        minimum = natural = static_cast<int>(std::lround(m_iconSide));
        return;
    }
    m_nameMark.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void TVLogo::size_allocate_vfunc(int width, int height, int baseline)
{
    m_nameMark.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void TVLogo::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    // Requested in device pixels: a side of 150 at scale factor 2 asks for 300.
    auto texture = m_icon ? tvTexture(m_icon, static_cast<int>(std::ceil(m_iconSide * std::max(1, get_scale_factor())))) : Glib::RefPtr<Gdk::Texture>();
    if (!texture) {
        snapshot_child(m_nameMark, snapshotRef);
        return;
    }
    GtkSnapshot* snapshot = snapshotRef->gobj();
    double side = m_iconSide;
    double x = (get_width() - side) / 2;
    double y = (get_height() - side) / 2;
    // Fitted in the square, proportions kept, corners rounded.
    double width = texture->get_width();
    double height = texture->get_height();
    // The smaller ratio wins. A 300 × 200 texture in a side of 150 is scaled by 0.5 to 150 × 100
    // and centred with 25 free above and below. The rounded clip follows the square, not the
    // picture.
    double scale = std::min(side / width, side / height);
    auto picture = drawing::rect(x + (side - width * scale) / 2, y + (side - height * scale) / 2, width * scale, height * scale);
    auto clip = drawing::roundedRect(drawing::rect(x, y, side, side), side * m_radius);
    gtk_snapshot_push_rounded_clip(snapshot, &clip);
    gtk_snapshot_append_texture(snapshot, texture->gobj(), &picture);
    gtk_snapshot_pop(snapshot);
}

}
