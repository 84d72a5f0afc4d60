/*
 * Lays out the agents' side panel and keeps it in step with the engine, the settings, the Ollama
 * installer and the active tab. The constructor builds header, scrolling conversation and footer,
 * connects the signals, then runs each update once for the starting state. After that control
 * flows one way: a question goes out through send() to the engine, and the engine's changed
 * signals come back to syncMessages, updateHeader, updateTail and updateChips, which read the
 * current state afresh instead of carrying it in the signal. Scrolling shares three flags:
 * m_followBottom says whether to stay at the end, m_followQueued merges pending follow requests,
 * and m_settingScroll marks the panel's own moves so they are not taken for a person's.
 */
#include "agents/views/AgentPanelView.h"

#include "agents/AgentEngine.h"
#include "agents/views/AgentMascotView.h"
#include "agents/views/AgentMessageViews.h"
#include "agents/views/OllamaSetupCard.h"
#include "ai/AppleBackend.h"
#include "ai/OllamaBackend.h"
#include "ai/OllamaInstaller.h"
#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/AnimatedValue.h"
#include "design/ChromeIconButton.h"
#include "design/GlassCard.h"
#include "design/MicButton.h"
#include "design/WrapBox.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "design/VnCard.h"
#include "design/VnSectionTitle.h"
#include "platform/Localize.h"
#include "platform/SpeechInput.h"
#include "storage/SettingsStore.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/overlay.h>
#include <gtkmm/separator.h>

namespace vantrel {

namespace {

Gtk::Label* label(const std::string& text, const char* cssClass)
{
    auto* made = Gtk::make_managed<Gtk::Label>(text);
    made->set_xalign(0);
    made->add_css_class(cssClass);
    return made;
}

// The header's mascots, side by side and overlapping, the active one drawn
// in front of the others.
class MascotCluster : public Gtk::Box {
public:
    MascotCluster()
        : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0)
    {
    }
    void setFront(AgentKind kind)
    {
        // Only the paint order depends on the front mascot, so a redraw is enough; the children
        // keep their places in the box.
        m_front = kind;
        queue_draw();
    }

protected:
    // GTK paints later children over earlier ones, so the active mascot is skipped in the loop and
    // painted last. With the second of four in front, the order is 1, 3, 4, 2. Reordering the
    // children instead would move them on screen. If no child matches, all are painted in their
    // usual order.
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        Gtk::Widget* front = nullptr;
        for (auto* child = get_first_child(); child; child = child->get_next_sibling()) {
            auto* mascot = dynamic_cast<AgentMascotView*>(child);
            if (mascot && mascot->kind() == m_front)
                front = child;
            else
                snapshot_child(*child, snapshot);
        }
        if (front)
            snapshot_child(*front, snapshot);
    }

private:
    AgentKind m_front { AgentKind::zidore };
};

}

