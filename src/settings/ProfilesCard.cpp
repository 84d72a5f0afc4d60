/*
 * Shows a snapshot of the profile directory as rows and sends the clicks back to it. m_list is
 * filled from the directory and rebuildRows() turns it into widgets; a closed sheet or a finished
 * deletion leads to reload(), which does both again. One sheet and one alert at a time are tracked
 * in m_sheet and m_alert. Their callbacks reach the card through a weak pointer to m_self, since
 * they can run after it is gone. The directory is held by reference and must outlive the card.
 */
#include "settings/ProfilesCard.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "platform/Localize.h"
#include "profiles/ProfileAvatar.h"
#include "profiles/ProfileDirectory.h"
#include "profiles/ProfileRules.h"
#include "profiles/ProfileSheet.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

namespace vantrel {

namespace {

// One localized string serves as tooltip and accessible name, since a button that shows just a
// symbol has no text for a screen reader to read. The caller connects the click.
Gtk::Button* iconButton(const std::string& symbol, const std::string& help)
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("flat");
    button->add_css_class("vn-profile-row-icon");
    button->set_valign(Gtk::Align::CENTER);
    button->set_child(*Gtk::make_managed<SymbolImage>(symbol, 12, FontWeight::medium));
    std::string name = L(help);
    setTooltip(*button, name);
    setAccessibleName(*button, name);
    return button;
}

}

ProfilesCard::ProfilesCard(ProfileDirectory& directory)
    : SettingsCard("Profils", "person.2.fill")
    , m_directory(directory)
    , m_list(directory.all())
    , m_self(std::make_shared<ProfilesCard*>(this))
{
    add_css_class("vn-profiles-card");
    // The rows get a box of their own so that rebuildRows() can empty it without touching the
    // button and the note below.
    m_rowsBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, SettingsCard::lineSpacing);
    add(*m_rowsBox);

    m_new = Gtk::make_managed<Gtk::Button>();
    m_new->add_css_class("vn-new-profile-button");
    m_new->set_halign(Gtk::Align::START);
    auto* face = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    face->append(*Gtk::make_managed<SymbolImage>("plus.circle.fill", 12, FontWeight::medium));
    auto* label = Gtk::make_managed<Gtk::Label>(L("Nouveau profil"));
    applyFont(*label, uiFontName(FontWeight::medium), 12);
    face->append(*label);
    m_new->set_child(*face);
    setAccessibleName(*m_new, L("Nouveau profil"));
    m_new->signal_clicked().connect([this] { showSheet(std::nullopt); });
    add(*m_new);

    auto* note = Gtk::make_managed<Gtk::Label>(
        L("Chaque profil a ses propres onglets, historique, favoris, signets, Notebook, cookies et mots de passe. Les réglages de Vantrel "
          "sont communs."));
    note->add_css_class("vn-secondary");
    note->set_xalign(0);
    note->set_wrap(true);
    applyFont(*note, uiFontName(FontWeight::regular), 11);
    add(*note);

    rebuildRows();
}

// The inner pointer is cleared first: closing the sheet may run its callback while m_self still
// exists, and the null keeps that callback away from a card being destroyed. The alert was made
// with plain new, so it must be deleted by hand. A null m_alert means its response handler has
// already arranged that, so it is never deleted twice.
ProfilesCard::~ProfilesCard()
{
    *m_self = nullptr;
    if (m_alert) {
        auto* alert = m_alert;
        m_alert = nullptr;
        alert->hide();
        Glib::signal_idle().connect_once([alert] { delete alert; });
    }
    if (m_sheet)
        m_sheet->close();
}

void ProfilesCard::reload()
{
    m_list = m_directory.all();
    rebuildRows();
}

