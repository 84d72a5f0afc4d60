// The timeline of the TV intro, apart from its drawing: which change happens
// when, the still version for reduced motion, and the skip that applies what
// is left at once. The view applies each step (animated or not) and is told
// once, and only once, that the sequence has ended. Time comes from the
// scheduler it is given, so the order and the skip test without waiting.
#pragma once

#include <functional>
#include <vector>

namespace vantrel {

class TVIntroSequence {
public:
    enum class Step {
        // The slit opens into the 2.39:1 band (ease-in-out, 0.9 s).
        openBand,
        // The sun rises (ease-out, 2.2 s).
        riseSun,
        // The light sweep crosses from left to right (ease-in-out, 1.0 s).
        sweepLight,
        // The wordmark rises into place (spring 0.8 s, damping 0.85).
        showWordmark,
        // The picture opens to the whole view and the wordmark fades
        // (ease-in-out, 0.7 s).
        openFull,
        // Reduced motion: band open, sun up, wordmark in place, at once.
        stillFrame,
    };

    struct Timing {
        double time = 0;
        Step step = Step::openBand;
    };

    // Seconds from the start to the end of the sequence.
    static constexpr double duration = 4.0;
    static constexpr double stillDuration = 0.7;

    // The steps and their times from the start; the sequence ends at
    // `duration` (or `stillDuration` with reduced motion).
    static std::vector<Timing> timeline(bool reduceMotion);

    // Runs `work` after `delay` seconds; gives back what cancels it.
    using Scheduler = std::function<std::function<void()>(double delay, std::function<void()> work)>;
    // Applies one step, with its animation or (when skipped) at once.
    using Apply = std::function<void(Step step, bool animated)>;

    TVIntroSequence(Scheduler scheduler, Apply apply, std::function<void()> done);
    ~TVIntroSequence();

    TVIntroSequence(const TVIntroSequence&) = delete;
    TVIntroSequence& operator=(const TVIntroSequence&) = delete;

    // Starts the sequence; later calls do nothing.
    void start(bool reduceMotion);
    // Ends the sequence now: the steps not yet made are applied at once,
    // in order, then `done` is called. Does nothing once it has ended.
    void skip();

    bool isStarted() const { return m_started; }
    bool isFinished() const { return m_finished; }
    bool reducedMotion() const { return m_reduceMotion; }
    // The steps not made yet.
    size_t remainingSteps() const { return m_timeline.size() - m_next; }

private:
    void runDueSteps(double time);
    void finish();
    void cancelPending();

    Scheduler m_scheduler;
    Apply m_apply;
    std::function<void()> m_done;
    std::vector<Timing> m_timeline;
    size_t m_next = 0;
    std::vector<std::function<void()>> m_cancels;
    bool m_started = false;
    bool m_finished = false;
    bool m_reduceMotion = false;
};

}