// The widgets must exist before the first updates run, because these use members such as m_badge,
// m_stop and m_field without null checks. The references to engine, store and settings are not
// owned and must outlive the panel; m_storeHandle is the weak form used where a click may outlast
// the store.
AgentPanelView::AgentPanelView(AgentEngine& engine, BrowserStore& store, SettingsStore& settings)
    : m_engine(engine)
    , m_store(store)
    , m_settings(settings)
    , m_storeHandle(store.weakHandle())
{
    add_css_class("agent-panel");
    set_size_request(static_cast<int>(width), -1);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    column->append(*buildHeader());
    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->set_opacity(0.3);
    column->append(*divider);

    m_scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    m_scroll->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    m_scroll->set_vexpand(true);
    m_rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    m_rows->set_margin_start(14);
    m_rows->set_margin_end(14);
    m_rows->set_margin_top(14);
    m_rows->set_margin_bottom(14);
    m_scroll->set_child(*m_rows);
    column->append(*m_scroll);
    column->append(*buildFooter());
    setChild(column);

    // Stays at the bottom while following the conversation; a person who
    // scrolls up is left where they are until the next message.
    auto adjustment = m_scroll->get_vadjustment();
    // The bounds change while the conversation is laid out, and a value set
    // then is not laid out again: a long answer that grows over several
    // frames was left drawn a few hundred points above its end. The bottom
    // is followed once the layout is over.
    m_connections += adjustment->signal_changed().connect([this] {
        if (m_followBottom && !m_followQueued) {
            m_followQueued = true;
            // The queued flag turns a burst of bound changes into one idle call. Using mem_fun on
            // the widget, rather than a lambda holding this, lets sigc++ drop the call if the
            // panel is destroyed first.
            Glib::signal_idle().connect(sigc::mem_fun(*this, &AgentPanelView::followBottomOnIdle), Glib::PRIORITY_HIGH_IDLE);
        }
    });
    m_connections += adjustment->signal_value_changed().connect([this, adjustment] {
        if (m_settingScroll)
            return;
        // Following means being within 4 points of the end. With an upper bound of 1000 and a page
        // of 400 the end is at 600: a value of 597 gives 997 >= 996 and keeps following, while 590
        // gives 990 and stops it. Scrolling back down by hand turns following on again.
        m_followBottom = adjustment->get_value() + adjustment->get_page_size() >= adjustment->get_upper() - 4;
    });
    m_scrollPosition = std::make_unique<AnimatedValue>(*this, 0);
    m_connections += m_scrollPosition->changed().connect([this] {
        // Without the flag, every frame of the spring would look like a person stopping above the
        // end, and the value handler would switch following off halfway.
        m_settingScroll = true;
        m_scroll->get_vadjustment()->set_value(m_scrollPosition->value());
        m_settingScroll = false;
    });

    m_connections += m_engine.messages.changed().connect([this] { syncMessages(); });
    // Any of these can change what the header, the last rows and the chips show, so all three are
    // refreshed on each. The updates only compare the present state with what is shown, which
    // makes repeated calls harmless.
    for (auto* signal : { &m_engine.isRunning.changed(), &m_engine.activeAgent.changed(), &m_engine.activity.changed(), &m_engine.liveStatus.changed(), &m_engine.needsSetup.changed() }) {
        m_connections += signal->connect([this] {
            updateHeader();
            updateTail();
            updateChips();
        });
    }
    // A run that found no engine asks the installer to look again: its
    // phase may still say "ready" from a server that has stopped since, and
    // the card must show how things stand now.
    m_connections += m_engine.needsSetup.changed().connect([this] {
        if (!m_engine.needsSetup.get())
            return;
        auto& installer = OllamaInstaller::shared();
        auto kind = installer.phase.get().kind;
        // Only these phases trigger a new look. An installation in progress, or a phase that
        // already reports something else, is left as it is.
        if (!installer.isInstalling() && (kind == OllamaPhase::Kind::ready || kind == OllamaPhase::Kind::noModel || kind == OllamaPhase::Kind::unknown))
            installer.refresh();
    });
    m_connections += m_engine.approval.changed().connect([this] { updateTail(); });
    m_connections += m_settings.aiBackend.changed().connect([this] {
        updateHeader();
        updateSetup();
    });
    // The welcome card and the card at the end of the conversation both depend on the phase, hence
    // two updates before the model is loaded.
    m_connections += OllamaInstaller::shared().phase.changed().connect([this] {
        updateSetup();
        updateTail();
        // A local engine that just became ready is loaded before the first
        // question.
        if (OllamaInstaller::shared().phase.get().kind == OllamaPhase::Kind::ready && m_settings.aiBackend.get() == AIBackendKind::ollama)
            OllamaBackend::warmUp(m_settings.ollamaModelAmong(OllamaInstaller::shared().models.get()));
    });
    // The active tab depends on the selection, the second pane and which pane has focus, so a
    // change in any of them must move the watch to the right tab.
    m_connections += m_store.selectedID.changed().connect([this] { watchActiveTab(); });
    m_connections += m_store.secondaryID.changed().connect([this] { watchActiveTab(); });
    m_connections += m_store.focusedPane.changed().connect([this] { watchActiveTab(); });

    // On screen: the field takes the keyboard and the model is warmed up.
    signal_map().connect([this] {
        m_field->grab_focus();
        // Once more after the turn that showed the panel: the key that
        // opened it may still be on its way through the page.
        m_connections += Glib::signal_idle().connect([this] {
            // The panel may have been hidden, or the field may already have the focus, by the time
            // this runs. Returning false makes it a single call.
            if (get_mapped() && !m_field->has_focus())
                m_field->grab_focus();
            return false;
        });
        AppleBackend::prewarm();
        if (m_settings.aiBackend.get() == AIBackendKind::ollama) {
            // The model the questions will use, which may depend on what the
            // server holds.
            OllamaBackend::probe([chosen = m_settings.chosenOllamaModel()](std::optional<std::vector<std::string>> installed) {
                if (installed)
                    OllamaBackend::warmUp(OllamaBackendRecommendation::modelToRun(chosen, *installed, OllamaBackendRecommendation::recommended().id));
            });
        }
    });

    // syncMessages comes first because it builds the welcome block and, through it, m_setupCard.
    // The send button is set last from the still empty field, which disables it.
    syncMessages();
    updateHeader();
    watchActiveTab();
    updateSendButton();
}

