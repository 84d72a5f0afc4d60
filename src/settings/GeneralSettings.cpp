/*
 * Assembles the general pane from cards, tying each control to a preference through a binding or a
 * switch, so there is no save button and no local copy of the values. The constructor fixes the
 * order of the blocks and passes the settings store to three builders, each of which fills one
 * card and keeps pointers to the controls that the accessors hand out. Cards from other parts of
 * the program come through factories, which may give nothing. Some texts and choices are worked
 * out once, while the pane is being built.
 */
#include "settings/GeneralSettings.h"

#include "pages/LogbookPolicyOptions.h"
#include "platform/Localize.h"
#include "settings/DefaultBrowserCard.h"
#include "settings/Row.h"
#include "settings/SettingsBindings.h"
#include "settings/SettingsCard.h"
#include "settings/SettingsSwitch.h"
#include "shell/Shortcuts.h"
#include "storage/SettingsStore.h"

#include <gtkmm/button.h>

#include <algorithm>

namespace vantrel {

// The order of the append calls is the order on screen. The builders must run here, because the
// accessors dereference their pointers without a test.
GeneralSettings::GeneralSettings(SettingsPanes::Context& context)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14)
{
    add_css_class("vn-general-settings");
    set_hexpand(true);

    // Like the other managed widgets, the card belongs to the container it is added to; the member
    // is a plain pointer for the accessor and must not be deleted.
    m_defaultBrowser = Gtk::make_managed<DefaultBrowserCard>();
    append(*m_defaultBrowser);
    appendSlot(SettingsPanes::simpleModeCard, context);
    appendSlot(SettingsPanes::profilesCard, context);
    m_navigation = makeNavigationCard(context.settings);
    append(*m_navigation);
    m_tabs = makeTabsCard(context.settings, context.shortcuts);
    append(*m_tabs);
    m_accessibility = makeAccessibilityCard(context.settings);
    append(*m_accessibility);
    appendSlot(SettingsPanes::factoryResetCard, context);
}

// A place stays empty in two cases: no factory was registered, or the factory returned null for
// this context. Neither leaves a gap, since nothing is appended.
void GeneralSettings::appendSlot(const SettingsPanes::Factory& factory, SettingsPanes::Context& context)
{
    if (!factory)
        return;
    if (auto* card = factory(context))
        append(*card);
}

// Each choice pairs a label with the enum value it stands for. The binding works with the value,
// so changing the order or wording of the labels does not alter what is stored.
SettingsCard* GeneralSettings::makeNavigationCard(SettingsStore& settings)
{
    auto* card = Gtk::make_managed<SettingsCard>("Navigation", "globe");
    m_searchEngine = makeDropDown(Binding<SearchEngine>(settings.searchEngine),
        {
            { "DuckDuckGo", SearchEngine::duckduckgo },
            { "Startpage", SearchEngine::startpage },
            { "Qwant", SearchEngine::qwant },
            { "Ecosia", SearchEngine::ecosia },
            { "Google", SearchEngine::google },
        });
    card->add(*Gtk::make_managed<Row>("Moteur de recherche", *m_searchEngine));
    m_layout = makeSegmented(Binding<LayoutMode>(settings.layout),
        {
            { "Barre latérale", LayoutMode::sidebar },
            { "Barre du haut", LayoutMode::top },
        });
    card->add(*Gtk::make_managed<Row>("Disposition des onglets", *m_layout));
    card->add(*Gtk::make_managed<Row>("Mode compact", "La barre se cache et revient au survol du bord gauche.", *settingsSwitch(settings.compactMode)));
    card->add(*Gtk::make_managed<Row>("Mode Fil", "Chaque recherche devient un fil, ses pages se rangent en sous-onglets.",
        *settingsSwitch(settings.threadMode)));
    return card;
}

namespace {

std::vector<Choice<int64_t>> awakeTabChoices(int64_t stored)
{
    // 3 is the default every fresh start stores: it is offered, and so is
    // any other count found in the preferences, so the picker always shows
    // the value in force.
    std::vector<int64_t> counts { 2, 3, 4, 8 };
    // Inserts an unlisted count at its sorted place: a stored 6 goes before 8 and gives 2, 3, 4,
    // 6, 8, while a stored 12 goes to the end. A stored 4 is found and not repeated, and 0 is left
    // to the entry added last.
    if (stored > 0 && std::find(counts.begin(), counts.end(), stored) == counts.end())
        counts.insert(std::upper_bound(counts.begin(), counts.end(), stored), stored);
    std::vector<Choice<int64_t>> choices;
    for (int64_t count : counts)
        choices.push_back({ std::to_string(count), count });
    // Zero means no limit, so it comes after the largest count instead of first, where its number
    // would put it.
    choices.push_back({ "Sans limite", 0 });
    return choices;
}

}

