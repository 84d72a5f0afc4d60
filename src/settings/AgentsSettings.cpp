/*
 * Builds one vertical pane from a banner and three cards, then keeps it in step with the settings
 * store, the shared installer and the pane's own AgentsPaneState. Switches and menus write to the
 * settings, and the changed signals come back to the update methods, which alone decide
 * visibility, labels and sensitivity. Answers from the server travel the same way: a probe changes
 * m_state, whose signals refresh the model menu and the model rows. The widgets have to exist
 * before any signal is connected, because the update methods use the stored pointers without
 * checking them. Two flags, m_refreshingModelMenu and m_choosingInMenu, stop the model menu and
 * the setting from answering each other in a loop.
 */
#include "settings/AgentsSettings.h"

#include "agents/AgentKind.h"
#include "agents/views/AgentMascotView.h"
#include "agents/views/OllamaSetupCard.h"
#include "ai/OllamaInstaller.h"
#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/SteadyWidth.h"
#include "design/Stylesheets.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "platform/Localize.h"
#include "platform/OnDeviceModel.h"
#include "settings/AgentsSettingsRules.h"
#include "settings/Row.h"
#include "settings/SettingsBindings.h"
#include "settings/SettingsCard.h"
#include "settings/SettingsSwitch.h"
#include "storage/SettingsStore.h"

#include <glibmm/main.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/stringobject.h>

#include <algorithm>

namespace vantrel {

namespace {

using namespace AgentsSettingsRules;

constexpr double mascotSize = 46;
// Opacity of the mascots while the agents are switched off; updateEnabled puts them back to 1.0.
constexpr double restingOpacity = 0.35;
// Width in pixels at which the role text under each mascot wraps.
constexpr int roleWidth = 150;

// The label is managed, so the container it is appended to owns it and callers keep only a plain
// pointer.
Gtk::Label* makeLabel(const std::string& text, FontWeight weight, double size)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    applyFont(*label, uiFontName(weight), size);
    return label;
}

}

AgentsSettings::AgentsSettings(SettingsPanes::Context& context)
    : AgentsSettings(context, Options {})
{
}

// Members initialise in the order the header declares them, and that order matters here:
// m_installer reads m_options, and m_state is built on m_installer. On-device availability is
// settled once, at construction, so the texts derived from it stay fixed for the life of the pane.
AgentsSettings::AgentsSettings(SettingsPanes::Context& context, Options options)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14)
    , m_context(context)
    , m_options(std::move(options))
    , m_installer(m_options.installer ? *m_options.installer : OllamaInstaller::shared())
    , m_state(std::make_unique<AgentsPaneState>(m_installer))
    , m_onDeviceAvailable(m_options.onDeviceAvailable.value_or(OnDeviceModel::isAvailable()))
{
    installAreaStylesheet("agentssettings.css");
    add_css_class("vn-agents-settings");
    set_hexpand(true);

    append(*makeBanner());
    m_activation = makeActivationCard();
    append(*m_activation);
    m_engine = makeEngineCard();
    append(*m_engine);
    m_behaviour = makeBehaviourCard();
    append(*m_behaviour);

    auto& settings = m_context.settings;
    // The settings can change after this pane is gone. track_obj ties each lambda to the widget,
    // so its connection ends with the widget instead of calling into freed memory.
    settings.aiEnabled.changed().connect(sigc::track_obj([this] { updateEnabled(); }, *this));
    settings.aiBackend.changed().connect(sigc::track_obj([this] {
        updateEngine();
        // Choosing Ollama looks for its server at once: one started since
        // the program began is found without a restart.
        if (m_context.settings.aiBackend.get() == AIBackendKind::ollama)
            lookForServer();
    }, *this));
    // Once the server answers (a retry, a start, a model pulled), the models
    // listed are the server's.
    m_installer.phase.changed().connect(sigc::track_obj([this] {
        auto kind = m_installer.phase.get().kind;
        if (kind == OllamaPhase::Kind::ready || kind == OllamaPhase::Kind::noModel)
            m_state->probe();
    }, *this));
    settings.ollamaModel.changed().connect(sigc::track_obj([this] { updateModelMenu(); }, *this));
    // The installed list affects both the picker's options and the row buttons, so both are
    // refreshed. The running, pulling and custom values below only change which buttons can be
    // pressed.
    auto refreshModels = [this] {
        updateModelMenu();
        updateModelRows();
    };
    m_state->installed.changed().connect(sigc::track_obj(refreshModels, *this));
    auto refreshButtons = [this] { updateModelRows(); };
    m_state->running.changed().connect(sigc::track_obj(refreshButtons, *this));
    m_state->pulling.changed().connect(sigc::track_obj(refreshButtons, *this));
    m_state->custom.changed().connect(sigc::track_obj(refreshButtons, *this));

    // The make methods leave visibility, button states and the picker's list unset, so each update
    // runs once by hand to show the starting state.
    updateEnabled();
    updateEngine();
    updateModelMenu();
    updateModelRows();

    // Each showing asks the server afresh, whatever the engine.
    m_state->probe();
    signal_map().connect(sigc::track_obj([this] { lookForServer(); }, *this));
}

