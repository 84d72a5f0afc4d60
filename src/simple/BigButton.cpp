/*
 * Builds a button from nested boxes holding a symbol and a word, and keeps its highlight, text and
 * sensitivity in step. The constructor creates the widgets first, then passes its arguments
 * through setContent and setEnabled, which later callers use too. The pointer handlers and
 * setEnabled share m_hover and the "hover" class on the fill.
 */
#include "simple/BigButton.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"

#include <gtkmm/box.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/label.h>

namespace vantrel {

BigButton::BigButton(std::string icon, std::string label, bool enabled, std::function<void()> action)
    : m_action(std::move(action))
{
    add_css_class("vn-big-button");
    set_valign(Gtk::Align::CENTER);

    // The fill sits inside the pressed face, so it shrinks with the content.
    m_fill = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    m_fill->add_css_class("vn-big-button-fill");
    // A size request is a minimum, so a word too long for 64 points widens the button instead of
    // being cut.
    m_fill->set_size_request(minimumWidth, height);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    content->add_css_class("vn-big-button-content");
    content->set_valign(Gtk::Align::CENTER);
    content->set_vexpand(true);
    content->set_margin_start(4);
    content->set_margin_end(4);
    m_symbol = Gtk::make_managed<SymbolImage>("", symbolSize, FontWeight::semibold);
    m_symbol->set_size_request(-1, 24);
    m_symbol->set_halign(Gtk::Align::CENTER);
    m_symbol->set_valign(Gtk::Align::CENTER);
    content->append(*m_symbol);
    m_text = Gtk::make_managed<Gtk::Label>();
    m_text->set_single_line_mode(true);
    applyFont(*m_text, uiFontName(FontWeight::medium), labelSize);
    content->append(*m_text);
    m_fill->append(*content);
    set_child(*m_fill);
    PressableStyle::apply(*this);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) {
        // Recorded even when the class is not added, so that setEnabled can light the fill later
        // if the pointer is still inside.
        m_hover = true;
        if (get_sensitive())
            m_fill->add_css_class("hover");
    });
    motion->signal_leave().connect([this] {
        m_hover = false;
        m_fill->remove_css_class("hover");
    });
    add_controller(motion);
    signal_clicked().connect([this] {
        // Calling an empty std::function throws, so a button built without an action ignores the
        // click.
        if (get_sensitive() && m_action)
            m_action();
    });

    setContent(std::move(icon), std::move(label));
    setEnabled(enabled);
}

void BigButton::setContent(const std::string& icon, const std::string& label)
{
    // An empty label does not take this shortcut, so the first call reaches the widgets even when
    // both strings are empty.
    if (icon == m_icon && label == m_label && !m_label.empty())
        return;
    m_icon = icon;
    m_label = L(label);
    m_symbol->setSymbolName(icon);
    m_text->set_text(m_label);
    setTooltip(*this, m_label);
    setAccessibleName(*this, m_label);
}

void BigButton::setEnabled(bool enabled)
{
    set_sensitive(enabled);
    if (!enabled)
        m_fill->remove_css_class("hover");
    else if (m_hover)
        m_fill->add_css_class("hover");
}

}
