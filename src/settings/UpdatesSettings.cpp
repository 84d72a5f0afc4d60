/*
 * Builds the updates pane from the updater's observable values and the user's settings, and keeps
 * it in step with them. Data flows one way: a change in the updater triggers the redraw that
 * covers it, from moving only the progress bar up to replacing the status line or the history
 * card. Presses flow the other way, through act() to the updater, whose state change then comes
 * back as a redraw. The status line is rebuilt from idle work, while the rest is updated directly
 * inside the change signals. Widgets are managed by their containers, so member pointers to
 * rebuilt parts are reset or reassigned whenever those parts are removed.
 */
#include "settings/UpdatesSettings.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/WrappingLabel.h"
#include "design/Stylesheets.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "design/VnCard.h"
#include "design/VnPrimaryButtonStyle.h"
#include "design/VnQuietButtonStyle.h"
#include "platform/Localize.h"
#include "settings/Row.h"
#include "settings/SettingsBindings.h"
#include "settings/SettingsCard.h"
#include "settings/SettingsSwitch.h"
#include "settings/UpdateStatusDot.h"
#include "settings/UpdatesSettingsRules.h"
#include "storage/SettingsStore.h"
#include "updates/UpdateHero.h"
#include "updates/UpdateHighlights.h"
#include "updates/UpdateIllustration.h"
#include "updates/Updater.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/spinner.h>

namespace vantrel {

namespace Rules = UpdatesSettingsRules;

namespace {

constexpr double heroHeight = 150;

// The label is managed, so the container it is appended to owns it. Nothing is translated here:
// callers run their fixed texts through L first. Without a class the text keeps the colour it
// inherits.
Gtk::Label* textLabel(const std::string& text, const std::string& face, double size, const char* cssClass = nullptr)
{
    auto* label = wrappingLabel(text, face, size, Gtk::Align::START);
    if (cssClass)
        label->add_css_class(cssClass);
    return label;
}

// A text drawn in one of the kinds' colours.
Gtk::Label* colouredLabel(const std::string& text, const char* colour, const std::string& face, double size)
{
    auto* label = Gtk::make_managed<Gtk::Label>();
    // The text lands inside Pango markup, where a bare ampersand or angle bracket would break the
    // parsing, hence the escaping. The colour goes in as is and must be a value Pango accepts.
    setMarkupInFont(*label, "<span foreground=\"" + std::string(colour) + "\">" + Glib::Markup::escape_text(text) + "</span>", face, size);
    label->set_xalign(0);
    return label;
}

}

// With default options the pane follows the shared updater and reads the time from now.
UpdatesSettings::UpdatesSettings(SettingsPanes::Context& context)
    : UpdatesSettings(context, Options {})
{
}

// The order of the body matters: the status card comes first, the kinds card must be in the box
// before the history is placed after it, and the signals are connected once the widgets their
// handlers touch exist.
UpdatesSettings::UpdatesSettings(SettingsPanes::Context& context, Options options)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14)
    , m_context(context)
    , m_updater(options.updater ? *options.updater : Updater::shared())
    , m_clock(options.clock ? std::move(options.clock) : Clock(now))
{
    installAreaStylesheet("updates.css");
    installAreaStylesheet("updatessettings.css");
    add_css_class("vn-updates-settings");
    set_hexpand(true);

    append(*makeStatusCard());
    m_automatic = makeAutomaticCard();
    append(*m_automatic);
    m_kinds = makeKindsCard();
    append(*m_kinds);
    // Runs before the footer is appended, and may add nothing when the history is empty. Later
    // calls find the same place again through m_kinds.
    rebuildHistory();
    m_footer = textLabel(Rules::footerText(m_updater.verifiesDigestAndSignature()), uiFontName(FontWeight::regular), 11, "vn-tertiary");
    m_footer->add_css_class("vn-updates-footer");
    // Wrapped to the pane's width, never wider, and lined up with the
    // cards' contents.
    m_footer->set_max_width_chars(1);
    m_footer->set_hexpand(true);
    m_footer->set_margin_start(16);
    m_footer->set_margin_end(16);
    append(*m_footer);

    // The hero follows the release on offer at once; the status line is
    // redrawn once the change is over, since the change may come from a
    // press of its own button.
    m_connections += m_updater.info.changed().connect([this] {
        rebuildHero();
        scheduleStatusRebuild();
    });
    m_connections += m_updater.state.changed().connect([this] { scheduleStatusRebuild(); });
    // The time of the last check feeds the status detail, and the row announcing the next check is
    // refreshed along with it.
    m_connections += m_updater.lastCheck.changed().connect([this] {
        scheduleStatusRebuild();
        updateNextCheck();
    });
    // Progress ticks only move the bar. Rebuilding the whole line for each tick would replace the
    // spinner or button and start the dot's breathing over.
    m_connections += m_updater.progress.changed().connect([this] { updateProgress(); });
    m_connections += m_updater.history.changed().connect([this] { rebuildHistory(); });
    m_connections += m_context.settings.updateIntervalHours.changed().connect([this] { updateNextCheck(); });
    // A managed pane loses its children before its C++ destructor runs:
    // nothing redraws them after that.
    signal_destroy().connect([this] {
        m_connections.clear();
        m_statusRebuild.disconnect();
    });
}