AgentPanelView::~AgentPanelView() = default;

// The entries are the keys given to L(), not the translated texts: the list is built once and
// kept, so translation is left to the places that show or send them.
const std::vector<std::string>& AgentPanelView::suggestions()
{
    static const std::vector<std::string> list {
        "Quel est le meilleur PC portable pour du montage vidéo ?",
        "Explique-moi cette page comme si j'avais 12 ans",
        "Ouvre trois recettes de curry végétarien",
    };
    return list;
}

// There is no default case, so a compiler that checks enum switches can point out a new activity
// left without a text. The empty result after the switch covers values outside the enum.
std::string AgentPanelView::activityText(AgentActivity activity)
{
    switch (activity) {
    case AgentActivity::idle:
        return L("Prêt");
    case AgentActivity::thinking:
        return L("Réfléchit…");
    case AgentActivity::searching:
        return L("Cherche en coulisses…");
    case AgentActivity::reading:
        return L("Lit une source…");
    case AgentActivity::typing:
        return L("Écrit…");
    case AgentActivity::clicking:
        return L("Clique…");
    case AgentActivity::done:
        return L("Terminé");
    case AgentActivity::error:
        return L("Oups");
    }
    return {};
}

// A run takes priority over the backend: while running, the badge names the agent and its
// activity, for example the name followed by "Lit une source…". When idle, cloud has its own text
// and every other backend gets the local one.
std::string AgentPanelView::badgeText(bool running, AIBackendKind backend, AgentKind agent, AgentActivity activity)
{
    if (running)
        return agentName(agent) + " · " + activityText(activity);
    if (backend == AIBackendKind::cloud)
        return L("IA en ligne · votre clé API");
    return L("100 % local · rien ne quitte cet ordinateur");
}

// Creates m_cluster, m_badge, m_stop and m_buttons, which updateHeader later fills or shows.
// Nothing here reads the engine's state; the badge starts blank and the mascots idle.
Gtk::Widget* AgentPanelView::buildHeader()
{
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    header->add_css_class("agent-header");
    header->set_margin_start(12);
    header->set_margin_end(12);
    header->set_size_request(-1, 56);
    auto* cluster = Gtk::make_managed<MascotCluster>();
    m_cluster = cluster;
    cluster->set_valign(Gtk::Align::CENTER);
    for (AgentKind kind : allAgentKinds) {
        auto* mascot = Gtk::make_managed<AgentMascotView>(kind, AgentActivity::idle, 26);
        mascot->set_valign(Gtk::Align::CENTER);
        // The mascots overlap by 8 points.
        if (kind != allAgentKinds.front())
            mascot->setOverlap(8);
        m_headerMascots.push_back(mascot);
        cluster->append(*mascot);
    }
    header->append(*cluster);

    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    titles->set_valign(Gtk::Align::CENTER);
    titles->append(*label(L("Narvés"), "agent-title"));
    m_badge = label("", "agent-badge");
    // Beside the mascots and the buttons, the engine's line is wider than
    // the room left in the panel: it takes a second line rather than lose
    // its end. Two lines and the title fit the header's height.
    m_badge->set_wrap(true);
    m_badge->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    m_badge->set_lines(2);
    m_badge->set_ellipsize(Pango::EllipsizeMode::END);
    titles->append(*m_badge);
    titles->set_hexpand(true);
    header->append(*titles);

    m_buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    m_buttons->set_valign(Gtk::Align::CENTER);
    m_stop = Gtk::make_managed<ChromeIconButton>("stop.fill", L("Arrêter"), false, 13, [this] { m_engine.stop(); });
    auto* fresh = Gtk::make_managed<ChromeIconButton>("square.and.pencil", L("Nouvelle conversation"), false, 13, [this] { m_engine.newConversation(); });
    auto* close = Gtk::make_managed<ChromeIconButton>("xmark", L("Fermer"), false, 13, [this] {
        // The panel goes with this call: touch nothing afterwards.
        auto store = m_storeHandle.lock();
        // The local shared pointer keeps the store alive through the call, and the inner lambda
        // uses it instead of m_storeHandle, since the panel may be destroyed while it runs.
        if (store)
            store->perform(Animation::spring(0.45, 0.82), [&] { store->toggleAgents(); });
    });
    setTooltip(*close, "");
    m_buttons->append(*m_stop);
    m_buttons->append(*fresh);
    m_buttons->append(*close);
    header->append(*m_buttons);
    return header;
}

