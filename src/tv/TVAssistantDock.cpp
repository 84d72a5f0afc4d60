/*
 * Builds the ask pill and panel and carries a request from the field to the player. Buttons,
 * dictation and notifications change the model's assistant value or fill the field and call
 * submit(); update() follows the model and shows or hides the panel. submit() shows the plan's
 * answer, waits for a short delay, opens the address, closes the panel and, for a play request,
 * starts an auto-play run. That run lives apart from the dock and retries a script in the tab.
 * Speech callbacks check m_alive because they may outlast the dock, whose destructor cancels
 * pending work and drops the connections.
 */
#include "tv/TVAssistantDock.h"

#include "design/Accessibility.h"
#include "design/SymbolImage.h"
#include "design/ZidoreView.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"
#include "tv/TVAssistant.h"
#include "tv/TVModel.h"
#include "tv/TVNotifications.h"
#include "tv/TVSpeechHooks.h"
#include "tv/TVStore.h"
#include "web/WebTabController.h"

#include <webkit/webkit.h>

namespace vantrel {

namespace {

// One auto-play run: it owns itself (through the shared pointer its
// callbacks hold) until it ends.
// About fifteen seconds of a page that is still loading.
constexpr int maximumLoadingWaits = 21;

// Two budgets bound a run: loadingWaits for a page still arriving and attempts for counted tries.
// With both used up, the timer fires 21 + 16 = 37 times, which is about 37 × 0.7 = 25.9 seconds
// plus the script's own time.
struct AutoPlayRun : std::enable_shared_from_this<AutoPlayRun> {
    std::shared_ptr<BrowserTab> tab;
    std::string script;
    std::function<void(bool, int)> finished;
    int attempts { 0 };
    int loadingWaits { 0 };

    void schedule()
    {
        // The closure's shared pointer keeps the run alive between tries; when nothing is
        // scheduled or being evaluated, the run is freed.
        MainQueue::postAfter(TVAssistantDock::autoPlayInterval, [self = shared_from_this()] { self->attempt(); });
    }

    void attempt()
    {
        auto* controller = dynamic_cast<WebTabController*>(tab->controller.get());
        // A try made before the page has arrived (its view not made yet, or
        // still loading) finds nothing to press: it waits for the page, for
        // a while, and is not counted.
        bool arriving = !controller || tab->isLoading.get() || !webkit_web_view_get_uri(controller->webView().webView());
        // Once the waits are spent, a page that is still loading is tried anyway and the try
        // counts. The waits are not reset, so a later reload draws on the same budget.
        if (arriving && loadingWaits < maximumLoadingWaits) {
            ++loadingWaits;
            schedule();
            return;
        }
        if (!controller) {
            failed();
            return;
        }
        // The C callback takes one raw pointer, so a heap copy of the shared pointer carries the
        // run across the evaluation; the callback takes it back into a unique_ptr, which frees it.
        auto* holder = new std::shared_ptr<AutoPlayRun>(shared_from_this());
        webkit_web_view_evaluate_javascript(controller->webView().webView(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
            nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<AutoPlayRun>> self(static_cast<std::shared_ptr<AutoPlayRun>*>(data));
                GError* error = nullptr;
                // Finishing yields a value or an error, both owned here; an error, such as a
                // script exception, leaves clicked false and counts as a miss.
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
                bool clicked = false;
                // Only a Boolean true counts: a page's odd value is a miss.
                if (value && jsc_value_is_boolean(value))
                    clicked = jsc_value_to_boolean(value);
                if (value)
                    g_object_unref(value);
                if (error)
                    g_error_free(error);
                if (clicked)
                    (*self)->succeeded();
                else
                    (*self)->failed();
            },
            holder);
    }

    void succeeded()
    {
        ++attempts;
        if (finished)
            finished(true, attempts);
    }

