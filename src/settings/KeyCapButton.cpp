/*
 * Draws a button as a key cap and keeps its label, style class and accessible name in step with
 * its state. The constructor, update and setActionTitle store new values and then call refresh,
 * which applies them and asks for a redraw. Hovering changes only the painted background, so it
 * skips refresh and redraws directly.
 */
#include "settings/KeyCapButton.h"

#include "design/Accessibility.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/Typography.h"
#include "design/VnPalette.h"
#include "platform/Localize.h"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/label.h>

namespace vantrel {

KeyCapButton::KeyCapButton(std::string text, bool active, bool empty, std::function<void()> action)
    : m_text(std::move(text))
    , m_active(active)
    , m_empty(empty)
    , m_action(std::move(action))
{
    add_css_class("vn-button");
    add_css_class("vn-shortcut-cap");
    set_valign(Gtk::Align::CENTER);
    // A click leaves the keyboard focus where it was.
    set_focus_on_click(false);
    set_size_request(minimumWidth, minimumHeight);
    m_label = Gtk::make_managed<Gtk::Label>();
    m_label->set_margin_start(horizontalPadding);
    m_label->set_margin_end(horizontalPadding);
    m_label->set_halign(Gtk::Align::CENTER);
    applyFont(*m_label, uiFontName(FontWeight::semibold), 12);
    set_child(*m_label);
    signal_clicked().connect([this] {
        if (m_action)
            m_action();
    });
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) {
        m_hover = true;
        queue_draw();
    });
    motion->signal_leave().connect([this] {
        m_hover = false;
        queue_draw();
    });
    add_controller(motion);
    // Must come after the label is made, because refresh uses it without a null check.
    refresh();
}

KeyCapButton::~KeyCapButton() = default;

void KeyCapButton::update(std::string text, bool active, bool empty)
{
    // Nothing changed means no relabelling and no redraw.
    if (text == m_text && active == m_active && empty == m_empty)
        return;
    m_text = std::move(text);
    m_active = active;
    m_empty = empty;
    refresh();
}

void KeyCapButton::setActionTitle(std::string title)
{
    m_actionTitle = std::move(title);
    refresh();
}

void KeyCapButton::refresh()
{
    m_label->set_text(m_text);
    // Both classes are removed first so that an earlier state does not linger. Active wins over
    // empty when both are set.
    m_label->remove_css_class("vn-shortcut-cap-active");
    m_label->remove_css_class("vn-secondary");
    if (m_active)
        m_label->add_css_class("vn-shortcut-cap-active");
    else if (m_empty)
        m_label->add_css_class("vn-secondary");
    // With the title "Recharger" and the text "Ctrl+R" the name is "Recharger : Ctrl+R".
    setAccessibleName(*this, m_actionTitle.empty() ? m_text : m_actionTitle + " : " + m_text);
    queue_draw();
}

void KeyCapButton::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    auto bounds = drawing::rect(0, 0, get_width(), get_height());
    Color primary = drawing::foreground(GTK_WIDGET(gobj()));
    if (m_active) {
        drawing::fillRoundedGradient(snapshot, bounds, cornerRadius, accentGradient());
    } else {
        drawing::fillRounded(snapshot, bounds, cornerRadius, primary.withOpacity(m_hover ? 0.12 : 0.07));
        drawing::strokeInside(snapshot, bounds, cornerRadius, 0.7, primary.withOpacity(0.1));
    }
    // The base class draws the label, so it comes last; called earlier, the background would cover
    // the text.
    Gtk::Button::snapshot_vfunc(snapshotRef);
}

}
