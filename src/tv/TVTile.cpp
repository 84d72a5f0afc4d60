/*
 * Draws a tile in layers: a fill colour, a sheen, an optional backdrop picture, the centred mark
 * and the shine. The constructor builds the mark, a channel winning over a favorite, and mark()
 * gives layout and drawing the same widget. When width or focus changes, the base class calls
 * widthChanged() or focusChanged(), which pass the change on to the children. The children are
 * parented by hand, so release() must unparent them before the GTK object is gone.
 */
#include "tv/TVTile.h"

#include "design/Drawing.h"
#include "design/Fonts.h"
#include "platform/Localize.h"
#include "sidebar/FaviconView.h"
#include "tv/TVArtworkTextures.h"
#include "tv/TVFont.h"
#include "tv/TVStore.h"

#include <gtkmm/label.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

// The base is built before the members, so cornerRadius() can already read the width when m_shine
// is set up.
TVTile::TVTile(const TVTileContext& context, std::optional<TVChannel> channel, std::optional<Favorite> favorite, bool focused, double width)
    : TVTileBase(focused, width, false)
    , m_context(context)
    , m_channel(std::move(channel))
    , m_favorite(std::move(favorite))
    , m_shine(context.settings, focused, cornerRadius())
{
    if (m_channel) {
        m_logo = std::make_unique<TVLogo>(m_context.tv, *m_channel, logoRatio * width);
        m_logo->set_parent(*this);
        if (m_channel->backdropPath) {
            m_connections += m_context.tv.backdrops.changed().connect(sigc::mem_fun(*this, &TVTile::refreshBackdrop));
            refreshBackdrop();
        }
    } else if (m_favorite) {
        buildFavorite();
    }
    m_shine.set_parent(*this);
    // A managed tile loses its GTK object before its C++ destructor runs:
    // the children are let go when the object is disposed.
    m_destroyConnection = signal_destroy().connect(sigc::mem_fun(*this, &TVTile::release));
}

TVTile::~TVTile()
{
    // Cut first, so that the base destructors, which end the GTK object, cannot call release() on
    // a half-destroyed tile.
    m_destroyConnection.disconnect();
    if (gobj())
        release();
}

// A second run finds nothing to do: marks that were never built are null, and the parent check
// skips children already let go.
void TVTile::release()
{
    m_connections.clear();
    for (Gtk::Widget* child : { static_cast<Gtk::Widget*>(m_logo.get()), static_cast<Gtk::Widget*>(m_favoriteMark.get()), static_cast<Gtk::Widget*>(&m_shine) }) {
        if (child && child->get_parent() == this)
            child->unparent();
    }
}

// Needs m_favorite. The sizes follow the width, so the mark is built anew on each width change: at
// 300 the icon is 60 and the title 21 points, and below about 171 the title stays at 12. The old
// icon goes with its box, so a pointer from favicon() must not be kept across a width change.
void TVTile::buildFavorite()
{
    if (m_favoriteMark)
        m_favoriteMark->unparent();
    double w = width();
    m_favoriteMark = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    m_favoriteMark->set_margin_start(10);
    m_favoriteMark->set_margin_end(10);
    m_favoriteMark->set_can_target(false);
    m_favicon = Gtk::make_managed<FaviconView>(m_favorite->url.host(), m_favorite->title, faviconRatio * w);
    m_favicon->set_halign(Gtk::Align::CENTER);
    auto* title = Gtk::make_managed<Gtk::Label>(L(m_favorite->title));
    double size = std::max(0.07 * w, 12.0);
    applyFont(*title, tvFont(size, FontWeight::semibold), size);
    title->set_ellipsize(Pango::EllipsizeMode::END);
    title->set_single_line_mode(true);
    // Keeps a long title from widening the mark; the label fills the width the box gets and ends
    // in an ellipsis.
    title->set_max_width_chars(1);
    title->set_hexpand(true);
    m_favoriteMark->append(*m_favicon);
    m_favoriteMark->append(*title);
    m_favoriteMark->set_parent(*this);
}

Gtk::Widget* TVTile::mark() const
{
    if (m_logo)
        return m_logo.get();
    return m_favoriteMark.get();
}

