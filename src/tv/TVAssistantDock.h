// The TV mode's ask panel, in the window's bottom-right corner above every
// screen: closed, a "Demander à Ivra" pill; open, a glass panel with a
// request field, the microphone (when speech input is there), a send button
// and three suggestions. A request is planned by the keyword assistant, its
// answer shown for a moment, then the service's search opens in the player
// and, for a request to play, the first result is clicked for the user.
// Main thread only.
#pragma once

#include "browser/BrowserTab.h"
#include "platform/Connections.h"
#include "platform/MainQueue.h"
#include "platform/Url.h"
#include "storage/Records.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class SettingsStore;
class TVModel;
class TVNotifications;
class TVStore;
class ZidoreView;

class TVAssistantDock : public Gtk::Box {
public:
    using OpenFunction = std::function<void(const std::optional<TVChannel>& channel, const Url& address)>;

    static constexpr double handOverDelay = 0.6;
    static constexpr double autoPlayInterval = 0.7;
    static constexpr int autoPlayAttempts = 16;
    static constexpr std::array<const char*, 3> suggestions { "Lance une musique relaxante sur YouTube", "Trouve un documentaire sur Arte",
        "Mets du lo-fi sur Spotify" };
    // Clicks the first element of nine selectors, tried in order; answers
    // whether it clicked.
    static const std::string& autoPlayScript();

    TVAssistantDock(TVModel& model, TVStore& store, SettingsStore& settings, TVNotifications& notifications, OpenFunction open);
    ~TVAssistantDock() override;

    // Plans and carries out the request in the field.
    void submit();
    void focusField();

    Gtk::Entry& field() { return m_field; }
    // Whether the keyboard is in the request field (its inner text).
    bool fieldHasFocus() const;
    std::string replyText() const { return m_reply; }
    std::string titleText() const { return m_title.get_text(); }
    bool panelShown() const { return m_panel.get_visible(); }
    bool pillShown() const { return m_pill.get_visible(); }

    // Runs `script` in the tab's page every 0.7 s until it answers true or
    // 16 attempts have passed; `finished` gets whether it clicked and the
    // attempts made. The run holds the tab until it ends.
    static void autoPlay(std::shared_ptr<BrowserTab> tab, std::string script, std::function<void(bool clicked, int attempts)> finished = {});

private:
    void update();
    void panelAppeared();
    void panelDisappeared();
    void setReply(const std::string& reply);

    TVModel& m_model;
    TVStore& m_store;
    SettingsStore& m_settings;
    OpenFunction m_open;

    Gtk::Button m_pill;
    Gtk::Box m_panel;
    ZidoreView* m_mascot { nullptr };
    Gtk::Label m_title;
    Gtk::Entry m_field;
    Gtk::Button m_send;
    Gtk::Button m_close;
    std::string m_reply;
    bool m_open_ { false };
    MainQueueWork m_handOver;
    MainQueueWork m_focusWork;
    sigc::connection m_transcript;
    Connections m_connections;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
