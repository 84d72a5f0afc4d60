/*
 * Builds a fixed notice for a settings pane: message() picks a localized sentence from the
 * SettingsPane value, and the constructor puts it in a wrapping label inside one card. The text is
 * chosen once, when the widget is made. m_message only borrows the label, which belongs to the
 * widget tree.
 */
#include "settings/PendingPane.h"

#include "design/Fonts.h"
#include "design/Typography.h"
#include "platform/Localize.h"
#include "settings/SettingsCard.h"

#include <gtkmm/label.h>

namespace vantrel {

PendingPane::PendingPane(SettingsPane pane)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14)
{
    add_css_class("vn-pending-pane");
    auto* card = Gtk::make_managed<SettingsCard>("Bientôt", "clock");
    m_message = Gtk::make_managed<Gtk::Label>(message(pane));
    m_message->add_css_class("vn-pending-pane-message");
    m_message->set_xalign(0);
    m_message->set_wrap(true);
    // WORD_CHAR also breaks inside a word that is too long for the line, so a long translated word
    // need not widen the pane.
    m_message->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    applyFont(*m_message, uiFontName(FontWeight::regular), 13);
    card->add(*m_message);
    append(*card);
}

std::string PendingPane::message(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general:
        // `general` has no sentence of its own: it leaves the switch and takes the last return, as
        // would a value that matches no enumerator. With no default label, a compiler can warn
        // when a pane is added to the enum without a case here.
        break;
    case SettingsPane::appearance:
        return L("Les réglages d'apparence arrivent dans une prochaine version de Vantrel.");
    case SettingsPane::importer:
        return L("L'import depuis vos anciens navigateurs arrive dans une prochaine version de Vantrel.");
    case SettingsPane::extensions:
        return L("Les extensions arrivent dans une prochaine version de Vantrel.");
    case SettingsPane::shield:
        return L("Les réglages du bouclier arrivent dans une prochaine version de Vantrel. Le bouclier, lui, protège déjà vos pages.");
    case SettingsPane::passwords:
        return L("La gestion des mots de passe enregistrés arrive dans une prochaine version de Vantrel.");
    case SettingsPane::ai:
        return L("Les réglages des Narvés arrivent dans une prochaine version de Vantrel.");
    case SettingsPane::tv:
        return L("Les réglages de Vantrel Cinéma arrivent dans une prochaine version de Vantrel.");
    case SettingsPane::updates:
        return L("Les réglages des mises à jour arrivent dans une prochaine version de Vantrel.");
    case SettingsPane::shortcuts:
        return L("La personnalisation des raccourcis arrive dans une prochaine version de Vantrel.");
    case SettingsPane::legal:
        return L("Les mentions légales et le signalement d'un souci arrivent dans une prochaine version de Vantrel.");
    }
    return L("Ce volet arrive dans une prochaine version de Vantrel.");
}

}