void TVTile::refreshBackdrop()
{
    TVImage image = m_channel ? m_context.tv.backdrop(*m_channel) : TVImage();
    auto texture = tvTexture(image);
    // Textures are compared by identity, so a signal that leaves this tile's texture as it was
    // costs no redraw.
    if (texture == m_backdrop)
        return;
    m_backdrop = texture;
    queue_draw();
}

// The base has already stored the new width, so width() and cornerRadius() give the new values
// here.
void TVTile::widthChanged()
{
    if (m_logo)
        m_logo->setSize(logoRatio * width());
    if (m_favorite)
        buildFavorite();
    m_shine.setRadius(cornerRadius());
}

void TVTile::focusChanged(bool focused)
{
    m_shine.setFocused(focused);
}

Color TVTile::fillColor() const
{
    return Color::fromHex(m_channel ? m_channel->start : emptyFill);
}

// Halfway to focus (p = 0.5) the glow has opacity 0.275, radius 17 and offset 5.
std::optional<TVTileBase::Shadow> TVTile::glow() const
{
    double p = focusProgress();
    if (p <= 0)
        return std::nullopt;
    Color color = m_channel ? Color::fromHex(m_channel->start) : Color { 0, 0, 0, 1 };
    return Shadow { color.withOpacity(0.55 * p), 34 * p, 10 * p };
}

void TVTile::size_allocate_vfunc(int width, int height, int baseline)
{
    m_shine.size_allocate(Gtk::Allocation(0, 0, width, height), -1);
    Gtk::Widget* content = mark();
    if (!content)
        return;
    int minimum = 0;
    int natural = 0;
    int ignored = 0;
    content->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    // A name mark that must shrink keeps clear of the rounded corners.
    int available = std::max(0, width - 2 * static_cast<int>(std::ceil(cornerRadius())));
    // The lower bound is itself capped, because std::clamp needs it no greater than the upper one
    // even when the mark's minimum does not fit. In a tile 300 wide the corners take 18 on each
    // side, so a mark that wants 320 gets 264.
    int markWidth = std::clamp(natural, std::min(minimum, available), available);
    int markHeight = 0;
    content->measure(Gtk::Orientation::VERTICAL, markWidth, minimum, markHeight, ignored, ignored);
    markHeight = std::min(markHeight, height);
    Gtk::Allocation place((width - markWidth) / 2, (height - markHeight) / 2, markWidth, markHeight);
    content->size_allocate(place, baseline);
}

void TVTile::snapshotContent(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef, double width, double height)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    auto bounds = drawing::rect(0, 0, width, height);
    GdkRGBA fill = drawing::rgba(fillColor());
    gtk_snapshot_append_color(snapshot, &fill, &bounds);
    // A sheen from the top down to the middle.
    drawing::linearGradient(snapshot, drawing::rect(0, 0, width, height / 2),
        LinearGradient { { { Color { 1, 1, 1, 0.16 }, 0 }, { Color { 1, 1, 1, 0 }, 1 } }, UnitPoint::top(), UnitPoint::bottom() });
    if (m_backdrop) {
        // Filling the tile, proportions kept, cropped.
        double scale = std::max(width / m_backdrop->get_width(), height / m_backdrop->get_height());
        // A 1000 × 1000 picture in a 320 × 180 tile gets the scale max(0.32, 0.18) = 0.32. It is
        // drawn 320 × 320 from y = -70, and the base's clip cuts 70 off the top and the bottom.
        double drawnWidth = m_backdrop->get_width() * scale;
        double drawnHeight = m_backdrop->get_height() * scale;
        auto picture = drawing::rect((width - drawnWidth) / 2, (height - drawnHeight) / 2, drawnWidth, drawnHeight);
        gtk_snapshot_append_texture(snapshot, m_backdrop->gobj(), &picture);
    }
    // The base's snapshot_vfunc() does not chain up to GTK's own drawing of children, so they have
    // to be drawn here.
    if (Gtk::Widget* content = mark())
        snapshot_child(*content, snapshotRef);
    snapshot_child(m_shine, snapshotRef);
}

}
