#include "tv/TVControllerInput.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

TVControllerInput::TVControllerInput(Handler handler, TVStick::StartRepeating startRepeating)
    : m_handler(handler)
    , m_stick(std::move(handler), std::move(startRepeating))
{
}

std::optional<TVCommand> TVControllerInput::commandForButton(uint16_t code)
{
    switch (code) {
    case BTN_SOUTH: // A
        return TVCommand::select;
    case BTN_EAST: // B
        return TVCommand::back;
    case BTN_NORTH: // Y on the standard layout
        return TVCommand::assistant;
    case BTN_WEST: // X on the standard layout
        return TVCommand::playPause;
    case BTN_START: // Menu
        return TVCommand::playPause;
    case BTN_DPAD_UP:
        return TVCommand::up;
    case BTN_DPAD_DOWN:
        return TVCommand::down;
    case BTN_DPAD_LEFT:
        return TVCommand::left;
    case BTN_DPAD_RIGHT:
        return TVCommand::right;
    default:
        return std::nullopt;
    }
}

std::optional<TVCommand> TVControllerInput::commandForHat(uint16_t axis, int value)
{
    if (value == 0)
        return std::nullopt;
    if (axis == ABS_HAT0X)
        return value < 0 ? TVCommand::left : TVCommand::right;
    if (axis == ABS_HAT0Y)
        return value < 0 ? TVCommand::up : TVCommand::down;
    return std::nullopt;
}

void TVControllerInput::buttonPressed(uint16_t code)
{
    if (auto command = commandForButton(code); command && m_handler)
        m_handler(*command);
}

void TVControllerInput::hatMoved(uint16_t axis, int value)
{
    if (auto command = commandForHat(axis, value); command && m_handler)
        m_handler(*command);
}

void TVControllerInput::axisMoved(uint16_t axis, double value)
{
    if (std::isnan(value))
        value = 0;
    value = std::clamp(value, -1.0, 1.0);
    if (axis == ABS_X)
        m_x = value;
    else if (axis == ABS_Y)
        m_y = value;
    else
        return;
    // The devices count y downwards; the stick rule counts it upwards.
    m_stick.moved(m_x, -m_y);
}

}
