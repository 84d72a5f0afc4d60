#include "tv/TVStick.h"

#include <glibmm/main.h>

#include <cmath>

namespace vantrel {

TVStick::TVStick(Handler handler, StartRepeating startRepeating)
    : m_handler(std::move(handler))
    , m_startRepeating(std::move(startRepeating))
{
}

TVStick::~TVStick()
{
    m_timer.disconnect();
}

TVStick::StartRepeating TVStick::mainLoopRepeating()
{
    return [](double interval, std::function<void()> tick) {
        return Glib::signal_timeout().connect(
            [tick = std::move(tick)] {
                tick();
                return true;
            },
            static_cast<unsigned>(std::lround(interval * 1000)));
    };
}

std::optional<TVCommand> TVStick::direction(double x, double y)
{
    double ax = std::fabs(x);
    double ay = std::fabs(y);
    // A value that is not a number (a broken driver) counts as centred.
    if (std::isnan(ax) || std::isnan(ay) || (ax < deadZone && ay < deadZone))
        return std::nullopt;
    if (ay >= ax)
        return y > 0 ? TVCommand::up : TVCommand::down;
    return x > 0 ? TVCommand::right : TVCommand::left;
}

void TVStick::moved(double x, double y)
{
    update(direction(x, y));
}

void TVStick::update(std::optional<TVCommand> direction)
{
    if (direction == m_last)
        return;
    m_last = direction;
    m_timer.disconnect();
    if (!direction)
        return;
    TVCommand command = *direction;
    if (m_handler)
        m_handler(command);
    // The handler may have moved the stick state on (a command that closes
    // the mode); repeat only what is still held.
    if (m_last != direction || !m_startRepeating)
        return;
    m_timer = m_startRepeating(repeatInterval, [this, command] {
        if (m_handler)
            m_handler(command);
    });
}

}
