/*
 * Builds the shortcuts pane and runs the recording of a new combination. A click on a cap enters
 * toggleRecording, which installs a KeyMonitor; the monitor hands key presses to handleKeyDown,
 * which writes to Shortcuts and ends through stopRecording. m_recording names the action being
 * recorded and is set and cleared together with m_monitor. The action rows are built once and
 * repainted by refreshRows, while the extension section is emptied and rebuilt. The pane stores no
 * combinations itself: it reads them back from Shortcuts whenever it paints.
 */
#include "settings/ShortcutsSettings.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "design/VnPalette.h"
#include "platform/Localize.h"
#include "settings/KeyCapButton.h"
#include "settings/KeyMonitor.h"
#include "settings/SettingsCard.h"
#include "shell/ExtensionShortcuts.h"
#include "shell/ShortcutAction.h"
#include "shell/Shortcuts.h"

#include <gdkmm/display.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

namespace vantrel {

// m_self is a shared cell holding the pane's address. The notice timer keeps a weak pointer to it,
// so a pending timer neither prolongs the cell's life nor reaches a destroyed pane.
ShortcutsSettings::ShortcutsSettings(Shortcuts& shortcuts)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14)
    , m_shortcuts(shortcuts)
    , m_self(std::make_shared<ShortcutsSettings*>(this))
{
    add_css_class("vn-shortcuts-settings");
    set_hexpand(true);
    m_beep = [this] {
        if (auto display = get_display())
            display->beep();
    };

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    header->set_valign(Gtk::Align::CENTER);
    auto* hand = Gtk::make_managed<SymbolImage>("hand.tap", 13, FontWeight::medium);
    hand->setGradient(LinearGradient::evenlySpaced({ VnPalette::coral(), VnPalette::coral() }, UnitPoint::top(), UnitPoint::bottom()));
    hand->set_valign(Gtk::Align::CENTER);
    header->append(*hand);
    auto* help = Gtk::make_managed<Gtk::Label>(L("Cliquez sur un raccourci, puis tapez la nouvelle combinaison. Échap annule, Retour arrière retire le raccourci."));
    help->add_css_class("vn-secondary");
    help->set_xalign(0);
    help->set_wrap(true);
    help->set_hexpand(true);
    applyFont(*help, uiFontName(FontWeight::regular), 12.5);
    header->append(*help);
    m_resetAll = Gtk::make_managed<Gtk::Button>(L("Tout réinitialiser"));
    m_resetAll->add_css_class("vn-shortcuts-reset-all");
    m_resetAll->set_valign(Gtk::Align::CENTER);
    setAccessibleName(*m_resetAll, L("Tout réinitialiser"));
    m_resetAll->signal_clicked().connect([this] { m_shortcuts.resetAll(); });
    header->append(*m_resetAll);
    append(*header);

    m_noticeRevealer = Gtk::make_managed<Gtk::Revealer>();
    m_noticeRevealer->set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
    m_noticeRevealer->set_transition_duration(200);
    auto* notice = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    notice->add_css_class("vn-shortcut-notice");
    auto* swap = Gtk::make_managed<SymbolImage>("arrow.triangle.swap", 12, FontWeight::medium);
    swap->set_valign(Gtk::Align::CENTER);
    notice->append(*swap);
    m_noticeLabel = Gtk::make_managed<Gtk::Label>();
    m_noticeLabel->set_xalign(0);
    m_noticeLabel->set_wrap(true);
    applyFont(*m_noticeLabel, uiFontName(FontWeight::medium), 12);
    notice->append(*m_noticeLabel);
    m_noticeRevealer->set_child(*notice);
    // Hidden, the notice takes no place (nor the spacing around it).
    m_noticeRevealer->set_visible(false);
    // Runs when a fade ends. Both values must be false before the revealer is hidden: after a
    // fade-in the child is revealed, and a notice that arrives during a fade-out has already set
    // reveal_child back to true, so it stays visible.
    m_noticeRevealer->property_child_revealed().signal_changed().connect([this] {
        if (!m_noticeRevealer->get_reveal_child() && !m_noticeRevealer->get_child_revealed())
            m_noticeRevealer->set_visible(false);
    });
    append(*m_noticeRevealer);

    for (const auto& group : ShortcutAction::groups()) {
        auto* card = Gtk::make_managed<SettingsCard>(group, "keyboard");
        // Going through the whole action list for each group keeps that list's order inside the
        // card. A group without a matching action still gets a card, with no rows in it.
        for (const auto& action : ShortcutAction::all()) {
            if (action.group != group)
                continue;
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
            row->add_css_class("vn-shortcut-row");
            auto* title = Gtk::make_managed<Gtk::Label>(L(action.title));
            title->set_xalign(0);
            title->set_hexpand(true);
            title->set_valign(Gtk::Align::CENTER);
            applyFont(*title, uiFontName(FontWeight::regular), 13);
            row->append(*title);

            RowWidgets widgets;
            widgets.reset = Gtk::make_managed<Gtk::Button>();
            widgets.reset->add_css_class("flat");
            widgets.reset->add_css_class("vn-secondary");
            widgets.reset->add_css_class("vn-shortcut-reset");
            widgets.reset->set_valign(Gtk::Align::CENTER);
            widgets.reset->set_child(*Gtk::make_managed<SymbolImage>("arrow.uturn.backward", 11, FontWeight::medium));
            std::string resetHelp = L("Revenir au raccourci d'origine");
            setTooltip(*widgets.reset, resetHelp);
            setAccessibleName(*widgets.reset, resetHelp + " : " + L(action.title));
            // The click handlers run long after this loop, so they capture their own copy of the
            // id.
            std::string id = action.id;
            widgets.reset->signal_clicked().connect([this, id] { m_shortcuts.reset(id); });
            row->append(*widgets.reset);

            // The cap starts with an empty text; refreshRows, at the end of the constructor, puts
            // in the real one.
            widgets.cap = Gtk::make_managed<KeyCapButton>("", false, false, [this, id] { toggleRecording(id); });
            widgets.cap->setActionTitle(L(action.title));
            row->append(*widgets.cap);
            // The map borrows these pointers: the widgets belong to their row. They stay valid
            // because the action rows are never rebuilt while the pane lives.
            m_rows[id] = widgets;
            card->add(*row);
        }
        append(*card);
    }

    m_extensionSection = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    append(*m_extensionSection);
    rebuildExtensionSection();

    // A changed combination can free or take one that an extension wants, so the extension states
    // are resolved again along with the repaint of the rows.
    m_connections += m_shortcuts.custom.changed().connect([this] {
        refreshRows();
        rebuildExtensionSection();
    });
    // The declared list is shared and does not belong to the pane, so this connection has to be
    // cleared in the destructor, or a later change would call into a dead pane.
    m_connections += ExtensionShortcuts::shared().declared.changed().connect([this] { rebuildExtensionSection(); });
    // Leaving the pane, hiding or closing the window ends a recording: the
    // pane is unmapped, made untargetable while it fades out, or destroyed.
    signal_unmap().connect([this] { stopRecording(); });
    property_can_target().signal_changed().connect([this] {
        if (!get_can_target())
            stopRecording();
    });
    refreshRows();
}