UpdatesSettings::~UpdatesSettings()
{
    // The handlers capture a bare this, which sigc++ cannot track, so a connection or idle call
    // left behind would run on a destroyed pane. When the destroy handler has already run, this
    // repeats its work without further effect.
    m_connections.clear();
    m_statusRebuild.disconnect();
}

// Two nested boxes share the card: the outer one has no margin, so the hero reaches the card's
// edges, while the inner one keeps 18 pixels around the status. Both last as long as the card;
// rebuilds only swap what they contain. They must exist before rebuildHero() and rebuildStatus()
// are called.
Gtk::Widget* UpdatesSettings::makeStatusCard()
{
    auto* card = Gtk::make_managed<VnCard>(false);
    card->add_css_class("vn-updates-status");
    m_statusCardBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    m_statusCardBox->add_css_class("vn-updates-status-content");
    // The hero's night sky follows the card's rounded corners.
    m_statusCardBox->set_overflow(Gtk::Overflow::HIDDEN);
    card->setChild(m_statusCardBox);

    m_statusBody = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    m_statusBody->set_margin(18);
    m_statusCardBox->append(*m_statusBody);
    rebuildHero();
    rebuildStatus();
    return card;
}

// Shows the release on offer, or the running version when there is none. Only a change of version
// or kind makes a new hero: going from 2.3.0 to an offered 2.4.0 replaces it, while new notes for
// the same 2.4.0 of the same kind leave it alone.
void UpdatesSettings::rebuildHero()
{
    const auto& release = m_updater.info.get();
    std::string version = release ? release->version : m_updater.appShortVersion();
    UpdateKind kind = Rules::effectiveKind(release);
    // The same header stays (its globe has risen already).
    if (m_hero && m_hero->version() == version && m_hero->kind() == kind)
        return;
    // Removing the managed hero from its box gives up the box's hold on it, so m_hero must not be
    // used again until it is reassigned just below.
    if (m_hero)
        m_statusCardBox->remove(*m_hero);
    m_hero = Gtk::make_managed<UpdateHero>(version, kind, heroHeight);
    // The status body is already in the box, so the hero has to go in front of it rather than be
    // appended.
    m_statusCardBox->prepend(*m_hero);
}

// Folds several changes into one rebuild. If info, state and lastCheck all change in the same turn
// of the main loop, the first call queues the work and the other two return early; the rebuild
// then reads the values as they finally stand.
void UpdatesSettings::scheduleStatusRebuild()
{
    if (m_statusRebuild.connected())
        return;
    // Ahead of the redraw: the breathing dot keeps frames coming, and a
    // busy machine may have the next frame due before idle work gets a turn.
    m_statusRebuild = Glib::signal_idle().connect([this] {
        // Returning false after the rebuild removes the idle source, so the next change can queue
        // a new one.
        rebuildStatus();
        return false;
    }, Glib::PRIORITY_HIGH_IDLE);
}

