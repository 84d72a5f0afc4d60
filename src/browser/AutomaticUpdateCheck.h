// The updater's automatic check as the housekeeping sees it: the updater
// implements this and registers itself with the browser store. Until it
// does, the housekeeping tick checks nothing.
#pragma once

namespace vantrel {

class AutomaticUpdateCheck {
public:
    virtual ~AutomaticUpdateCheck() = default;
    // Starts a check when automatic checks are on, none is running and the
    // interval has passed since the last one; returns at once.
    virtual void autoCheckIfDue() = 0;
};

}
