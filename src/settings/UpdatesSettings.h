// The "Mises à jour" pane of the settings window: what the updater is doing
// now with the one action that fits (check, download, restart), the
// preferences of automatic updates, the three kinds of updates, the versions
// offered lately and where updates come from. It keeps no state of its own:
// it observes the updater and the settings store and redraws when either
// changes; every control acts at once.
#pragma once

#include "platform/Connections.h"
#include "platform/Date.h"
#include "settings/SettingsPanes.h"

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include <vector>

namespace Gtk {
class Button;
class DropDown;
class Label;
class ProgressBar;
class Spinner;
class Switch;
}

namespace vantrel {

class Row;
class SettingsCard;
class UpdateHero;
class UpdateStatusDot;
class Updater;

class UpdatesSettings : public Gtk::Box {
public:
    struct Options {
        // The updater shown and driven (the program's shared one when null).
        Updater* updater = nullptr;
        // The moment relative dates are measured from.
        Clock clock = now;
    };

    explicit UpdatesSettings(SettingsPanes::Context& context);
    UpdatesSettings(SettingsPanes::Context& context, Options options);
    ~UpdatesSettings() override;

    // The status card's parts as last drawn (the action and progress are
    // null when the state shows none).
    UpdateHero& hero() const { return *m_hero; }
    UpdateStatusDot& statusDot() const { return *m_dot; }
    Gtk::Label& statusTitle() const { return *m_statusTitle; }
    Gtk::Label& statusDetail() const { return *m_statusDetail; }
    Gtk::Button* actionButton() const { return m_action; }
    Gtk::Spinner* spinner() const { return m_spinner; }
    Gtk::ProgressBar* progressBar() const { return m_progress; }
    // The release block (title, highlights or notes), null when hidden.
    Gtk::Widget* releaseBlock() const { return m_release; }

    // The "Automatique" card.
    SettingsCard& automaticCard() const { return *m_automatic; }
    Row& autoCheckRow() const { return *m_autoCheckRow; }
    Gtk::Switch& autoCheckSwitch() const { return *m_autoCheck; }
    Row& intervalRow() const { return *m_intervalRow; }
    Gtk::DropDown& intervalMenu() const { return *m_interval; }
    Gtk::Switch& autoDownloadSwitch() const { return *m_autoDownload; }
    Gtk::Switch& autoInstallSecuritySwitch() const { return *m_autoInstallSecurity; }
    Gtk::Switch& notificationsSwitch() const { return *m_notifications; }
    Gtk::Widget& securityWarning() const { return *m_securityWarning; }

    SettingsCard& kindsCard() const { return *m_kinds; }
    // Null while the history is empty.
    SettingsCard* historyCard() const { return m_history; }
    Gtk::Label& footer() const { return *m_footer; }

private:
    Gtk::Widget* makeStatusCard();
    SettingsCard* makeAutomaticCard();
    SettingsCard* makeKindsCard();
    void rebuildHero();
    void rebuildStatus();
    void scheduleStatusRebuild();
    void updateProgress();
    void updateNextCheck();
    void rebuildHistory();
    void act();

    SettingsPanes::Context& m_context;
    Updater& m_updater;
    Clock m_clock;

    Gtk::Box* m_statusCardBox { nullptr };
    UpdateHero* m_hero { nullptr };
    Gtk::Box* m_statusBody { nullptr };
    UpdateStatusDot* m_dot { nullptr };
    Gtk::Label* m_statusTitle { nullptr };
    Gtk::Label* m_statusDetail { nullptr };
    Gtk::Button* m_action { nullptr };
    Gtk::Spinner* m_spinner { nullptr };
    Gtk::ProgressBar* m_progress { nullptr };
    Gtk::Widget* m_release { nullptr };

    SettingsCard* m_automatic { nullptr };
    Row* m_autoCheckRow { nullptr };
    Gtk::Switch* m_autoCheck { nullptr };
    Row* m_intervalRow { nullptr };
    Gtk::DropDown* m_interval { nullptr };
    Gtk::Switch* m_autoDownload { nullptr };
    Gtk::Switch* m_autoInstallSecurity { nullptr };
    Gtk::Switch* m_notifications { nullptr };
    Gtk::Widget* m_securityWarning { nullptr };
    SettingsCard* m_kinds { nullptr };
    SettingsCard* m_history { nullptr };
    Gtk::Label* m_footer { nullptr };

    Connections m_connections;
    sigc::connection m_statusRebuild;
};

// Installs the pane into the settings window, over the program's shared
// updater. Called once at start.
void installUpdatesSettings();

}
