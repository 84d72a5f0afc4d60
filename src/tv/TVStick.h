// The left stick of a game controller as TV commands: a position outside
// the dead zone is a direction (the larger axis wins, a tie goes to the
// vertical one), sent at once and then repeated at a steady rhythm until the
// stick comes back to the centre or turns. One state for every controller:
// whichever stick moved last leads. Main thread only.
#pragma once

#include "tv/TVCommand.h"

#include <sigc++/connection.h>

#include <functional>
#include <optional>

namespace vantrel {

class TVStick {
public:
    static constexpr double deadZone = 0.55;
    static constexpr double repeatInterval = 0.22;

    // Starts calling `tick` every `interval` seconds until the connection is
    // dropped. The program's is a main-loop timer; tests give a clock of
    // their own.
    using StartRepeating = std::function<sigc::connection(double interval, std::function<void()> tick)>;
    using Handler = std::function<void(TVCommand)>;

    explicit TVStick(Handler handler, StartRepeating startRepeating = mainLoopRepeating());
    ~TVStick();

    TVStick(const TVStick&) = delete;
    TVStick& operator=(const TVStick&) = delete;

    // The direction of a stick position, y pointing up; none inside the
    // dead zone.
    static std::optional<TVCommand> direction(double x, double y);

    // A new stick position (y pointing up).
    void moved(double x, double y);
    // Sends and repeats `direction`; the same direction again changes
    // nothing, none stops the repeat.
    void update(std::optional<TVCommand> direction);

    std::optional<TVCommand> lastDirection() const { return m_last; }

    static StartRepeating mainLoopRepeating();

private:
    Handler m_handler;
    StartRepeating m_startRepeating;
    std::optional<TVCommand> m_last;
    sigc::connection m_timer;
};

}