// Emptying m_self comes first: stopRecording then skips refreshRows, so no row is repainted during
// destruction, yet the monitor is still disarmed and let go. A notice timer that fires later finds
// no pane and does nothing.
ShortcutsSettings::~ShortcutsSettings()
{
    *m_self = nullptr;
    m_connections.clear();
    stopRecording();
}

// The earlier recording is stopped before the new one starts, so two monitors are never armed at
// once. With one action recording, a click on a second cap gives the first its combination back
// and shows "Tapez…" on the second.
void ShortcutsSettings::toggleRecording(const std::string& id)
{
    if (m_recording == id) {
        stopRecording();
        return;
    }
    stopRecording();
    m_recording = id;
    // Installed after m_recording is set, because handleKeyDown turns down keys while that is
    // empty.
    m_monitor = std::make_unique<KeyMonitor>([this](const RecordedKey& key) { return handleKeyDown(key); });
    refreshRows();
}

// Harmless to call when nothing is being recorded: there is no monitor to release and no repaint.
// Several signals can therefore report the same ending, such as can_target turning false and then
// the unmap.
void ShortcutsSettings::stopRecording()
{
    if (m_monitor) {
        // The key that ends a recording is still being delivered through
        // the monitor's controllers: they go once that delivery is over.
        m_monitor->disarm();
        // The slot must be copyable, which a unique_ptr is not, so ownership moves to a shared_ptr
        // held by the idle callback. m_monitor is empty from here on, so isMonitoring is false and
        // a new recording can start before the idle runs.
        auto ending = std::shared_ptr<KeyMonitor>(m_monitor.release());
        Glib::signal_idle().connect_once([ending]() mutable { ending.reset(); });
    }
    bool wasRecording = m_recording.has_value();
    m_recording.reset();
    if (wasRecording && *m_self)
        refreshRows();
}

