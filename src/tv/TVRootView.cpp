/*
 * Ties one TVModel to the widgets that show it: model changes pick the stack page and move the
 * focus, while keys, the manager's hook and the phone's signals go into the model as commands or
 * calls. The model answers through hooks, which open items, close the player or ask the manager to
 * close the whole mode. Playing creates a tab, hands it to the model and wraps it in a TVPlayer;
 * closing takes it out of the model first, then keeps it alive until a snapshot has been recorded.
 * disappear() cuts the outside connections and drops the playing tab without recording it.
 */
#include "tv/TVRootView.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "platform/Localize.h"
#include "platform/FileSystem.h"
#include "tv/RemotePairBanner.h"
#include "tv/TVAssistantDock.h"
#include "tv/TVGlow.h"
#include "tv/TVIntro.h"
#include "tv/TVManager.h"
#include "tv/TVPlayer.h"
#include "tv/TVNotifications.h"
#include "tv/CinemaMark.h"
#include "tv/TVBackdrop.h"
#include "tv/TVHome.h"
#include "tv/TVStore.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerkey.h>

#include "web/WebViewMarks.h"
#include "web/WebTabController.h"

namespace vantrel {

namespace {

// The keypad's arrows count as the ordinary ones; an empty result tells the caller that the key is
// no arrow.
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

// Turns the animation's response, in seconds, into the stack's milliseconds: 0.5 becomes 500. A
// change without an animation gets the standard 350.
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
    , m_player(Gtk::Orientation::VERTICAL)
{
    // focusContent() gives the focus to this view itself on the intro and the player, which needs
    // it to be focusable.
    set_focusable(true);
    add_css_class("tv-root");
    set_hexpand(true);
    set_vexpand(true);

    TVModel::Hooks hooks;
    // Shelves are built from the favorites and the store at the time of each call, so the model
    // gets their present state.
    hooks.shelves = [this](int section) { return homeShelves(section, m_environment.browser.favorites.get(), m_environment.tv); };
    hooks.openItem = [this](const TVItem& item) { openItem(item); };
    hooks.closePlayer = [this] { closePlayer(); };
    // Captures the manager rather than this view, because the view may be gone by the time the
    // posted call runs.
    hooks.closeMode = [manager = m_environment.manager] {
        // The close tears this view down: it runs after the command that
        // asked for it has returned.
        if (manager)
            MainQueue::post([manager] { manager->close(); });
    };
    // The home, the dock and the intro's callback all use the model, so it has to exist before
    // they are made.
    m_model = std::make_unique<TVModel>(std::move(hooks), m_environment.notifications);

    TVHome::Decor decor;
    decor.backdrop = [&settings = m_environment.settings]() -> Gtk::Widget* { return Gtk::make_managed<TVBackdrop>(settings); };
    decor.mark = [&settings = m_environment.settings]() -> Gtk::Widget* { return Gtk::make_managed<CinemaMark>(settings, TVHome::markWidth); };
    m_home = Gtk::make_managed<TVHome>(*m_model, m_environment.browser, m_environment.tv, m_environment.settings,
        [this](const TVItem& item) { openItem(item); }, TVHome::Environment::current(), std::move(decor));
    m_stack.set_transition_type(Gtk::StackTransitionType::CROSSFADE);
    // The intro ends by itself, or at once when a key or the remote has
    // already left it (finishIntro() then changes nothing).
    m_intro = Gtk::make_managed<TVIntro>(m_environment.settings, [this] { m_model->finishIntro(); });
    m_stack.add(*m_intro, "intro");
    m_stack.add(*m_home, "home");
    m_stack.add(m_player, "player");
    m_stack.set_visible_child("intro");
    set_child(m_stack);

    m_dock = Gtk::make_managed<TVAssistantDock>(*m_model, m_environment.tv, m_environment.settings, m_environment.notifications,
        [this](const std::optional<TVChannel>& channel, const Url& address) { play(channel, address); });
    add_overlay(*m_dock);

    m_notice.add_css_class("tv-notice");
    m_notice.set_halign(Gtk::Align::CENTER);
    m_notice.set_valign(Gtk::Align::END);
    m_notice.set_margin_bottom(48);
    m_notice.set_wrap(true);
    m_notice.set_visible(false);
    // The notice lies over the content, so it must let the pointer through to what is below it.
    m_notice.set_can_target(false);
    add_overlay(m_notice);
    // The phone remote's pairing code, over everything else.
    add_overlay(*Gtk::make_managed<RemotePairBanner>(m_environment.notifications));

    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase this view sees a key before the focused child does, so it can turn
    // Return or an arrow into a command before a button or the page uses it.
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
    // The signals go first, so nothing below can call back into the widgets. On a second run the
    // flag, the view pointer and the model's player are already cleared, and each step does
    // nothing.
    m_connections.clear();
    m_noticeTimer.cancel();
    // Only a view that installed the hook clears it.
    if (m_handlerInstalled && m_environment.manager) {
        m_environment.manager->commandHandler = nullptr;
        m_handlerInstalled = false;
    }
    // The playing page goes with the window; nothing is recorded.
    removePlayerView();
    // The local pointer holds the tab through its teardown; the model lets go of it afterwards.
    if (auto tab = m_model->player.get()) {
        tab->tearDown();
        m_model->player.set(nullptr);
    }
}

// Mapping can happen more than once. The hook is installed the first time only, but the focus is
// set each time, since focusContent() does nothing on an unmapped view.
void TVRootView::onMap()
{
    if (m_environment.manager && !m_handlerInstalled) {
        m_environment.manager->commandHandler = [this](TVCommand command) { handle(command); };
        m_handlerInstalled = true;
    }
    focusContent();
}

void TVRootView::handle(TVCommand command)
{
    m_model->handle(command);
}

// A channel plays its own address and a favorite plays without a channel. A recent plays its own
// page address, with the stored channel looked up by id; if that channel is gone, the page still
// plays without one. An idea opens no page: its text goes to the assistant.
void TVRootView::openItem(const TVItem& item)
{
    if (const auto* channel = item.channel()) {
        play(*channel, channel->url);
    } else if (const auto* favorite = item.favorite()) {
        play(std::nullopt, favorite->url);
    } else if (const auto* recent = item.recent()) {
        std::optional<TVChannel> channel;
        if (recent->channelID) {
            for (const auto& stored : m_environment.tv.channels.get()) {
                if (stored.id == *recent->channelID) {
                    channel = stored;
                    break;
                }
            }
        }
        play(channel, recent->url);
    } else if (const auto* idea = item.idea()) {
        m_model->openAssistant(idea->text);
    }
}

void TVRootView::removePlayerView()
{
    if (!m_playerView)
        return;
    m_player.remove(*m_playerView);
    // The player is a managed widget that goes once its parent lets it go, so the pointer is
    // cleared and player() reports none.
    m_playerView = nullptr;
}

void TVRootView::play(const std::optional<TVChannel>& channel, const Url& address)
{
    // The old view leaves the window before its tab is torn down, so no player is left showing a
    // dead page.
    if (auto previous = m_model->player.get()) {
        removePlayerView();
        previous->tearDown();
    }
    BrowserTab::Options options;
    options.title = channel ? channel->name : address.host().value_or("");
    auto tab = BrowserTab::create(std::move(options));
    // The TV mark, the store and the toast sink are all set before the load, so the page's first
    // events already find them in place.
    tab->isTV.set(true);
    tab->store = m_environment.browser.weakHandle();
    // Page notices never reach the browser windows.
    tab->toastSink = [](const Toast&) {};
    tab->load(address);
    m_model->player.set(tab);
    m_model->playerChannel.set(channel);

    m_playerView = Gtk::make_managed<TVPlayer>(tab, channel, m_environment.settings, [this] { closePlayer(); });
    m_player.append(*m_playerView);
    // Set last, because the change runs showScreen(): by then the model holds the tab and its
    // channel, and the stack's player page has its content.
    m_model->screen.set(TVModel::Screen::player(address.absoluteString()));
}

// Goes home at once and leaves the recording to the snapshot's callback. The tab and channel are
// read first, since the model's player is cleared on the way.
void TVRootView::closePlayer()
{
    auto tab = m_model->player.get();
    auto channel = m_model->playerChannel.get();
    m_model->screen.set(TVModel::Screen::home());
    m_model->player.set(nullptr);
    removePlayerView();
    focusContent();
    // With no tab playing there is nothing to record, which also makes a repeated close harmless.
    if (!tab)
        return;
    auto* controller = dynamic_cast<WebTabController*>(tab->controller.get());
    std::optional<Url> address;
    if (controller) {
        // The view's current address is recorded, not the one play() was given: a viewer who
        // followed a link from the start page to a video finds the video in the recents. A view
        // without an address gives null and is not recorded.
        if (const char* uri = webkit_web_view_get_uri(controller->webView().webView()))
            address = Url::parse(uri);
    }
    // A page that failed (the error page shows in its place) or that the
    // site answered with an error ("404 Not Found") is no viewing to resume.
    if (!address || (address->scheme() != "http" && address->scheme() != "https") || showsErrorPage(controller->webView().webView())
        || showsHTTPErrorAnswer(controller->webView().webView())) {
        tab->tearDown();
        return;
    }
    // Read now, while the page is still loaded; the callback gets it as a copy.
    const std::string title = tab->displayTitle();
    TVStore& store = m_environment.tv;
    // The callback may outlive this view and the store. It captures nothing of the view and checks
    // this weak pointer before it touches the store.
    std::weak_ptr<bool> storeAlive = store.lifetime();
    // The tab stays alive (held here) until the snapshot has answered.
    takePageSnapshot(controller->webView().webView(), [&store, storeAlive, address = *address, title, channel, tab](GdkTexture* texture) {
        if (storeAlive.expired()) {
            tab->tearDown();
            return;
        }
        recordRecent(store, texture, address, title, channel, tab);
    });
}

// A title that merely equals the host says nothing about the page, so it counts as missing. For
// the host example.com and the title "example.com", a channel named News gives "News"; without a
// channel the host stays.
std::string TVRootView::recentTitle(const std::string& title, const Url& address, const std::optional<TVChannel>& channel)
{
    const std::string host = address.host().value_or("");
    if (!title.empty() && title != host)
        return title;
    if (channel)
        return channel->name;
    return host;
}

void TVRootView::recordRecent(TVStore& store, GdkTexture* snapshot, const Url& address, const std::string& title,
    const std::optional<TVChannel>& channel, const std::shared_ptr<BrowserTab>& tab)
{
    std::optional<std::string> thumb;
    // Without a picture the recent is still added, just without a thumbnail.
    if (auto jpeg = thumbnailJPEG(snapshot)) {
        auto name = TVStore::thumbnailName(address.absoluteString());
        ensurePrivateDirectory(store.mediaFolderPath());
        // A failed write is passed over: the tile then draws its fallback.
        writeAtomically(*jpeg, joinPath(store.mediaFolderPath(), name));
        // Only the bare file name is stored. TVRecentTile joins it to the media folder itself and
        // refuses a name with a slash.
        thumb = name;
    }
    store.addRecent(recentTitle(title, address, channel), address, channel ? std::optional<std::string>(channel->id) : std::nullopt, thumb);
    if (tab)
        tab->tearDown();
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

bool TVRootView::pageHasTheKeys() const
{
    if (m_model->screen.get().kind != TVModel::Screen::Kind::player || !m_playerView)
        return false;
    auto tab = m_model->player.get();
    auto* controller = tab ? dynamic_cast<WebTabController*>(tab->controller.get()) : nullptr;
    if (!controller)
        return false;
    // The focus may sit on the web view or on a widget inside it; both count. Focus alone is not
    // enough: the page must also report that it is editing, or a page that was merely clicked
    // would keep Return and Escape from the player.
    auto* view = GTK_WIDGET(controller->webView().webView());
    auto* root = gtk_widget_get_root(view);
    auto* focus = root ? gtk_root_get_focus(root) : nullptr;
    bool viewFocused = focus && (focus == view || gtk_widget_is_ancestor(focus, view));
    return viewFocused && pageIsEditing(controller->webView().webView());
}

// Returning true ends the key's journey here; false lets it travel on to the focused widget.
bool TVRootView::onKeyPressed(guint keyval, guint, Gdk::ModifierType)
{
    // Typing in a field of the page (a search, a sign-in form): Return
    // submits it and Escape stays in it, as the arrows move its caret.
    if (pageHasTheKeys())
        return false;
    if (auto command = arrowCommand(keyval)) {
        // The screen is read after the command has run, so an arrow that changes the screen is
        // judged by the screen it led to. Only on the home screen is the arrow consumed.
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
    // The duration must be set before the visible child changes, since that change starts the
    // crossfade.
    m_stack.set_transition_duration(transitionMilliseconds(m_model->animation()));
    // Leaving the intro early (a key, the remote) ends its sequence: what is
    // left of it is applied at once.
    if (m_model->screen.get().kind != TVModel::Screen::Kind::intro)
        m_intro->skip();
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

// Serves opening and closing alike: focusContent() goes to the panel's field while it is open and
// back to the current screen once it is shut.
void TVRootView::showAssistant()
{
    focusContent();
}

void TVRootView::focusContent()
{
    if (!get_mapped())
        return;
    // An open assistant comes before any screen, so typing reaches its field even over the player.
    if (m_model->assistant.get()) {
        m_dock->focusField();
        return;
    }
    if (m_model->screen.get().kind == TVModel::Screen::Kind::home) {
        m_home->applyFocus();
        return;
    }
    // On the intro and the player the view takes the focus itself, which keeps keys arriving at
    // its controller.
    grab_focus();
}

}