    void failed()
    {
        ++attempts;
        // With a limit of 16, the sixteenth miss reports false and ends the run; the fifteen
        // before it schedule another try.
        if (attempts >= TVAssistantDock::autoPlayAttempts) {
            if (finished)
                finished(false, attempts);
            return;
        }
        schedule();
    }
};

std::string trimSpacesAndTabs(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}

const std::string& TVAssistantDock::autoPlayScript()
{
    // The function is called in place, so its Boolean is the value of the whole script, which
    // attempt() checks. The list runs from selectors for particular page elements to broad link
    // patterns, so the broad ones are a last resort.
    static const std::string script = R"JS((() => {
  const selectors = [
    'ytd-video-renderer a#thumbnail[href*="watch"]',
    'ytd-rich-item-renderer a#thumbnail[href*="watch"]',
    'a#video-title[href*="watch"]',
    'a[data-a-target="preview-card-image-link"]',
    '[data-testid="play-button"]',
    'button[aria-label*="Lire"]',
    'button[aria-label*="Play"]',
    'a[href*="/watch/"]',
    'a[href*="/videos/"]'
  ];
  for (const selector of selectors) {
    const element = document.querySelector(selector);
    if (element) { element.click(); return true; }
  }
  return false;
})())JS";
    return script;
}

void TVAssistantDock::autoPlay(std::shared_ptr<BrowserTab> tab, std::string script, std::function<void(bool clicked, int attempts)> finished)
{
    // Without a tab nothing starts and finished is not called.
    if (!tab)
        return;
    auto run = std::make_shared<AutoPlayRun>();
    run->tab = std::move(tab);
    run->script = std::move(script);
    run->finished = std::move(finished);
    run->schedule();
}