// Runs on each showing of the pane and when Ollama becomes the engine. The probe refreshes the
// model list in every case, while the installer is asked to look again only if Ollama is the
// chosen engine and its phase is one of the four listed below; a ready installer is left alone.
void AgentsSettings::lookForServer()
{
    m_state->probe();
    if (m_context.settings.aiBackend.get() != AIBackendKind::ollama)
        return;
    // A download or an install under way is left to finish.
    auto kind = m_installer.phase.get().kind;
    if (kind == OllamaPhase::Kind::unknown || kind == OllamaPhase::Kind::failed || kind == OllamaPhase::Kind::notInstalled
        || kind == OllamaPhase::Kind::noModel)
        m_installer.refresh();
}

AgentsSettings::~AgentsSettings()
{
    // The idle callback captures this without track_obj, so it has to be cancelled by hand or it
    // could run on a destroyed pane.
    m_pendingMenuUpdate.disconnect();
}

// Makes one column per agent kind: mascot, name, role. The mascots are also collected in
// m_mascots, since updateEnabled changes their activity and opacity later.
Gtk::Widget* AgentsSettings::makeBanner()
{
    auto* banner = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 18);
    banner->add_css_class("vn-agents-banner");
    // Gives the columns equal widths, so a longer name or role does not push the mascots out of
    // even spacing.
    banner->set_homogeneous(true);
    banner->set_valign(Gtk::Align::CENTER);
    for (AgentKind kind : allAgentKinds) {
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        column->set_hexpand(true);
        column->set_halign(Gtk::Align::CENTER);
        auto* mascot = Gtk::make_managed<AgentMascotView>(kind, AgentActivity::idle, mascotSize);
        mascot->set_halign(Gtk::Align::CENTER);
        m_mascots.push_back(mascot);
        column->append(*mascot);
        auto* name = makeLabel(agentName(kind), FontWeight::semibold, 12);
        name->add_css_class("vn-agents-name");
        column->append(*name);
        auto* role = makeLabel(agentRole(kind), FontWeight::regular, 10);
        role->add_css_class("vn-secondary");
        role->set_wrap(true);
        role->set_justify(Gtk::Justification::CENTER);
        // A wrapping label otherwise asks for a natural width that grows with its text. Limiting
        // that to one character lets the size request below set the width, so each role wraps at
        // roleWidth.
        role->set_max_width_chars(1);
        role->set_size_request(roleWidth, -1);
        role->set_halign(Gtk::Align::CENTER);
        column->append(*role);
        banner->append(*column);
    }
    m_banner = banner;
    return banner;
}

// The speak row and the hide row are both built here, but updateEnabled shows only one at a time:
// speaking while the agents are on, hiding while they are off.
SettingsCard* AgentsSettings::makeActivationCard()
{
    auto& settings = m_context.settings;
    auto* card = Gtk::make_managed<SettingsCard>("Activation", "power");
    m_enabled = settingsSwitch(settings.aiEnabled);
    card->add(*Gtk::make_managed<Row>("Activer les Narvés", "Désactivés, aucun modèle n'est chargé et toute l'interface IA disparaît.", *m_enabled));
    m_speakRow = Gtk::make_managed<Row>("Lire les réponses à voix haute",
        "Avec la voix de l'ordinateur. Le micro (bouton à côté du champ) transcrit ce que vous dites, sur cet ordinateur.",
        *settingsSwitch(settings.agentsSpeak));
    card->add(*m_speakRow);
    m_hideRow = Gtk::make_managed<Row>("Faire disparaître Ivra", "Sinon, il dort gris perle dans la barre, sans bouger.",
        *settingsSwitch(settings.hideZidoreWhenOff));
    card->add(*m_hideRow);
    return card;
}

