// The stage of the onboarding: while it is up, the onboarding window loses
// its own buttons and its shadow and, where the display allows it, a dark
// click-through window fades in behind it over the whole monitor, so the
// film and the setup seem to float over a dimmed desktop. One shared stage;
// IntroStageHost starts it when the onboarding is in a window and ends it
// when the onboarding goes.
//
// The dark window needs X11 (a window placed and restacked by the program);
// on other displays, with reduced motion, or without a monitor, there is
// none: the buttons and the shadow still go and come back.
#pragma once

#include "design/Color.h"

#include <gtkmm/widget.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <memory>
#include <vector>

namespace vantrel {

class AnimatedValue;
class SettingsStore;

class IntroStage {
public:
    static constexpr double dimmedOpacity = 0.84;
    static constexpr double fadeInSeconds = 0.9;
    static constexpr double fadeOutSeconds = 0.8;
    static constexpr Color dimmerColor { 0.02, 0.03, 0.08, 1 };

    static IntroStage& shared();
    explicit IntroStage(SettingsStore& settings);
    ~IntroStage();

    IntroStage(const IntroStage&) = delete;
    IntroStage& operator=(const IntroStage&) = delete;

    // Starts the stage for `window`; nothing when it is already up.
    void begin(Gtk::Window& window);
    // Ends it; safe without begin and twice.
    void end();

    // The dark window while the stage is up.
    Gtk::Window* dimmer() const;
    bool isStaged() const { return static_cast<bool>(m_dimmer); }
    // The window whose buttons and shadow were changed, while it lives.
    Gtk::Window* window() const { return m_window; }
    // Dark windows still fading out.
    size_t leavingCount() const { return m_leaving.size(); }

private:
    struct Dimmer;
    std::unique_ptr<Dimmer> makeDimmer(Gtk::Window& window);
    void restoreWindow();
    void fadeOut(std::unique_ptr<Dimmer> dimmer);

    SettingsStore& m_settings;
    Gtk::Window* m_window { nullptr };
    sigc::connection m_windowGone;
    std::unique_ptr<Dimmer> m_dimmer;
    std::vector<std::unique_ptr<Dimmer>> m_leaving;
    // Work queued for later finds out whether the stage still exists.
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

// Invisible: starts the shared stage (or the one given) once it is in a
// window, and ends it when it leaves.
class IntroStageHost : public Gtk::Widget {
public:
    explicit IntroStageHost(IntroStage& stage);
    ~IntroStageHost() override;

private:
    IntroStage& m_stage;
    sigc::connection m_pending;
};

}
