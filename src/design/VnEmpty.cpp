/*
 * Stacks a picture, a heading and a body text in a centred column, 10 points apart. Title and text
 * pass through L() here, so callers hand over the untranslated strings. BoundedLabel caps the
 * body's width by stepping into measurement, because GTK widgets have a minimum size request but
 * no maximum.
 */
#include "design/VnEmpty.h"

#include "design/Illustration.h"
#include "platform/Localize.h"

#include <gtkmm/label.h>

namespace vantrel {

namespace {

// A label no wider than `width` points: it wraps inside that width and
// shrinks to its text when shorter.
class BoundedLabel final : public Gtk::Label {
public:
    BoundedLabel(const std::string& text, double width)
        : Gtk::Label(text)
        , m_width(static_cast<int>(width))
    {
    }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override
    {
        // A forSize of -1 means no width is given yet. That case and widths past the cap are
        // measured at the cap: offered 500 points with a cap of 240, the label reports the height
        // of its text wrapped at 240.
        if (orientation == Gtk::Orientation::VERTICAL && (forSize < 0 || forSize > m_width))
            forSize = m_width;
        Gtk::Label::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            // Capping both values keeps the minimum no larger than the natural size, as GTK
            // requires: 300 and 520 both become 240.
            minimum = std::min(minimum, m_width);
            natural = std::min(natural, m_width);
        }
    }

private:
    int m_width;
};

}

VnEmpty::VnEmpty(const std::string& illustration, const std::string& title, const std::string& text)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 10)
{
    add_css_class("vn-empty");
    set_hexpand(true);
    set_halign(Gtk::Align::FILL);
    set_margin_top(40);
    set_margin_bottom(40);

    auto* picture = Gtk::make_managed<Illustration>(illustration, illustrationSize);
    picture->set_halign(Gtk::Align::CENTER);
    append(*picture);

    auto* heading = Gtk::make_managed<Gtk::Label>(L(title));
    heading->add_css_class("vn-empty-title");
    heading->set_halign(Gtk::Align::CENTER);
    heading->set_justify(Gtk::Justification::CENTER);
    heading->set_wrap(true);
    append(*heading);

    auto* body = Gtk::make_managed<BoundedLabel>(L(text), textMaximumWidth);
    body->add_css_class("vn-empty-text");
    body->add_css_class("vn-secondary");
    // Centring allocates at most the natural width; with FILL the label would stretch across the
    // row, past its cap.
    body->set_halign(Gtk::Align::CENTER);
    body->set_justify(Gtk::Justification::CENTER);
    body->set_wrap(true);
    // Also breaks inside a word too long for one line.
    body->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    append(*body);
}

}
