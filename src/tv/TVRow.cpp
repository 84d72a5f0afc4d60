/*
 * Shows a titled line of tiles in a horizontal scroller and keeps the focused one in view. The
 * tiles come from a factory when the row is built; later focus changes only restyle them and, when
 * the column moves, glide the scroller. Movement goes through the animated m_offset, whose changes
 * are written to the scroller's adjustment. The first position has to wait for a layout, so
 * placeOnce() runs one time from an idle callback and applies either a restored offset or the
 * least movement needed.
 */
#include "tv/TVRow.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "platform/Localize.h"
#include "tv/TVFocusable.h"

#include <glibmm/main.h>
#include <gtkmm/viewport.h>

#include <algorithm>

namespace vantrel {

namespace {

// The left edge and width of `tile` in `stack`.
std::optional<std::pair<double, double>> spanIn(Gtk::Widget& tile, Gtk::Widget& stack)
{
    graphene_rect_t bounds;
    // Fails when the two widgets share no common ancestor; callers then leave the row where it is.
    if (!gtk_widget_compute_bounds(tile.gobj(), stack.gobj(), &bounds))
        return std::nullopt;
    return std::make_pair(static_cast<double>(bounds.origin.x), static_cast<double>(bounds.size.width));
}

}

TVRow::TVRow(const std::string& title, int count, bool focusedRow, int col, const TileFactory& tile)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14)
    , m_focusedRow(focusedRow)
    , m_col(col)
    , m_stack(Gtk::Orientation::HORIZONTAL, tileSpacing)
    , m_offset(*this, 0)
{
    add_css_class("tv-row");
    set_halign(Gtk::Align::FILL);
    if (!title.empty()) {
        m_title = Gtk::make_managed<Gtk::Label>(L(title));
        m_title->add_css_class("tv-shelf-title");
        applyFont(*m_title, "Unbounded-SemiBold", titleSize);
        m_title->set_halign(Gtk::Align::START);
        m_title->set_margin_start(horizontalPadding);
        m_title->set_margin_end(horizontalPadding);
        m_title->set_opacity(focusedRow ? focusedTitleOpacity : titleOpacity);
        append(*m_title);
        setAccessibleName(m_stack, L(title));
    }

    m_stack.add_css_class("tv-shelf");
    m_stack.set_halign(Gtk::Align::START);
    m_stack.set_valign(Gtk::Align::CENTER);
    // The side padding is the stack's margin, not the scroller's, so it scrolls with the tiles and
    // they can glide to the window's very edge.
    m_stack.set_margin_start(horizontalPadding);
    m_stack.set_margin_end(horizontalPadding);
    m_stack.set_margin_top(verticalPadding);
    m_stack.set_margin_bottom(verticalPadding);
    m_stack.set_overflow(Gtk::Overflow::VISIBLE);
    for (int index = 0; index < count; ++index) {
        Gtk::Widget* built = tile(index, focusedRow && col == index);
        if (!built)
            continue;
        m_stack.append(*built);
        m_tiles.push_back(built);
    }
    // External lets the row scroll sideways without a scroll bar; never makes its height follow
    // the tiles.
    m_scroller.set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
    m_scroller.set_propagate_natural_height(true);
    m_scroller.set_has_frame(false);
    m_scroller.set_child(m_stack);
    // The row itself decides what the focus scrolls to. The focused tile's
    // glow and shadows spill over the row's edges instead of being cut.
    m_scroller.set_overflow(Gtk::Overflow::VISIBLE);
    // The scroller wraps a child that cannot scroll by itself in a viewport, so the child read
    // back here is not m_stack.
    if (auto* viewport = dynamic_cast<Gtk::Viewport*>(m_scroller.get_child())) {
        viewport->set_scroll_to_focus(false);
        viewport->set_overflow(Gtk::Overflow::VISIBLE);
    }
    append(m_scroller);

    // Laid out for the first time: the row takes its first place.
    m_layoutConnection = m_scroller.get_hadjustment()->signal_changed().connect([this] {
        auto adjustment = m_scroller.get_hadjustment();
        // The page size is 0 until the scroller has been given a width. m_placed keeps later size
        // changes from placing the row again, and the idle call lets the current layout finish
        // before tiles are measured.
        if (m_placed || adjustment->get_page_size() <= 0)
            return;
        m_placed = true;
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &TVRow::placeOnce));
    });
    m_offset.setPrecision(0.05);
    m_offset.changed().connect([this] { m_scroller.get_hadjustment()->set_value(m_offset.value()); });
}

