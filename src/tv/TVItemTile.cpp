/*
 * Wraps the tile that suits a home item in one widget, so that the home can handle every kind
 * alike. The kind is settled once, at construction; focus and width are then forwarded to the
 * inner tile, which holds that state.
 */
#include "tv/TVItemTile.h"

#include "tv/TVIdeaTile.h"
#include "tv/TVRecentTile.h"
#include "tv/TVTile.h"

#include <gtkmm/binlayout.h>

namespace vantrel {

namespace {

// Channels and favorites share one tile class, which receives two optionals with just one of them
// filled.
std::unique_ptr<TVTileBase> tileFor(const TVTileContext& context, const TVItem& item, bool focused, double width)
{
    if (const auto* channel = item.channel())
        return std::make_unique<TVTile>(context, *channel, std::nullopt, focused, width);
    if (const auto* favorite = item.favorite())
        return std::make_unique<TVTile>(context, std::nullopt, *favorite, focused, width);
    if (const auto* recent = item.recent())
        return std::make_unique<TVRecentTile>(context, *recent, focused, width);
    return std::make_unique<TVIdeaTile>(item.idea() ? *item.idea() : TVIdea {}, focused, width);
}

}

TVItemTile::TVItemTile(const TVTileContext& context, const TVItem& item, bool focused, double width)
    : m_tile(tileFor(context, item, focused, width))
{
    set_layout_manager(Gtk::BinLayout::create());
    set_overflow(Gtk::Overflow::VISIBLE);
    m_tile->set_parent(*this);
    // The tile is let go when the GTK object is disposed (a managed widget
    // loses it before its C++ destructor runs).
    m_destroyConnection = signal_destroy().connect([this] {
        // The parent is checked because disposal and the destructor can both get here, and the
        // tile may be unparented only once.
        if (m_tile->get_parent() == this)
            m_tile->unparent();
    });
}

TVItemTile::~TVItemTile()
{
    m_destroyConnection.disconnect();
    if (gobj() && m_tile->get_parent() == this)
        m_tile->unparent();
}

void TVItemTile::setFocused(bool focused)
{
    m_tile->setFocused(focused);
}

bool TVItemTile::isFocused() const
{
    return m_tile->isFocused();
}

void TVItemTile::setWidth(double width)
{
    m_tile->setWidth(width);
}

}
