// The "Narvés" pane of the settings window: the three personas, the switch
// of the agent team, the engine the agents think with (the on-device model
// or a local Ollama server, whose models it lists, downloads and switches),
// and how far the agents may act on their own. Every preference is written
// at once through the settings store; the Ollama server is reached through
// OllamaBackend and the shared OllamaInstaller only. What the pane knows of
// the server lives in its AgentsPaneState, probed each time it is shown and
// kept up to date while it is: the setup card on screen has the installer
// ask the server every moment, and the pane takes in each answer.
#pragma once

#include "settings/AgentsPaneState.h"
#include "settings/SettingsPanes.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class AgentMascotView;
class OllamaInstaller;
class OllamaSetupCard;
class Row;
class SettingsCard;

class AgentsSettings : public Gtk::Box {
public:
    struct Options {
        // The installer downloads go through (the shared one when null).
        OllamaInstaller* installer = nullptr;
        // Whether the system offers an on-device model (asked of the
        // system when none).
        std::optional<bool> onDeviceAvailable {};
    };

    explicit AgentsSettings(SettingsPanes::Context& context);
    AgentsSettings(SettingsPanes::Context& context, Options options);
    ~AgentsSettings() override;

    AgentsPaneState& state() { return *m_state; }

    // One suggested model's line.
    struct ModelRow {
        std::string id;
        Row* row = nullptr;
        Gtk::Button* button = nullptr;
    };

    // Controls, for tests.
    std::vector<AgentMascotView*>& mascots() { return m_mascots; }
    Gtk::Widget& banner() { return *m_banner; }
    SettingsCard& activationCard() { return *m_activation; }
    SettingsCard& engineCard() { return *m_engine; }
    SettingsCard& behaviourCard() { return *m_behaviour; }
    Gtk::Switch& enabledSwitch() { return *m_enabled; }
    Row& speakRow() { return *m_speakRow; }
    Row& hideRow() { return *m_hideRow; }
    Gtk::DropDown& engineMenu() { return *m_engineMenu; }
    Row& engineRow() { return *m_engineRow; }
    Gtk::Label& onDeviceStatusLabel() { return *m_onDeviceStatus; }
    Gtk::Widget& onDeviceLines() { return *m_onDeviceLines; }
    Gtk::Widget& ollamaLines() { return *m_ollamaLines; }
    Gtk::Widget& ollamaWarning() { return *m_warning; }
    OllamaSetupCard& setupCard() { return *m_setupCard; }
    Gtk::DropDown& modelMenu() { return *m_modelMenu; }
    // The model picker's options as shown.
    std::vector<std::string> modelMenuLabels() const;
    std::vector<ModelRow>& modelRows() { return m_modelRows; }
    Gtk::Entry& customField() { return *m_custom; }
    Gtk::Button& customDownload() { return *m_customDownload; }

private:
    Gtk::Widget* makeBanner();
    SettingsCard* makeActivationCard();
    SettingsCard* makeEngineCard();
    Gtk::Widget* makeOllamaLines();
    SettingsCard* makeBehaviourCard();
    void updateEnabled();
    // Asks the server for its models, and the installer to look again.
    void lookForServer();
    void updateEngine();
    void updateModelMenu();
    void updateModelRows();
    void modelMenuChanged();

    SettingsPanes::Context& m_context;
    Options m_options;
    OllamaInstaller& m_installer;
    std::unique_ptr<AgentsPaneState> m_state;
    bool m_onDeviceAvailable { false };

    Gtk::Widget* m_banner = nullptr;
    std::vector<AgentMascotView*> m_mascots;
    SettingsCard* m_activation = nullptr;
    SettingsCard* m_engine = nullptr;
    SettingsCard* m_behaviour = nullptr;
    Gtk::Switch* m_enabled = nullptr;
    Row* m_speakRow = nullptr;
    Row* m_hideRow = nullptr;
    Row* m_engineRow = nullptr;
    Gtk::DropDown* m_engineMenu = nullptr;
    Gtk::Widget* m_warning = nullptr;
    Gtk::Widget* m_onDeviceLines = nullptr;
    Gtk::Label* m_onDeviceStatus = nullptr;
    Gtk::Widget* m_ollamaLines = nullptr;
    OllamaSetupCard* m_setupCard = nullptr;
    Gtk::DropDown* m_modelMenu = nullptr;
    std::vector<std::string> m_modelChoices;
    std::vector<std::string> m_modelLabels;
    bool m_refreshingModelMenu = false;
    // A choice made in the menu is being written to the settings.
    bool m_choosingInMenu = false;
    sigc::connection m_pendingMenuUpdate;
    std::vector<ModelRow> m_modelRows;
    Gtk::Entry* m_custom = nullptr;
    Gtk::Button* m_customDownload = nullptr;
};

// Installs the pane into the settings window. Called once at start.
void installAgentsSettings();

}