// Called once, by the first syncMessages, even when the conversation already has messages; the
// block is then simply hidden. It sets m_setupCard, which is separate from the m_setupRow that
// updateTail places at the end of a conversation.
Gtk::Widget* AgentPanelView::buildEmptyState()
{
    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    stack->add_css_class("agent-empty");
    m_setupCard = Gtk::make_managed<OllamaSetupCard>(OllamaInstaller::shared(), m_settings);
    stack->append(*m_setupCard);
    // Must follow the assignment of m_setupCard, as updateSetup returns at once without it. It
    // decides whether the card starts out visible.
    updateSetup();
    // The card stays hidden while the engine is looked for, so the welcome
    // itself starts the look when it shows.
    stack->signal_map().connect([this] {
        if (m_settings.aiBackend.get() == AIBackendKind::ollama && OllamaInstaller::shared().phase.get().kind == OllamaPhase::Kind::unknown)
            OllamaInstaller::shared().refresh();
    });
    for (AgentKind kind : allAgentKinds) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        auto* mascot = Gtk::make_managed<AgentMascotView>(kind, AgentActivity::idle, 30);
        row->append(*mascot);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
        texts->set_valign(Gtk::Align::CENTER);
        texts->set_hexpand(true);
        texts->append(*label(L(agentName(kind).c_str()), "agent-roster-name"));
        auto* role = label(L(agentRole(kind).c_str()), "agent-roster-role");
        role->set_wrap(true);
        texts->append(*role);
        row->append(*texts);
        stack->append(*row);
    }
    auto* title = Gtk::make_managed<VnSectionTitle>(L("Essayez"));
    title->set_margin_top(6);
    title->set_xalign(0);
    stack->append(*title);
    m_suggestions.clear();
    for (const auto& suggestion : suggestions()) {
        auto* text = label(L(suggestion.c_str()), "agent-suggestion-text");
        text->set_wrap(true);
        text->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        text->set_margin_start(10);
        text->set_margin_end(10);
        text->set_margin_top(10);
        text->set_margin_bottom(10);
        auto* card = Gtk::make_managed<GlassCard>(10, 0.08);
        card->setChild(text);
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_child(*card);
        button->add_css_class("flat");
        button->add_css_class("agent-plain-button");
        setAccessibleName(*button, L(suggestion.c_str()));
        // A suggestion takes the same path as typed text: it is put in the field and sent, so
        // send() trims it, clears the field and turns following on. The string is captured by
        // value.
        button->signal_clicked().connect([this, suggestion] {
            m_field->get_buffer()->set_text(L(suggestion.c_str()));
            send();
        });
        m_suggestions.push_back(button);
        stack->append(*button);
    }
    return stack;
}

