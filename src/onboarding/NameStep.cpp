/*
 * Ties a text entry to the wizard's model and shows the resulting greeting under it. Each edit
 * goes to the model first and the greeting is then read back from it, so the wording is the
 * model's alone. Keyboard focus is kept in step both ways: the entry reports gaining and losing
 * it, and the model can ask for it or give it up. The rest is a still picture of a start page,
 * with a globe and an address field made of labels.
 */
#include "onboarding/NameStep.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "design/VantrelGlobe.h"
#include "onboarding/WelcomeSetupModel.h"
#include "platform/Localize.h"

#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/label.h>
#include <gtkmm/root.h>

namespace vantrel {

NameStep::NameStep(WelcomeSetupModel& model)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 26)
    , m_model(model)
{
    add_css_class("vn-name-step");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);

    m_field = Gtk::make_managed<Gtk::Entry>();
    m_field->add_css_class("vn-name-field");
    m_field->set_size_request(fieldWidth, fieldHeight);
    m_field->set_halign(Gtk::Align::CENTER);
    m_field->set_alignment(0.5);
    m_field->set_placeholder_text(L("Votre prénom"));
    m_field->set_has_frame(false);
    setAccessibleName(*m_field, L("Votre prénom"));
    // Filled before signal_changed is connected, so showing the stored name does not write it
    // back. Later the name flows only from the field to the model.
    m_field->set_text(m_model.name());
    // The order matters: the greeting comes from the model, so the new name has to be there before
    // it is read.
    m_field->signal_changed().connect([this] {
        m_model.setName(m_field->get_text());
        refreshGreeting();
    });
    m_field->signal_activate().connect([this] { m_model.primaryAction(); });
    // The controller sits on the entry but also hears focus moving into its inner text widget.
    auto focus = Gtk::EventControllerFocus::create();
    focus->signal_enter().connect([this] { m_model.setNameFocus(true); });
    focus->signal_leave().connect([this] { m_model.setNameFocus(false); });
    m_field->add_controller(focus);
    m_connections += m_model.nameFocusChanged().connect([this] {
        // Our own enter and leave handlers can lead back here, so each branch first checks whether
        // the focus is already as asked.
        if (m_model.nameFocus()) {
            if (!fieldHasFocus())
                m_field->grab_focus();
        } else if (fieldHasFocus()) {
            // Clearing is done on the whole window, so it runs only while the field holds the
            // focus; otherwise it would take it from another widget. The root is null while the
            // field is in no window.
            if (auto* root = m_field->get_root())
                root->unset_focus();
        }
    });
    append(*m_field);

    auto* preview = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    preview->add_css_class("vn-greeting-preview");
    preview->set_size_request(fieldWidth, -1);
    preview->set_halign(Gtk::Align::CENTER);
    auto* globe = Gtk::make_managed<VantrelGlobe>(64, 1, -1, true, false, true);
    globe->set_halign(Gtk::Align::CENTER);
    preview->append(*globe);
    m_greeting = Gtk::make_managed<Gtk::Label>();
    m_greeting->add_css_class("vn-greeting");
    applyFont(*m_greeting, displayFontName(FontWeight::semibold), 20);
    m_greeting->set_ellipsize(Pango::EllipsizeMode::END);
    // Together with the ellipsis and hexpand, this keeps a long name from widening the preview:
    // the label asks for about one character, then fills the width it is given and cuts the text
    // at the end.
    m_greeting->set_max_width_chars(1);
    m_greeting->set_hexpand(true);
    preview->append(*m_greeting);

    auto* address = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    address->add_css_class("vn-greeting-address");
    address->set_size_request(230, 28);
    address->set_halign(Gtk::Align::CENTER);
    auto* glass = Gtk::make_managed<SymbolImage>("magnifyingglass", 10, FontWeight::semibold);
    glass->set_valign(Gtk::Align::CENTER);
    glass->set_margin_start(12);
    address->append(*glass);
    auto* placeholder = Gtk::make_managed<Gtk::Label>(L("Rechercher ou saisir une adresse"));
    applyFont(*placeholder, uiFontName(FontWeight::regular), 10.5);
    placeholder->set_xalign(0);
    placeholder->set_hexpand(true);
    placeholder->set_margin_end(12);
    address->append(*placeholder);
    preview->append(*address);
    append(*preview);

    // Gives the label its first text, since the handler above runs only on edits.
    refreshGreeting();
}

// Asks for the focus within the entry, because the entry itself does not count as focused while
// its text child is.
bool NameStep::fieldHasFocus() const
{
    // The entry's text child holds the focus.
    return (m_field->get_state_flags() & Gtk::StateFlags::FOCUS_WITHIN) == Gtk::StateFlags::FOCUS_WITHIN;
}

void NameStep::refreshGreeting()
{
    std::string greeting = m_model.greeting();
    m_greeting->set_text(greeting);
    // The accessible name is set along with the text, so both say the same greeting.
    setAccessibleName(*m_greeting, greeting);
}

}