// Unlike the other two builders, this one also needs the shortcuts, to name the home key in a line
// of text.
SettingsCard* GeneralSettings::makeTabsCard(SettingsStore& settings, Shortcuts& shortcuts)
{
    auto* card = Gtk::make_managed<SettingsCard>("Onglets", "square.on.square");

    // The same options, labels and order as the Logbook page's own picker.
    std::vector<Choice<LogbookPolicy>> policies;
    // Copies the shared options into the picker's own type, so a policy added to that list appears
    // here without a change to this code.
    for (const auto& option : logbookPolicyOptions())
        policies.push_back({ option.label, option.policy });
    m_logbookPolicy = makeDropDown(Binding<LogbookPolicy>(settings.logbookPolicy), policies);
    card->add(*Gtk::make_managed<Row>("À la fermeture d'un onglet", "Le Logbook garde les onglets fermés pour les retrouver plus tard.",
        *m_logbookPolicy));

    // The home shortcut as the person has it now.
    std::string homeDetail = L("Une petite maison à côté de Précédent / Suivant.");
    // Without a shortcut the plain sentence stays, which avoids an empty pair of parentheses. The
    // text is fixed when the card is built, so a shortcut changed later shows only in a newly
    // built pane.
    if (auto combo = shortcuts.combo("home"))
        homeDetail = formatL("Une petite maison à côté de Précédent / Suivant (%@).", { combo->displayText() });
    card->add(*Gtk::make_managed<Row>("Bouton Accueil", homeDetail, *settingsSwitch(settings.showHomeButton)));

    // The example address is only a placeholder: the stored text stays empty until the person
    // types, and empty is itself a valid choice, the program's own start page.
    m_homeURL = makeEntry(Binding<std::string>(settings.homeURL), formatL("ex. %@", { homeAddressExample }));
    // Asks for at least 220 pixels of width so that an address is readable; -1 leaves the height
    // to the entry.
    m_homeURL->set_size_request(220, -1);
    m_homeURL->add_css_class("vn-home-address");
    card->add(*Gtk::make_managed<Row>("Page d'accueil", "Vide : la page de départ Vantrel. Sinon, l'adresse de votre choix.", *m_homeURL));

    card->add(*Gtk::make_managed<Row>("Restaurer la session au lancement", *settingsSwitch(settings.restoreSession)));

    // The stored count is read twice for different ends: the binding follows the preference, while
    // the list is drawn up from its value at this moment.
    m_awakeTabs = makeDropDown(Binding<int64_t>(settings.maxAwakeTabs), awakeTabChoices(settings.maxAwakeTabs.get()));
    card->add(*Gtk::make_managed<Row>("Onglets éveillés en arrière-plan",
        "Au-delà, les plus anciens se mettent en veille. Moins il y en a, moins Vantrel utilise de mémoire.", *m_awakeTabs));

    // Values are minutes, so "1 h" is stored as 60. Zero stands for never, and must not be read as
    // a tab that sleeps at once.
    m_sleep = makeDropDown(Binding<int64_t>(settings.suspendAfterMinutes),
        {
            { "5 min", 5 },
            { "10 min", 10 },
            { "20 min", 20 },
            { "1 h", 60 },
            { "Jamais", 0 },
        });
    card->add(*Gtk::make_managed<Row>("Mettre en veille les onglets inactifs", "Un onglet en veille libère toute sa mémoire et se recharge au clic.",
        *m_sleep));
    return card;
}

SettingsCard* GeneralSettings::makeAccessibilityCard(SettingsStore& settings)
{
    auto* card = Gtk::make_managed<SettingsCard>("Accessibilité", "figure.wave");
    card->add(*Gtk::make_managed<Row>("Mode simple", "Une interface géante et sans piège, pour les personnes âgées ou qui découvrent internet.",
        *settingsSwitch(settings.simpleMode)));
    card->add(*Gtk::make_managed<Row>("Réduire les animations", *settingsSwitch(settings.reduceMotion)));

    // The click handler below holds the settings store by reference, so the store must outlive
    // this button. Unlike the switches around it, the button shows no state: it only clears a
    // flag.
    m_replay = Gtk::make_managed<Gtk::Button>(L("Rejouer"));
    m_replay->set_valign(Gtk::Align::CENTER);
    m_replay->add_css_class("vn-replay-intro");
    // Only the onboarding flag: the terms, the name and every other
    // preference stay as they are. Setting it when it is already false tells
    // no one.
    m_replay->signal_clicked().connect([&settings] { settings.hasOnboarded.set(false); });
    card->add(*Gtk::make_managed<Row>("Animation d'accueil", *m_replay));

    card->add(*Gtk::make_managed<Row>("Rappel de pause", "Après une heure d'écran sans pause, Vantrel vous le glisse discrètement.",
        *settingsSwitch(settings.breakReminder)));
    return card;
}

}
