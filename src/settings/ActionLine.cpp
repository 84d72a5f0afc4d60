/*
 * A container widget that computes its children's places itself. Measuring and allocation both go
 * through layout(), so the height asked for a width matches the lines drawn at that width. The
 * buttons are parented directly to this widget and must be unparented before it goes, which
 * release() does from the destroy signal or the destructor.
 */
#include "settings/ActionLine.h"

#include <algorithm>

namespace vantrel {

namespace {

int naturalSize(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize = -1)
{
    int minimum = 0;
    int natural = 0;
    int ignored = 0;
    widget.measure(orientation, forSize, minimum, natural, ignored, ignored);
    return natural;
}

}

ActionLine::ActionLine()
{
    add_css_class("vn-action-line");
    set_hexpand(true);
    // A managed widget loses its GTK object before its C++ destructor runs.
    signal_destroy().connect(sigc::mem_fun(*this, &ActionLine::release));
}

ActionLine::~ActionLine()
{
    // Without a GTK object, the destroy signal has already run release().
    if (gobj())
        release();
}

void ActionLine::release()
{
    for (auto* button : m_buttons)
        button->unparent();
    // Emptying the list makes a second call harmless.
    m_buttons.clear();
}

void ActionLine::append(Gtk::Widget& button)
{
    button.set_parent(*this);
    m_buttons.push_back(&button);
    queue_resize();
}

std::vector<ActionLine::Placed> ActionLine::layout(int width, int& height, int& lines) const
{
    std::vector<Placed> placed;
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    lines = m_buttons.empty() ? 0 : 1;
    for (auto* button : m_buttons) {
        // A button wider than the line is cut to the line's width, and never goes below 1 even
        // when the width is zero or negative.
        int buttonWidth = std::min(naturalSize(*button, Gtk::Orientation::HORIZONTAL), std::max(width, 1));
        int buttonHeight = naturalSize(*button, Gtk::Orientation::VERTICAL, buttonWidth);
        // With a width of 200 and buttons of 90, 80 and 60, the second ends at 176 and stays, but
        // the third would end at 242 and wraps; the trailing rule then moves it to x = 140.
        // Testing x > 0 keeps the first button of a line from wrapping again and leaving an empty
        // line.
        if (x > 0 && x + buttonWidth > width) {
            y += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
            ++lines;
        }
        placed.push_back({ button, x, y, buttonWidth, buttonHeight });
        x += buttonWidth + spacing;
        lineHeight = std::max(lineHeight, buttonHeight);
    }
    // The last button goes to the trailing end of its line.
    if (!placed.empty())
        placed.back().x = std::max(placed.back().x, width - placed.back().width);
    height = placed.empty() ? 0 : y + lineHeight;
    return placed;
}

Gtk::SizeRequestMode ActionLine::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void ActionLine::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        for (auto* button : m_buttons) {
            int childMinimum = 0;
            int childNatural = 0;
            int ignored = 0;
            button->measure(orientation, -1, childMinimum, childNatural, ignored, ignored);
            minimum = std::max(minimum, childMinimum);
            // The natural width is all buttons on one line with their gaps, 90 + 86 + 66 = 242 in
            // that example; the minimum is the widest single minimum, since each button can have
            // its own line.
            natural += childNatural + (natural > 0 ? spacing : 0);
        }
        return;
    }
    int width = forSize;
    // Without a given width, the height is worked out for the natural width.
    if (width < 0)
        measure_vfunc(Gtk::Orientation::HORIZONTAL, -1, minimum, width, minimumBaseline, naturalBaseline);
    int height = 0;
    int lines = 0;
    layout(width, height, lines);
    minimum = natural = height;
}

void ActionLine::size_allocate_vfunc(int width, int, int)
{
    int height = 0;
    // Only allocation stores the line count; measuring tries widths that may never be used and
    // keeps its count local.
    auto placed = layout(width, height, m_lineCount);
    for (const auto& item : placed)
        item.widget->size_allocate(Gtk::Allocation(item.x, item.y, item.width, item.height), -1);
}

}
