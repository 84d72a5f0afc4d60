// The intro film: about eight seconds drawn live from the time since it
// appeared — a tilted aurora card grows to fill the area, the mark's outline
// draws itself and dissolves, "Le web, à l'équilibre." rises word by word
// and an arrow button appears. The last frame holds until the arrow (or
// Return once it is nearly shown) or "Passer" (or Escape) is pressed; either
// calls onFinish, once.
#pragma once

#include "onboarding/FilmFrame.h"
#include "onboarding/FilmRenderer.h"

#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <functional>
#include <optional>

namespace vantrel {

class VantrelFilm : public Gtk::Widget {
public:
    static constexpr const char* tagline = "Le web, à l'équilibre.";
    // The longest the film's clock waits for the main loop to be idle once.
    static constexpr unsigned clockGateBoundMilliseconds = 3000;

    explicit VantrelFilm(std::function<void()> onFinish);
    ~VantrelFilm() override;

    // Leaves the film: calls onFinish the first time only.
    void finish();
    bool finished() const { return m_finished; }

    // Seconds since the film's clock started (0 until then).
    double time() const;
    // Whether the film's clock runs (it starts a moment after the film shows).
    bool clockRunning() const { return m_tickID != 0; }
    // The frame for the current time and size.
    FilmFrame frame() const;

    // Holds the film at a fixed time (pictures, tests); none runs it from
    // the frame clock again, from 0.
    void setFixedTime(std::optional<double> seconds);

    Gtk::Button& skipButton() { return *m_skip; }
    Gtk::Button& arrowButton() { return *m_arrow; }
    // The tagline as screen readers hear it (the film draws its words).
    Gtk::Label& taglineText() { return *m_taglineText; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void startClock();
    bool tick(const Glib::RefPtr<Gdk::FrameClock>& clock);
    bool handleKey(guint keyval);
    void releaseKeys();
    void updateControls();

    std::function<void()> m_onFinish;
    bool m_finished { false };
    std::optional<double> m_fixedTime;
    // The frame time (seconds) at which the film appeared; none until then.
    std::optional<double> m_start;
    double m_now { 0 };
    guint m_tickID { 0 };
    sigc::connection m_clockGate;
    sigc::connection m_clockBound;
    FilmRenderer m_renderer;
    Gtk::Button* m_skip { nullptr };
    // Whether "Passer" is offered to screen readers now.
    bool m_skipHeard { true };
    Gtk::Button* m_arrow { nullptr };
    Gtk::Label* m_taglineText { nullptr };
    Glib::RefPtr<Gtk::EventControllerKey> m_keys;
    // The window that holds m_keys while the film is shown.
    Gtk::Window* m_keysWindow { nullptr };
};

}
