// The two answers to the terms: "Refuser et quitter" quits the program;
// "J'accepte" (also the Return key) records the acceptance and the end of the
// onboarding, and the root view moves on.
#pragma once

#include <gtkmm/box.h>

#include <functional>

namespace Gtk {
class Button;
}

namespace vantrel {

class SettingsStore;

class TermsActions : public Gtk::Box {
public:
    // `quit` asks the program to end (the ordinary quit steps); `accept`,
    // when given, is run instead of recording the acceptance here.
    TermsActions(SettingsStore& settings, std::function<void()> quit, std::function<void()> accept = {});

    void accept();
    void refuse();

    Gtk::Button& acceptButton() { return *m_accept; }
    Gtk::Button& refuseButton() { return *m_refuse; }

private:
    SettingsStore& m_settings;
    std::function<void()> m_quit;
    std::function<void()> m_onAccept;
    Gtk::Button* m_accept { nullptr };
    Gtk::Button* m_refuse { nullptr };
};

}