// Returns true for a key it used up, including one that only beeps, and false when nothing is
// recording. Each ending stores its change before stopRecording, whose repaint then reads the new
// value from Shortcuts.
bool ShortcutsSettings::handleKeyDown(const RecordedKey& key)
{
    if (!m_recording)
        return false;
    // A copy, because stopRecording empties m_recording.
    std::string id = *m_recording;
    switch (key.kind) {
    case RecordedKey::Kind::escape:
        stopRecording();
        return true;
    case RecordedKey::Kind::erase:
        m_shortcuts.set(std::nullopt, id);
        stopRecording();
        return true;
    case RecordedKey::Kind::press:
        break;
    }
    auto combo = KeyCombo::fromKeyPress(key.press);
    // Neither m_recording nor the monitor is touched here, so the recording goes on: a refused key
    // beeps, and the next acceptable one is still taken for the same action.
    if (!combo) {
        if (m_beep)
            m_beep();
        return true;
    }
    // Asked before set, while the combination still belongs to the other action; the notice needs
    // that action's title.
    if (const auto* holder = m_shortcuts.holder(*combo, id)) {
        showNotice(formatL("%@ était utilisé par « %@ », qui n'a plus de raccourci.", { combo->displayText(), L(holder->title) }));
        // Each conflict clears whatever notice shows when its time is up.
        std::weak_ptr<ShortcutsSettings*> self = m_self;
        // The lifetime is in seconds and the timer wants milliseconds: 4.0 becomes 4000.
        Glib::signal_timeout().connect_once(
            [self] {
                if (auto pane = self.lock(); pane && *pane)
                    (*pane)->showNotice(std::nullopt);
            },
            static_cast<unsigned>(m_noticeLifetime * 1000));
    }
    m_shortcuts.set(*combo, id);
    stopRecording();
    return true;
}

// Shows the text, or fades the notice out when given none. The revealer must be visible before it
// reveals; on the way out it stays visible until the child_revealed handler hides it.
void ShortcutsSettings::showNotice(std::optional<std::string> text)
{
    m_notice = std::move(text);
    if (m_notice) {
        m_noticeLabel->set_text(*m_notice);
        m_noticeRevealer->set_visible(true);
    }
    // When hiding, the label keeps its old text, so the fade does not run on an empty box.
    m_noticeRevealer->set_reveal_child(m_notice.has_value());
}

// Repaints every row from Shortcuts and m_recording, so callers need not know which row changed.
// Giving a combination to one action can empty another's cap, and both are covered.
void ShortcutsSettings::refreshRows()
{
    for (auto& [id, widgets] : m_rows) {
        auto combo = m_shortcuts.combo(id);
        bool recording = m_recording == id;
        // Recording wins over the stored combination, and "Aucun" stands for none. The last flag
        // of update still tells whether a combination is stored, even while the cap says "Tapez…".
        std::string text = recording ? L("Tapez…") : combo ? combo->displayText() : L("Aucun");
        widgets.cap->update(text, recording, !combo);
        widgets.reset->set_visible(m_shortcuts.isCustomized(id));
    }
}

