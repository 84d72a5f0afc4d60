/*
 * Draws a miniature window with plain rounded shapes rather than real widgets. The static
 * geometry() turns a mode, a side and a size into rectangles and touches no widget state;
 * snapshot_vfunc() calls it afresh on each draw and paints the result, so nothing is cached that
 * could go stale. The setters change one field and ask for a redraw.
 */
#include "onboarding/LayoutPreview.h"

#include "design/Drawing.h"

#include <gtkmm/snapshot.h>

#include <algorithm>

namespace vantrel {

namespace {

constexpr double dotSide = 4;
constexpr double dotSpacing = 3;
constexpr double columnSpacing = 6;
constexpr double addressHeight = 8;
constexpr double sidebarTabHeight = 7;
constexpr double barSpacing = 5;
constexpr double topTabHeight = 8;
constexpr double pieceRadius = 3;
constexpr double pageRadius = 7;

// Three window dots in a row from (x, y).
std::vector<LayoutPreview::Frame> dotsFrom(double x, double y)
{
    std::vector<LayoutPreview::Frame> dots;
    // Each dot starts 4 + 3 = 7 points after the one before: from x = 9 they lie at 9, 16 and 23.
    for (int index = 0; index < 3; ++index)
        dots.push_back({ x + index * (dotSide + dotSpacing), y, dotSide, dotSide });
    return dots;
}

graphene_rect_t bounds(const LayoutPreview::Frame& frame)
{
    return drawing::rect(frame.x, frame.y, frame.width, frame.height);
}

}

LayoutPreview::LayoutPreview(LayoutMode mode, bool right, bool clear)
    : m_mode(mode)
    , m_right(right)
    , m_clear(clear)
{
    add_css_class("vn-layout-preview");
    // A picture: the card or button around it takes the clicks.
    set_can_target(false);
    set_can_focus(false);
}

void LayoutPreview::setMode(LayoutMode mode)
{
    // An unchanged value returns early, so repeated notifications cost no redraw.
    if (mode == m_mode)
        return;
    m_mode = mode;
    queue_draw();
}

void LayoutPreview::setRight(bool right)
{
    if (right == m_right)
        return;
    m_right = right;
    queue_draw();
}

// Sizes are clamped at zero, so a preview smaller than its insets yields empty parts instead of
// negative ones. In the 190 by 120 card the inner area is 172 by 102, starting at (9, 9).
LayoutPreview::Geometry LayoutPreview::geometry(LayoutMode mode, bool right, double width, double height)
{
    Geometry geometry;
    const double innerX = inset;
    const double innerY = inset;
    const double innerWidth = std::max(0.0, width - 2 * inset);
    const double innerHeight = std::max(0.0, height - 2 * inset);

    if (mode == LayoutMode::sidebar) {
        // The column keeps its width; the page takes the rest, on the side
        // away from the column.
        const double pageWidth = std::max(0.0, innerWidth - sidebarWidth - spacing);
        // At 190 wide the page gets 172 - 48 - 7 = 117. On the left the column starts at 9 and the
        // page at 64; on the right the page starts at 9 and the column at 133.
        const double columnX = right ? innerX + pageWidth + spacing : innerX;
        const double pageX = right ? innerX : innerX + sidebarWidth + spacing;
        geometry.sidebar = { columnX, innerY, sidebarWidth, innerHeight };
        geometry.page = { pageX, innerY, pageWidth, innerHeight };

        // y runs down the column, past each piece and its gap. From 9 the address field lands at
        // 19 and the five tabs at 33, 46, 59, 72 and 85. These heights are fixed: in a short
        // preview the rows run on past the column, and only the clip in snapshot_vfunc() cuts
        // them.
        double y = innerY;
        geometry.windowDots = dotsFrom(columnX, y);
        y += dotSide + columnSpacing;
        geometry.addressField = { columnX, y, sidebarWidth, addressHeight };
        y += addressHeight + columnSpacing;
        for (int index = 0; index < sidebarTabCount; ++index) {
            geometry.tabs.push_back({ columnX, y, sidebarWidth, sidebarTabHeight });
            y += sidebarTabHeight + columnSpacing;
        }
        geometry.selectedTab = 1;
        return geometry;
    }

    // The top bar: the dots, then the tabs sharing the rest of the width.
    const double barHeight = std::max(dotSide, topTabHeight);
    // Dots and tabs are each centred in the bar: with a bar 8 high and dots 4 high, the dots sit 2
    // points lower than its top.
    geometry.windowDots = dotsFrom(innerX, innerY + (barHeight - dotSide) / 2);
    const double dotsWidth = 3 * dotSide + 2 * dotSpacing;
    const double tabsX = innerX + dotsWidth + barSpacing;
    // Four tabs have three gaps between them. At 190 wide that is (172 - 18 - 5 - 15) / 4 = 33.5
    // each, so the last tab ends at 181, flush with the page's right edge.
    const double tabWidth = std::max(0.0, (innerWidth - dotsWidth - barSpacing - (topTabCount - 1) * barSpacing) / topTabCount);
    for (int index = 0; index < topTabCount; ++index)
        geometry.tabs.push_back({ tabsX + index * (tabWidth + barSpacing), innerY + (barHeight - topTabHeight) / 2, tabWidth, topTabHeight });
    geometry.selectedTab = 0;
    geometry.page = { innerX, innerY + barHeight + spacing, innerWidth, std::max(0.0, innerHeight - barHeight - spacing) };
    return geometry;
}

void LayoutPreview::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    auto* s = snapshot->gobj();
    const double width = get_width();
    const double height = get_height();
    // Returning here, before the clip is pushed, keeps push and pop paired.
    if (width <= 0 || height <= 0)
        return;

    auto whole = drawing::rect(0, 0, width, height);
    auto clip = drawing::roundedRect(whole, cornerRadius);
    gtk_snapshot_push_rounded_clip(s, &clip);

    if (!m_clear) {
        drawing::linearGradient(s, whole,
            LinearGradient::evenlySpaced({ Color::fromHex("#4060CD").withOpacity(0.55), Color::fromHex("#E05A80").withOpacity(0.4) },
                UnitPoint::topLeading(), UnitPoint::bottomTrailing()));
    }

    const Geometry parts = geometry(m_mode, m_right, width, height);
    for (const Frame& dot : parts.windowDots)
        drawing::fillRounded(s, bounds(dot), dotSide / 2, Color { 1, 1, 1, 0.5 });
    // In the top bar mode geometry() leaves this frame at its zero defaults, so there is nothing
    // to draw.
    if (m_mode == LayoutMode::sidebar)
        drawing::fillRounded(s, bounds(parts.addressField), pieceRadius, Color { 1, 1, 1, 0.35 });
    for (size_t index = 0; index < parts.tabs.size(); ++index)
        drawing::fillRounded(s, bounds(parts.tabs[index]), pieceRadius, Color { 1, 1, 1, index == parts.selectedTab ? 0.85 : 0.3 });

    auto page = bounds(parts.page);
    // The shadow goes first so that the page covers its inner part.
    drawing::shadow(s, page, pageRadius, Color { 0, 0, 0, 0.15 }, 4, 0, 2);
    drawing::fillRounded(s, page, pageRadius, Color { 1, 1, 1, 0.92 });

    gtk_snapshot_pop(s);
}

}