// The order of construction matters here: the signal handlers connected along the way use
// m_placeholder, m_mic and m_send, and updatePlaceholder is called before the function ends.
Gtk::Widget* AgentPanelView::buildFooter()
{
    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    m_chipArea = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    // The chips wrap onto a second line rather than scroll: a row cut at
    // the panel's edge hid the last chips from anyone without a sideways
    // scroll.
    m_chips = Gtk::make_managed<WrapBox>(6, 6);
    m_chips->set_margin_top(6);
    m_chips->set_margin_start(12);
    m_chips->set_margin_end(12);
    auto chip = [](const std::string& symbol, const std::string& title, bool outlined) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
        row->append(*Gtk::make_managed<SymbolImage>(symbol, 11.5, FontWeight::medium));
        row->append(*Gtk::make_managed<Gtk::Label>(title));
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_child(*row);
        button->add_css_class("agent-chip");
        if (outlined)
            button->add_css_class("agent-chip-outlined");
        setAccessibleName(*button, title);
        return button;
    };
    for (auto action : AgentEngine::allQuickActions) {
        auto* button = chip(AgentEngine::quickActionSymbol(action), AgentEngine::quickActionLabel(action), true);
        button->signal_clicked().connect([this, action] { m_engine.runQuickAction(action, m_store); });
        // updateHeader and updateChips go through this list to disable its buttons during a run.
        m_chipButtons.push_back(button);
        m_chips->append(*button);
    }
    m_organize = chip("wand.and.stars", L("Ranger mes onglets"), false);
    m_organize->signal_clicked().connect([this] { m_engine.organizeTabs(m_store); });
    m_chips->append(*m_organize);
    m_chipArea->append(*m_chips);
    footer->append(*m_chipArea);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->set_margin_start(10);
    row->set_margin_end(10);
    row->set_margin_top(10);
    row->set_margin_bottom(10);
    m_field = Gtk::make_managed<Gtk::TextView>();
    m_field->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    // Tab moves the focus to the next control instead of writing a tab character in the question.
    m_field->set_accepts_tab(false);
    m_field->add_css_class("agent-field");
    setAccessibleName(*m_field, L("Demandez quelque chose…"));
    auto* placeholder = m_placeholder = label(L("Demandez quelque chose…"), "agent-placeholder");
    // The placeholder lies over the field, so it must let clicks through or pressing on it would
    // not focus the text.
    placeholder->set_can_target(false);
    placeholder->set_valign(Gtk::Align::START);
    auto* fieldScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    fieldScroll->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    fieldScroll->set_propagate_natural_height(true);
    // The field grows with its text up to 5 * 18 = 90 points, then scrolls inside; without the
    // propagated natural height it would not grow with its content.
    fieldScroll->set_max_content_height(5 * 18);
    fieldScroll->set_child(*m_field);
    fieldScroll->set_hexpand(true);
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->set_child(*fieldScroll);
    overlay->add_overlay(*placeholder);
    overlay->set_valign(Gtk::Align::CENTER);
    row->append(*overlay);
    // Runs on every change of the text, including those made by dictation, suggestions and send().
    // It reaches m_send, which is created further down, so the buffer must not be changed before
    // then.
    m_connections += m_field->get_buffer()->signal_changed().connect([this, placeholder] {
        placeholder->set_visible(m_field->get_buffer()->get_char_count() == 0);
        updateSendButton();
    });
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the key arrives here before the text view handles it, which would
    // otherwise insert a line break.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            // Return on either part of the keyboard sends. With Shift held, the key is passed on
            // and the text view starts a new line. Returning true below stops the key, so the sent
            // question leaves no line break in the field.
            bool plainReturn = (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter) && (state & Gdk::ModifierType::SHIFT_MASK) != Gdk::ModifierType::SHIFT_MASK;
            if (!plainReturn)
                return false;
            send();
            return true;
        },
        false);
    m_field->add_controller(keys);

    // Runs with the text the microphone button delivers, which replaces whatever the field held
    // and is sent at once.
    m_mic = Gtk::make_managed<MicButton>(26, [this](const std::string& text) {
        m_field->get_buffer()->set_text(text);
        send();
    });
    row->append(*m_mic);
    m_connections += SpeechInput::shared().isListening.changed().connect([this] { updatePlaceholder(); });
    updatePlaceholder();
    // The words appear in the field while they are recognised.
    m_connections += SpeechInput::shared().transcript.changed().connect([this] {
        // The speech input is shared, so its transcript can change for another microphone button.
        // The check keeps those words out of this field.
        if (m_mic->isDictating())
            m_field->get_buffer()->set_text(SpeechInput::shared().transcript.get());
    });

    m_send = Gtk::make_managed<Gtk::Button>();
    m_send->set_child(*Gtk::make_managed<SymbolImage>("arrow.up", 12, FontWeight::bold));
    m_send->add_css_class("agent-send");
    m_send->set_valign(Gtk::Align::CENTER);
    setAccessibleName(*m_send, L("Envoyer"));
    setTooltip(*m_send, L("Envoyer"));
    m_send->signal_clicked().connect([this] { send(); });
    row->append(*m_send);

    auto* card = Gtk::make_managed<VnCard>(false);
    card->setChild(row);
    card->set_margin_start(10);
    card->set_margin_end(10);
    card->set_margin_top(10);
    card->set_margin_bottom(10);
    footer->append(*card);
    return footer;
}