// Builds the lines of both engines up front. updateEngine then only toggles their visibility, so
// changing engine and back loses neither the widgets nor a typed model name.
SettingsCard* AgentsSettings::makeEngineCard()
{
    auto& settings = m_context.settings;
    auto* card = Gtk::make_managed<SettingsCard>("Moteur", "cpu");

    // The rules keep their own EngineChoice type, free of widgets; the entries are copied into the
    // type the drop-down helper takes, label first.
    std::vector<Choice<AIBackendKind>> engines;
    for (const auto& choice : engineChoices())
        engines.push_back({ choice.label, choice.kind });
    m_engineMenu = makeDropDown(Binding<AIBackendKind>(settings.aiBackend), engines);
    m_engineRow = Gtk::make_managed<Row>("Moteur", onDeviceDetail(m_onDeviceAvailable), *m_engineMenu);
    card->add(*m_engineRow);

    m_warning = Gtk::make_managed<OllamaWarning>();
    card->add(*m_warning);

    // The on-device engine: one line saying whether it can answer here.
    auto status = onDeviceStatus(m_onDeviceAvailable);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    line->add_css_class(m_onDeviceAvailable ? "vn-agents-available" : "vn-agents-unavailable");
    auto* symbol = Gtk::make_managed<SymbolImage>(status.symbol, 11);
    symbol->set_valign(Gtk::Align::CENTER);
    line->append(*symbol);
    m_onDeviceStatus = makeLabel(status.text, FontWeight::regular, 11);
    m_onDeviceStatus->set_xalign(0);
    m_onDeviceStatus->set_wrap(true);
    m_onDeviceStatus->set_hexpand(true);
    line->append(*m_onDeviceStatus);
    m_onDeviceLines = line;
    card->add(*line);

    m_ollamaLines = makeOllamaLines();
    card->add(*m_ollamaLines);
    return card;
}

