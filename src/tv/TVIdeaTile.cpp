/*
 * Builds a tile that stacks a symbol over wrapped, centred text and paints both on a translucent
 * gradient. The sizes of symbol and text follow the tile's width, at construction and again
 * whenever widthChanged runs. The box holding them is parented straight to the tile, so this class
 * also has to allocate, draw and unparent it.
 */
#include "tv/TVIdeaTile.h"

#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "tv/TVFont.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

TVIdeaTile::TVIdeaTile(TVIdea idea, bool focused, double width)
    : TVTileBase(focused, width, true)
    , m_idea(std::move(idea))
    , m_content(Gtk::Orientation::VERTICAL, 10)
{
    m_symbol = Gtk::make_managed<SymbolImage>(m_idea.symbol, 0.13 * width, FontWeight::semibold);
    m_symbol->set_halign(Gtk::Align::CENTER);
    m_text.set_text(L(m_idea.text));
    m_text.set_justify(Gtk::Justification::CENTER);
    m_text.set_wrap(true);
    m_text.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // Keeps the label's natural width tiny, so long text wraps to the width it is given instead of
    // asking for more.
    m_text.set_max_width_chars(1);
    m_content.append(*m_symbol);
    m_content.append(m_text);
    // Pointer events pass through to the tile itself.
    m_content.set_can_target(false);
    m_content.set_parent(*this);
    applyFonts();
    // The content is let go when the GTK object is disposed (a managed tile
    // loses it before its C++ destructor runs).
    m_destroyConnection = signal_destroy().connect([this] {
        if (m_content.get_parent() == this)
            m_content.unparent();
    });
}

TVIdeaTile::~TVIdeaTile()
{
    // Cut first, so the handler cannot run on members being destroyed.
    m_destroyConnection.disconnect();
    // The parent check skips a box that the destroy handler has already released.
    if (gobj() && m_content.get_parent() == this)
        m_content.unparent();
}

void TVIdeaTile::applyFonts()
{
    // The 13 floor applies below about 217 wide: at 200, 0.06 would give 12.
    double size = std::max(0.06 * width(), 13.0);
    applyFont(m_text, tvFont(size, FontWeight::semibold), size);
    m_symbol->setPointSize(0.13 * width());
}

void TVIdeaTile::widthChanged()
{
    applyFonts();
}

void TVIdeaTile::size_allocate_vfunc(int width, int height, int baseline)
{
    constexpr int padding = 10;
    int contentWidth = std::max(0, width - 2 * padding);
    int minimum = 0;
    int natural = 0;
    int ignored = 0;
    // Wrapped text grows taller as it narrows, so the height is measured for this exact width.
    m_content.measure(Gtk::Orientation::VERTICAL, contentWidth, minimum, natural, ignored, ignored);
    // Content taller than the padded tile is capped; a natural 100 in a 180 high tile starts at
    // 40.
    int contentHeight = std::min(natural, std::max(0, height - 2 * padding));
    m_content.size_allocate(Gtk::Allocation(padding, (height - contentHeight) / 2, contentWidth, contentHeight), baseline);
}

void TVIdeaTile::snapshotContent(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef, double width, double height)
{
    // No solid fill: the screen behind shows through.
    drawing::linearGradient(snapshotRef->gobj(), drawing::rect(0, 0, width, height),
        LinearGradient { { { Color { 1, 1, 1, 0.16 }, 0 }, { Color { 1, 1, 1, 0.06 }, 1 } }, UnitPoint::top(), UnitPoint::bottom() });
    snapshot_child(m_content, snapshotRef);
}

}