Gtk::Widget* AgentPanelView::chipStrip() const
{
    return m_chips;
}

void AgentPanelView::updatePlaceholder()
{
    m_placeholder->set_text(SpeechInput::shared().isListening.get() ? L("J'écoute…") : L("Demandez quelque chose…"));
}

std::string AgentPanelView::fieldText() const
{
    return m_field->get_buffer()->get_text();
}

// Sends the field's text without the surrounding blanks. A text made only of blanks is not sent
// and stays in the field.
void AgentPanelView::send()
{
    std::string text = fieldText();
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return;
    size_t last = text.find_last_not_of(" \t\r\n");
    // For two spaces, "hi" and a line break, first is 2 and last is 3, so substr(2, 2) gives "hi".
    std::string question = text.substr(first, last - first + 1);
    m_field->get_buffer()->set_text("");
    // Set before asking, because the engine may add messages during the call and syncMessages then
    // scrolls according to this flag. A person who had scrolled up is thus brought back down by
    // their own question.
    m_followBottom = true;
    m_engine.ask(question, m_store);
}

void AgentPanelView::updateSendButton()
{
    std::string text = fieldText();
    m_send->set_sensitive(text.find_first_not_of(" \t") != std::string::npos);
}

// Redraws the header from the engine and the settings. The active mascot grows from 26 to 34 and
// shows the real activity, while the others are put back to idle, so an agent that hands over does
// not stay animated.
void AgentPanelView::updateHeader()
{
    bool running = m_engine.isRunning.get();
    AgentKind active = m_engine.activeAgent.get();
    for (auto* mascot : m_headerMascots) {
        bool isActive = mascot->kind() == active;
        mascot->setSize(isActive ? 34 : 26);
        mascot->setActivity(isActive ? m_engine.activity.get() : AgentActivity::idle);
    }
    m_badge->set_text(badgeText(running, m_settings.aiBackend.get(), active, m_engine.activity.get()));
    // The badge is cut after two lines, so the tooltip carries its full text.
    setTooltip(*m_badge, m_badge->get_text());
    static_cast<MascotCluster*>(m_cluster)->setFront(active);
    m_stop->set_visible(running);
    // Rebuilt after the stop button's visibility is set, so the list holds just the buttons now on
    // screen. The cast holds because buildHeader puts only ChromeIconButton widgets in m_buttons.
    m_headerButtons.clear();
    for (auto* child = m_buttons->get_first_child(); child; child = child->get_next_sibling()) {
        if (child->get_visible())
            m_headerButtons.push_back(static_cast<ChromeIconButton*>(child));
    }
    for (auto* chip : m_chipButtons)
        chip->set_sensitive(!running);
}

