/*
 * Turns the window's commands into scripts run through the weakly held controller, and records the
 * outcome in observables. Speed and seek update the model or the hint at once, without waiting for
 * the page; play state and snapshot wait for an answer. The scripts act on `window.__quilmVideo`,
 * which the controller's pin script sets, and do nothing until it exists.
 */
#include "web/MediaPinModel.h"

#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "web/ScriptText.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <cmath>

namespace vantrel {

std::shared_ptr<MediaPinModel> MediaPinModel::create()
{
    // The private constructor rules out make_shared. Shared ownership is required, because the
    // delayed callbacks rely on weak_from_this.
    return std::shared_ptr<MediaPinModel>(new MediaPinModel());
}

double MediaPinModel::nearestSpeed(double target)
{
    double best = speeds.front();
    // Targets beyond the table land on its ends: 3.0 + 0.25 gives 3.0, and 0.5 - 0.25 gives 0.5.
    for (double candidate : speeds) {
        if (std::abs(candidate - target) < std::abs(best - target))
            best = candidate;
    }
    return best;
}

std::string MediaPinModel::speedText(double speed)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale("fr_FR"), status));
    std::string text;
    if (U_SUCCESS(status) && format) {
        format->setMaximumFractionDigits(2);
        icu::UnicodeString formatted;
        format->format(speed, formatted);
        formatted.toUTF8String(text);
    } else {
        // If ICU cannot make a formatter, the number is written as the scripts write it.
        text = scriptNumber(speed);
    }
    return text + "×";
}

void MediaPinModel::stepSpeed(double delta)
{
    double next = nearestSpeed(speed.get() + delta);
    speed.set(next);
    if (auto target = controller.lock())
        target->evaluate("window.__quilmVideo && (window.__quilmVideo.playbackRate = " + scriptNumber(next) + ")", {});
    showHint(speedText(next));
}

void MediaPinModel::selectSpeed(double chosen)
{
    // Set just below the choice and stepped up onto it: the step always
    // changes the speed, so it always runs the script and the hint.
    speed.set(chosen - 0.0001);
    // For a choice of 1.5 the speed is 1.4999, the step aims at 1.5, and nearestSpeed returns the
    // table's exact 1.5, which also absorbs any rounding.
    stepSpeed(0.0001);
}

void MediaPinModel::seek(double seconds)
{
    if (auto target = controller.lock())
        target->evaluate("window.__quilmVideo && (window.__quilmVideo.currentTime += " + scriptNumber(seconds) + ")", {});
    showHint(seconds < 0 ? "\u221210 s" : "+10 s");
}

void MediaPinModel::togglePlay()
{
    auto target = controller.lock();
    if (!target)
        return;
    std::weak_ptr<MediaPinModel> weak = weak_from_this();
    // The script returns the state it has just asked for: true after play, false after pause, and
    // true when no video is pinned.
    target->evaluate("(() => { const v = window.__quilmVideo; if (!v) return true; if (v.paused) { v.play(); return true } v.pause(); return false })()",
        [weak](std::optional<std::string> json) {
            auto self = weak.lock();
            if (!self)
                return;
            // Only a clear "false" means paused; anything else counts as playing.
            self->playing.set(json != "false");
        });
}

void MediaPinModel::snapshot()
{
    auto target = controller.lock();
    if (!target)
        return;
    std::weak_ptr<MediaPinModel> weak = weak_from_this();
    target->snapshot([weak](bool copied) {
        auto self = weak.lock();
        // A failed copy shows neither flash nor hint.
        if (!self || !copied)
            return;
        self->flash.set(true);
        MainQueue::postAfter(flashDuration, [weak] {
            if (auto self = weak.lock())
                self->flash.set(false);
        });
        self->showHint(L("Image copiée"));
    });
}

void MediaPinModel::close()
{
    // The locked pointer keeps the controller alive while it tears itself down.
    if (auto target = controller.lock())
        target->close();
}

void MediaPinModel::showHint(const std::string& text)
{
    hint.set(text);
    std::weak_ptr<MediaPinModel> weak = weak_from_this();
    MainQueue::postAfter(hintDuration, [weak, text] {
        auto self = weak.lock();
        if (self && self->hint.get() == text)
            self->hint.set(std::nullopt);
    });
}

}
