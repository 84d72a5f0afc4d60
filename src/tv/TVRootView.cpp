#include "tv/TVRootView.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "platform/Localize.h"
#include "tv/TVManager.h"
#include "tv/TVNotifications.h"
#include "tv/TVPlainHome.h"
#include "tv/TVStore.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerkey.h>

namespace vantrel {

namespace {

std::optional<TVCommand> arrowCommand(guint keyval)
{
    switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        return TVCommand::left;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        return TVCommand::right;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        return TVCommand::up;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        return TVCommand::down;
    default:
        return std::nullopt;
    }
}

unsigned transitionMilliseconds(const std::optional<Animation>& animation)
{
    constexpr unsigned standard = 350;
    if (!animation)
        return standard;
    return static_cast<unsigned>(animation->response * 1000);
}

}

TVRootView::TVRootView(Environment environment)
    : m_environment(environment)
    , m_intro(Gtk::Orientation::VERTICAL)
    , m_player(Gtk::Orientation::VERTICAL)
    , m_assistantPanel(Gtk::Orientation::VERTICAL, 8)
{
    set_focusable(true);
    add_css_class("tv-root");
    set_hexpand(true);
    set_vexpand(true);

    TVModel::Hooks hooks;
    hooks.shelves = [this](int section) { return homeShelves(section, m_environment.browser.favorites.get(), m_environment.tv); };
    hooks.openItem = [this](const TVItem& item) { openItem(item); };
    hooks.closeMode = [manager = m_environment.manager] {
        // The close tears this view down: it runs after the command that
        // asked for it has returned.
        if (manager)
            MainQueue::post([manager] { manager->close(); });
    };
    m_model = std::make_unique<TVModel>(std::move(hooks), m_environment.notifications);

    m_home = Gtk::make_managed<TVPlainHome>(*m_model, m_environment.browser, m_environment.tv, m_environment.settings,
        [this](const TVItem& item) { openItem(item); });
    m_stack.set_transition_type(Gtk::StackTransitionType::CROSSFADE);
    m_stack.add(m_intro, "intro");
    m_stack.add(*m_home, "home");
    m_stack.add(m_player, "player");
    m_stack.set_visible_child("intro");
    set_child(m_stack);

    // The assistant's place: until the assistant dock is part of the
    // program, an open panel says so and takes the keys Return would give
    // a tile.
    m_assistantPanel.add_css_class("tv-panel");
    m_assistantPanel.set_focusable(true);
    m_assistantPanel.set_halign(Gtk::Align::END);
    m_assistantPanel.set_valign(Gtk::Align::END);
    m_assistantPanel.set_margin(40);
    auto* panelTitle = Gtk::make_managed<Gtk::Label>(L("Demander à Ivra"));
    panelTitle->add_css_class("tv-panel-title");
    panelTitle->set_halign(Gtk::Align::START);
    auto* panelText = Gtk::make_managed<Gtk::Label>(L("L'assistant de Vantrel Cinéma n'est pas encore disponible."));
    panelText->set_wrap(true);
    panelText->set_max_width_chars(36);
    panelText->set_xalign(0);
    auto* panelHint = Gtk::make_managed<Gtk::Label>(L("Échap pour revenir"));
    panelHint->add_css_class("tv-hint");
    panelHint->set_halign(Gtk::Align::START);
    m_assistantPanel.append(*panelTitle);
    m_assistantPanel.append(*panelText);
    m_assistantPanel.append(*panelHint);
    setAccessibleName(m_assistantPanel, L("Demander à Ivra"));
    m_assistantPanel.set_visible(false);
    add_overlay(m_assistantPanel);

    m_notice.add_css_class("tv-notice");
    m_notice.set_halign(Gtk::Align::CENTER);
    m_notice.set_valign(Gtk::Align::END);
    m_notice.set_margin_bottom(48);
    m_notice.set_wrap(true);
    m_notice.set_visible(false);
    m_notice.set_can_target(false);
    add_overlay(m_notice);

    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(sigc::mem_fun(*this, &TVRootView::onKeyPressed), false);
    add_controller(keys);

    m_connections += m_model->screen.changed().connect(sigc::mem_fun(*this, &TVRootView::showScreen));
    m_connections += m_model->assistant.changed().connect(sigc::mem_fun(*this, &TVRootView::showAssistant));
    m_connections += m_environment.notifications.remoteHome.connect([this] { m_model->remoteHome(); });
    m_connections += m_environment.notifications.remoteAsk.connect([this](const std::string& question) { m_model->remoteAsk(question); });
    signal_map().connect(sigc::mem_fun(*this, &TVRootView::onMap));
}

