#include "tv/TVIntroSequence.h"

#include <utility>

namespace vantrel {

std::vector<TVIntroSequence::Timing> TVIntroSequence::timeline(bool reduceMotion)
{
    if (reduceMotion)
        return { { 0, Step::stillFrame } };
    // The sun starts 0.3 s after the band begins to open.
    return {
        { 0.25, Step::openBand },
        { 0.55, Step::riseSun },
        { 1.95, Step::sweepLight },
        { 1.95, Step::showWordmark },
        { 3.55, Step::openFull },
    };
}

TVIntroSequence::TVIntroSequence(Scheduler scheduler, Apply apply, std::function<void()> done)
    : m_scheduler(std::move(scheduler))
    , m_apply(std::move(apply))
    , m_done(std::move(done))
{
}

TVIntroSequence::~TVIntroSequence()
{
    cancelPending();
}

void TVIntroSequence::start(bool reduceMotion)
{
    if (m_started || m_finished)
        return;
    m_started = true;
    m_reduceMotion = reduceMotion;
    m_timeline = timeline(reduceMotion);
    // Steps due at the start are made now; the others each get a timer
    // measured from the start, so a late timer does not delay the rest.
    runDueSteps(0);
    double previous = 0;
    for (size_t index = m_next; index < m_timeline.size(); ++index) {
        double time = m_timeline[index].time;
        if (time == previous)
            continue;
        previous = time;
        m_cancels.push_back(m_scheduler(time, [this, time] { runDueSteps(time); }));
    }
    double end = reduceMotion ? stillDuration : duration;
    m_cancels.push_back(m_scheduler(end, [this, end] {
        runDueSteps(end);
        finish();
    }));
}

void TVIntroSequence::runDueSteps(double time)
{
    while (!m_finished && m_next < m_timeline.size() && m_timeline[m_next].time <= time) {
        Step step = m_timeline[m_next].step;
        ++m_next;
        m_apply(step, true);
    }
}

void TVIntroSequence::skip()
{
    if (m_finished)
        return;
    cancelPending();
    if (!m_started) {
        m_started = true;
        m_timeline = timeline(false);
    }
    while (m_next < m_timeline.size()) {
        Step step = m_timeline[m_next].step;
        ++m_next;
        m_apply(step, false);
    }
    finish();
}

void TVIntroSequence::finish()
{
    if (m_finished)
        return;
    // The remaining timers are dropped before `done`, which may well end the
    // intro's view and this sequence with it.
    m_next = m_timeline.size();
    m_finished = true;
    cancelPending();
    if (auto done = std::move(m_done))
        done();
}

void TVIntroSequence::cancelPending()
{
    auto cancels = std::move(m_cancels);
    m_cancels.clear();
    for (auto& cancel : cancels) {
        if (cancel)
            cancel();
    }
}

}
