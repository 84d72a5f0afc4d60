/*
 * Builds the pane's cards in the constructor and afterwards keeps the list of logins in step with
 * what it shows. showCredentials rebuilds the rows from the store's logins, the search text and
 * m_revealed, so a change to one of these has to be followed by a call to it. A reveal goes from
 * the row's button through toggleReveal to the owner check, whose answer puts the password in
 * m_revealed and rebuilds the list. The store, the generator, the owner check and the keyring
 * manager all come in through Services, which sharedServices fills with the program's own.
 */
#include "settings/PasswordSettings.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/WrappingLabel.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "library/PasswordGenerator.h"
#include "library/PasswordStore.h"
#include "platform/LocaleText.h"
#include "platform/CountedText.h"
#include "platform/Localize.h"
#include "platform/UserLanguages.h"
#include "settings/BigStat.h"
#include "settings/Row.h"
#include "settings/SettingsCard.h"
#include "settings/SettingsSwitch.h"
#include "sidebar/FaviconView.h"
#include "storage/SettingsStore.h"
#include "web/OwnerAuthentication.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <giomm/desktopappinfo.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <pangomm/attrlist.h>

namespace vantrel {

namespace {

void applyMonospace(Gtk::Label& label, double size, Pango::Weight weight)
{
    Pango::FontDescription font;
    font.set_family("monospace");
    font.set_weight(weight);
    // An absolute size is given in Pango units, hence the scale: 16 becomes 16 * 1024 = 16384.
    font.set_absolute_size(size * PANGO_SCALE);
    Pango::AttrList attributes;
    auto attribute = Pango::Attribute::create_attr_font_desc(font);
    attributes.insert(attribute);
    label.set_attributes(attributes);
}

void removeChildren(Gtk::Box& box)
{
    // Asks for the first child again on each turn, because remove has just unlinked the previous
    // one.
    while (auto* child = box.get_first_child())
        box.remove(*child);
}

}

// The store is held by reference and must outlive the panes made with it. The keyring manager is
// looked up on each call, so one installed meanwhile is found for the next pane.
PasswordSettings::Services PasswordSettings::sharedServices()
{
    return Services {
        PasswordStore::shared(),
        [] { return generatePassword(); },
        [](const std::string& reason, std::function<void(bool)> reply) { askOwner(reason, OwnerCheckPurpose::reveal, std::move(reply)); },
        findKeyringManager(),
    };
}

const std::vector<std::string>& PasswordSettings::keyringManagerIDs()
{
    static const std::vector<std::string> ids {
        "org.gnome.seahorse.Application.desktop",
        "seahorse.desktop",
        "org.kde.kwalletmanager5.desktop",
        "org.kde.kwalletmanager.desktop",
    };
    return ids;
}

Glib::RefPtr<Gio::AppInfo> PasswordSettings::findKeyringManager()
{
    for (const auto& id : keyringManagerIDs()) {
        // An id with no desktop entry installed gives an empty pointer, and the next one is tried.
        if (auto found = Gio::DesktopAppInfo::create(id))
            return found;
    }
    return {};
}

std::vector<SavedCredential> PasswordSettings::filtered(const std::vector<SavedCredential>& credentials, const std::string& query)
{
    if (query.empty())
        return credentials;
    std::vector<SavedCredential> kept;
    for (const auto& credential : credentials) {
        // The site is matched as the row shows it, port included, so "8443" finds a login saved
        // for example.org:8443.
        if (containsIgnoringCase(siteText(credential), query) || containsIgnoringCase(credential.username, query))
            kept.push_back(credential);
    }
    return kept;
}

std::string PasswordSettings::revealReason(const SavedCredential& credential)
{
    // Names the bare host, without the port that siteText adds.
    return L("afficher le mot de passe de ") + credential.host;
}

std::string PasswordSettings::siteText(const SavedCredential& credential)
{
    return credential.port ? credential.host + ":" + std::to_string(*credential.port) : credential.host;
}

// Both the settings and the store inside the services are kept by reference, so they must outlive
// the pane. m_self is a shared cell that points back at the pane, for replies that may come after
// it is gone.
PasswordSettings::PasswordSettings(SettingsStore& settings, Services services)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14)
    , m_settings(settings)
    , m_services(std::move(services))
    , m_self(std::make_shared<PasswordSettings*>(this))
{
    add_css_class("vn-password-settings");
    set_hexpand(true);

    // 1. The counters.
    auto* counters = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    counters->set_homogeneous(true);
    // The zero and the singular are placeholders until showCredentials sets the real count at the
    // end of the constructor.
    m_count = Gtk::make_managed<BigStat>("0", "identifiant enregistré", "key.fill", "yellow");
    counters->append(*m_count);
    counters->append(*Gtk::make_managed<BigStat>(L("Session"), "mot de passe requis pour afficher ou remplir", "touchid", "pink"));
    counters->append(*Gtk::make_managed<BigStat>(L("Trousseau"), "le coffre natif de Linux", "lock.shield.fill", "blue"));
    append(*counters);

    // 2. The keyring.
    auto* keyring = Gtk::make_managed<SettingsCard>("Trousseau du système", "lock.shield.fill");
    keyring->add(*Gtk::make_managed<Row>("Proposer de remplir automatiquement",
        "Dès qu'un site demande votre mot de passe, Vantrel propose de le remplir après vérification.",
        *settingsSwitch(settings.offerAutofill)));
    keyring->add(*Gtk::make_managed<Row>("Utiliser aussi le trousseau du système",
        "Si un site a déjà un mot de passe dans votre trousseau (enregistré par une autre app), Vantrel le propose.",
        *settingsSwitch(settings.useSystemKeyring)));
    keyring->add(*Gtk::make_managed<Row>("Mots de passe forts à l'inscription",
        "Sur un formulaire de création de compte, Vantrel propose un mot de passe solide et le garde pour vous.",
        *settingsSwitch(settings.suggestStrongPasswords)));
    auto* where = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    where->append(*secondaryNote(L("Vos identifiants sont des mots de passe du trousseau du système, marqués « Enregistré par Vantrel »."), 11));
    if (m_services.keyringManager) {
        m_keyringButton = Gtk::make_managed<Gtk::Button>(L("Ouvrir le trousseau"));
        m_keyringButton->add_css_class("vn-small-button");
        m_keyringButton->set_valign(Gtk::Align::CENTER);
        m_keyringButton->signal_clicked().connect(sigc::mem_fun(*this, &PasswordSettings::openKeyringManager));
        where->append(*m_keyringButton);
    }
    keyring->add(*where);
    append(*keyring);

    // 3. The generator.
    auto* generator = Gtk::make_managed<SettingsCard>("Générateur", "wand.and.stars");
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_generated = Gtk::make_managed<Gtk::Label>();
    m_generated->add_css_class("vn-generated-password");
    m_generated->set_selectable(true);
    m_generated->set_xalign(0);
    m_generated->set_hexpand(true);
    applyMonospace(*m_generated, 16, Pango::Weight::MEDIUM);
    line->append(*m_generated);
    m_regenerate = Gtk::make_managed<Gtk::Button>();
    m_regenerate->set_child(*Gtk::make_managed<SymbolImage>("arrow.clockwise", 13));
    setTooltip(*m_regenerate, L("Nouveau mot de passe"));
    setAccessibleName(*m_regenerate, L("Nouveau mot de passe"));
    m_regenerate->set_valign(Gtk::Align::CENTER);
    m_regenerate->signal_clicked().connect(sigc::mem_fun(*this, &PasswordSettings::generate));
    line->append(*m_regenerate);
    m_copy = Gtk::make_managed<Gtk::Button>(L("Copier"));
    m_copy->set_valign(Gtk::Align::CENTER);
    m_copy->signal_clicked().connect(sigc::mem_fun(*this, &PasswordSettings::copyGenerated));
    line->append(*m_copy);
    generator->add(*line);
    append(*generator);
    // Gives the label its first password, so there is no need to press the button first; the label
    // has to exist by now.
    generate();

    // 4. The saved logins.
    auto* logins = Gtk::make_managed<SettingsCard>("Identifiants", "person.badge.key.fill");
    m_search = Gtk::make_managed<Gtk::Entry>();
    m_search->set_placeholder_text(L("Rechercher"));
    setAccessibleName(*m_search, L("Rechercher"));
    // showCredentials uses m_list, which is made just below; nothing edits the search text before
    // then.
    m_search->signal_changed().connect(sigc::mem_fun(*this, &PasswordSettings::showCredentials));
    logins->add(*m_search);
    m_list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    m_list->add_css_class("vn-credential-list");
    logins->add(*m_list);
    append(*logins);

    // Needs the counter, the search field and the list, so it runs once all three exist.
    showCredentials();
    // Tracking the pane ends the connection with it, so a later change in the store does not call
    // into a destroyed pane.
    m_services.store.credentials.changed().connect(sigc::track_obj([this] {
        // A password on screen goes with its login.
        std::set<std::string> ids;
        for (const auto& credential : m_services.store.credentials.get())
            ids.insert(credential.id());
        // If the entry stayed, a login deleted and later saved again under the same id would show
        // the old password without a new check.
        std::erase_if(m_revealed, [&](const auto& entry) { return !ids.contains(entry.first); });
        showCredentials();
    }, *this));
}