TVRootView::~TVRootView()
{
    disappear();
}

void TVRootView::disappear()
{
    m_connections.clear();
    m_noticeTimer.cancel();
    if (m_handlerInstalled && m_environment.manager) {
        m_environment.manager->commandHandler = nullptr;
        m_handlerInstalled = false;
    }
    // The playing page goes with the window; nothing is recorded.
    if (auto tab = m_model->player.get()) {
        tab->tearDown();
        m_model->player.set(nullptr);
    }
}

void TVRootView::onMap()
{
    if (m_environment.manager && !m_handlerInstalled) {
        m_environment.manager->commandHandler = [this](TVCommand command) { handle(command); };
        m_handlerInstalled = true;
    }
    // Until the intro film is part of the program, the intro ends as soon as
    // it is shown.
    m_model->finishIntro();
    focusContent();
}

void TVRootView::handle(TVCommand command)
{
    m_model->handle(command);
}

void TVRootView::openItem(const TVItem& item)
{
    if (const auto* idea = item.idea()) {
        m_model->openAssistant(idea->text);
        return;
    }
    showNotice(formatL("« %@ » : la lecture n'est pas encore disponible dans Vantrel Cinéma.", { item.title() }));
}

std::string TVRootView::noticeText() const
{
    return m_notice.get_visible() ? std::string(m_notice.get_text()) : std::string();
}

void TVRootView::showNotice(const std::string& text)
{
    m_notice.set_text(text);
    m_notice.set_visible(true);
    m_noticeTimer.cancel();
    m_noticeTimer = MainQueue::postAfter(noticeDuration, [this] { m_notice.set_visible(false); });
}

bool TVRootView::onKeyPressed(guint keyval, guint, Gdk::ModifierType)
{
    if (auto command = arrowCommand(keyval)) {
        handle(*command);
        // In the player the page keeps its arrows.
        return m_model->screen.get().kind == TVModel::Screen::Kind::home;
    }
    switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        // With the panel open, Return belongs to its text field.
        if (m_model->assistant.get())
            return false;
        handle(TVCommand::select);
        return true;
    case GDK_KEY_Escape:
        handle(TVCommand::back);
        return true;
    default:
        return false;
    }
}

void TVRootView::showScreen()
{
    m_stack.set_transition_duration(transitionMilliseconds(m_model->animation()));
    switch (m_model->screen.get().kind) {
    case TVModel::Screen::Kind::intro:
        m_stack.set_visible_child("intro");
        break;
    case TVModel::Screen::Kind::home:
        m_stack.set_visible_child("home");
        break;
    case TVModel::Screen::Kind::player:
        m_stack.set_visible_child("player");
        break;
    }
    focusContent();
}

void TVRootView::showAssistant()
{
    m_assistantPanel.set_visible(m_model->assistant.get());
    focusContent();
}

void TVRootView::focusContent()
{
    if (!get_mapped())
        return;
    if (m_model->assistant.get()) {
        m_assistantPanel.grab_focus();
        return;
    }
    if (m_model->screen.get().kind == TVModel::Screen::Kind::home) {
        m_home->applyFocus();
        return;
    }
    grab_focus();
}

}
