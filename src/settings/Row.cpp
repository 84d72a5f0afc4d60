/*
 * Lays out a text column and one control, side by side when the width allows and otherwise with
 * the control under the text. GTK first asks measure_vfunc() for sizes, then size_allocate_vfunc()
 * places the two children; both use fitsSideBySide() and trailingWidth(), so the height asked for
 * matches the layout drawn. The children are attached by hand, and release() detaches them once.
 * After that the row measures as zero and places nothing.
 */
#include "settings/Row.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/Typography.h"
#include "platform/Localize.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <algorithm>

namespace vantrel {

Row::Row(const std::string& title, Gtk::Widget& trailing)
    : Row(title, std::nullopt, trailing)
{
}

// Title and detail both go through L(), so a caller with text that must not be translated sets it
// on the label afterwards. `trailing` must be a widget without a parent.
Row::Row(const std::string& title, const std::optional<std::string>& detail, Gtk::Widget& trailing)
    : m_trailing(&trailing)
{
    add_css_class("vn-settings-row");
    set_hexpand(true);

    m_text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    m_text->add_css_class("vn-settings-row-text");
    m_title = Gtk::make_managed<Gtk::Label>(L(title));
    m_title->add_css_class("vn-settings-row-title");
    m_title->set_xalign(0);
    m_title->set_wrap(true);
    m_title->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    applyFont(*m_title, uiFontName(FontWeight::regular), 13);
    m_text->append(*m_title);
    if (detail) {
        m_detail = Gtk::make_managed<Gtk::Label>(L(*detail));
        m_detail->add_css_class("vn-settings-row-detail");
        m_detail->add_css_class("vn-secondary");
        m_detail->set_xalign(0);
        m_detail->set_wrap(true);
        m_detail->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        applyFont(*m_detail, uiFontName(FontWeight::regular), 11);
        m_text->append(*m_detail);
    }
    // No container does this for the row: a child attached with set_parent() must be detached with
    // unparent() before the GTK object is finalized, which is what release() is for.
    m_text->set_parent(*this);
    m_trailing->set_parent(*this);

    // A control such as a switch has no text of its own and takes the row's title as its name. A
    // button is left alone, so a name set on it beforehand, as makeDeviceRow() does, survives.
    if (!dynamic_cast<Gtk::Button*>(m_trailing))
        setAccessibleName(*m_trailing, L(title));

    // A managed row loses its GTK object before its C++ destructor runs.
    signal_destroy().connect(sigc::mem_fun(*this, &Row::release));
}

// A null gobj() means the GTK object went first, and the destroy signal has then already led to
// release().
Row::~Row()
{
    if (gobj())
        release();
}

// Can run twice, from the destroy signal and from the destructor; nulling each pointer makes the
// second run harmless.
void Row::release()
{
    if (m_text) {
        m_text->unparent();
        m_text = nullptr;
    }
    if (m_trailing) {
        m_trailing->unparent();
        m_trailing = nullptr;
    }
}

// Must not be called after release(), when m_text is null.
Gtk::Widget& Row::textColumn()
{
    return *m_text;
}

// The text wraps, so the height depends on the width: GTK settles the width first and passes it as
// forSize when it asks for the height.
Gtk::SizeRequestMode Row::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

Row::Size Row::measureChild(const Gtk::Widget& child, Gtk::Orientation orientation, int forSize) const
{
    Size size;
    int minimumBaseline = -1;
    int naturalBaseline = -1;
    child.measure(orientation, forSize, size.minimum, size.natural, minimumBaseline, naturalBaseline);
    return size;
}

// The width the row would like: the text on one line, or minimumTextWidth if that is larger, then
// the gap and the control at its natural width.
int Row::sideBySideWidth() const
{
    if (!m_text || !m_trailing)
        return 0;
    Size text = measureChild(*m_text, Gtk::Orientation::HORIZONTAL, -1);
    Size trailing = measureChild(*m_trailing, Gtk::Orientation::HORIZONTAL, -1);
    return std::max(text.natural, minimumTextWidth) + minimumGap + trailing.natural;
}

// The threshold for the side by side layout. It leaves the text's own length out, so a long
// sentence alone never causes stacking.
int Row::sideBySideMinimumWidth() const
{
    if (!m_text || !m_trailing)
        return 0;
    return minimumTextWidth + minimumGap + measureChild(*m_trailing, Gtk::Orientation::HORIZONTAL, -1).natural;
}

// A long explanation wraps in its column: only a column narrower than its
// minimum sends the control under the text.
bool Row::fitsSideBySide(int width) const
{
    return width >= sideBySideMinimumWidth();
}

// Natural width if it fits, less if it does not, but never under the control's minimum. With a
// minimum of 30 and a natural width of 50, 200 available gives 50, 40 gives 40 and 20 gives 30.
// Callers check the children for null first.
int Row::trailingWidth(int available) const
{
    Size trailing = measureChild(*m_trailing, Gtk::Orientation::HORIZONTAL, -1);
    return std::max(trailing.minimum, std::min(trailing.natural, available));
}

void Row::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    minimumBaseline = -1;
    naturalBaseline = -1;
    minimum = 0;
    natural = 0;
    if (!m_text || !m_trailing)
        return;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Stacked is the narrowest the row can be; side by side is how it
        // would like to be.
        Size text = measureChild(*m_text, orientation, -1);
        Size trailing = measureChild(*m_trailing, orientation, -1);
        minimum = std::max(text.minimum, trailing.minimum);
        natural = std::max(sideBySideWidth(), minimum);
        return;
    }
    // A negative forSize means that no width is imposed. The preferred width is then used, which
    // is never below the threshold, so the height is that of the side by side layout.
    int width = forSize < 0 ? sideBySideWidth() : forSize;
    if (fitsSideBySide(width)) {
        int trailingW = trailingWidth(width);
        int textWidth = std::max(width - minimumGap - trailingW, 0);
        Size text = measureChild(*m_text, orientation, textWidth);
        Size trailing = measureChild(*m_trailing, orientation, trailingW);
        minimum = std::max(text.minimum, trailing.minimum);
        natural = std::max(text.natural, trailing.natural);
        return;
    }
    Size text = measureChild(*m_text, orientation, width);
    Size trailing = measureChild(*m_trailing, orientation, trailingWidth(width));
    // Stacked heights add up, with the spacing between them; side by side, the taller child
    // decides.
    minimum = text.minimum + stackedSpacing + trailing.minimum;
    natural = text.natural + stackedSpacing + trailing.natural;
}

