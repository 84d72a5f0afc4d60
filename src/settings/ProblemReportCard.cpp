/*
 * Lays out two rows, each with a button wired to one action, and leaves the work to ProblemReport.
 * The actions are settled in the constructor, so a click has nothing left to decide.
 */
#include "settings/ProblemReportCard.h"

#include "platform/Localize.h"
#include "settings/Row.h"
#include "settings/SettingsCard.h"
#include "shell/ProblemReport.h"
#include "shell/SessionJournal.h"

#include <gtkmm/button.h>

namespace vantrel {

ProblemReportCard::ProblemReportCard(std::function<void()> report, std::function<void()> showJournal)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
{
    add_css_class("vn-problem-report-card");
    set_hexpand(true);
    // An empty function would throw when called, so each missing action gets its default before it
    // is connected. The shared journal is looked up at the click, not when the card is made.
    if (!report)
        report = [] { ProblemReport::reportProblem(); };
    if (!showJournal)
        showJournal = [] { ProblemReport::revealJournal(SessionJournal::shared()); };

    auto* card = Gtk::make_managed<SettingsCard>("Un souci ?", "exclamationmark.bubble");
    m_write = Gtk::make_managed<Gtk::Button>(L("Écrire…"));
    m_write->set_valign(Gtk::Align::CENTER);
    m_write->signal_clicked().connect(std::move(report));
    card->add(*Gtk::make_managed<Row>("Signaler un problème",
        "Prépare un e-mail pour Tessaly Labs avec la version de Vantrel et son journal. Vous le relisez avant de l'envoyer.", *m_write));
    m_show = Gtk::make_managed<Gtk::Button>(L("Afficher"));
    m_show->set_valign(Gtk::Align::CENTER);
    m_show->signal_clicked().connect(std::move(showJournal));
    card->add(*Gtk::make_managed<Row>("Journal de Vantrel",
        "Les erreurs et les plantages, gardés sur cet ordinateur. Ni pages visitées, ni mots de passe.", *m_show));
    append(*card);
}

}
