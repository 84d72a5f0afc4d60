// What the Media Pin window shows and what its controls do: the playback
// speed and state as the last commands set them, whether the video is
// pinned yet, the snapshot flash and the hint capsule. The commands reach
// the window's page through the window's controller, held weakly: once the
// window is gone they run no script. Observed by MediaPinView. No toolkit
// here. Main thread only.
#pragma once

#include "platform/Observable.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class MediaPinModel : public std::enable_shared_from_this<MediaPinModel> {
public:
    // The window's side of the commands.
    class Target {
    public:
        virtual ~Target() = default;
        // Runs a script in the window's page; the completion gets its value
        // as JSON text, or none when it failed.
        virtual void evaluate(const std::string& script, std::function<void(std::optional<std::string> json)> completion) = 0;
        // Puts a picture of the window's page on the clipboard; the
        // completion tells whether it did.
        virtual void snapshot(std::function<void(bool copied)> completion) = 0;
        // Closes the window.
        virtual void close() = 0;
    };

    // The speeds the commands land on, slowest first.
    static constexpr std::array<double, 9> speeds { 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0 };
    // The speeds offered by the speed menu (0.5 only by the wheel).
    static constexpr std::array<double, 8> menuSpeeds { 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0 };
    static constexpr double hintDuration = 1.1;
    static constexpr double flashDuration = 0.15;

    static std::shared_ptr<MediaPinModel> create();

    std::weak_ptr<Target> controller;

    Observable<double> speed { 1.0 };
    Observable<bool> playing { true };
    Observable<bool> ready { false };
    Observable<bool> flash { false };
    Observable<std::optional<std::string>> hint;

    // The speed of `speeds` nearest to `target`; a tie goes to the slower.
    static double nearestSpeed(double target);
    // "1,5×", "0,75×", "2×": the speed in French, then "×".
    static std::string speedText(double speed);

    void stepSpeed(double delta);
    void seek(double seconds);
    void togglePlay();
    void snapshot();
    void close();
    // The speed menu's choice: lands on `chosen` even when it is the
    // current speed, so the page's rate and the hint are set again.
    void selectSpeed(double chosen);

    // Shows the hint and clears it hintDuration later, unless another text
    // replaced it meanwhile.
    void showHint(const std::string& text);

private:
    MediaPinModel() = default;
};

}
