// The content of the TV window: the screen the model names (intro, home or
// player) crossfading over black, with the assistant's place and the notice
// line on top. It owns the TVModel of one opening, turns keys into commands
// (the controller and the phone reach it through the manager's hook), and
// follows the phone remote's "home" and questions.
#pragma once

#include "platform/Connections.h"
#include "platform/MainQueue.h"
#include "tv/TVModel.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>

#include <gdk/gdk.h>

#include <memory>
#include <string>

namespace vantrel {

class BrowserStore;
class SettingsStore;
class TVManager;
class TVNotifications;
class TVAssistantDock;
class TVHome;
class TVIntro;
class TVPlayer;
class TVStore;

class TVRootView : public Gtk::Overlay {
public:
    struct Environment {
        BrowserStore& browser;
        SettingsStore& settings;
        TVStore& tv;
        TVNotifications& notifications;
        // The manager whose command hook this view installs; none in tests
        // that show the view alone.
        TVManager* manager { nullptr };
    };

    // How long the notice line stays.
    static constexpr double noticeDuration = 3.2;

    explicit TVRootView(Environment environment);
    ~TVRootView() override;

    TVModel& model() { return *m_model; }

    // Dispatches a command from a key, a controller or the phone.
    void handle(TVCommand command);
    // Opens a home tile.
    void openItem(const TVItem& item);
    // Plays a page in a tab of its own, replacing the one playing (which
    // records nothing).
    void play(const std::optional<TVChannel>& channel, const Url& address);
    // Back home; a web page that was playing joins the recents with its
    // thumbnail once its snapshot is taken.
    void closePlayer();
    // The player on screen, if any.
    TVPlayer* player() const { return m_playerView; }
    TVAssistantDock* dock() const { return m_dock; }
    TVIntro* intro() const { return m_intro; }

    // Records a watched page: its thumbnail (when the snapshot gave one)
    // in the media folder, the title rule, the recents' head; then tears
    // the tab down.
    static void recordRecent(TVStore& store, GdkTexture* snapshot, const Url& address, const std::string& title,
        const std::optional<TVChannel>& channel, const std::shared_ptr<BrowserTab>& tab);
    // The title a recent is recorded under.
    static std::string recentTitle(const std::string& title, const Url& address, const std::optional<TVChannel>& channel);
    // The window is going away: the playing page stops, the remote and the
    // manager's hook no longer reach this view. Safe to call twice.
    void disappear();

    // The short line shown at the bottom of the screen ("" while none).
    std::string noticeText() const;

private:
    // Whether the keys belong to the playing page: the keyboard is in one of
    // its editable elements.
    bool pageHasTheKeys() const;
    bool onKeyPressed(guint keyval, guint keycode, Gdk::ModifierType state);
    void onMap();
    void showScreen();
    void showAssistant();
    void removePlayerView();
    void showNotice(const std::string& text);
    void focusContent();

    Environment m_environment;
    std::unique_ptr<TVModel> m_model;
    Gtk::Stack m_stack;
    TVIntro* m_intro { nullptr };
    TVHome* m_home { nullptr };
    Gtk::Box m_player;
    TVPlayer* m_playerView { nullptr };
    TVAssistantDock* m_dock { nullptr };
    Gtk::Label m_notice;
    MainQueueWork m_noticeTimer;
    Connections m_connections;
    bool m_handlerInstalled { false };
};

}