TVAssistantDock::TVAssistantDock(TVModel& model, TVStore& store, SettingsStore& settings, TVNotifications& notifications, OpenFunction open)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , m_model(model)
    , m_store(store)
    , m_settings(settings)
    , m_open(std::move(open))
    , m_panel(Gtk::Orientation::VERTICAL, 14)
{
    add_css_class("tv-dock");
    set_halign(Gtk::Align::END);
    set_valign(Gtk::Align::END);
    set_margin(40);

    // The pill.
    auto* pillContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    pillContent->append(*Gtk::make_managed<ZidoreView>(40, ZidoreLook { 0, 0.6 }, false, ZidoreMood::alive, settings));
    auto* pillLabel = Gtk::make_managed<Gtk::Label>(L("Demander à Ivra"));
    pillContent->append(*pillLabel);
    m_pill.set_child(*pillContent);
    m_pill.add_css_class("tv-ask-pill");
    setAccessibleName(m_pill, L("Demander à Ivra"));
    m_pill.signal_clicked().connect([this] { m_model.assistant.set(true); });
    append(m_pill);

    // The panel: header, request row, suggestions.
    m_panel.add_css_class("tv-ask-panel");
    m_panel.set_size_request(760, -1);
    setAccessibleName(m_panel, L("Demander à Ivra"));
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    m_mascot = Gtk::make_managed<ZidoreView>(64, ZidoreLook { 0, 0.6 }, false, ZidoreMood::alive, settings);
    header->append(*m_mascot);
    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    auto* persona = Gtk::make_managed<Gtk::Label>("Ivra");
    persona->add_css_class("tv-ask-persona");
    persona->set_halign(Gtk::Align::START);
    titles->append(*persona);
    m_title.add_css_class("tv-ask-title");
    m_title.set_halign(Gtk::Align::START);
    m_title.set_wrap(true);
    m_title.set_xalign(0);
    titles->append(m_title);
    titles->set_hexpand(true);
    titles->set_valign(Gtk::Align::CENTER);
    header->append(*titles);
    m_close.set_child(*Gtk::make_managed<SymbolImage>("xmark", 15, FontWeight::bold));
    m_close.add_css_class("tv-ask-close");
    setTooltip(m_close, L("Fermer (B ou Échap)"));
    setAccessibleName(m_close, L("Fermer (B ou Échap)"));
    m_close.set_valign(Gtk::Align::CENTER);
    m_close.signal_clicked().connect([this] { m_model.assistant.set(false); });
    header->append(m_close);
    m_panel.append(*header);

    auto* request = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    request->add_css_class("tv-ask-request");
    m_field.set_placeholder_text(L("« Cherche un super film sur YouTube et lance-le »"));
    m_field.set_has_frame(false);
    m_field.set_hexpand(true);
    m_field.add_css_class("tv-ask-field");
    setAccessibleName(m_field, L("Votre demande"));
    m_field.signal_activate().connect([this] { submit(); });
    request->append(m_field);
    auto& speech = TVSpeechHooks::shared();
    if (speech.makeMicButton) {
        // The hook may return no button. Its callback may outlast the dock, so it tests m_alive
        // before it uses this.
        if (auto* mic = speech.makeMicButton(40, [this, alive = std::weak_ptr<bool>(m_alive)](const std::string& text) {
                if (alive.expired())
                    return;
                m_field.set_text(text);
                submit();
            }))
            request->append(*mic);
    }
    m_send.set_child(*Gtk::make_managed<SymbolImage>("arrow.up.circle.fill", 30));
    m_send.set_has_frame(false);
    m_send.add_css_class("tv-ask-send");
    setTooltip(m_send, L("Envoyer"));
    setAccessibleName(m_send, L("Envoyer"));
    m_send.signal_clicked().connect([this] { submit(); });
    request->append(m_send);
    m_panel.append(*request);

    auto* chips = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    for (const char* suggestion : suggestions) {
        auto* chip = Gtk::make_managed<Gtk::Button>(L(suggestion));
        chip->add_css_class("tv-ask-chip");
        chip->set_has_frame(false);
        setAccessibleName(*chip, L(suggestion));
        chip->signal_clicked().connect([this, text = std::string(L(suggestion))] {
            m_field.set_text(text);
            submit();
        });
        chips->append(*chip);
    }
    m_panel.append(*chips);
    append(m_panel);

    m_connections += m_model.assistant.changed().connect(sigc::mem_fun(*this, &TVAssistantDock::update));
    m_connections += m_model.screen.changed().connect(sigc::mem_fun(*this, &TVAssistantDock::update));
    m_connections += notifications.ask.connect([this](const std::string& text) {
        // Heard only while the panel is open.
        if (!m_open_)
            return;
        // Dictation stops first, since a transcript still growing would write over the text.
        auto& hooks = TVSpeechHooks::shared();
        if (hooks.stopListening)
            hooks.stopListening(false);
        m_field.set_text(text);
        submit();
    });
    // An open panel takes the keyboard once it is on screen.
    signal_map().connect([this] {
        if (m_open_)
            focusField();
    });
    // Set from the model beforehand so that update() below sees no change and does not run
    // panelAppeared(). A panel that starts open gets its focus from the map handler and does not
    // start listening by itself.
    m_open_ = m_model.assistant.get();
    m_panel.set_visible(m_open_);
    setReply({});
    update();
}

TVAssistantDock::~TVAssistantDock()
{
    // The focus work captures this without an m_alive check, so it has to be cancelled here.
    m_handOver.cancel();
    m_focusWork.cancel();
    m_transcript.disconnect();
    m_connections.clear();
    if (m_open_) {
        auto& hooks = TVSpeechHooks::shared();
        if (hooks.stopListening)
            hooks.stopListening(false);
    }
}

void TVAssistantDock::update()
{
    const bool open = m_model.assistant.get();
    const auto screen = m_model.screen.get().kind;
    m_pill.set_visible(!open && screen != TVModel::Screen::Kind::intro);
    m_pill.set_opacity(screen == TVModel::Screen::Kind::player ? 0.85 : 1.0);
    m_panel.set_visible(open);
    // Screen changes come here too, so the appear and disappear steps run only when the open state
    // differs from the last one seen.
    if (open != m_open_) {
        m_open_ = open;
        if (open)
            panelAppeared();
        else
            panelDisappeared();
    }
}