void Row::size_allocate_vfunc(int width, int height, int baseline)
{
    (void)baseline;
    if (!m_text || !m_trailing)
        return;
    int trailingW = trailingWidth(width);
    Gtk::Allocation textBox;
    Gtk::Allocation trailingBox;
    // Same test as in measure_vfunc(): a different one here could place a stacked layout in a
    // height computed for a single line.
    m_stacked = !fitsSideBySide(width);
    if (!m_stacked) {
        int textWidth = std::max(width - minimumGap - trailingW, 0);
        int textHeight = measureChild(*m_text, Gtk::Orientation::VERTICAL, textWidth).natural;
        int trailingHeight = measureChild(*m_trailing, Gtk::Orientation::VERTICAL, trailingW).natural;
        // Capping both heights keeps the centring offsets from going negative. In a height of 60,
        // a text 40 tall starts at 10 and a control 24 tall at 18.
        textHeight = std::min(textHeight, height);
        trailingHeight = std::min(trailingHeight, height);
        textBox = Gtk::Allocation(0, (height - textHeight) / 2, textWidth, textHeight);
        trailingBox = Gtk::Allocation(width - trailingW, (height - trailingHeight) / 2, trailingW, trailingHeight);
    } else {
        int textHeight = measureChild(*m_text, Gtk::Orientation::VERTICAL, width).natural;
        int trailingHeight = measureChild(*m_trailing, Gtk::Orientation::VERTICAL, trailingW).natural;
        textBox = Gtk::Allocation(0, 0, width, textHeight);
        // Under the text the control still keeps to the right edge: in a width of 300, a control
        // 80 wide starts at 220.
        trailingBox = Gtk::Allocation(width - trailingW, textHeight + stackedSpacing, trailingW, trailingHeight);
    }
    m_text->size_allocate(textBox, -1);
    m_trailing->size_allocate(trailingBox, -1);
}

}