// A reply that has already locked its weak pointer keeps the shared cell alive beyond the pane, so
// the cell is set to null for the reply's second test to see. When nobody else holds the cell,
// lock() fails by itself.
PasswordSettings::~PasswordSettings()
{
    *m_self = nullptr;
}

void PasswordSettings::showCredentials()
{
    const auto& all = m_services.store.credentials.get();
    // Counts the whole store, whatever the search: with 12 logins saved and 2 matching, the tile
    // says 12 above two rows.
    m_count->setValue(std::to_string(all.size()));
    // French uses the singular for 0 as well as for 1, so a plain comparison with 1 would not do.
    m_count->setLabel(takesFrenchPlural(static_cast<int64_t>(all.size())) ? "identifiants enregistrés" : "identifiant enregistré");
    removeChildren(*m_list);
    // The previous note was removed with the other children, so the pointer must not outlast it
    // when the store has logins again.
    m_emptyNote = nullptr;
    // Depends on the store and not on the search: a query that matches nothing leaves the list
    // blank, without this note.
    if (all.empty()) {
        m_emptyNote = secondaryNote(L("Aucun mot de passe enregistré. Vantrel vous proposera de les garder quand vous vous connectez."), 11);
        m_list->append(*m_emptyNote);
    }
    for (const auto& credential : filtered(all, m_search->get_text()))
        m_list->append(*makeCredentialRow(credential));
}

