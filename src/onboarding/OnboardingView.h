// The first-run experience as a whole, shown by the root view while the
// onboarding is not done: the intro film, then the setup stage, over the
// dark stage of IntroStage. The setup stage is the welcome wizard, whose
// last step completes the onboarding (OnboardingView::setupStage may put
// another view in its place). Always dark.
#pragma once

#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>

#include <functional>

namespace vantrel {

class IntroStage;
class SettingsStore;
class VantrelFilm;

class OnboardingView : public Gtk::Overlay {
public:
    enum class Stage { film, setup };

    static constexpr unsigned crossfadeMilliseconds = 700;

    // The view of the setup stage, given the action that completes the
    // onboarding; unset, the welcome wizard.
    using SetupFactory = std::function<Gtk::Widget*(SettingsStore&, std::function<void()> finish)>;
    static inline SetupFactory setupStage;

    // `quit` ends the program (the terms refused in the wizard).
    OnboardingView(SettingsStore& settings, IntroStage& stage, std::function<void()> quit, Stage initial = Stage::film);

    Stage stage() const { return m_stage; }
    // The film while it is shown (null once it has gone).
    VantrelFilm* film() const { return m_film; }
    Gtk::Widget* setup() const { return m_setup; }

    // The film's end: crossfades to the setup stage.
    void finishFilm();
    // Ends the stage, then records the terms as accepted, then the
    // onboarding as done.
    void completeOnboarding();

private:
    void showSetup(bool animated);

    SettingsStore& m_settings;
    IntroStage& m_introStage;
    std::function<void()> m_quit;
    Stage m_stage;
    Gtk::Stack m_stack;
    VantrelFilm* m_film { nullptr };
    Gtk::Widget* m_setup { nullptr };
};

}
