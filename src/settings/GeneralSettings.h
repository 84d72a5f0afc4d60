// The general pane: how the browser behaves. Seven blocks, always in this
// order and never hidden: the default-browser card, the simple-mode card,
// the profiles card, the cards "Navigation", "Onglets" and "Accessibilité",
// and the factory reset. The second, third and last come with their own
// parts of the program (SettingsPanes.h); until then their places are
// empty. Every line edits one preference of the settings store at once;
// "Rejouer" brings the first-run introduction back.
#pragma once

#include "settings/SettingsPanes.h"

#include <gtkmm/box.h>

namespace Gtk {
class Button;
class DropDown;
class Entry;
class Switch;
}

namespace vantrel {

class DefaultBrowserCard;
class SettingsCard;

class GeneralSettings : public Gtk::Box {
public:
    explicit GeneralSettings(SettingsPanes::Context& context);

    DefaultBrowserCard& defaultBrowserCard() { return *m_defaultBrowser; }
    SettingsCard& navigationCard() { return *m_navigation; }
    SettingsCard& tabsCard() { return *m_tabs; }
    SettingsCard& accessibilityCard() { return *m_accessibility; }

    Gtk::DropDown& searchEngineMenu() { return *m_searchEngine; }
    Gtk::Box& layoutPicker() { return *m_layout; }
    Gtk::DropDown& logbookPolicyMenu() { return *m_logbookPolicy; }
    Gtk::Entry& homeAddressField() { return *m_homeURL; }
    Gtk::DropDown& awakeTabsMenu() { return *m_awakeTabs; }
    Gtk::DropDown& sleepMenu() { return *m_sleep; }
    Gtk::Button& replayButton() { return *m_replay; }

    // The example address after "ex. " in the empty home-address field.
    static constexpr const char* homeAddressExample = "https://fr.wikipedia.org";

private:
    SettingsCard* makeNavigationCard(SettingsStore& settings);
    SettingsCard* makeTabsCard(SettingsStore& settings, Shortcuts& shortcuts);
    SettingsCard* makeAccessibilityCard(SettingsStore& settings);
    void appendSlot(const SettingsPanes::Factory& factory, SettingsPanes::Context& context);

    DefaultBrowserCard* m_defaultBrowser { nullptr };
    SettingsCard* m_navigation { nullptr };
    SettingsCard* m_tabs { nullptr };
    SettingsCard* m_accessibility { nullptr };
    Gtk::DropDown* m_searchEngine { nullptr };
    Gtk::Box* m_layout { nullptr };
    Gtk::DropDown* m_logbookPolicy { nullptr };
    Gtk::Entry* m_homeURL { nullptr };
    Gtk::DropDown* m_awakeTabs { nullptr };
    Gtk::DropDown* m_sleep { nullptr };
    Gtk::Button* m_replay { nullptr };
};

}