// Rows are made afresh rather than updated, so widget pointers taken from rows() before this call
// must not be kept. m_rows is cleared along with the widgets it points to.
void ProfilesCard::rebuildRows()
{
    while (auto* child = m_rowsBox->get_first_child())
        m_rowsBox->remove(*child);
    m_rows.clear();
    Uuid currentID = m_directory.current().id;
    for (const auto& profile : m_list) {
        // The rules decide from the profile and the current id which buttons the row gets. A
        // button that is not allowed is not created, and its field in RowWidgets stays null.
        auto actions = ProfileRules::rowActions(profile, currentID);
        RowWidgets widgets { profile };
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        row->add_css_class("vn-profile-row");
        auto* avatar = Gtk::make_managed<ProfileAvatar>(profile, 28);
        avatar->set_valign(Gtk::Align::CENTER);
        row->append(*avatar);

        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
        texts->set_valign(Gtk::Align::CENTER);
        texts->set_hexpand(true);
        widgets.name = Gtk::make_managed<Gtk::Label>(profile.name);
        widgets.name->set_xalign(0);
        widgets.name->set_ellipsize(Pango::EllipsizeMode::END);
        applyFont(*widgets.name, uiFontName(FontWeight::semibold), 13);
        texts->append(*widgets.name);
        widgets.badge = Gtk::make_managed<Gtk::Label>(actions.badge);
        widgets.badge->add_css_class("vn-secondary");
        widgets.badge->set_xalign(0);
        applyFont(*widgets.badge, uiFontName(FontWeight::regular), 11);
        texts->append(*widgets.badge);
        row->append(*texts);

        // The click handlers keep copies, of the id or of the whole profile, because reload()
        // replaces m_list and a reference into it would dangle.
        Uuid id = profile.id;
        if (actions.open) {
            widgets.open = Gtk::make_managed<Gtk::Button>(L("Ouvrir"));
            widgets.open->add_css_class("vn-profile-open");
            widgets.open->set_valign(Gtk::Align::CENTER);
            setAccessibleName(*widgets.open, formatL("Ouvrir %@", { profile.name }));
            widgets.open->signal_clicked().connect([this, id] { m_directory.switchTo(id); });
            row->append(*widgets.open);
        }
        widgets.edit = iconButton("pencil", "Modifier");
        widgets.edit->signal_clicked().connect([this, profile] { showSheet(profile); });
        row->append(*widgets.edit);
        if (actions.remove) {
            widgets.remove = iconButton("trash", "Supprimer");
            widgets.remove->add_css_class("vn-profile-delete");
            widgets.remove->signal_clicked().connect([this, profile] { confirmDelete(profile); });
            row->append(*widgets.remove);
        }
        widgets.row = row;
        m_rowsBox->append(*row);
        m_rows.push_back(widgets);
    }
}

// An empty `editing` asks for a new profile. While a sheet is up, another call brings it forward
// and drops its own `editing`: with A's sheet open, the pencil of B shows A's sheet again.
void ProfilesCard::showSheet(std::optional<ZelthProfile> editing)
{
    if (m_sheet) {
        m_sheet->present();
        return;
    }
    std::weak_ptr<ProfilesCard*> self = m_self;
    m_sheet = ProfileSheet::present(*this, m_directory, std::move(editing), [self] {
        if (auto card = self.lock(); card && *card) {
            (*card)->m_sheet = nullptr;
            (*card)->reload();
        }
    });
}

// Asks the question and returns; the removal happens in the response handler. While an alert is
// up, a further click is ignored, even for another profile.
void ProfilesCard::confirmDelete(const ZelthProfile& profile)
{
    if (m_alert)
        return;
    auto* parent = dynamic_cast<Gtk::Window*>(get_root());
    auto* alert = new Gtk::MessageDialog(formatL("Supprimer « %@ » ?", { profile.name }), false, Gtk::MessageType::QUESTION,
        Gtk::ButtonsType::NONE, true);
    alert->add_css_class("vn-profile-delete-alert");
    alert->set_secondary_text(L("Ses onglets, son historique, ses cookies et ses données seront effacés de cet ordinateur."));
    alert->add_button(L("Annuler"), Gtk::ResponseType::CANCEL);
    auto* confirm = alert->add_button(L("Supprimer"), Gtk::ResponseType::ACCEPT);
    confirm->add_css_class("destructive-action");
    // Activating the default keeps the profile: the destructive button has to be chosen on
    // purpose.
    alert->set_default_response(Gtk::ResponseType::CANCEL);
    if (parent)
        alert->set_transient_for(*parent);
    m_alert = alert;

    std::weak_ptr<ProfilesCard*> self = m_self;
    // `profile` may be gone by the time the person answers, so the handler takes a copy of the id.
    Uuid id = profile.id;
    ProfileDirectory* directory = &m_directory;
    alert->signal_response().connect([alert, self, id, directory](int response) {
        // Closing the alert either way clears the question.
        if (auto card = self.lock(); card && *card)
            (*card)->m_alert = nullptr;
        alert->hide();
        // This lambda belongs to the alert that is emitting the signal. Deleting the alert here
        // would destroy the lambda with its captures, and `id`, `self` and `directory` are still
        // read below; the idle call waits until the emission is over.
        Glib::signal_idle().connect_once([alert] { delete alert; });
        if (response != Gtk::ResponseType::ACCEPT)
            return;
        // Any answer but ACCEPT has returned by now. The row stays until the directory reports
        // that it is done, and if the card has gone meanwhile there is nothing to reload.
        directory->remove(id, [self] {
            if (auto card = self.lock(); card && *card)
                (*card)->reload();
        });
    });
    alert->present();
}

}
