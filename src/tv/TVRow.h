// A titled row of the TV home: the title (bright while the row holds the
// focus), then the tiles side by side in a row that scrolls sideways
// without scroll bars. When the focus moves along a focused row, the row
// glides (a spring) to centre the focused tile; a row without the focus
// stays where it is. All the row's tiles are built at once by the home,
// which tells the row which tile is focused.
#pragma once

#include "design/AnimatedValue.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class TVRow : public Gtk::Box {
public:
    // Builds tile `index`, focused or not.
    using TileFactory = std::function<Gtk::Widget*(int index, bool focused)>;

    static constexpr Spring scrollSpring { 0.4, 0.85 };
    static constexpr double titleSize = 20;
    static constexpr double focusedTitleOpacity = 0.95;
    static constexpr double titleOpacity = 0.5;
    static constexpr int tileSpacing = 36;
    static constexpr int horizontalPadding = 100;
    static constexpr int verticalPadding = 30;

    TVRow(const std::string& title, int count, bool focusedRow, int col, const TileFactory& tile);
    ~TVRow() override;

    // Moves the focus: the tiles redraw, and a focused row whose column
    // changed scrolls to centre it.
    void setFocus(bool focusedRow, int col);
    bool isFocusedRow() const { return m_focusedRow; }
    int column() const { return m_col; }

    const std::vector<Gtk::Widget*>& tiles() const { return m_tiles; }
    // The row of tiles, named after the title for assistive technologies.
    Gtk::Box& tileStack() { return m_stack; }
    Gtk::Label* titleLabel() { return m_title; }

    // The horizontal scroll position, and where a running glide ends.
    double scrollOffset() const;
    double scrollTarget() const { return m_offset.target(); }
    bool isScrolling() const { return m_offset.isAnimating(); }
    // The offset a rebuilt row had before, taken once it is laid out.
    void restoreOffset(double offset);

private:
    void scrollToColumn(bool animated);
    std::optional<double> centringOffset(int col) const;
    void placeOnce();

    bool m_focusedRow;
    int m_col;
    Gtk::Label* m_title { nullptr };
    Gtk::ScrolledWindow m_scroller;
    Gtk::Box m_stack;
    std::vector<Gtk::Widget*> m_tiles;
    AnimatedValue m_offset;
    bool m_placed { false };
    sigc::connection m_layoutConnection;
    std::optional<double> m_restoredOffset;
};

}
