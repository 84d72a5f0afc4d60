// What a game controller's events mean to the TV mode, as the controller
// library reports them (Linux input codes on the standard gamepad layout):
// face buttons and the Menu button give one command per press, the d-pad
// (as buttons or as a hat) a direction per press, and the left stick moves
// the shared stick. Releases, holds, shoulders, triggers and the right
// stick do nothing. Main thread only.
#pragma once

#include "tv/TVCommand.h"
#include "tv/TVStick.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace vantrel {

class TVControllerInput {
public:
    using Handler = std::function<void(TVCommand)>;

    TVControllerInput(Handler handler, TVStick::StartRepeating startRepeating = TVStick::mainLoopRepeating());

    // The command of a pressed button code; none for an unbound button.
    static std::optional<TVCommand> commandForButton(uint16_t code);
    // The direction of a hat axis (ABS_HAT0X / ABS_HAT0Y) pushed to `value`
    // (-1, 0 or 1); none for another axis or the centre.
    static std::optional<TVCommand> commandForHat(uint16_t axis, int value);

    void buttonPressed(uint16_t code);
    void hatMoved(uint16_t axis, int value);
    // An absolute axis moved to `value` in [-1, 1] (y pointing down, as the
    // devices report it); only the left stick's two axes count.
    void axisMoved(uint16_t axis, double value);

    TVStick& stick() { return m_stick; }

private:
    Handler m_handler;
    TVStick m_stick;
    double m_x { 0 };
    double m_y { 0 };
};

}
