/*
 * Runs the first-run view as a one-way sequence: film, then setup, then completion. The
 * constructor either puts the film in the stack or goes straight to showSetup; the film's end
 * arrives through finishFilm, which swaps in the setup widget. The setup widget gets
 * completeOnboarding as its finish action, and that writes the settings that end this view.
 */
#include "onboarding/OnboardingView.h"

#include "design/ColorScheme.h"
#include "design/Stylesheets.h"
#include "onboarding/IntroStage.h"
#include "onboarding/VantrelFilm.h"
#include "onboarding/WelcomeSetup.h"
#include "storage/SettingsStore.h"

#include <glibmm/main.h>

namespace vantrel {

OnboardingView::OnboardingView(SettingsStore& settings, IntroStage& stage, std::function<void()> quit, Stage initial)
    : m_settings(settings)
    , m_introStage(stage)
    , m_quit(std::move(quit))
    , m_stage(initial)
{
    installAreaStylesheet("onboarding.css");
    add_css_class("vn-onboarding");
    setColorScheme(*this, ColorScheme::dark);
    set_hexpand(true);
    set_vexpand(true);

    auto* host = Gtk::make_managed<IntroStageHost>(m_introStage);
    set_child(*host);
    m_stack.set_transition_type(Gtk::StackTransitionType::CROSSFADE);
    m_stack.set_transition_duration(crossfadeMilliseconds);
    m_stack.set_hexpand(true);
    m_stack.set_vexpand(true);
    add_overlay(m_stack);

    // Reduced motion: the film never plays.
    if (m_stage == Stage::film && m_settings.reduceMotion.get())
        m_stage = Stage::setup;
    if (m_stage == Stage::film) {
        m_film = Gtk::make_managed<VantrelFilm>([this] { finishFilm(); });
        m_stack.add(*m_film);
        m_stack.set_visible_child(*m_film);
    } else {
        showSetup(false);
    }
}

void OnboardingView::finishFilm()
{
    // The film's callback and outside callers can both arrive here; a second pass would add
    // another setup widget to the stack.
    if (m_stage == Stage::setup)
        return;
    m_stage = Stage::setup;
    showSetup(get_mapped());
}

void OnboardingView::showSetup(bool animated)
{
    auto finish = [this] { completeOnboarding(); };
    if (setupStage)
        m_setup = setupStage(m_settings, finish);
    // Also covers a factory that returned null, so the stack gets a setup page either way.
    if (!m_setup)
        m_setup = Gtk::make_managed<WelcomeSetup>(m_settings, finish, m_quit);
    m_stack.add(*m_setup);
    m_stack.set_transition_duration(animated ? crossfadeMilliseconds : 0);
    m_stack.set_visible_child(*m_setup);
    VantrelFilm* film = m_film;
    if (!film)
        return;
    // The film goes once it has faded: its clock and keys stop with it.
    auto drop = [this, film] {
        if (m_film == film) {
            m_stack.remove(*film);
            m_film = nullptr;
        }
    };
    if (!animated) {
        drop();
        return;
    }
    // The extra 50 ms let the crossfade end before the film is removed, and track_obj cancels the
    // call if this view is destroyed first.
    Glib::signal_timeout().connect_once(sigc::track_obj(drop, *this), crossfadeMilliseconds + 50);
}

void OnboardingView::completeOnboarding()
{
    m_introStage.end();
    // Held in a local because the first set may already destroy this view, and m_settings with it.
    SettingsStore& settings = m_settings;
    // The root view replaces this view on these changes.
    settings.termsAccepted.set(true);
    settings.hasOnboarded.set(true);
}

}