// Empties the status body and builds it again from the updater's current values, which makes any
// rebuild still queued needless.
void UpdatesSettings::rebuildStatus()
{
    m_statusRebuild.disconnect();
    while (auto* child = m_statusBody->get_first_child())
        m_statusBody->remove(*child);
    // The widgets behind these four are gone and may not come back in the new state, so they are
    // cleared; updateProgress() relies on a null m_progress to know there is no bar. The dot,
    // title and detail need no reset because they are always reassigned below.
    m_action = nullptr;
    m_spinner = nullptr;
    m_progress = nullptr;
    m_release = nullptr;

    const auto& state = m_updater.state.get();
    const auto& release = m_updater.info.get();
    UpdateKind kind = Rules::effectiveKind(release);

    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    line->add_css_class("vn-updates-status-line");
    // The dot takes its state at construction, so each rebuild makes a new one, whose disc starts
    // again at 0.9 of its size.
    m_dot = Gtk::make_managed<UpdateStatusDot>(state);
    line->append(*m_dot);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    texts->set_valign(Gtk::Align::CENTER);
    texts->set_hexpand(true);
    m_statusTitle = textLabel(Rules::statusTitle(state, release), displayFontName(FontWeight::semibold), 17, "vn-updates-status-title");
    texts->append(*m_statusTitle);
    // The clock is read once here, so the detail keeps its wording until the next rebuild.
    m_statusDetail = textLabel(Rules::statusDetail(state, release, m_updater.appShortVersion(), m_updater.lastCheck.get(), m_clock()),
        uiFontName(FontWeight::regular), 12, "vn-secondary");
    m_statusDetail->add_css_class("vn-updates-status-detail");
    texts->append(*m_statusDetail);
    line->append(*texts);

    // Either a spinner or a button ends the line, never both: while the state calls for the
    // spinner there is nothing to press.
    auto action = Rules::statusAction(state);
    if (action == Rules::StatusAction::spinner) {
        m_spinner = Gtk::make_managed<Gtk::Spinner>();
        m_spinner->set_size_request(16, 16);
        m_spinner->set_valign(Gtk::Align::CENTER);
        m_spinner->start();
        // A spinner has no text of its own, so assistive tools are given the status title.
        setAccessibleName(*m_spinner, m_statusTitle->get_text());
        line->append(*m_spinner);
    } else {
        m_action = Gtk::make_managed<Gtk::Button>(Rules::actionLabel(action));
        m_action->set_valign(Gtk::Align::CENTER);
        // Checking is a routine action and stays quiet; download and restart move an update
        // forward and get the prominent style.
        if (action == Rules::StatusAction::check)
            VnQuietButtonStyle::apply(*m_action);
        else
            VnPrimaryButtonStyle::apply(*m_action, true);
        setAccessibleName(*m_action, Rules::actionLabel(action));
        m_action->signal_clicked().connect(sigc::mem_fun(*this, &UpdatesSettings::act));
        line->append(*m_action);
    }
    m_statusBody->append(*line);

    if (Rules::showsProgress(state)) {
        m_progress = Gtk::make_managed<Gtk::ProgressBar>();
        m_progress->add_css_class("vn-update-progress");
        m_progress->add_css_class(std::string("vn-update-kind-") + std::string(rawValue(kind)));
        m_statusBody->append(*m_progress);
        // Sets the fraction at once; otherwise a bar built midway through a download would stand
        // empty until the next tick.
        updateProgress();
    }

    // What follows dereferences release without testing it, relying on showsRelease() being true
    // only when there is one.
    if (Rules::showsRelease(state, release)) {
        // A list that is present but empty counts as no highlights, so the notes are shown
        // instead. When both have content, the highlights win and the notes are left out.
        bool hasHighlights = release->highlights && !release->highlights->empty();
        if (release->title || hasHighlights || release->notes) {
            auto* block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
            block->add_css_class("vn-updates-release");
            if (release->title)
                block->append(*textLabel(*release->title, uiFontName(FontWeight::semibold), 13.5, "vn-updates-release-title"));
            if (hasHighlights)
                block->append(*Gtk::make_managed<UpdateHighlights>(*release->highlights, false));
            else if (release->notes)
                block->append(*textLabel(*release->notes, uiFontName(FontWeight::regular), 12.5, "vn-updates-release-notes"));
            // Set only when there is something to show, so m_release stays null for a release
            // without title, highlights or notes.
            m_release = block;
            m_statusBody->append(*block);
        }
    }
}

