/*
 * Makes an entry and its clear button behave as one field. Text changes, typed or set by code,
 * reach the clear button through the entry's property signal. Focus is tracked for the whole box:
 * m_focused, the "focused" style class and focusChanged() change together, and setFocused(false)
 * relies on that flag.
 */
#include "simple/SimpleSearchField.h"

#include "design/Accessibility.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"

#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/root.h>

namespace vantrel {

SimpleSearchField::SimpleSearchField(std::function<void()> submit)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10)
{
    add_css_class("vn-simple-search");
    set_size_request(-1, height);
    set_hexpand(true);
    set_valign(Gtk::Align::CENTER);

    auto* glass = Gtk::make_managed<SymbolImage>("magnifyingglass", 20, FontWeight::semibold);
    glass->add_css_class("vn-secondary");
    glass->set_margin_start(16);
    glass->set_valign(Gtk::Align::CENTER);
    append(*glass);

    m_entry = Gtk::make_managed<VnTextField>(L(prompt()));
    m_entry->text().add_css_class("vn-simple-search-text");
    m_entry->set_hexpand(true);
    m_entry->set_valign(Gtk::Align::CENTER);
    m_entry->set_placeholder_text(L(prompt()));
    m_submit = std::move(submit);
    m_entry->signal_activate().connect([this] {
        if (m_submit)
            m_submit();
    });
    m_entry->property_text().signal_changed().connect(sigc::mem_fun(*this, &SimpleSearchField::updateClearButton));
    append(*m_entry);

    m_clear = Gtk::make_managed<Gtk::Button>();
    m_clear->add_css_class("vn-simple-search-clear");
    m_clear->set_focus_on_click(false);
    m_clear->set_valign(Gtk::Align::CENTER);
    m_clear->set_margin_end(16);
    auto* cross = Gtk::make_managed<SymbolImage>("xmark.circle.fill", 18);
    cross->add_css_class("vn-secondary");
    m_clear->set_child(*cross);
    setTooltip(*m_clear, L("Effacer"));
    setAccessibleName(*m_clear, L("Effacer"));
    // Emptying the text hides this button through updateClearButton; the focus then goes to the
    // entry so that typing can go on.
    m_clear->signal_clicked().connect([this] {
        setText("");
        setFocused(true);
    });
    append(*m_clear);

    // A click anywhere on the rounded field puts the caret in it.
    auto click = Gtk::GestureClick::create();
    click->signal_released().connect([this](int, double, double) {
        // With the focus already inside, the caret and any selection are left alone.
        if (!m_focused)
            m_entry->grab_focus();
    });
    add_controller(click);

    auto focus = Gtk::EventControllerFocus::create();
    // Captured as a raw pointer: a RefPtr held by the controller's own handler would keep it alive
    // in a cycle.
    auto* controller = focus.get();
    auto follow = [this, controller] {
        bool inside = controller->contains_focus();
        // A move between entry and clear button stays inside the box and is not announced.
        if (inside == m_focused)
            return;
        // Set before the signal goes out, because listeners read focused().
        m_focused = inside;
        if (inside)
            add_css_class("focused");
        else
            remove_css_class("focused");
        m_focusChanged.emit();
    };
    // The "leave" signal comes before the controller updates what it
    // contains: the property's change is the one to follow.
    focus->property_contains_focus().signal_changed().connect(follow);
    add_controller(focus);

    updateClearButton();
}

std::string SimpleSearchField::text() const
{
    return m_entry->get_text();
}

void SimpleSearchField::setText(const std::string& text)
{
    // Setting the same text again leaves the caret where it is; a new text puts it at the end
    // (-1).
    if (text == std::string(m_entry->get_text()))
        return;
    m_entry->set_text(text);
    m_entry->set_position(-1);
}

void SimpleSearchField::setFocused(bool focused)
{
    if (focused) {
        m_entry->grab_focus_without_selecting();
        return;
    }
    // Without this check, the root would drop the focus of some other widget.
    if (!m_focused)
        return;
    if (auto* root = get_root())
        root->unset_focus();
}

void SimpleSearchField::updateClearButton()
{
    m_clear->set_visible(!std::string(m_entry->get_text()).empty());
}

}
