/*
 * Builds the reset card and leads the person from its button to a confirmation dialog and then to
 * the reset. Two members guard the flow: the open dialog and the working flag, each of which
 * blocks a second request. Dialogs are top-level windows that no container owns, so they are
 * created with new and deleted by hand, from an idle callback once they have been answered. The
 * password question stands apart from any card, since the reset calls it as one of its steps.
 */
#include "settings/FactoryResetCard.h"
#include "design/Accessibility.h"

#include "platform/Localize.h"
#include "settings/Row.h"
#include "settings/SettingsCard.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/spinner.h>

namespace vantrel {

namespace {

// Null while the widget is not inside a window; the dialog then opens without a parent.
Gtk::Window* windowOf(Gtk::Widget& widget)
{
    return dynamic_cast<Gtk::Window*>(widget.get_root());
}

// Stands in for a parent where no widget is at hand; null when none of the program's windows has
// the focus.
Gtk::Window* activeWindow()
{
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (window->is_active())
            return window;
    }
    return nullptr;
}

}

FactoryResetCard::FactoryResetCard(FactoryReset::Steps steps)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , m_steps(std::move(steps))
{
    add_css_class("vn-factory-reset");
    set_hexpand(true);
    // Fills in the question only when the given steps bring none, so a test can answer it without
    // a dialog.
    if (!m_steps.passwordsLeft)
        m_steps.passwordsLeft = askAboutPasswordsLeft;

    m_card = Gtk::make_managed<SettingsCard>("Réinitialisation", "arrow.counterclockwise");
    m_control = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    m_control->set_valign(Gtk::Align::CENTER);
    m_button = Gtk::make_managed<Gtk::Button>(L("Réinitialiser…"));
    m_button->add_css_class("destructive-action");
    m_button->signal_clicked().connect(sigc::mem_fun(*this, &FactoryResetCard::ask));
    m_control->append(*m_button);
    m_card->add(*Gtk::make_managed<Row>("Remettre Vantrel à neuf",
        "Efface onglets, espaces, historique, Notebook, réglages, données des sites et signets importés, puis relance Vantrel comme au premier jour.",
        *m_control));
    append(*m_card);
}

FactoryResetCard::~FactoryResetCard()
{
    // Only an unanswered dialog is still held here. An answered one has already been handed to its
    // idle callback and the member set to null, so it is not deleted twice.
    delete m_dialog;
}

void FactoryResetCard::ask()
{
    if (m_working || m_dialog)
        return;
    m_dialog = new Gtk::MessageDialog(L("Réinitialiser Vantrel ?"), false, Gtk::MessageType::WARNING, Gtk::ButtonsType::NONE, true);
    m_dialog->set_secondary_text(L("Cette action est définitive. Vantrel va se relancer."));
    if (auto* parent = windowOf(*this))
        m_dialog->set_transient_for(*parent);
    m_dialog->add_button(L("Tout effacer, sauf mes mots de passe"), keepPasswords)->add_css_class("destructive-action");
    m_dialog->add_button(L("Tout effacer, mots de passe compris"), deletePasswords)->add_css_class("destructive-action");
    m_dialog->add_button(L("Annuler"), cancel);
    // Enter falls on the cancel button, so a hasty key press wipes nothing.
    m_dialog->set_default_response(cancel);
    m_dialog->signal_response().connect(sigc::mem_fun(*this, &FactoryResetCard::answered));
    m_dialog->present();
}

void FactoryResetCard::answered(int response)
{
    // The dialog goes once its signal has returned.
    if (m_dialog) {
        m_dialog->hide();
        // Captures the pointer itself and not the card: the member is cleared just below, and the
        // card may be gone by the time the callback runs.
        Glib::signal_idle().connect_once([dialog = m_dialog] { delete dialog; });
        m_dialog = nullptr;
    }
    // Anything but the two wipe answers counts as a cancel, including the negative response GTK
    // reports when the dialog is closed from its window. The card is then ready to ask again.
    if (response != keepPasswords && response != deletePasswords)
        return;
    m_working = true;
    // The box held the only reference to this managed button, so removing it destroys it; the
    // member must be cleared at once.
    m_control->remove(*m_button);
    m_button = nullptr;
    m_spinner = Gtk::make_managed<Gtk::Spinner>();
    m_spinner->set_spinning(true);
    m_spinner->set_size_request(16, 16);
    setTooltip(*m_spinner, L("Réinitialisation en cours"));
    m_control->append(*m_spinner);
    // Passes a copy of the steps, so the reset does not depend on this card staying alive.
    FactoryReset::run(response == deletePasswords ? FactoryReset::Passwords::deleted : FactoryReset::Passwords::kept, m_steps);
}

void FactoryResetCard::askAboutPasswordsLeft(std::function<void(bool retry)> answer)
{
    auto* dialog = new Gtk::MessageDialog(L("Certains mots de passe sont encore là"), false, Gtk::MessageType::WARNING, Gtk::ButtonsType::NONE, true);
    dialog->set_secondary_text(L("Le trousseau est resté verrouillé ou a refusé de les supprimer. Déverrouillez-le puis réessayez, ou continuez en les gardant."));
    if (auto* parent = activeWindow())
        dialog->set_transient_for(*parent);
    dialog->add_button(L("Continuer en les gardant"), 0);
    dialog->add_button(L("Réessayer"), 1)->add_css_class("suggested-action");
    dialog->set_default_response(1);
    // The handler owns the dialog and defers its deletion. A retry that fails again may open a
    // second dialog before the first is deleted, which is fine because each handler holds its own
    // pointer. "Continuer" reports 0 and gives false; "Réessayer" reports 1 and a closed window a
    // negative number, and both give true.
    dialog->signal_response().connect([dialog, answer = std::move(answer)](int response) {
        dialog->hide();
        Glib::signal_idle().connect_once([dialog] { delete dialog; });
        // Closing the dialog asks again rather than giving up silently.
        answer(response != 0);
    });
    dialog->present();
}

}