void UpdatesSettings::updateProgress()
{
    // Ticks that arrive while the state shows no bar are ignored; rebuildStatus() reads the
    // current progress when it makes one.
    if (m_progress)
        m_progress->set_fraction(Rules::shownProgress(m_updater.progress.get()));
}

// Works out the action from the updater's state at the time of the press, not from the button's
// label. The line is rebuilt a little after the state changes, so a button may still offer a check
// when one has begun; the press then does nothing.
void UpdatesSettings::act()
{
    // Each action returns at once; the pane follows the updater's state.
    switch (Rules::statusAction(m_updater.state.get())) {
    case Rules::StatusAction::spinner:
        return;
    case Rules::StatusAction::download:
        m_updater.download();
        return;
    case Rules::StatusAction::restart:
        m_updater.installAndRelaunch(true);
        return;
    case Rules::StatusAction::check:
        m_updater.check(false);
        return;
    }
}

SettingsCard* UpdatesSettings::makeAutomaticCard()
{
    auto& settings = m_context.settings;
    auto* card = Gtk::make_managed<SettingsCard>("Automatique", "clock.arrow.2.circlepath");

    m_autoCheck = settingsSwitch(settings.autoCheckUpdates);
    // The detail follows the next check; the row starts with an empty one.
    m_autoCheckRow = Gtk::make_managed<Row>("Vérifier automatiquement", std::string(), *m_autoCheck);
    card->add(*m_autoCheckRow);
    // Needs m_autoCheckRow, and fills its detail now rather than at the next change of date or
    // interval.
    updateNextCheck();

    std::vector<Choice<int64_t>> choices;
    for (const auto& choice : Rules::intervalChoices())
        choices.push_back({ choice.label, choice.hours });
    // The menu shows the labels and stores the hours. A new choice comes back through the
    // setting's changed signal, which refreshes the next check's detail.
    m_interval = makeDropDown(Binding<int64_t>(settings.updateIntervalHours), std::move(choices));
    m_intervalRow = Gtk::make_managed<Row>("Fréquence", *m_interval);
    card->add(*m_intervalRow);
    // The frequency only matters while automatic checks are on. The signal reports later changes
    // only, so the function is also called once by hand for the starting value.
    auto showInterval = [this] { m_intervalRow->set_visible(m_context.settings.autoCheckUpdates.get()); };
    showInterval();
    m_connections += settings.autoCheckUpdates.changed().connect(showInterval);

    m_autoDownload = settingsSwitch(settings.autoDownloadUpdates);
    card->add(*Gtk::make_managed<Row>("Télécharger en arrière-plan",
        std::string("La nouvelle version est prête à la fermeture de Vantrel : rien à attendre."), *m_autoDownload));
    m_autoInstallSecurity = settingsSwitch(settings.autoInstallSecurity);
    card->add(*Gtk::make_managed<Row>("Installer les correctifs de sécurité",
        std::string("Recommandé. Un correctif important redémarre Vantrel en gardant vos onglets."), *m_autoInstallSecurity));
    m_notifications = settingsSwitch(settings.updateNotifications);
    card->add(*Gtk::make_managed<Row>("Me prévenir par une notification", std::string("Seulement quand Vantrel est en arrière-plan."), *m_notifications));

    auto* warning = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    warning->add_css_class("vn-updates-warning");
    auto* symbol = Gtk::make_managed<SymbolImage>("exclamationmark.triangle.fill", 11.5, FontWeight::regular);
    symbol->set_valign(Gtk::Align::START);
    warning->append(*symbol);
    auto* text = textLabel(L("Sans correctifs automatiques, une faille connue peut rester ouverte jusqu'à ce que vous installiez la mise à jour vous-même."),
        uiFontName(FontWeight::regular), 11.5);
    text->set_hexpand(true);
    warning->append(*text);
    m_securityWarning = warning;
    card->add(*warning);
    // The reverse of the switch: the warning appears when automatic security fixes are turned off
    // and goes away when they are turned on.
    auto showWarning = [this] { m_securityWarning->set_visible(!m_context.settings.autoInstallSecurity.get()); };
    showWarning();
    m_connections += settings.autoInstallSecurity.changed().connect(showWarning);
    return card;
}

