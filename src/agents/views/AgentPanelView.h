// The agents' side panel: the header (the three mascots, "Narvés", the
// engine badge or the live activity, stop / new conversation / close), the
// conversation (the welcome roster and suggestions, the bubbles, the live
// row, the approval card) and the footer (the page's quick-action chips,
// "Ranger mes onglets", the question field and the send button). It keeps
// only the text being typed: everything else is read from the engine.
#pragma once

#include "agents/AgentKind.h"
#include "design/VnPanel.h"
#include "platform/Connections.h"
#include "storage/SettingsEnums.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <memory>
#include <vector>

namespace vantrel {

class AgentBubble;
class AnimatedValue;
class AgentEngine;
class AgentMascotView;
class ApprovalCard;
class BrowserStore;
class ChromeIconButton;
class LiveStatusRow;
class MicButton;
class OllamaSetupCard;
class SettingsStore;
class WrapBox;

class AgentPanelView : public VnPanel {
public:
    static constexpr double width = 356;

    AgentPanelView(AgentEngine& engine, BrowserStore& store, SettingsStore& settings);
    ~AgentPanelView() override;

    // The badge: the engine in use while idle, the active agent's name and
    // activity while running.
    static std::string badgeText(bool running, AIBackendKind backend, AgentKind agent, AgentActivity activity);
    static std::string activityText(AgentActivity activity);

    // Trims the field; asks the engine when something is left.
    void send();

    // For tests: what is on screen.
    const std::vector<ChromeIconButton*>& headerButtons() const { return m_headerButtons; }
    Gtk::Label& badge() { return *m_badge; }
    Gtk::TextView& field() { return *m_field; }
    Gtk::Label& placeholder() { return *m_placeholder; }
    Gtk::Button& sendButton() { return *m_send; }
    // The welcome block while it shows.
    Gtk::Widget* emptyState() const { return m_emptyState && m_emptyState->get_visible() ? m_emptyState : nullptr; }
    Gtk::Widget* chipStrip() const;
    const std::vector<Gtk::Button*>& chipButtons() const { return m_chipButtons; }
    Gtk::Button* organizeButton() const { return m_organize; }
    const std::vector<Gtk::Button*>& suggestionButtons() const { return m_suggestions; }
    LiveStatusRow* liveRow() const { return m_live; }
    MicButton* micButton() const { return m_mic; }
    // The local engine's setup card of the welcome block, and the one that
    // follows a question no engine could answer.
    OllamaSetupCard* setupCard() const { return m_setupCard; }
    OllamaSetupCard* setupRow() const { return m_setupRow; }
    ApprovalCard* approvalCard() const { return m_approvalCard; }
    const std::vector<AgentBubble*>& bubbles() const { return m_bubbles; }
    const std::vector<AgentMascotView*>& headerMascots() const { return m_headerMascots; }

    static const std::vector<std::string>& suggestions();
    // Whether the conversation is springing to a new message.
    bool isScrolling() const;

private:
    Gtk::Widget* buildHeader();
    Gtk::Widget* buildEmptyState();
    Gtk::Widget* buildFooter();
    void updateHeader();
    void syncMessages();
    void updateTail();
    void updateChips();
    void updateSendButton();
    void updateSetup();
    void updatePlaceholder();
    void watchActiveTab();
    void dropWidget(Gtk::Widget* widget);
    void scrollToBottom(bool animated);
    bool followBottomOnIdle();
    std::string fieldText() const;

    AgentEngine& m_engine;
    BrowserStore& m_store;
    SettingsStore& m_settings;
    std::weak_ptr<BrowserStore> m_storeHandle;

    Gtk::Box* m_cluster { nullptr };
    std::vector<AgentMascotView*> m_headerMascots;
    std::vector<ChromeIconButton*> m_headerButtons;
    Gtk::Box* m_buttons { nullptr };
    ChromeIconButton* m_stop { nullptr };
    Gtk::Label* m_badge { nullptr };
    Gtk::ScrolledWindow* m_scroll { nullptr };
    Gtk::Box* m_rows { nullptr };
    Gtk::Widget* m_emptyState { nullptr };
    std::vector<Gtk::Button*> m_suggestions;
    std::vector<AgentBubble*> m_bubbles;
    LiveStatusRow* m_live { nullptr };
    ApprovalCard* m_approvalCard { nullptr };
    Gtk::Box* m_chipArea { nullptr };
    WrapBox* m_chips { nullptr };
    std::vector<Gtk::Button*> m_chipButtons;
    Gtk::Button* m_organize { nullptr };
    Gtk::TextView* m_field { nullptr };
    Gtk::Label* m_placeholder { nullptr };
    Gtk::Button* m_send { nullptr };
    MicButton* m_mic { nullptr };
    OllamaSetupCard* m_setupCard { nullptr };
    OllamaSetupCard* m_setupRow { nullptr };
    bool m_setupSeen { false };
    size_t m_shownCount { 0 };
    bool m_followBottom { true };
    bool m_settingScroll { false };
    bool m_followQueued { false };
    std::unique_ptr<AnimatedValue> m_scrollPosition;
    Connections m_connections;
    Connections m_tabConnections;
};

}