TVRow::~TVRow()
{
    m_layoutConnection.disconnect();
}

double TVRow::scrollOffset() const
{
    // Read from the adjustment and not from m_offset, because scrolling with the pointer moves
    // only the adjustment.
    return const_cast<Gtk::ScrolledWindow&>(m_scroller).get_hadjustment()->get_value();
}

// Gaining or losing the row's focus changes the title and the tiles but scrolls nothing. Only a
// new column in a focused row does; a new column in an unfocused row is just remembered.
void TVRow::setFocus(bool focusedRow, int col)
{
    bool moved = col != m_col;
    bool changed = moved || focusedRow != m_focusedRow;
    m_focusedRow = focusedRow;
    m_col = col;
    if (m_title)
        m_title->set_opacity(focusedRow ? focusedTitleOpacity : titleOpacity);
    if (changed) {
        for (size_t index = 0; index < m_tiles.size(); ++index) {
            if (auto* focusable = dynamic_cast<TVFocusable*>(m_tiles[index]))
                focusable->setFocused(focusedRow && static_cast<int>(index) == col);
        }
    }
    if (moved && focusedRow)
        scrollToColumn(true);
}

std::optional<double> TVRow::centringOffset(int col) const
{
    if (col < 0 || col >= static_cast<int>(m_tiles.size()))
        return std::nullopt;
    auto adjustment = const_cast<Gtk::ScrolledWindow&>(m_scroller).get_hadjustment();
    double page = adjustment->get_page_size();
    if (page <= 0)
        return std::nullopt;
    auto span = spanIn(*m_tiles[static_cast<size_t>(col)], const_cast<Gtk::Box&>(m_stack));
    if (!span)
        return std::nullopt;
    // The stack's own left margin lies inside the scrolled area.
    double centre = m_stack.get_margin_start() + span->first + span->second / 2;
    double upper = adjustment->get_upper() - page;
    // With a margin of 60, a tile at 800 that is 300 wide has its centre at 1010; in a page of
    // 1000 the offset is 510. The first tile would give -290 and is held at the lower end. When
    // the content is narrower than the page, the inner maximum keeps the clamp's upper bound from
    // falling below its lower one.
    return std::clamp(centre - page / 2, adjustment->get_lower(), std::max(adjustment->get_lower(), upper));
}

void TVRow::scrollToColumn(bool animated)
{
    auto target = centringOffset(m_col);
    if (!target)
        return;
    if (!animated) {
        // Both are written, so that the next glide and the scroller start from the same place.
        m_offset.setValue(*target);
        m_scroller.get_hadjustment()->set_value(*target);
        return;
    }
    // A glide starts from where the row is now (the pointer may have moved
    // it), keeping its speed when it is already gliding.
    if (!m_offset.isAnimating())
        m_offset.setValue(scrollOffset());
    m_offset.animateTo(*target, scrollSpring);
}

// Only stores the offset, since the scroll range is unknown before layout. It has to be called
// before placeOnce() runs, the one place that reads it.
void TVRow::restoreOffset(double offset)
{
    m_restoredOffset = offset;
}

// A row first shown keeps the place a rebuilt row had; otherwise it does
// not move, unless its focused tile would be out of sight.
void TVRow::placeOnce()
{
    auto adjustment = m_scroller.get_hadjustment();
    if (m_restoredOffset) {
        // The rebuilt row may be shorter than the old one: with an upper end of 1400 and a page of
        // 1000, a saved 900 becomes 400.
        double upper = std::max(adjustment->get_lower(), adjustment->get_upper() - adjustment->get_page_size());
        double offset = std::clamp(*m_restoredOffset, adjustment->get_lower(), upper);
        m_offset.setValue(offset);
        adjustment->set_value(offset);
        return;
    }
    if (!m_focusedRow || m_col < 0 || m_col >= static_cast<int>(m_tiles.size()))
        return;
    auto span = spanIn(*m_tiles[static_cast<size_t>(m_col)], m_stack);
    if (!span)
        return;
    double left = m_stack.get_margin_start() + span->first;
    double right = left + span->second;
    double shown = adjustment->get_value();
    // A tile that is cut off at either side counts as out of sight. At offset 0 with a page of
    // 1000, a tile from 900 to 1200 makes the row jump, while one from 300 to 600 leaves it still.
    if (left < shown || right > shown + adjustment->get_page_size())
        scrollToColumn(false);
}

}
