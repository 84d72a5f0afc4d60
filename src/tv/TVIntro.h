// The four-second title that opens the TV mode: out of black a warm slit of
// light opens into a 2.39:1 band showing the cinema horizon, the sun rises,
// a sheet of light sweeps across, the wordmark rises into place, and the
// picture opens to the whole screen before `done` is called. With reduced
// motion (read once, when it starts) a still frame shows for 0.7 s instead.
// It starts when first shown; skip() ends it at once. `done` is called
// exactly once either way.
#pragma once

#include "design/AnimatedValue.h"
#include "tv/TVIntroSequence.h"

#include <gtkmm/widget.h>

#include <functional>
#include <memory>

namespace vantrel {

class CinemaHorizon;
class SettingsStore;
class TVWordmark;

class TVIntro : public Gtk::Widget {
public:
    TVIntro(SettingsStore& settings, std::function<void()> done);
    ~TVIntro() override;

    // Starts the sequence (showing the intro does it); later calls do nothing.
    void start();
    // Applies what is left at once and calls `done`, unless that already
    // happened.
    void skip();

    const TVIntroSequence& sequence() const { return *m_sequence; }
    bool isFinished() const { return m_sequence->isFinished(); }
    // Whether any of its values is moving along an animation.
    bool isAnimating() const;

    // The state the drawing follows, as it stands now (each moving along
    // its animation): the band's opening, the sun, the light sweep, the
    // wordmark's entrance and the opening to the whole view.
    double open() const { return m_open.value(); }
    double sun() const { return m_sun.value(); }
    double shine() const { return m_shine.value(); }
    double text() const { return m_text.value(); }
    double full() const { return m_full.value(); }

    CinemaHorizon& horizon() { return *m_horizon; }
    TVWordmark& wordmark() { return *m_wordmark; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void apply(TVIntroSequence::Step step, bool animated);
    void releaseChildren();
    void updateHorizon();

    SettingsStore& m_settings;
    std::function<void()> m_done;
    CinemaHorizon* m_horizon;
    TVWordmark* m_wordmark;
    AnimatedValue m_open;
    AnimatedValue m_sun;
    AnimatedValue m_shine;
    AnimatedValue m_text;
    AnimatedValue m_full;
    std::unique_ptr<TVIntroSequence> m_sequence;
    sigc::connection m_destroyConnection;
};

}
