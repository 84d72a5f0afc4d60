// The question asked before a web page's tab closes while the Logbook policy
// is "ask": keep it in the Logbook ("Garder"), close it without keeping it
// ("Fermer sans garder"), or click beside the card to keep the tab open. The
// "Ne plus demander" box turns the choice into the new policy. Shown by the
// browser window while BrowserStore::logbookPrompt holds the tab.
#pragma once

#include <gtkmm/overlay.h>

#include <memory>

namespace Gtk {
class Button;
class CheckButton;
class Label;
}

namespace vantrel {

class BrowserStore;
class BrowserTab;
class LogbookSink;
class SettingsStore;

class LogbookPromptView : public Gtk::Overlay {
public:
    static constexpr double cardWidth = 380;

    // `logbook` receives the kept tab; none records nothing.
    LogbookPromptView(BrowserStore& browser, SettingsStore& settings, LogbookSink* logbook, std::shared_ptr<BrowserTab> tab);

    // "Garder « title » dans le Logbook ?"
    static std::string question(const std::string& displayTitle);

    // Ends the prompt with the user's choice.
    void decide(bool keep);
    // The click beside the card: the tab stays, nothing changes.
    void dismiss();

    void setRemember(bool remember);
    Gtk::Label& questionLabel() { return *m_question; }
    Gtk::Button& keepButton() { return *m_keep; }
    Gtk::Button& discardButton() { return *m_discard; }
    Gtk::CheckButton& rememberBox() { return *m_remember; }

private:
    BrowserStore& m_browser;
    SettingsStore& m_settings;
    LogbookSink* m_logbook;
    std::shared_ptr<BrowserTab> m_tab;
    Gtk::Label* m_question { nullptr };
    Gtk::Button* m_keep { nullptr };
    Gtk::Button* m_discard { nullptr };
    Gtk::CheckButton* m_remember { nullptr };
};

}
