// The content of every main window: one screen chosen from the settings on
// every change of them — the terms gate, the simple mode (with its toasts),
// the onboarding, or the browser window — crossfading from one to the next.
// A replaced screen is discarded with its state. The whole window takes the
// accent tint. The simple mode and the onboarding come from their own
// subsystems through WindowSlots; until they are installed the browser
// window stands for the simple mode and the terms gate for the onboarding
// (whose "J'accepte" finishes it), so no start is a dead end.
#pragma once

#include "design/Color.h"
#include "platform/Connections.h"

#include <giomm/menu.h>
#include <gtkmm/stack.h>

#include <functional>
#include <string>

namespace vantrel {

class BrowserStore;
class SettingsStore;

enum class RootScreen { terms, simpleMode, browser, onboarding };

class RootView : public Gtk::Stack {
public:
    // How a screen changes: by the settings' own timings.
    static constexpr unsigned onboardingTransitionMilliseconds = 600;
    static constexpr unsigned simpleModeTransitionMilliseconds = 400;

    struct Screens {
        // The browser window's content (BrowserWindowView).
        std::function<Gtk::Widget*()> browser;
        // Asks the program to end (the terms refused).
        std::function<void()> quit;
        // The window's main menu, offered over the simple mode, where the
        // browser's own strip is not shown; none offers no menu.
        Glib::RefPtr<Gio::Menu> primaryMenu {};
    };

    RootView(SettingsStore& settings, BrowserStore& browser, Screens screens);
    ~RootView() override;

    // The screen for the settings, in this order: the terms gate once the
    // onboarding is done, then the simple mode, then the browser window;
    // the onboarding before all.
    static RootScreen chooseScreen(bool hasOnboarded, bool termsAccepted, bool simpleMode);
    // The screen that can be shown: a screen whose view is not installed is
    // stood in for as described above.
    static RootScreen availableScreen(RootScreen chosen, bool simpleModeInstalled, bool onboardingInstalled);
    // Whether the simple-mode screen is drawn dark: "dark", or "auto" while
    // the system is dark.
    static bool isDark(const std::string& appearanceMode, bool systemDark);
    // The window's tint for the accent setting: the system accent for
    // "system", otherwise the text read as hex (with or without "#"), the
    // design system's fallback colour for anything else.
    static Color tint(const std::string& accent);
    // The toolkit's accent: the desktop gives applications no other.
    static Color systemAccent();

    RootScreen screen() const { return m_screen; }
    Gtk::Widget* content() const { return m_content; }

private:
    void choose(unsigned transitionMilliseconds);
    Gtk::Widget* makeScreen(RootScreen screen);
    // The simple mode's strip covers only the window's buttons and the main
    // menu, so the screen's own bar below takes its clicks.
    enum class Strip { wide, buttonsAndMenu };
    Gtk::Widget* withWindowControls(Gtk::Widget& screen, Strip strip = Strip::wide);
    void applyTint();
    void updateSimpleModeScheme();
    // Gives the keyboard, when nothing has it, to the screen shown: the page
    // in front on the browser's and the simple mode's screens, else the
    // screen's first control that is not one of the window's buttons. As it
    // shows (`asItShows`), the simple mode and the onboarding are left to
    // give it to their own first places.
    void giveKeyboardToScreen(bool asItShows);
    // Keeps the keyboard off the window's buttons unless the person went
    // there with Tab or the arrows: the toolkit sends it to the window's
    // first control (its close button) when what had it goes away, where one
    // Space would close the window.
    void watchWindowFocus();
    void windowFocusMoved();
    void keepKeyboardOffWindowButtons();

    SettingsStore& m_settings;
    BrowserStore& m_browser;
    Screens m_screens;
    RootScreen m_screen { RootScreen::onboarding };
    bool m_chosen { false };
    Gtk::Widget* m_content { nullptr };
    Connections m_connections;
    sigc::connection m_focusWatch;
    // The last control of the shown screen that had the keyboard, other than
    // the window's buttons.
    GWeakRef m_lastFocus {};
};

}