// Matches the bubbles to the engine's messages by id. With a and b shown, a new list a, b, c keeps
// both bubbles, refreshes their texts and appends c. A list a, c breaks the match at the second
// place, and an empty list is shorter than what is shown; both remove every bubble and start over.
// Keeping bubbles matters while an answer streams in, as rebuilding them would lose an opened
// trace or a text selection.
void AgentPanelView::syncMessages()
{
    const auto& messages = m_engine.messages.get();
    // The bubbles already shown keep their place when the list only grew or
    // its last text changed; anything else rebuilds the list.
    bool prefix = m_bubbles.size() <= messages.size();
    // The size test comes first and stops the loop, so messages[index] is never read past its end.
    for (size_t index = 0; prefix && index < m_bubbles.size(); ++index)
        prefix = m_bubbles[index]->messageID() == messages[index].id;
    if (!prefix) {
        for (auto* bubble : m_bubbles)
            m_rows->remove(*bubble);
        // Clearing the list makes the loop below start at index 0 and create every bubble again.
        m_bubbles.clear();
    }
    for (size_t index = 0; index < m_bubbles.size(); ++index)
        m_bubbles[index]->setText(messages[index].text);
    bool added = false;
    for (size_t index = m_bubbles.size(); index < messages.size(); ++index) {
        auto* bubble = Gtk::make_managed<AgentBubble>(messages[index], m_storeHandle);
        m_bubbles.push_back(bubble);
        // New bubbles land after any live row or card already present; updateTail moves those back
        // to the end.
        m_rows->append(*bubble);
        added = true;
    }
    // The welcome block shows while the conversation is empty. It is hidden
    // rather than dropped: the suggestion that asked is still in its click.
    if (!m_emptyState) {
        m_emptyState = buildEmptyState();
        m_rows->prepend(*m_emptyState);
    }
    m_emptyState->set_visible(messages.empty());
    if (added)
        m_followBottom = true;
    // The welcome is read from its top: following the bottom there cut off
    // the top of its first card whenever it was taller than the panel.
    if (messages.empty()) {
        m_followBottom = false;
        m_scrollPosition->setValue(0);
        m_settingScroll = true;
        // Set directly as well, because the adjustment can be scrolled without the animated
        // position knowing: that one may already be at 0 while the view is not.
        m_scroll->get_vadjustment()->set_value(0);
        m_settingScroll = false;
    }
    m_shownCount = messages.size();
    updateTail();
    // The new rows are not laid out yet, so this aims at the old end. When the layout changes the
    // bounds, followBottomOnIdle calls again and the spring is given the new end.
    scrollToBottom(added);
}

// Creates, updates or removes the three rows that can follow the bubbles. Each one present is
// moved to the end in turn, so the final order is live row, setup card, approval card. The live
// row is not shown while an approval is pending, since the run is then waiting for the person.
void AgentPanelView::updateTail()
{
    // The live row, then the approval card, always after the bubbles.
    bool showLive = m_engine.isRunning.get() && !m_engine.liveStatus.get().empty() && !m_engine.approval.get();
    if (showLive && !m_live) {
        m_live = Gtk::make_managed<LiveStatusRow>(m_engine.activeAgent.get(), m_engine.activity.get(), m_engine.liveStatus.get());
        m_rows->append(*m_live);
    } else if (!showLive && m_live) {
        m_rows->remove(*m_live);
        m_live = nullptr;
    }
    if (m_live) {
        m_live->update(m_engine.activeAgent.get(), m_engine.activity.get(), m_engine.liveStatus.get());
        // A row without a next sibling is already last; skipping it avoids asking GTK to place a
        // widget after itself.
        if (m_live->get_next_sibling())
            m_rows->reorder_child_after(*m_live, *m_rows->get_last_child());
    }
    // The card goes as soon as the engine it asked for is ready.
    bool showSetup = m_engine.needsSetup.get() && !m_engine.messages.get().empty()
        && OllamaInstaller::shared().phase.get().kind != OllamaPhase::Kind::ready;
    // The empty conversation is left out of the condition because the welcome block has a setup
    // card of its own.
    if (showSetup && !m_setupRow) {
        m_setupRow = Gtk::make_managed<OllamaSetupCard>(OllamaInstaller::shared(), m_settings);
        m_rows->append(*m_setupRow);
    } else if (!showSetup && m_setupRow) {
        m_rows->remove(*m_setupRow);
        m_setupRow = nullptr;
    }
    if (m_setupRow && m_setupRow->get_next_sibling())
        m_rows->reorder_child_after(*m_setupRow, *m_rows->get_last_child());
    const auto& approval = m_engine.approval.get();
    // Compares ids, not just presence: if the engine moves from one request straight to another,
    // the old card is hidden and a new one is made in the same pass, with its own callback and
    // unanswered state.
    if (m_approvalCard && (!approval || approval->id != m_approvalCard->approvalID())) {
        // Usually answered from its own button, which is still in its
        // click: hidden now, dropped once the click is over.
        m_approvalCard->set_visible(false);
        Glib::signal_idle().connect_once(sigc::bind(sigc::mem_fun(*this, &AgentPanelView::dropWidget), static_cast<Gtk::Widget*>(m_approvalCard)));
        // Cleared now rather than in dropWidget, so the next lines can create a card for a new
        // request while the old one waits to be removed.
        m_approvalCard = nullptr;
    }
    if (approval && !m_approvalCard) {
        m_approvalCard = Gtk::make_managed<ApprovalCard>(*approval);
        m_rows->append(*m_approvalCard);
    }
    if (m_approvalCard && m_approvalCard->get_next_sibling())
        m_rows->reorder_child_after(*m_approvalCard, *m_rows->get_last_child());
}

