/*
 * Builds a counter tile and animates its figure when the value changes. The value is not edited in
 * place: a new FittedLabel is added to a Gtk::Stack, which slides to it, and older pages are
 * removed at the next change. The raw value and the translated caption are kept as strings, to
 * skip unchanged updates and to compose the accessible name. FittedLabel does its own layout:
 * measuring offers a reduced minimum width, and allocation then picks the scale that fits.
 */
#include "settings/BigStat.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "platform/Localize.h"

#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

BigStat::BigStat(const std::string& value, const std::string& label, const std::string& icon, const std::string& tint)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 6)
    , m_value(value)
    , m_label(L(label))
{
    add_css_class("vn-big-stat");
    add_css_class("vn-tint-" + tint);
    set_hexpand(true);
    set_valign(Gtk::Align::FILL);
    set_size_request(-1, minimumHeight);

    auto* symbol = Gtk::make_managed<SymbolImage>(icon, 13, FontWeight::semibold);
    symbol->add_css_class("vn-big-stat-symbol");
    symbol->set_halign(Gtk::Align::START);
    append(*symbol);

    m_figures = Gtk::make_managed<Gtk::Stack>();
    m_figures->set_transition_type(Gtk::StackTransitionType::SLIDE_UP);
    m_figures->set_transition_duration(220);
    m_figures->set_hhomogeneous(false);
    m_figures->set_interpolate_size(true);
    m_figures->add(*makeFigure(value));
    append(*m_figures);

    m_caption = Gtk::make_managed<Gtk::Label>(m_label);
    m_caption->add_css_class("vn-secondary");
    m_caption->add_css_class("vn-big-stat-caption");
    m_caption->set_xalign(0);
    m_caption->set_wrap(true);
    m_caption->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    m_caption->set_lines(2);
    m_caption->set_ellipsize(Pango::EllipsizeMode::END);
    // The tiny natural width keeps a long caption from widening the tile; the real width to wrap
    // in comes from set_hexpand.
    m_caption->set_max_width_chars(1);
    m_caption->set_hexpand(true);
    applyFont(*m_caption, uiFontName(FontWeight::regular), 11);
    append(*m_caption);
    updateAccessibleName();
}

Gtk::Widget* BigStat::makeFigure(const std::string& value)
{
    auto* figure = Gtk::make_managed<FittedLabel>(value, smallestScale);
    figure->add_css_class("vn-big-stat-value");
    applyFont(figure->label(), displayFontName(FontWeight::semibold), valueSize);
    return figure;
}

// The reference belongs to the figure now on show. A later setValue replaces that figure, so fetch
// the label again after a change. The cast holds because makeFigure supplies the stack's pages.
Gtk::Label& BigStat::valueLabel()
{
    return static_cast<FittedLabel*>(m_figures->get_visible_child())->label();
}

void BigStat::setValue(const std::string& value)
{
    if (value == m_value)
        return;
    m_value = value;
    // At most the figure on screen and the one rolling in.
    Gtk::Widget* shown = m_figures->get_visible_child();
    // The next sibling is read before remove, which unlinks the child. The visible page stays, as
    // the slide starts from it.
    for (auto* child = m_figures->get_first_child(); child;) {
        auto* next = child->get_next_sibling();
        if (child != shown)
            m_figures->remove(*child);
        child = next;
    }
    auto* figure = makeFigure(value);
    m_figures->add(*figure);
    m_figures->set_visible_child(*figure);
    updateAccessibleName();
}

void BigStat::setLabel(const std::string& label)
{
    // Compared after the lookup, because m_label holds the translated text.
    std::string shown = L(label);
    if (shown == m_label)
        return;
    m_label = shown;
    m_caption->set_text(m_label);
    updateAccessibleName();
}

void BigStat::updateAccessibleName()
{
    setAccessibleName(*this, m_value + " " + m_label);
}

// smallestScale must be above 0 and at most 1: it is the lower bound of a clamp that ends at 1,
// and the allocation divides by the result.
FittedLabel::FittedLabel(const std::string& text, double smallestScale)
    : m_smallestScale(smallestScale)
{
    m_label = Gtk::make_managed<Gtk::Label>(text);
    m_label->set_xalign(0);
    m_label->set_single_line_mode(true);
    m_label->set_ellipsize(Pango::EllipsizeMode::END);
    m_label->set_parent(*this);
    // A managed widget loses its GTK object before its C++ destructor runs.
    signal_destroy().connect(sigc::mem_fun(*this, &FittedLabel::release));
}

FittedLabel::~FittedLabel()
{
    if (gobj())
        release();
}

// Reached from the destroy signal or the destructor; clearing the pointer makes a second call do
// nothing.
void FittedLabel::release()
{
    if (m_label) {
        m_label->unparent();
        m_label = nullptr;
    }
}

Gtk::SizeRequestMode FittedLabel::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void FittedLabel::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    int childMinimum = 0;
    int childNatural = 0;
    int ignored = 0;
    m_label->measure(orientation, -1, childMinimum, childNatural, ignored, ignored);
    natural = childNatural;
    // Only the width may shrink: a natural width of 100 at a smallest scale of 0.6 gives a minimum
    // of 60, while the height keeps its full size.
    minimum = orientation == Gtk::Orientation::HORIZONTAL ? static_cast<int>(std::ceil(childNatural * m_smallestScale)) : childNatural;
}

void FittedLabel::size_allocate_vfunc(int width, int height, int)
{
    int minimum = 0;
    int natural = 0;
    int ignored = 0;
    m_label->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    // With a natural width of 100, a width of 75 gives scale 0.75 and a child 100 wide. A width of
    // 50 is clamped to 0.6, so the child gets 83 and the label ellipsizes.
    m_scale = natural > 0 ? std::clamp(static_cast<double>(width) / natural, m_smallestScale, 1.0) : 1.0;
    // Laid out at its own size and drawn scaled from the top-leading corner;
    // past the smallest scale the text is cut.
    int childWidth = std::max(minimum, static_cast<int>(std::floor(width / m_scale)));
    int childHeight = static_cast<int>(std::ceil(height / m_scale));
    // gtk_widget_allocate takes ownership of the transform, so it is not released here; null means
    // none.
    GskTransform* transform = m_scale < 1 ? gsk_transform_scale(nullptr, static_cast<float>(m_scale), static_cast<float>(m_scale)) : nullptr;
    gtk_widget_allocate(GTK_WIDGET(m_label->gobj()), childWidth, childHeight, -1, transform);
}

}