// Starts by emptying the section, so it can run any number of times; the old widgets are managed
// and go once removed. With no extension shortcut the section is hidden, which also drops the box
// spacing around it.
void ShortcutsSettings::rebuildExtensionSection()
{
    while (auto* child = m_extensionSection->get_first_child())
        m_extensionSection->remove(*child);
    auto states = ExtensionShortcuts::shared().resolve(&m_shortcuts);
    m_extensionSection->set_visible(!states.empty());
    if (states.empty())
        return;

    auto* note = Gtk::make_managed<Gtk::Label>(
        L("Les raccourcis des extensions viennent de leur manifeste et ne se changent pas ici. Un raccourci que Vantrel utilise déjà reste à Vantrel."));
    note->add_css_class("vn-secondary");
    note->set_xalign(0);
    note->set_wrap(true);
    applyFont(*note, uiFontName(FontWeight::regular), 12);
    m_extensionSection->append(*note);

    SettingsCard* card = nullptr;
    std::string cardOwner;
    for (const auto& state : states) {
        const auto& shortcut = state.shortcut;
        // A new card starts when the extension id differs from the previous state's, so one card
        // per extension relies on resolve giving its shortcuts next to each other: A, A, B makes
        // two cards, A, B, A would make three. Comparing ids keeps two extensions with the same
        // name apart.
        if (!card || cardOwner != shortcut.extensionID) {
            card = Gtk::make_managed<SettingsCard>(shortcut.extensionName, "puzzlepiece.extension");
            card->add_css_class("vn-extension-shortcuts");
            cardOwner = shortcut.extensionID;
            m_extensionSection->append(*card);
        }
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        row->add_css_class("vn-shortcut-row");
        auto* title = Gtk::make_managed<Gtk::Label>(shortcut.description.empty() ? shortcut.command : shortcut.description);
        title->set_xalign(0);
        title->set_hexpand(true);
        title->set_wrap(true);
        title->set_valign(Gtk::Align::CENTER);
        applyFont(*title, uiFontName(FontWeight::regular), 13);
        row->append(*title);
        // A combination that is declared but not live shows "Aucun" here; the line below then
        // names the combination and its holder.
        std::string keys = state.live && shortcut.combo ? shortcut.combo->displayText() : L("Aucun");
        auto* cap = Gtk::make_managed<Gtk::Label>(keys);
        cap->add_css_class("vn-extension-key");
        if (!state.live)
            cap->add_css_class("vn-secondary");
        cap->set_valign(Gtk::Align::CENTER);
        applyFont(*cap, uiFontName(FontWeight::medium), 12);
        setAccessibleName(*cap, formatL("Raccourci de « %@ » : %@", { title->get_text(), keys }));
        row->append(*cap);
        line->append(*row);

        std::optional<std::string> why;
        // The order matters: a browser holder also sets heldBy, so it is tested before the
        // extension case. The browser's holder is a title to translate, while an extension's name
        // is shown as it is. The last case is a suggested shortcut that gave no combination.
        if (shortcut.combo && state.heldByBrowser && state.heldBy)
            why = formatL("%@ reste à Vantrel (« %@ ») : l'extension n'a pas ce raccourci.", { shortcut.combo->displayText(), L(*state.heldBy) });
        else if (shortcut.combo && state.heldBy)
            why = formatL("%@ est déjà pris par l'extension « %@ ».", { shortcut.combo->displayText(), *state.heldBy });
        else if (shortcut.suggested && !shortcut.combo)
            why = formatL("« %@ » ne peut pas servir de raccourci ici.", { *shortcut.suggested });
        if (why) {
            auto* reason = Gtk::make_managed<Gtk::Label>(*why);
            reason->add_css_class("vn-secondary");
            reason->add_css_class("vn-extension-shortcut-taken");
            reason->set_xalign(0);
            reason->set_wrap(true);
            applyFont(*reason, uiFontName(FontWeight::regular), 11.5);
            line->append(*reason);
        }
        card->add(*line);
    }
}

}