// m_setupSeen remembers that the card was once needed. From checking to ready, it never shows;
// from noModel to ready, it shows and then stays. With another backend it is hidden, but the
// memory remains if Ollama is chosen again.
void AgentPanelView::updateSetup()
{
    // The settings or the installer can signal before the welcome block has been built.
    if (!m_setupCard)
        return;
    bool ollama = m_settings.aiBackend.get() == AIBackendKind::ollama;
    auto kind = OllamaInstaller::shared().phase.get().kind;
    bool ready = kind == OllamaPhase::Kind::ready;
    // Nothing shows while the engine is being looked for: a working engine
    // never flashes a card that would push the suggestions down. A card
    // that led to a ready engine stays to say so.
    bool looking = kind == OllamaPhase::Kind::unknown || kind == OllamaPhase::Kind::checking;
    if (ollama && !ready && !looking)
        m_setupSeen = true;
    m_setupCard->set_visible(ollama && (m_setupSeen || (!ready && !looking)));
}

void AgentPanelView::dropWidget(Gtk::Widget* widget)
{
    if (widget->get_parent() == m_rows)
        m_rows->remove(*widget);
}

// Drops the previous tab's connection before making the new one, so a tab that is no longer active
// cannot change the chips. Without an active tab, the call below just hides them.
void AgentPanelView::watchActiveTab()
{
    m_tabConnections.clear();
    if (auto tab = m_store.activeTab()) {
        m_tabConnections += tab->internalPage.changed().connect([this] { updateChips(); });
    }
    updateChips();
}

void AgentPanelView::updateChips()
{
    auto tab = m_store.activeTab();
    // The chips work on a web page, so the whole area goes away when there is no tab or when the
    // tab shows an internal page.
    m_chipArea->set_visible(tab && !tab->internalPage.get());
    bool running = m_engine.isRunning.get();
    for (auto* chip : m_chipButtons)
        chip->set_sensitive(!running);
}

// Clears the flag before scrolling, so a bounds change caused by the scroll can queue another
// call. Returning false removes the idle source.
bool AgentPanelView::followBottomOnIdle()
{
    m_followQueued = false;
    scrollToBottom(false);
    return false;
}

bool AgentPanelView::isScrolling() const
{
    return m_scrollPosition->isAnimating();
}

// Does nothing unless the end is being followed. With 1000 points of content and a page of 400 the
// end is 600; with 300 points the difference is -100 and is raised to 0, as short content has
// nothing to scroll.
void AgentPanelView::scrollToBottom(bool animated)
{
    if (!m_followBottom)
        return;
    auto adjustment = m_scroll->get_vadjustment();
    double bottom = std::max(0.0, adjustment->get_upper() - adjustment->get_page_size());
    // A new message springs into view; a growing one is followed plainly
    // (unless a spring is still on its way, which then aims lower).
    if (animated || m_scrollPosition->isAnimating()) {
        // The animated position is not updated by plain or manual scrolling, so a new spring must
        // first take the real position or the view would jump to an old one.
        if (!m_scrollPosition->isAnimating())
            m_scrollPosition->setValue(adjustment->get_value());
        // Aiming again at the same end would needlessly restart the spring on each bounds change.
        if (m_scrollPosition->target() != bottom)
            m_scrollPosition->animateTo(bottom, Spring { 0.5, 1.0 });
        return;
    }
    if (adjustment->get_value() != bottom) {
        m_settingScroll = true;
        adjustment->set_value(bottom);
        m_settingScroll = false;
    }
}

}