void UpdatesSettings::updateNextCheck()
{
    // Without the row or its detail label there is nowhere to write, and the update is skipped.
    if (!m_autoCheckRow || !m_autoCheckRow->detailLabel())
        return;
    auto detail = Rules::nextCheckDetail(m_updater.nextCheckDate(), m_clock());
    auto* label = m_autoCheckRow->detailLabel();
    // With no next check to announce, the text is cleared and the label hidden, so no blank line
    // is left under the row's title.
    label->set_text(detail.value_or(std::string()));
    label->set_visible(detail.has_value());
}

// Depends on neither the updater nor the settings, so it is built once, with the order, texts,
// pictures and colours all taken from the rules.
SettingsCard* UpdatesSettings::makeKindsCard()
{
    auto* card = Gtk::make_managed<SettingsCard>("Les trois sortes de mises à jour", "square.stack.3d.up");
    for (UpdateKind kind : Rules::kindOrder()) {
        const auto& line = Rules::kindLine(kind);
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        row->add_css_class("vn-updates-kind");
        row->set_valign(Gtk::Align::START);
        row->append(*makeUpdateIllustration(line.illustration, 26));
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        column->set_hexpand(true);
        auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        auto* name = textLabel(L(line.name), uiFontName(FontWeight::semibold), 12.5);
        name->set_valign(Gtk::Align::CENTER);
        heading->append(*name);
        // The colour comes with the kind's line in the rules, so it is set through markup instead
        // of a style class.
        auto* tag = colouredLabel(L(line.tag), line.colour, uiFontName(FontWeight::semibold), 11);
        tag->add_css_class("vn-updates-kind-tag");
        tag->set_valign(Gtk::Align::CENTER);
        heading->append(*tag);
        column->append(*heading);
        column->append(*textLabel(L(line.description), uiFontName(FontWeight::regular), 11.5, "vn-secondary"));
        row->append(*column);
        card->add(*row);
    }
    return card;
}

// Replaces the whole card on each change. An empty history leaves no card at all and m_history
// null, so the next call has nothing to remove.
void UpdatesSettings::rebuildHistory()
{
    if (m_history) {
        remove(*m_history);
        m_history = nullptr;
    }
    const auto& history = m_updater.history.get();
    if (history.empty())
        return;
    m_history = Gtk::make_managed<SettingsCard>("Versions récentes", "clock");
    std::string running = m_updater.appShortVersion();
    for (const auto& release : history) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        row->add_css_class("vn-updates-version");
        // Names the row after its version, so that a given release's row can be told apart in the
        // widget tree.
        row->set_name(release.version);
        auto* picture = makeUpdateIllustration(Rules::kindLine(Rules::effectiveKind(release)).illustration, 22);
        picture->set_valign(Gtk::Align::CENTER);
        row->append(*picture);
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
        column->set_valign(Gtk::Align::CENTER);
        column->set_hexpand(true);
        auto* title = textLabel(Rules::historyTitle(release), uiFontName(FontWeight::medium), 12.5);
        // Undoes the wrapping that textLabel() sets up: a long title is cut with an ellipsis and
        // the row keeps its height.
        title->set_wrap(false);
        title->set_ellipsize(Pango::EllipsizeMode::END);
        title->set_single_line_mode(true);
        column->append(*title);
        column->append(*textLabel(Rules::historySubtitle(release), uiFontName(FontWeight::regular), 10.5, "vn-secondary"));
        row->append(*column);
        // Marks the release that matches the running version; the column before it expands, which
        // pushes the mark to the end of the row.
        if (Rules::isInstalledVersion(release, running)) {
            auto* installed = textLabel(L("Installée"), uiFontName(FontWeight::semibold), 10.5, "vn-updates-installed");
            installed->set_wrap(false);
            installed->set_valign(Gtk::Align::CENTER);
            row->append(*installed);
        }
        m_history->add(*row);
    }
    // Appending would put a card built after the constructor below the footer; inserting after the
    // kinds card keeps it above.
    insert_child_after(*m_history, *m_kinds);
}

void installUpdatesSettings()
{
    // Only stores the function that makes the pane; nothing is built until it is called with a
    // context. The pane is managed, so the container that receives it takes ownership.
    SettingsPanes::updates = [](SettingsPanes::Context& context) -> Gtk::Widget* { return Gtk::make_managed<UpdatesSettings>(context); };
}

}