// Stacks the model picker, the setup card, one row per suggested model and the free entry line. It
// fills m_modelRows, m_custom and m_customDownload, which updateModelRows relies on.
Gtk::Widget* AgentsSettings::makeOllamaLines()
{
    auto& settings = m_context.settings;
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, SettingsCard::lineSpacing);

    m_modelMenu = Gtk::make_managed<Gtk::DropDown>();
    m_modelMenu->set_valign(Gtk::Align::CENTER);
    m_modelMenu->set_halign(Gtk::Align::END);
    // The menu has no list yet and m_modelChoices is empty, so a change reported before the first
    // updateModelMenu falls out at the bounds check in modelMenuChanged.
    m_modelMenu->property_selected().signal_changed().connect([this] { modelMenuChanged(); });
    // The server's answer renames the options ("(non installé)" goes): the
    // menu keeps its width.
    keepWidestChoiceWidth(*m_modelMenu);
    lines->append(*Gtk::make_managed<Row>("Modèle utilisé", *m_modelMenu));

    // The Ollama warning is a widget of its own, added by makeEngineCard above these lines, hence
    // Warning::outside for the card.
    m_setupCard = Gtk::make_managed<OllamaSetupCard>(m_installer, settings, OllamaSetupCard::Warning::outside);
    lines->append(*m_setupCard);

    for (const auto& model : suggestedModels()) {
        auto* button = Gtk::make_managed<Gtk::Button>(L("Télécharger"));
        button->set_valign(Gtk::Align::CENTER);
        // "Télécharger" becomes "Utiliser" once the model is in: the button
        // keeps its size under the pointer.
        keepWidestLabelWidth(*button, { L("Télécharger"), L("Utiliser") });
        auto* row = Gtk::make_managed<Row>(model.label, L("Mémoire conseillée : ") + model.ram, *button);
        std::string id = model.id;
        // What a click does is decided from the state at that moment, not from the button's label.
        // With "gemma3:12b-it-qat" installed, a click on the "gemma3:12b" row stores
        // "gemma3:12b-it-qat", the name the server knows. Without a match it starts a pull,
        // provided the server is running and no other pull is under way.
        button->signal_clicked().connect([this, id] {
            auto& installed = m_state->installed.get();
            if (installedMatch(installed, id))
                m_context.settings.ollamaModel.set(modelToUse(installed, id));
            else if (canDownload(m_state->running.get(), m_state->pulling.get()))
                m_state->pull(id);
        });
        m_modelRows.push_back({ id, row, button });
        lines->append(*row);
    }

    auto* free = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    free->add_css_class("vn-agents-free-model");
    m_custom = Gtk::make_managed<Gtk::Entry>();
    m_custom->set_hexpand(true);
    m_custom->set_valign(Gtk::Align::CENTER);
    std::string placeholder = L("Autre modèle (ex. deepseek-r1:14b)");
    m_custom->set_placeholder_text(placeholder);
    setAccessibleName(*m_custom, placeholder);
    // The typed text lives in m_state->custom; its changed signal runs updateModelRows, which
    // enables or disables the button beside the entry.
    bindEntry(*m_custom, Binding<std::string>(m_state->custom));
    free->append(*m_custom);
    m_customDownload = Gtk::make_managed<Gtk::Button>(L("Télécharger"));
    m_customDownload->set_valign(Gtk::Align::CENTER);
    m_customDownload->signal_clicked().connect([this] {
        // The name goes to the server exactly as typed; the server judges it.
        std::string typed = m_state->custom.get();
        // Checked again at the click, with the same rule that sets the button's sensitivity, so a
        // pull cannot start on an empty name or alongside another.
        if (canDownloadTyped(typed, m_state->running.get(), m_state->pulling.get()))
            m_state->pull(typed);
    });
    free->append(*m_customDownload);
    lines->append(*free);
    return lines;
}

// No row pointers are kept: each switch is tied directly to its setting, and the card is only ever
// shown or hidden as a whole.
SettingsCard* AgentsSettings::makeBehaviourCard()
{
    auto& settings = m_context.settings;
    auto* card = Gtk::make_managed<SettingsCard>("Comportement", "slider.horizontal.3");
    card->add(*Gtk::make_managed<Row>("Recherche web invisible", "Murel consulte le web dans un navigateur caché, sans cookies.",
        *settingsSwitch(settings.agentsCanSearchWeb)));
    card->add(*Gtk::make_managed<Row>("Demander avant chaque clic ou saisie", *settingsSwitch(settings.agentsAskBeforeAction)));
    card->add(*Gtk::make_managed<Row>("Ouvrir les sources automatiquement", *settingsSwitch(settings.agentsAutoOpenSources)));
    card->add(*Gtk::make_managed<Row>("Mode Fil", "Les réponses deviennent des fils, leurs sources des sous-onglets.",
        *settingsSwitch(settings.threadMode)));
    return card;
}

// Turning the agents off leaves the banner and the activation card in place, so the switch that
// turns them on again stays reachable.
void AgentsSettings::updateEnabled()
{
    bool enabled = m_context.settings.aiEnabled.get();
    for (auto* mascot : m_mascots) {
        mascot->setActivity(enabled ? AgentActivity::done : AgentActivity::idle);
        mascot->set_opacity(enabled ? 1.0 : restingOpacity);
    }
    m_speakRow->set_visible(enabled);
    m_hideRow->set_visible(!enabled);
    m_engine->set_visible(enabled);
    m_behaviour->set_visible(enabled);
}

// The two engines are tested separately, so a backend that is neither of them hides both sets of
// lines instead of falling into one.
void AgentsSettings::updateEngine()
{
    bool local = m_context.settings.aiBackend.get() == AIBackendKind::ollama;
    bool onDevice = m_context.settings.aiBackend.get() == AIBackendKind::apple;
    // The explanation speaks of the on-device model only, so it is hidden under Ollama; a row
    // without a detail label is skipped.
    if (auto* detail = m_engineRow->detailLabel())
        detail->set_visible(onDevice);
    m_warning->set_visible(local);
    m_onDeviceLines->set_visible(onDevice);
    m_ollamaLines->set_visible(local);
}