void TVAssistantDock::panelAppeared()
{
    setReply({});
    m_focusWork.cancel();
    // Posted rather than called, so the focus is taken on a later turn of the main loop, after the
    // panel has been shown.
    m_focusWork = MainQueue::postAfter(0, [this] { focusField(); });
    auto& hooks = TVSpeechHooks::shared();
    // The field shows the dictation as it grows, over what was typed.
    m_transcript.disconnect();
    if (hooks.watchTranscript) {
        m_transcript = hooks.watchTranscript([this](const std::string& transcript) {
            auto& speech = TVSpeechHooks::shared();
            const bool listening = speech.isListening && speech.isListening();
            if (listening)
                m_field.set_text(transcript);
            // An empty reply means the prompt is showing: calling setReply() again refreshes it
            // and the mascot for the listening state. A plan's answer is left in place.
            if (m_reply.empty())
                setReply({});
        });
    }
    // Listening starts by itself only with the setting on and a recognizer available; the hooks
    // are tested before their calls because an empty std::function throws.
    if (m_settings.tvVoiceAuto.get() && hooks.recognizerAvailable && hooks.recognizerAvailable() && hooks.startListening) {
        hooks.startListening([this, alive = std::weak_ptr<bool>(m_alive)](const std::string& text) {
            if (alive.expired())
                return;
            m_field.set_text(text);
            submit();
        });
        setReply({});
    }
}

void TVAssistantDock::panelDisappeared()
{
    // Disconnected before the stop, so a last transcript change cannot reach the field.
    m_transcript.disconnect();
    auto& hooks = TVSpeechHooks::shared();
    if (hooks.stopListening)
        hooks.stopListening(false);
}

void TVAssistantDock::focusField()
{
    if (m_panel.get_visible())
        m_field.grab_focus();
}

bool TVAssistantDock::fieldHasFocus() const
{
    auto* root = const_cast<Gtk::Entry&>(m_field).get_root();
    auto* focus = root ? root->get_focus() : nullptr;
    // GtkEntry gives the focus to a text widget inside it, so a descendant of the field counts as
    // well.
    return focus && (focus == &m_field || focus->is_ancestor(const_cast<Gtk::Entry&>(m_field)));
}

void TVAssistantDock::setReply(const std::string& reply)
{
    // An empty reply selects the prompt, worded by whether dictation runs; the mascot follows the
    // dictation in both cases.
    m_reply = reply;
    auto& hooks = TVSpeechHooks::shared();
    const bool listening = hooks.isListening && hooks.isListening();
    m_mascot->setMood(listening ? ZidoreMood::dancing : ZidoreMood::alive);
    if (!reply.empty())
        m_title.set_text(reply);
    else
        m_title.set_text(listening ? L("Je vous écoute…") : L("Qu'est-ce qu'on regarde ?"));
}

void TVAssistantDock::submit()
{
    const std::string text = trimSpacesAndTabs(m_field.get_text());
    if (text.empty())
        return;
    auto plan = TVAssistant::plan(text);
    setReply(plan.summary);
    m_field.set_text("");
    std::optional<TVChannel> channel;
    // A copy is kept, as the stored list may change before the delay ends. With no stored channel
    // of that id, the address is still opened with an empty channel.
    for (const auto& stored : m_store.channels.get()) {
        if (plan.channelID && stored.id == *plan.channelID) {
            channel = stored;
            break;
        }
    }
    // A second request within the 0.6 seconds replaces the first.
    m_handOver.cancel();
    m_handOver = MainQueue::postAfter(handOverDelay, [this, channel, plan, alive = std::weak_ptr<bool>(m_alive)] {
        // The window may have closed meanwhile: then nothing plays.
        if (alive.expired() || !get_root() || !get_mapped())
            return;
        // Opening comes first because the auto-play step reads the player's tab from the model
        // afterwards; with no tab there, it is skipped.
        if (m_open)
            m_open(channel, plan.url);
        m_model.assistant.set(false);
        if (plan.play) {
            if (auto tab = m_model.player.get())
                autoPlay(tab, autoPlayScript());
        }
    });
}

}
