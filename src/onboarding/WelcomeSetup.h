// The nine-step welcome wizard that follows the intro film: one card over
// the live aurora, scaled to the window, with the step's title, subtitle,
// progress dots and two buttons on the left and the step's content on the
// right. Its state and navigation are WelcomeSetupModel's; this view shows
// them and rebuilds the step's header and content on each move. Return and
// Space act on the focused button; elsewhere (a field, a card of a choice)
// Return is the primary action on every step but the first (there the name
// field's own Return does it).
#pragma once

#include "onboarding/WelcomeSetupModel.h"
#include "platform/Connections.h"

#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <optional>

namespace Gtk {
class Box;
class Button;
class Label;
}

namespace vantrel {

class EntranceBin;
class ProgressDots;
class ScaledCardHost;
class SettingsStore;

class WelcomeSetup : public Gtk::Overlay {
public:
    static constexpr double auroraSpeed = 0.45;
    static constexpr int columnWidth = 340;
    static constexpr unsigned nameFocusDelayMilliseconds = 400;
    static constexpr unsigned entranceDelayMilliseconds = 150;

    // `finish` ends the onboarding; `quit` ends the program (terms refused).
    // `hooks` may replace the clock, the hour and the default-browser calls.
    WelcomeSetup(SettingsStore& settings, std::function<void()> finish, std::function<void()> quit, WelcomeSetupModel::Hooks hooks = {});
    ~WelcomeSetup() override;

    WelcomeSetupModel& model() { return *m_model; }
    Gtk::Button& primaryButton() { return *m_primary; }
    Gtk::Button& secondaryButton() { return *m_secondary; }
    Gtk::Label& titleLabel() { return *m_title; }
    Gtk::Label& subtitleLabel() { return *m_subtitle; }
    ProgressDots& dots() { return *m_dots; }
    ScaledCardHost& cardHost() { return *m_host; }
    // The current step's content as made for it (inside its wrapper).
    Gtk::Widget* stepContent() const { return m_content; }
    // True once the card has finished its entrance.
    bool hasAppeared() const;

private:
    void showStep();
    Gtk::Widget* makeHeader();
    // The step's primary and secondary buttons, made anew for each step in
    // a group of their own.
    Gtk::Widget* makeActions();
    Gtk::Box* makeStepGroup();
    // Gives the name field the keyboard a moment after the step shows.
    void scheduleNameFocus();
    // Moves the keyboard into the step that has just opened, so that a
    // screen reader speaks it: the chosen option of a choice, else the
    // step's first control, else the primary button anew.
    void focusOpenedStep();
    // The control that takes the keyboard as a step opens also says the
    // step's subtitle, unless it has a description of its own.
    void describeLanding(Gtk::Widget& control);
    Gtk::Widget* makeContent(int step);
    // The button of the wizard that has the keyboard, if any; the cards of
    // a choice (heard as radio buttons) are not counted as buttons.
    Gtk::Widget* focusedButton() const;
    void setLabels();

    SettingsStore& m_settings;
    std::unique_ptr<WelcomeSetupModel> m_model;
    ScaledCardHost* m_host { nullptr };
    EntranceBin* m_header { nullptr };
    EntranceBin* m_pane { nullptr };
    ProgressDots* m_dots { nullptr };
    Gtk::Button* m_primary { nullptr };
    Gtk::Label* m_primaryLabel { nullptr };
    Gtk::Button* m_secondary { nullptr };
    Gtk::Label* m_secondaryLabel { nullptr };
    Gtk::Label* m_title { nullptr };
    Gtk::Label* m_subtitle { nullptr };
    Gtk::Box* m_column { nullptr };
    // The current step's groups, named by its title: the buttons' and the
    // content's. Whatever takes the keyboard as a step opens is in one of
    // them, made for the step, so a screen reader says where it landed.
    Gtk::Widget* m_actions { nullptr };
    Gtk::Box* m_contentGroup { nullptr };
    Gtk::Widget* m_content { nullptr };
    // The event time (milliseconds of the display's clock) of the last
    // Return that moved the wizard.
    std::optional<guint32> m_lastMovingReturn;
    // The event time of a Return handed to the focused button, until the
    // button's action moves the wizard (a button acts a moment later).
    std::optional<guint32> m_returnOnButton;
    Connections m_connections;
};

}
