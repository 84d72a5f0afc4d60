// A wait's limit in a test program: stretched for slower builds, and always
// ending well before the program's own time limit, so that a wait that
// never ends fails with its own message rather than with a killed program.
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace vantrel::test {

TEST(WaitLimit, endsWellBeforeTheProgramsTimeLimitAndNeverWithoutAMoment)
{
    struct Case {
        const char* name;
        double scaled;
        double programLimit;
        double elapsed;
        double expected;
    };
    const Case cases[] {
        { "no program limit", 720, 0, 100, 720 },
        { "a short wait", 60, 600, 10, 60 },
        { "a long wait at the start", 720, 600, 0, 580 },
        { "a long wait later on", 720, 600, 200, 380 },
        { "the sanitized build's limit", 2400, 1500, 0, 1450 },
        { "a small program limit keeps 20 s", 100, 100, 0, 80 },
        { "past the reserve", 60, 600, 590, 1 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(waitLimitWithin(c.scaled, c.programLimit, c.elapsed), c.expected) << c.name;
}

}