// Returns a managed row that has no parent yet; the caller must append it for the list to own it.
// The handlers capture the credential by value, because the one passed in lives only as long as
// the caller's filtered copy.
Gtk::Widget* PasswordSettings::makeCredentialRow(const SavedCredential& credential)
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    row->add_css_class("vn-credential-row");
    row->set_margin_top(3);
    row->set_margin_bottom(3);
    row->set_name(credential.id());

    auto* icon = Gtk::make_managed<FaviconView>(credential.host, std::string(), 22);
    icon->set_valign(Gtk::Align::CENTER);
    row->append(*icon);

    auto* names = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    names->set_valign(Gtk::Align::CENTER);
    names->set_hexpand(true);
    auto* host = Gtk::make_managed<Gtk::Label>(siteText(credential));
    host->set_xalign(0);
    host->set_ellipsize(Pango::EllipsizeMode::END);
    // Keeps the natural width small, so a long host is cut with an ellipsis in the space the
    // column gets instead of pushing the buttons outwards.
    host->set_max_width_chars(1);
    applyFont(*host, uiFontName(FontWeight::medium), 13);
    names->append(*host);
    // A login can have no user name; the dash keeps the second line from being blank.
    auto* user = Gtk::make_managed<Gtk::Label>(credential.username.empty() ? std::string("—") : credential.username);
    user->add_css_class("vn-secondary");
    user->set_xalign(0);
    user->set_ellipsize(Pango::EllipsizeMode::END);
    user->set_max_width_chars(1);
    applyFont(*user, uiFontName(FontWeight::regular), 11);
    names->append(*user);
    row->append(*names);

    // Looked up once for both the password label and the button's caption, so the two agree.
    auto shown = m_revealed.find(credential.id());
    if (shown != m_revealed.end()) {
        auto* password = Gtk::make_managed<Gtk::Label>(shown->second);
        password->add_css_class("vn-revealed-password");
        password->set_selectable(true);
        password->set_valign(Gtk::Align::CENTER);
        applyMonospace(*password, 13, Pango::Weight::NORMAL);
        row->append(*password);
    }
    auto* reveal = Gtk::make_managed<Gtk::Button>(shown != m_revealed.end() ? L("Masquer") : L("Afficher"));
    reveal->add_css_class("vn-reveal-button");
    reveal->set_valign(Gtk::Align::CENTER);
    // The row is built again once the answer changes it: the action runs
    // after the click's own handling, never under the button it removes.
    reveal->signal_clicked().connect([this, credential] {
        // Tracked, so the call is dropped if the pane is destroyed before the main loop is idle.
        Glib::signal_idle().connect_once(sigc::track_obj([this, credential] { toggleReveal(credential); }, *this));
    });
    row->append(*reveal);

    auto* remove = Gtk::make_managed<Gtk::Button>();
    remove->add_css_class("flat");
    remove->add_css_class("vn-trash-button");
    remove->set_valign(Gtk::Align::CENTER);
    remove->set_child(*Gtk::make_managed<SymbolImage>("trash", 13));
    setTooltip(*remove, L("Supprimer"));
    setAccessibleName(*remove, L("Supprimer"));
    // At once, without asking; the store lists the keyring again.
    remove->signal_clicked().connect([this, credential] {
        // The row is not taken out here: it goes when the store's list changes and showCredentials
        // runs again.
        Glib::signal_idle().connect_once(sigc::track_obj([this, credential] { m_services.store.remove(credential); }, *this));
    });
    row->append(*remove);
    return row;
}