// Reads the labels back from the widget's own list instead of m_modelLabels, so the result is what
// the menu really holds. An item that is not a string gives an empty label, which keeps positions
// aligned, and a menu without a list gives an empty vector.
std::vector<std::string> AgentsSettings::modelMenuLabels() const
{
    std::vector<std::string> labels;
    auto model = m_modelMenu->get_model();
    for (guint index = 0; model && index < model->get_n_items(); ++index) {
        auto item = std::dynamic_pointer_cast<Gtk::StringObject>(model->get_object(index));
        labels.push_back(item ? std::string(item->get_string()) : std::string());
    }
    return labels;
}

// Rebuilds the picker's options from the installed models and the chosen one, then selects the
// chosen one. It runs on a change of setting, on a new installed list, and from the idle callback
// it schedules for itself.
void AgentsSettings::updateModelMenu()
{
    if (m_choosingInMenu) {
        // The menu is still inside its own selection change: a new list now
        // would free the selection while it is telling of the change. The
        // list follows once the menu is done.
        if (!m_pendingMenuUpdate.connected()) {
            m_pendingMenuUpdate = Glib::signal_idle().connect([this] {
                updateModelMenu();
                return false;
            });
        }
        return;
    }
    const auto& installed = m_state->installed.get();
    // The menu shows the model the questions use: without a choice, one the
    // server holds.
    std::string chosen = m_context.settings.ollamaModelAmong(installed);
    auto choices = modelChoices(installed, chosen);
    std::vector<std::string> labels;
    for (const auto& name : choices)
        labels.push_back(choiceLabel(name, installed));
    // Showing the chosen model again writes nothing.
    m_refreshingModelMenu = true;
    // A choice made in the menu itself leaves its list as it is.
    if (choices != m_modelChoices || labels != m_modelLabels) {
        m_modelChoices = std::move(choices);
        m_modelLabels = labels;
        m_modelMenu->set_model(Gtk::StringList::create(std::vector<Glib::ustring>(labels.begin(), labels.end())));
    }
    auto found = std::find(m_modelChoices.begin(), m_modelChoices.end(), chosen);
    // modelChoices always includes the chosen name, so the search finds it and the distance from
    // the start is its position in the menu.
    m_modelMenu->set_selected(static_cast<guint>(found - m_modelChoices.begin()));
    m_refreshingModelMenu = false;
}

// Writes the picked model to the settings. Positions in the menu match positions in
// m_modelChoices; the bounds check also covers GTK's "nothing selected" value, which is larger
// than any real index.
void AgentsSettings::modelMenuChanged()
{
    guint selected = m_modelMenu->get_selected();
    if (m_refreshingModelMenu || selected >= m_modelChoices.size())
        return;
    // Setting the model calls updateModelMenu before set returns. The flag makes that call
    // postpone its work, so it must surround the write exactly.
    m_choosingInMenu = true;
    m_context.settings.ollamaModel.set(m_modelChoices[selected]);
    m_choosingInMenu = false;
}

// A model already installed can be chosen even while the server is silent or a pull runs, so its
// button stays enabled; the others depend on canDownload. Each button's action is worked out again
// on the click.
void AgentsSettings::updateModelRows()
{
    const auto& installed = m_state->installed.get();
    bool downloadable = canDownload(m_state->running.get(), m_state->pulling.get());
    for (auto& model : m_modelRows) {
        bool present = installedMatch(installed, model.id).has_value();
        model.button->set_label(L(present ? "Utiliser" : "Télécharger"));
        model.button->set_sensitive(present || downloadable);
    }
    m_customDownload->set_sensitive(canDownloadTyped(m_state->custom.get(), m_state->running.get(), m_state->pulling.get()));
}

// Registers a factory, so no pane is built until the settings window asks for one. The widget is
// managed and belongs to the container that receives it; it gets default options, hence the shared
// installer.
void installAgentsSettings()
{
    SettingsPanes::ai = [](SettingsPanes::Context& context) -> Gtk::Widget* { return Gtk::make_managed<AgentsSettings>(context); };
}

}