// A password on screen is hidden at once, without a check. Otherwise this only starts the owner
// check, and the rest happens in its reply, so a caller must not expect the password to be in
// revealed() on return.
void PasswordSettings::toggleReveal(const SavedCredential& credential)
{
    std::string id = credential.id();
    if (auto shown = m_revealed.find(id); shown != m_revealed.end()) {
        // Overwrites the map's copy while the iterator is still valid; the erase after it ends the
        // string.
        std::fill(shown->second.begin(), shown->second.end(), '\0');
        m_revealed.erase(shown);
        showCredentials();
        return;
    }
    if (m_asking.contains(id))
        return;
    // With no way to check the owner, the password stays hidden.
    if (!m_services.askOwner)
        return;
    // Entered before the question is asked, so that even a reply given during the call finds the
    // id to erase. Added afterwards, it would stay and block every later attempt for this login.
    m_asking.insert(id);
    // The reply may outlive both the pane and the row, so it carries a weak pointer and its own
    // copies of the credential and the id.
    m_services.askOwner(revealReason(credential), [self = std::weak_ptr<PasswordSettings*>(m_self), credential, id](bool granted) {
        auto pane = self.lock();
        if (!pane || !*pane)
            return;
        PasswordSettings& settings = **pane;
        // Done before the answer is looked at, so a refusal still leaves the owner free to try
        // again.
        settings.m_asking.erase(id);
        // Refused, cancelled or impossible to check: nothing shows.
        if (!granted)
            return;
        // Read from the store only once the check has passed. When the store has no password to
        // give, nothing changes on screen and the next click asks again.
        auto password = settings.m_services.store.password(credential);
        if (!password)
            return;
        settings.m_revealed[id] = *password;
        settings.showCredentials();
    });
}

void PasswordSettings::generate()
{
    // The text is kept beside the label because copyGenerated takes it from here. Without a
    // generator both are empty.
    m_generatedText = m_services.generate ? m_services.generate() : std::string();
    m_generated->set_text(m_generatedText);
}

void PasswordSettings::copyGenerated()
{
    // Copies the whole password, whatever part of the label is selected.
    get_clipboard()->set_text(m_generatedText);
}

void PasswordSettings::openKeyringManager()
{
    if (!m_services.keyringManager)
        return;
    auto context = get_display()->get_app_launch_context();
    // Has to come before the launch, since the new program takes its environment from this
    // context.
    giveUserLanguage(G_APP_LAUNCH_CONTEXT(context->gobj()));
    try {
        // The empty list means the manager opens with no file. A failed start throws, and the
        // error is caught here so that it does not escape from the click handler; it goes to the
        // log and the pane stays as it was.
        m_services.keyringManager->launch(std::vector<Glib::RefPtr<Gio::File>>(), context);
    } catch (const Glib::Error& error) {
        g_warning("The keyring manager did not start: %s", error.what());
    }
}

}
